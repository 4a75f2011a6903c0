// Direction lines of stairs drawn or edited without one: a two-point line
// across the outline, at right angles to the longest decoration line.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Zero when the two vectors are parallel, which is how the clipping below recognises edges that it
// cannot cross.
double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

bool is_stair_code(const std::string& code) {
    return code == "OTBS" || code == "OTKS" || code == "EGBS";
}

} // namespace

// Positions along the line are multiples of direction, so the length limits below are in drawing
// units only for a unit vector, which the caller here passes. The line runs both ways from center,
// and center itself need not lie in the outline.
std::optional<std::pair<Point, Point>>
line_polygon_clip_xy(const Point& center, const Point& direction, const PointList& polygon_points) {
    const PointList ring = open_ring_points(polygon_points);
    if (ring.size() < 3) {
        return std::nullopt;
    }
    const auto [cx, cy] = center;
    const auto [dx, dy] = direction;
    std::vector<double> params;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        const double ex = b.first - a.first;
        const double ey = b.second - a.second;
        const double d = cross(dx, dy, ex, ey);
        if (std::abs(d) < 1e-12) {
            continue; // parallel edge
        }
        const double wx = a.first - cx;
        const double wy = a.second - cy;
        // Solves center + t * direction = a + s * edge. From (5,5) along (1,0), the edge (10,0) to
        // (10,10) gives d = 10, t = 50 / 10 = 5 and s = 5 / 10 = 0.5: a crossing at (10,5),
        // halfway up the edge.
        const double t = cross(wx, wy, ex, ey) / d;
        const double s = cross(wx, wy, dx, dy) / d;
        // A line through a vertex is collected once from each of its two edges.
        if (s >= -1e-9 && s <= 1.000000001) {
            params.push_back(t);
        }
    }
    if (params.size() < 2) {
        return std::nullopt;
    }
    std::sort(params.begin(), params.end());
    // The longest stretch between neighbouring crossings whose midpoint lies
    // inside the outline: on a concave outline the longest stretch overall
    // may run through a notch, outside the stair.  Of equal stretches the
    // first along the line wins.
    double best_length = 0.0;
    std::optional<std::pair<double, double>> best;
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        const double a = params[i];
        const double b = params[i + 1];
        const double length = b - a;
        // This also drops the empty stretch between the two equal crossings that a vertex
        // produces.
        if (length <= best_length) {
            continue;
        }
        const double mid = (a + b) / 2.0;
        if (!point_in_polygon_simple(cx + mid * dx, cy + mid * dy, ring)) {
            continue;
        }
        best_length = length;
        best = std::make_pair(a, b);
    }
    if (!best || best_length <= 1e-06) {
        return std::nullopt;
    }
    // Pulls both ends inside the outline by 2 percent of the stretch, at most 0.02: a stretch of
    // 0.5 loses 0.01 at each end, one of 10 loses 0.02. At least 96 percent remains, so the ends
    // cannot change places.
    const double pad = std::min(0.02 * best_length, 0.02);
    const double t0 = best->first + pad;
    const double t1 = best->second - pad;
    return std::make_pair(Point{cx + t0 * dx, cy + t0 * dy}, Point{cx + t1 * dx, cy + t1 * dy});
}

// Takes the longest decoration line of this parent, turns it by a right angle and clips it to the
// parent's outline. The result is two points in (y, x) order, or an empty list when there is no
// usable line or crossing.
PointList infer_stair_direction_ne_from_decorations(const EntityPtr& parent,
                                                    const EntityList& entities) {
    if (!parent) {
        return {};
    }
    double best_length = 0.0;
    std::optional<std::pair<Point, Point>> chord;
    for (const auto& ent : entities) {
        if (!ent || !ent->is_decoration || ent->decoration_of.lock() != parent) {
            continue;
        }
        if ((ent->entity_type != "LINE" && ent->entity_type != "LWPOLYLINE") ||
            ent->points.size() < 2) {
            continue;
        }
        const Point p0 = ent->points.front();
        const Point p1 = ent->points.back();
        // Measured straight from first to last point, so a bent polyline counts by its chord and a
        // closed one by nothing. Of equal chords the first in the list is kept.
        const double length = std::hypot(p1.first - p0.first, p1.second - p0.second);
        if (length > best_length) {
            best_length = length;
            chord = std::make_pair(p0, p1);
        }
    }
    if (!chord || best_length <= 1e-06) {
        return {};
    }
    const auto [p0, p1] = *chord;
    // The chord turned left and scaled to length 1: (0,0) to (4,0) gives a normal along +y.
    // Drawing the chord the other way round reverses the direction line.
    const Point normal{-(p1.second - p0.second) / best_length, (p1.first - p0.first) / best_length};
    // The line passes through the centroid of the outline; the middle of the chord serves when no
    // centroid can be found.
    const Point center =
        entity_centroid_xy(parent->points)
            .value_or(Point{(p0.first + p1.first) / 2.0, (p0.second + p1.second) / 2.0});
    const auto segment = line_polygon_clip_xy(center, normal, parent->points);
    if (!segment) {
        return {};
    }
    return {{segment->first.second, segment->first.first},
            {segment->second.second, segment->second.first}};
}

// Stairs taken unchanged from the register are filled in only when include_from_gml is set;
// deleted ones are left alone in either case.
void ensure_stair_direction_attrs(const EntityList& entities, bool include_from_gml) {
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || !is_stair_code(ent->gml_code)) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status != "new" && status != "modified" &&
            !(include_from_gml && status == "from_gml")) {
            continue;
        }
        if (!ent->gml_attributes.is_map()) {
            ent->gml_attributes = Value::map();
        }
        // A direction line that can be read is kept, whoever supplied it. An unreadable one counts
        // as missing and may be replaced.
        if (!normalize_polyline_ne(ent->gml_attributes.get_or("polilinia_kierunkowa")).empty()) {
            continue;
        }
        const PointList line = infer_stair_direction_ne_from_decorations(ent, entities);
        // When nothing can be inferred the attribute is left as it was, not overwritten with an
        // empty line.
        if (!line.empty()) {
            ent->gml_attributes.set("polilinia_kierunkowa", points_value(line));
        }
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
