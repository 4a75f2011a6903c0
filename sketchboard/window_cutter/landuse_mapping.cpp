// The labels already on a clipped sheet mapped to the land-use label groups
// they describe.

#include "sketchboard/window_cutter/landuse_groups.hpp"

namespace kal::sketchboard::window_cutter {

KlasouzytekLabelGroups map_existing_klasouzytek_labels(KlasouzytekGroupMap& groups,
                                                       const std::vector<EntityPtr>& kept_entities,
                                                       const MapExistingKlasouzytekLabelsOptions& options) {
    return detail::map_existing_klasouzytek_labels(groups, kept_entities, options,
                                                   detail::CandidateSearch::spatial_index);
}

std::string normalized_label_value(const kal::Value& /*value*/) { return {}; }

std::string label_parent_identity(const Entity& /*label*/) { return {}; }

bool label_anchor_strictly_in_geometry(const Entity& /*label*/, const kal::geom::Geometry* /*geometry*/) {
    return false;
}

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

KlasouzytekLabelGroups map_existing_klasouzytek_labels(KlasouzytekGroupMap& /*groups*/,
                                                       const std::vector<EntityPtr>& /*kept_entities*/,
                                                       const MapExistingKlasouzytekLabelsOptions& /*options*/,
                                                       CandidateSearch /*search*/) {
    return {};
}

} // namespace kal::sketchboard::window_cutter::detail
