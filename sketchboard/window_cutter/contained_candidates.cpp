// The anchors at which a rotated label fits wholly inside a convex polygon,
// found from the region its footprint's centre may take.

#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

std::vector<kal::geom::Coord> clip_convex_centre_region_half_plane(const std::vector<kal::geom::Coord>& /*vertices*/,
                                                                   double /*edge_dx*/, double /*edge_dy*/,
                                                                   double /*edge_x*/, double /*edge_y*/,
                                                                   double /*margin*/) {
    return {};
}

std::vector<LocalLabelCandidate> local_contained_label_candidates(const kal::geom::Geometry* /*polygon*/,
                                                                  const std::string& /*text*/,
                                                                  double /*text_height*/,
                                                                  const std::vector<double>& /*rotations*/) {
    return {};
}

} // namespace kal::sketchboard::window_cutter
