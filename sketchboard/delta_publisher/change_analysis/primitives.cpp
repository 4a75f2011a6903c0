// Planar primitives on drawing coordinates: closing vertices, containment,
// boundary positions, distances to segments and paths, arcs of polylines,
// register axis order, lenient coordinate pairs, and the anchor of a label.

#include <cmath>
#include <limits>
#include <optional>

#include "common/core/errors.hpp"
#include "common/geom/planar.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

double distance(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

} // namespace

// Works on a copy and removes at most one closing vertex: (0,0), (10,0), (10,10), (0,0) comes back
// as three points. A list of two coincident points shrinks to one, so the callers that need an
// outline test for fewer than three points after this call, not before it.
PointList open_ring_points(const PointList& points) {
    PointList ring = points;
    if (ring.size() >= 2 && distance(ring.front(), ring.back()) <= 0.001) {
        ring.pop_back();
    }
    return ring;
}

PointList remove_consecutive_duplicate_points(const PointList& points, double tolerance) {
    PointList kept;
    for (const auto& point : points) {
        if (!kept.empty() && distance(kept.back(), point) <= tolerance) {
            continue;
        }
        kept.push_back(point);
    }
    return kept;
}

// Differs from kal::geom::point_in_ring only in its input: a closing vertex
// within 1 mm is dropped, and fewer than three points left hold nothing.
bool point_in_polygon_simple(double px, double py, const PointList& polygon_pts) {
    const PointList ring = open_ring_points(polygon_pts);
    if (ring.size() < 3) {
        return false;
    }
    return kal::geom::point_in_ring(px, py, ring);
}

// An absent point equals nothing, not even another absent one. A distance of exactly the tolerance
// still counts as the same point.
bool same_point_xy(const std::optional<Point>& point_a, const std::optional<Point>& point_b,
                   double tolerance) {
    if (!point_a || !point_b) {
        return false;
    }
    return distance(*point_a, *point_b) <= tolerance;
}

// Gives the position along the segment as a fraction from 0 at start to 1 at end, or nothing when
// the point is off it. For (0,0) to (10,0), point (4, 0.005) and tolerance 0.01, the foot is (4,0)
// and the result 0.4.
std::optional<double> point_on_segment_with_t(const Point& point, const Point& start,
                                              const Point& end, double tolerance) {
    const double dx = end.first - start.first;
    const double dy = end.second - start.second;
    const double length_sq = dx * dx + dy * dy;
    // A segment shorter than about 1e-6 has no usable direction and would divide by almost zero,
    // so it is treated as its start point, at position 0.
    if (length_sq <= 1e-12) {
        return distance(point, start) <= tolerance ? std::optional<double>(0.0) : std::nullopt;
    }
    double t = ((point.first - start.first) * dx + (point.second - start.second) * dy) / length_sq;
    // The slack here is a fraction of the segment length and only absorbs rounding. The tolerance
    // applies to the distance from the foot, not to overshoot: on a segment ending at (10,0),
    // point (10.005, 0) gives 1.0005 and is refused even with tolerance 0.01.
    if (t < -1e-9 || t > 1.000000001) {
        return std::nullopt;
    }
    // Brings the admitted rounding slack back, so that callers can rely on a result within 0 to 1.
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    const Point foot{start.first + t * dx, start.second + t * dy};
    return distance(point, foot) <= tolerance ? std::optional<double>(t) : std::nullopt;
}

// The index counts edges of the opened ring, edge i running from vertex i to the next and the last
// one back to vertex 0. The first matching edge wins, so a point on vertex 1 is reported as edge 0
// at 1.0, not as edge 1 at 0.0.
std::optional<std::pair<std::size_t, double>>
point_on_polygon_boundary(const Point& point, const PointList& polygon_points, double tolerance) {
    const PointList ring = open_ring_points(polygon_points);
    if (ring.size() < 3) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (const auto t =
                point_on_segment_with_t(point, ring[i], ring[(i + 1) % ring.size()], tolerance)) {
            return std::make_pair(i, *t);
        }
    }
    return std::nullopt;
}

