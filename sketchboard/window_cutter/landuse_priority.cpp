// The order in which land-use label groups are served and the colour of a
// generated land-use label.

#include "sketchboard/window_cutter/landuse_placement.hpp"

namespace kal::sketchboard::window_cutter {

KlasouzytekPlacementPriority klasouzytek_placement_priority(const KlasouzytekGroup& group, int /*drawing_scale*/) {
    return {0.0, group.key};
}

int generated_klasouzytek_color(const KlasouzytekGroup& /*group*/, const GeneratedKlasouzytekColorOptions& /*options*/) {
    return DEFAULT_KLASOUZYTEK_COLOR;
}

} // namespace kal::sketchboard::window_cutter
