// The coordinate text and the line and curve elements of exported GML 3.2
// geometry: line strings, curves of line, arc and arc-string segments, rings
// made of curve members and multicurves of stored members.  They write back
// the layout the register wrote (kept by the reader under the "_gml_" keys)
// with the object's current coordinates.  Every gml:id comes from
// next_geom_id, drawn in document order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

/// The text of a record entry; "" for a missing or None entry.
std::string entry_text(const kal::Value& record, std::string_view key) {
    const kal::Value* value = record.find(key);
    return value && !value->is_none() ? kal::py::py_str(*value) : std::string();
}

/// The points of a record entry; none for a missing or empty entry.
std::vector<Point> entry_points(const kal::Value& record, std::string_view key) {
    const kal::Value* value = record.find(key);
    // An empty list is caught here as well, so the strict conversion runs only on entries that
    // hold something.
    if (!value || !kal::py::truthy(*value)) {
        return {};
    }
    return points_from_value_strict(*value);
}

// Each position is written as two numbers, which is what the dimension attribute tells a reader of
// the flat list.
Element append_pos_list(const Element& parent, const std::string& text) {
    const Element pos_list = append_child(parent, "gml", "posList");
    pos_list.set("srsDimension", "2");
    pos_list.set_text(text);
    return pos_list;
}

// Creates the nesting of boundary, Ring and curveMember and returns the innermost element, so that
// the caller can put its curve straight into it.
Element append_curve_ring_member(const Element& polygon, std::string_view boundary) {
    const Element side = append_child(polygon, "gml", boundary);
    const Element ring = append_child(side, "gml", "Ring");
    return append_child(ring, "gml", "curveMember");
}

} // namespace

// With include_srs false the line is written as a member of a larger geometry:
// append_multicurve_members passes false because the enclosing MultiCurve has already been given
// the reference system.
Element append_linestring(const Element& parent, const GMLObject& obj,
                          const std::vector<Point>& coords, std::string_view srs_name,
                          bool include_srs) {
    const Element line = append_child(parent, "gml", "LineString");
    set_geometry_attributes(line, obj, srs_name, true, include_srs, include_srs);
    append_pos_list(line, coords_to_pos_list(coords, geometry_coordinate_precision(obj)));
    return line;
}

// Writes one element for each usable record, in stored order. Data that is not a sequence writes
// nothing, and a record that is not a map or has no points is skipped without an error.
void append_gml_curve_segments(const Element& parent, const kal::Value& segments, int precision) {
    if (!segments.is_sequence()) {
        return;
    }
    for (const auto& entry : segments.elements()) {
        if (!entry.is_map()) {
            continue;
        }
        std::string type = entry_text(entry, "type");
        if (type.empty()) {
            type = "LineStringSegment";
        }
        const std::vector<Point> coords = entry_points(entry, "coords");
        // Tested before the element is created, so a record without points leaves no empty segment
        // behind.
        if (coords.empty()) {
            continue;
        }
        // A type this writer does not know keeps its points but is written as straight lines.
        if (type != "LineStringSegment" && type != "Arc" && type != "ArcString") {
            type = "LineStringSegment";
        }
        const bool arc = type != "LineStringSegment";
        const Element segment = append_child(parent, "gml", type);
        // A stored interpolation is written for any type. Without one only the arcs get a default,
        // and a line segment gets no attribute.
        const std::string interpolation = entry_text(entry, "interpolation");
        if (!interpolation.empty()) {
            segment.set("interpolation", interpolation);
        } else if (arc) {
            segment.set("interpolation", "circularArc3Points");
        }
        if (arc) {
            const std::string num_arc = entry_text(entry, "numArc");
            if (!num_arc.empty()) {
                segment.set("numArc", num_arc);
            } else if (coords.size() >= 3 && coords.size() % 2 == 1) {
                // The first arc takes three points and each further arc two more, as it starts at
                // the end of the one before: 5 points give (5 - 1) / 2 = 2 arcs. For an even count
                // or fewer than three points no number is derived and the attribute is left out.
                segment.set("numArc", std::to_string((coords.size() - 1) / 2));
            }
        }
        append_pos_list(segment, coords_to_pos_list(coords, precision));
    }
}

// A stored count wins, even if it does not agree with the points. Otherwise the count is derived:
// 7 points give "3". Unlike the segment writer above, this one always returns a value, so 4 points
// give "1".
std::string arc_num_from_obj(const GMLObject& obj, std::string_view attr_name,
                             const std::vector<Point>& coords) {
    const kal::Value* stored = attribute(obj, attr_name);
    if (stored && !kal::py::is_null_or_empty_text(*stored)) {
        return kal::py::py_str(*stored);
    }
    if (coords.size() >= 3 && coords.size() % 2 == 1) {
        return std::to_string((coords.size() - 1) / 2);
    }
    return "1";
}

