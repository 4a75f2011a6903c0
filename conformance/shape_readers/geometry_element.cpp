#include <array>

#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::shape_readers {

namespace {

struct GeometryKind {
    std::string_view element; ///< local name of the GML element
    std::string_view type;    ///< the type name the templates compare
};

// Every GML geometry element recognised, with the simple-feature type name
// it stands for: one curve is a "Line", one surface a "Polygon", whatever
// segments or patches make it up.
constexpr std::array<GeometryKind, 14> GEOMETRY_KINDS = {{
    {"Point", "Point"},
    {"MultiPoint", "MultiPoint"},
    {"LineString", "Line"},
    {"Curve", "Line"},
    {"OrientableCurve", "Line"},
    {"CompositeCurve", "Line"},
    {"LinearRing", "Line"},
    {"MultiCurve", "MultiLine"},
    {"Polygon", "Polygon"},
    {"Surface", "Polygon"},
    {"PolygonalSurface", "Polygon"},
    {"CompositeSurface", "Polygon"},
    {"MultiSurface", "MultiPolygon"},
    {"MultiGeometry", "GeometryCollection"},
}};

const GeometryKind* kind_of(const kal::xml::Element& node) {
    if (node.namespace_uri_view() != NS_GML) {
        return nullptr;
    }
    for (const auto& kind : GEOMETRY_KINDS) {
        if (node.local_name_view() == kind.element) {
            return &kind;
        }
    }
    return nullptr;
}

bool is_geometry(const kal::xml::Element& node) { return kind_of(node) != nullptr; }

} // namespace

std::optional<kal::xml::Element>
find_geometry_element(const kal::xml::Element& feature,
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

std::string detect_geometry_type(const kal::xml::Element& geometry) {
    const auto* kind = kind_of(geometry);
    return kind == nullptr ? std::string() : std::string(kind->type);
}

} // namespace kal::conformance::shape_readers
