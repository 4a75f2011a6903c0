// Land-use label texts, the land-use rows of a parcel and the cutting of
// geometry into polygon fragments of a usable size.

#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

std::string get_attr_case_insensitive(const kal::Value& /*data*/, std::initializer_list<std::string_view> /*keys*/) {
    return {};
}

std::string format_klasouzytek_label(const kal::Value& /*item*/) { return {}; }

std::vector<kal::Value> extract_klasouzytki_items(const Entity& /*parcel_entity*/) { return {}; }

std::vector<kal::geom::Geometry> polygon_fragments(const kal::geom::Geometry* /*geom*/,
                                                   const PolygonFragmentsOptions& /*options*/) {
    return {};
}

std::vector<kal::geom::Geometry> intersect_fragments_with_polygons(
    const std::vector<kal::geom::Geometry>& /*fragments*/, const std::vector<kal::geom::Geometry>& /*candidates*/,
    const IntersectFragmentsWithPolygonsOptions& /*options*/) {
    return {};
}

} // namespace kal::sketchboard::window_cutter
