// The order in which land-use label groups are served and the colour of a
// generated land-use label.

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/landuse_placement.hpp"

namespace kal::sketchboard::window_cutter {

// Ranks land-use label groups by how much room each has for its text and chooses the colour of a
// generated label. Both functions only read the group and share no state; the priority compares
// areas, while the colour is looked up by contour id first and by code after that.
KlasouzytekPlacementPriority klasouzytek_placement_priority(const KlasouzytekGroup& group,
                                                            int drawing_scale) {
    double largest_area = 0.0;
    if (group.visible_geometry) {
        for (const kal::geom::Geometry& part : polygon_parts(&*group.visible_geometry)) {
            largest_area = std::max(largest_area, part.area());
        }
    }
    const double text_height = get_label_text_height("EGKK", drawing_scale);
    double footprint_area = 0.0;
    try {
        footprint_area = label_footprint(0.0, 0.0, group.text, text_height, {0.0}).area();
    } catch (const std::exception&) {
        // A footprint that cannot be built has area 0 in the priority.
        footprint_area = 0.0;
    }
    // The floor of `min_area` keeps the division away from zero. A largest part of 50 and a
    // footprint of 10 give 5; a footprint counted as 0 gives a high ratio instead, so that group
    // sorts late.
    return {largest_area / std::max(footprint_area, CLIP_TOLERANCES.min_area), group.key};
}

int generated_klasouzytek_color(const KlasouzytekGroup& group,
                                const GeneratedKlasouzytekColorOptions& options) {
    for (const std::string* local_id : {&group.key.egug_local_id, &group.key.egkk_local_id}) {
        if (local_id->empty()) {
            continue;
        }
        // Finding an entry is what counts, so a stored colour of 0 is returned too.
        if (const auto color = detail::color_map_entry(options.colors_by_parent, *local_id)) {
            return *color;
        }
    }
    if (const auto color = detail::color_map_entry(options.colors_by_code, "EGUG")) {
        return *color;
    }
    return DEFAULT_KLASOUZYTEK_COLOR;
}

} // namespace kal::sketchboard::window_cutter