// Puts all points into a single ArcString. num_attr names the stored count, so that different
// geometries of an object can keep separate counts.
Element append_arcstring_curve(const Element& parent, const GMLObject& obj,
                               const std::vector<Point>& coords, std::string_view srs_name,
                               std::string_view num_attr) {
    const Element curve = append_child(parent, "gml", "Curve");
    set_geometry_attributes(curve, obj, srs_name, true, true, true);
    const Element segments = append_child(curve, "gml", "segments");
    const Element arc = append_child(segments, "gml", "ArcString");
    arc.set("numArc", arc_num_from_obj(obj, num_attr, coords));
    arc.set("interpolation", "circularArc3Points");
    append_pos_list(arc, coords_to_pos_list(coords, geometry_coordinate_precision(obj)));
    return curve;
}

// The ring elements are created first and the Curve is then appended inside them. Only the Curve
// gets geometry attributes here, not the Ring.
void append_arcstring_polygon_exterior(const Element& polygon, const GMLObject& obj,
                                       const std::vector<Point>& coords,
                                       std::string_view srs_name) {
    append_arcstring_curve(append_curve_ring_member(polygon, "exterior"), obj, coords, srs_name,
                           "_gml_exterior_arc_num");
}

// The coordinates come from the segment records; obj supplies the attributes and the number of
// decimal places. If no record is usable, the Curve remains with an empty segments element.
Element append_segmented_curve(const Element& parent, const GMLObject& obj,
                               const kal::Value& segments_data, std::string_view srs_name) {
    const Element curve = append_child(parent, "gml", "Curve");
    set_geometry_attributes(curve, obj, srs_name, true, true, true);
    const Element segments = append_child(curve, "gml", "segments");
    append_gml_curve_segments(segments, segments_data, geometry_coordinate_precision(obj));
    return curve;
}

// The whole exterior becomes one Curve in one curveMember, however many segments it has.
void append_segmented_polygon_exterior(const Element& polygon, const GMLObject& obj,
                                       const kal::Value& segments_data, std::string_view srs_name) {
    append_segmented_curve(append_curve_ring_member(polygon, "exterior"), obj, segments_data,
                           srs_name);
}

void append_segmented_polygon_interior(const Element& polygon, const GMLObject& obj,
                                       const kal::Value& segments_data, std::string_view srs_name) {
    append_segmented_curve(append_curve_ring_member(polygon, "interior"), obj, segments_data,
                           srs_name);
}

// Returns whether at least one member was written. On false the parent is left without a
// MultiCurve, so the caller can tell that no geometry was added.
bool append_multicurve_members(const Element& parent, const GMLObject& obj,
                               const kal::Value& members, std::string_view srs_name) {
    // Created before it is known whether any member is usable, because its identifier must be
    // drawn ahead of those of its members to keep document order.
    const Element multi = append_child(parent, "gml", "MultiCurve");
    set_geometry_attributes(multi, obj, srs_name, true, true, true);
    bool written = false;
    if (members.is_sequence()) {
        for (const auto& member : members.elements()) {
            if (!member.is_map()) {
                continue;
            }
            const std::vector<Point> coords = entry_points(member, "coords");
            const kal::Value* segments = member.find("segments");
            const bool has_segments = segments && kal::py::truthy(*segments);
            // A member needs points or segments; with neither, it would become an empty
            // curveMember.
            if (coords.empty() && !has_segments) {
                continue;
            }
            const Element curve_member = append_child(multi, "gml", "curveMember");
            // The stored type decides first: a LineString is written from its points even if the
            // record also holds segments.
            if (entry_text(member, "type") == "LineString") {
                append_linestring(curve_member, obj, coords, srs_name, false);
            } else if (has_segments) {
                append_segmented_curve(curve_member, obj, *segments, srs_name);
            } else {
                // Points without segments are wrapped as one straight segment, so that the member
                // goes through the same Curve writer as the segmented ones.
                const kal::Value single = kal::Value::list({kal::Value::map(
                    {{"type", "LineStringSegment"}, {"coords", points_to_value(coords)}})});
                append_segmented_curve(curve_member, obj, single, srs_name);
            }
            written = true;
        }
    }
    if (!written) {
        // Its identifier stays drawn, so later identifiers do not shift.
        kal::xml::remove(multi);
    }
    return written;
}

} // namespace kal::sketchboard::schema_writer::detail
