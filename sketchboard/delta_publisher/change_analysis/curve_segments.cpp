// Register curve segments from the bulges of a drawing polyline, and the
// decision when the segments a register object carries must be rebuilt.

#include <cmath>
#include <string>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Turns the edges of a drawing polyline into segment records, an arc through three points for a
// bulged edge and a straight segment for the others, with coordinates swapped to northing first.
// should_rebuild_geometry_segments only decides, from status, geometry and attributes, whether
// stored segments still fit. refresh_geometry_segments_from_entity does not ask it: it drops the
// old segment attributes of a polygon or curve unconditionally and writes new ones only if the
// entity has arcs. Bulges are matched to edges by the index of the start vertex, so points and
// bulges must be in the same order.
Value ne_pair(const Point& xy) {
    const Point ne = dxf_xy_to_gml_ne(xy);
    return Value::tuple({Value(ne.first), Value(ne.second)});
}

// These keys are erased as a group, so that no type or arc count of the old segments remains
// beside new ones.
constexpr const char* POLYGON_SEGMENT_KEYS[] = {
    "_gml_exterior_segments", "_gml_exterior_segment_type", "_gml_exterior_arc_num"};
constexpr const char* CURVE_SEGMENT_KEYS[] = {"_gml_curve_segments", "_gml_curve_segment_type",
                                              "_gml_curve_arc_num", "_gml_curve_members",
                                              "_gml_curve_member_type"};

} // namespace

// The bulge is the tangent of a quarter of the arc's angle, positive for a counter-clockwise arc.
// From (0,0) to (2,0) with bulge 1 the angle is a half turn, the radius 1, the centre (1,0) and
// the result (1,-1), to the right of the direction of travel.
Point bulge_midpoint_xy(const Point& start, const Point& end, double bulge) {
    const auto [x1, y1] = start;
    const auto [x2, y2] = end;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double chord = std::hypot(dx, dy);
    const Point middle{(x1 + x2) / 2.0, (y1 + y2) / 2.0};
    // Keeps the divisions by the chord below from dividing by zero.
    if (chord <= 1e-12) {
        return middle;
    }
    const double theta = 4.0 * std::atan(bulge);
    // Written as a negated comparison so that a NaN bulge also takes the straight path; a zero
    // angle would make the sine below zero.
    if (!(std::fabs(theta) > 1e-12)) {
        return middle;
    }
    const double half = std::fabs(theta) / 2.0;
    // Half the angle stays below a half turn, so the sine is positive here. For chord 2 and bulge
    // 2 the radius is 1.25 and h is -0.75.
    const double radius = chord / (2.0 * std::sin(half));
    // Negative beyond a half turn: the centre lies on the far side.
    const double h = radius * std::cos(half);
    const double nx = -dy / chord;
    const double ny = dx / chord;
    const double side = theta > 0 ? 1.0 : -1.0;
    const double cx = middle.first + side * nx * h;
    const double cy = middle.second + side * ny * h;
    // Half the signed angle is added to the direction of the start point, so the midpoint is
    // reached by turning the way the arc runs.
    const double alpha = std::atan2(y1 - cy, x1 - cx) + theta / 2.0;
    return Point{cx + radius * std::cos(alpha), cy + radius * std::sin(alpha)};
}

