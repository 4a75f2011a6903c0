// The contour references of one object code: one per distinct contour, each
// with its polygon, its stable identity and its land-use triple.

#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

std::vector<kal::geom::Geometry> polygon_parts(const kal::geom::Geometry* /*geometry*/) { return {}; }

int status_priority(const Entity& /*entity*/) { return 0; }

std::string contour_geometry_identity(const Entity& /*entity*/, const kal::geom::Geometry& /*polygon*/) {
    return {};
}

std::vector<ContourRef> active_contour_refs(const std::vector<kal::host::sheet_items::EntityPtr>& /*entities*/, const std::string& /*code*/) {
    return {};
}

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

std::string contour_identity_text(const Entity& /*entity*/, const kal::geom::Geometry& /*polygon*/) { return {}; }

} // namespace kal::sketchboard::window_cutter::detail