// Unlike point_on_segment_with_t, a foot beyond an end is moved to that end instead of being
// refused. For (0,0) to (10,0) and point (13,4), t is 1.3, becomes 1, and the result is 9 + 16 =
// 25.
double point_to_segment_distance_sq(const Point& point, const Point& start, const Point& end) {
    const double dx = end.first - start.first;
    const double dy = end.second - start.second;
    const double length_sq = dx * dx + dy * dy;
    if (length_sq <= 1e-12) {
        const double ex = point.first - start.first;
        const double ey = point.second - start.second;
        return ex * ex + ey * ey;
    }
    double t = ((point.first - start.first) * dx + (point.second - start.second) * dy) / length_sq;
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    const double ex = point.first - (start.first + t * dx);
    const double ey = point.second - (start.second + t * dy);
    return ex * ex + ey * ey;
}

// The result is squared, so limits must be squared before comparing. An empty path is infinitely
// far away, which lets it lose against any real path.
double point_to_path_distance_sq(const Point& point, const PointList& points, bool closed) {
    if (points.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    if (points.size() == 1) {
        const double ex = point.first - points.front().first;
        const double ey = point.second - points.front().second;
        return ex * ex + ey * ey;
    }
    double best = std::numeric_limits<double>::infinity();
    const std::size_t n = points.size();
    // A closed path has one more edge, from the last point to the first; the modulo below wraps
    // only for that edge.
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const double d = point_to_segment_distance_sq(point, points[i], points[(i + 1) % n]);
        if (d < best) {
            best = d;
        }
    }
    return best;
}

bool has_nonzero_bulges(const Entity& ent) {
    for (const double bulge : ent.bulges) {
        // NaN fails the comparison and so counts as a straight edge.
        if (std::fabs(bulge) > 1e-12) {
            return true;
        }
    }
    return false;
}

Point dxf_xy_to_gml_ne(const Point& point) { return Point{point.second, point.first}; }

// The strict counterpart of normalize_xy_point: anything but exactly two numeric coordinates
// throws instead of giving an empty result. The axes are swapped on return.
Point dxf_xy_to_gml_ne(const Value& point) {
    if (!point.is_sequence() || point.size() != 2) {
        throw kal::ValueError("punkt musi miec dokladnie dwie wspolrzedne (x, y)");
    }
    const auto x = to_real(point.at(0));
    const auto y = to_real(point.at(1));
    if (!x || !y) {
        throw kal::ValueError("wspolrzedna punktu nie jest liczba");
    }
    return Point{*y, *x};
}

// Coordinates after the second are ignored, so a point with a height is accepted. The order stays
// as given; no axes are swapped here.
std::optional<Point> normalize_xy_point(const Value& value) {
    if (!value.is_sequence() || value.size() < 2) {
        return std::nullopt;
    }
    const auto x = to_real(value.at(0));
    const auto y = to_real(value.at(1));
    if (!x || !y) {
        return std::nullopt;
    }
    return Point{*x, *y};
}

std::optional<Point> label_entity_point_ne(const Entity& label_entity) {
    if (label_entity.points.empty()) {
        return std::nullopt;
    }
    auto [x, y] = label_entity.points.front();
    const Value* offset =
        map_or_empty(label_entity.gml_attributes).find("_cad_rzedna_anchor_offset_uv");
    if (offset != nullptr && offset->is_sequence() && offset->size() == 2) {
        const auto u = to_real(offset->at(0));
        const auto v = to_real(offset->at(1));
        const double h = label_entity.text_height;
        const double r = label_entity.text_rotation * M_PI / 180.0;
        // Without a usable offset, a positive text height and finite numbers, the stored point is
        // returned unshifted rather than spoiled by a NaN.
        if (u && v && h > 0.0 && std::isfinite(*u) && std::isfinite(*v) && std::isfinite(h) &&
            std::isfinite(r)) {
            // The offset is measured in text heights along the rotated text axes. With height 2,
            // rotation 90 degrees and offset (1, 0), x stays and y drops by 2.
            x -= h * (*u * std::cos(r) - *v * std::sin(r));
            y -= h * (*u * std::sin(r) + *v * std::cos(r));
        }
    }
    return Point{y, x};
}

} // namespace kal::sketchboard::delta_publisher::detail