Value segments_from_current_polyline(const PointList& points, const std::vector<double>& bulges,
                                     bool is_closed) {
    const PointList v = is_closed ? open_ring_points(points) : points;
    ValueList records;
    const std::size_t n = v.size();
    if (n < 2) {
        return Value::list(std::move(records));
    }
    // A closed ring has one more edge, from the last vertex back to the first: four vertices give
    // 4 edges closed and 3 open. The bulge of the last vertex belongs to that closing edge.
    const std::size_t edges = is_closed ? n : n - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const Point& start = v[i];
        const Point& end = v[(i + 1) % n];
        // A zero-length edge gives no record, but the index still moves on, so the later edges
        // keep their own bulges.
        if (!(std::hypot(start.first - end.first, start.second - end.second) > 1e-12)) {
            continue;
        }
        // A bulge list shorter than the points leaves the remaining edges straight.
        const double bulge = i < bulges.size() ? bulges[i] : 0.0;
        if (std::fabs(bulge) > 1e-12) {
            // Each bulged edge becomes its own record of exactly one arc, even when neighbouring
            // arcs share a circle.
            records.push_back(Value::map({
                {"type", Value("ArcString")},
                {"interpolation", Value("circularArc3Points")},
                {"numArc", Value("1")},
                {"coords",
                 Value::list({ne_pair(start), ne_pair(bulge_midpoint_xy(start, end, bulge)),
                              ne_pair(end)})},
            }));
        } else {
            records.push_back(Value::map({
                {"type", Value("LineStringSegment")},
                {"interpolation", Value("linear")},
                {"coords", Value::list({ne_pair(start), ne_pair(end)})},
            }));
        }
    }
    return Value::list(std::move(records));
}

bool should_rebuild_geometry_segments(const Entity& ent, std::string_view status,
                                      GeometryType geom_type,
                                      const std::optional<PointList>& source_points,
                                      const PointList& current_points, const Value& attrs_source) {
    // Source points given by the caller rule out a rebuild, whatever the status or the bulges.
    if (source_points) {
        return false;
    }
    if (geom_type != GeometryType::CURVE && geom_type != GeometryType::POLYGON) {
        return false;
    }
    const bool arcs = has_nonzero_bulges(ent);
    // A new entity is not compared with an original; its bulges alone decide.
    if (status == "new") {
        return arcs;
    }
    if (status != "modified") {
        return false;
    }
    const PointList& register_points = ent.gml_original_points;
    // Missing original points count as a change, since there is nothing to show that the old
    // segments still fit.
    const bool changed = register_points.empty() ||
                         !points_equal_for_modified_report(ent, current_points, register_points);
    if (!changed) {
        return false;
    }
    if (arcs) {
        return true;
    }
    // The changed shape is now all straight, yet segment attributes left from before would still
    // describe the old one. The mere presence of a key is enough, whatever its value; the refresh
    // then removes the keys.
    const Value& attrs = map_or_empty(attrs_source);
    for (const auto& key : tables().GEOMETRY_SEGMENT_ATTRS) {
        if (attrs.find(key) != nullptr) {
            return true;
        }
    }
    return false;
}

void refresh_geometry_segments_from_entity(GMLObject& gml_obj, const Entity& ent,
                                           GeometryType geom_type,
                                           const PointList& current_points) {
    // Works on a map in any case, so that the erasing and setting below have something to act on.
    Value attrs = gml_obj.attributes.is_map() && !gml_obj.attributes.empty() ? gml_obj.attributes
                                                                             : Value::map();
    const bool arcs = has_nonzero_bulges(ent);
    if (geom_type == GeometryType::POLYGON) {
        for (const char* key : POLYGON_SEGMENT_KEYS) {
            attrs.erase(key);
        }
        // Stored before the segments are computed, so that an exception there leaves the object
        // without its outdated segments.
        gml_obj.attributes = attrs;
        Value segments = segments_from_current_polyline(current_points, ent.bulges, true);
        // Without arcs nothing is set, and the polygon is left with its points alone.
        if (arcs && !segments.empty()) {
            attrs.set("_gml_exterior_segments", std::move(segments));
        }
    } else if (geom_type == GeometryType::CURVE) {
        for (const char* key : CURVE_SEGMENT_KEYS) {
            attrs.erase(key);
        }
        gml_obj.attributes = attrs;
        Value segments = segments_from_current_polyline(current_points, ent.bulges, false);
        if (arcs && !segments.empty()) {
            attrs.set("_gml_curve_segments", std::move(segments));
            // The wrapper is not among the erased keys, so one already given survives; "Curve"
            // only fills the gap.
            if (attrs.find("_gml_curve_wrapper") == nullptr) {
                attrs.set("_gml_curve_wrapper", Value("Curve"));
            }
        }
    }
    // Reached for other geometry types too, where no key was erased or set.
    gml_obj.attributes = std::move(attrs);
}

} // namespace kal::sketchboard::delta_publisher::detail
