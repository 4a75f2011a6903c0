// The upright form of a text angle and the ordered lists of angles at which
// a label may be tried inside a polygon.

#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"

namespace kal::sketchboard::window_cutter {

double upright_text_rotation(double angle) { return angle; }

std::vector<double> klasouzytek_rotation_candidates(const kal::geom::Geometry& polygon,
                                                    const KlasouzytekRotationCandidatesOptions& options) {
    (void)polygon;
    (void)options;
    return {0.0};
}

std::vector<double> polygon_edge_rotation_candidates(const kal::geom::Geometry& polygon) {
    (void)polygon;
    return {};
}

bool label_footprint_in_geometry(const Entity& label, const kal::geom::Geometry* geometry) {
    (void)label;
    (void)geometry;
    return false;
}

} // namespace kal::sketchboard::window_cutter
