// The directional polyline (poliliniaKierunkowa) of stairs, road elements
// and objects attached to buildings.

#include <string_view>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

// Every check comes before the first append, so an object without a usable polyline leaves the
// feature unchanged and draws no geometry id.
void append_polilinia_kierunkowa(const GMLObject& obj, const kal::xml::Element& feature,
                                 std::string_view ns_prefix, std::string_view srs_name) {
    // A polyline the reader made up for drawing never goes back to the register.
    const kal::Value* synthetic = attribute(obj, "_gml_synthetic_polilinia_kierunkowa");
    if (synthetic && kal::py::truthy(*synthetic)) {
        return;
    }
    const auto stored = field_value(obj, "polilinia_kierunkowa");
    if (!stored || !kal::py::truthy(*stored)) {
        return;
    }
    // The strict reading throws on a malformed position instead of dropping it, which would
    // silently change the line's shape. A single valid point passes the reading but makes no line,
    // so nothing is written.
    const std::vector<Point> points = points_from_value_strict(*stored);
    if (points.size() < 2) {
        return;
    }
    const auto polyline = append_child(feature, ns_prefix, "poliliniaKierunkowa");
    const auto curve = append_child(polyline, "gml", "Curve");
    curve.set(ns("gml", "id"), next_geom_id(obj));
    curve.set("srsName", srs_name);
    const auto segments = append_child(curve, "gml", "segments");
    const auto segment = append_child(segments, "gml", "LineStringSegment");
    const auto pos_list = append_child(segment, "gml", "posList");
    pos_list.set("srsDimension", "2");
    // The last argument keeps the line open: the first point is not repeated at the end, as it
    // would be for a ring.
    pos_list.set_text(policy_format_pos_list(points, geometry_coordinate_precision(obj), false));
}

} // namespace kal::sketchboard::schema_writer::detail
