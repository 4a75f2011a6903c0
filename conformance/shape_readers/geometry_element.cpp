#include <array>

#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::shape_readers {

namespace {

constexpr std::array<std::string_view, 14> GEOMETRY_KINDS = {
    "Point",          "MultiPoint",     "LineString",   "Curve",         "OrientableCurve",
    "CompositeCurve", "MultiCurve",     "Polygon",      "Surface",       "PolygonalSurface",
    "CompositeSurface", "MultiSurface", "MultiGeometry", "LinearRing"};

bool is_geometry(const kal::xml::Element& node) {
    if (node.namespace_uri_view() != NS_GML) {
        return false;
    }
    for (const auto kind : GEOMETRY_KINDS) {
        if (node.local_name_view() == kind) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<kal::xml::Element> find_geometry_element(const kal::xml::Element& feature,
                                                       const std::map<std::string, std::string>& /*ns*/) {
    std::optional<kal::xml::Element> found;
    feature.walk(
        [&](const kal::xml::Element& node) {
            if (is_geometry(node)) {
                found = node;
                return false;
            }
            return true;
        },
        false);
    return found;
}

} // namespace kal::conformance::shape_readers
