// The geometry kind of a GML geometry element, until the geometry readers
// offer their own.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::formula_evaluator::detail {

// An element outside the GML namespace gives an empty string before its name is looked at, so a
// Polygon from another schema has no kind. The local name must match a row exactly, case included,
// and a name without a row also gives an empty string. For example, a GML Curve gives "Line" and a
// CompositeSurface gives "MultiPolygon".
std::string detect_geometry_type(const kal::xml::Element& element) {
    // The count is part of the type, so a further row needs a larger number to compile.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kinds = {{
        {"Point", "Point"},
        {"MultiPoint", "MultiPoint"},
        {"LineString", "Line"},
        {"Curve", "Line"},
        {"OrientableCurve", "Line"},
        {"LinearRing", "Line"},
        {"CompositeCurve", "MultiLine"},
        {"MultiCurve", "MultiLine"},
        {"Polygon", "Polygon"},
        {"Surface", "Polygon"},
        {"PolygonalSurface", "Polygon"},
        {"CompositeSurface", "MultiPolygon"},
        {"MultiSurface", "MultiPolygon"},
        {"MultiGeometry", "MultiGeometry"},
    }};
    if (element.namespace_uri_view() != shape_readers::NS_GML) {
        return {};
    }
    const std::string_view local = element.local_name_view();
    for (const auto& [name, kind] : kinds) {
        if (local == name) {
            return std::string(kind);
        }
    }
    return {};
}

} // namespace kal::conformance::formula_evaluator::detail
