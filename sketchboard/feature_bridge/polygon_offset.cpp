// The inward offset of an area outline: a negative mitre buffer where the
// geometry library answers, trying smaller distances when the area vanishes,
// else every vertex moved along its bisector (refused when the moved outline
// crosses itself).

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/planar.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"

namespace kal::sketchboard::feature_bridge::detail::areas {

namespace {

// One threshold serves for areas, edge lengths and offset distances, so a change here moves all
// three limits.
constexpr double kDegenerate = 1e-10;

// Positive for a counter-clockwise ring and negative for a clockwise one; the offset code relies
// on this sign to find the inner side.
double signed_area(const Points& ring) { return kal::geom::doubled_signed_area(ring) * 0.5; }

/// Distance below which two edges of a ring count as touching.
constexpr double kTouching = 1e-9;

// Projects p on the line through a and b and clamps the position to the segment. For p (5, 3) and
// the segment (0, 0) to (4, 0), t is 20 / 16 = 1.25, cut to 1, so the distance is measured to the
// end (4, 0). A segment of zero length keeps t at 0 and gives the distance to a, without a
// division by zero.
double point_segment_distance(const PointXY& p, const PointXY& a, const PointXY& b) {
    const double dx = b.first - a.first;
    const double dy = b.second - a.second;
    const double length_sq = dx * dx + dy * dy;
    double t = 0.0;
    if (length_sq > 0.0) {
        t = std::clamp(((p.first - a.first) * dx + (p.second - a.second) * dy) / length_sq, 0.0,
                       1.0);
    }
    return std::hypot(p.first - (a.first + t * dx), p.second - (a.second + t * dy));
}

// Positive when b lies to the left of the way from o to a, negative on the right, 0 when the three
// are in line: (0,0), (1,0), (0,1) gives 1.
double orientation(const PointXY& o, const PointXY& a, const PointXY& b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
}

/// The segments cross, touch or overlap.
bool segments_meet(const PointXY& a, const PointXY& b, const PointXY& c, const PointXY& d) {
    const double d1 = orientation(c, d, a);
    const double d2 = orientation(c, d, b);
    const double d3 = orientation(a, b, c);
    const double d4 = orientation(a, b, d);
    // A true crossing needs the ends of each segment strictly on opposite sides of the other.
    // Touching and collinear overlap give zeros here, so the end point distances below have to
    // find them.
    if (((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) &&
        ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0))) {
        return true;
    }
    return point_segment_distance(a, c, d) <= kTouching ||
           point_segment_distance(b, c, d) <= kTouching ||
           point_segment_distance(c, a, b) <= kTouching ||
           point_segment_distance(d, a, b) <= kTouching;
}

/// Two edges of the closed ring that are not neighbours meet, or an edge
/// runs back over its neighbour.
bool ring_crosses_itself(const Points& ring) {
    // Compares each pair of edges once, so the time grows with the square of the number of points.
    // It expects an open ring, since the edge from the last point to the first is formed by the
    // modulo.
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PointXY& a = ring[i];
        const PointXY& b = ring[(i + 1) % n];
        // The neighbour that follows shares b: it folds back when its far end lies on this edge
        // or this edge's start on it.
        const PointXY& c = ring[(i + 2) % n];
        if (point_segment_distance(c, a, b) <= kTouching ||
            point_segment_distance(a, b, c) <= kTouching) {
            return true;
        }
        for (std::size_t j = i + 2; j < n; ++j) {
            // The first and the last edge share vertex 0 and would be reported as touching on
            // every ring. With four points, the pairs left to test are 0 with 2 and 1 with 3.
            if (i == 0 && j == n - 1) {
                continue;
            }
            if (segments_meet(a, b, ring[j], ring[(j + 1) % n])) {
                return true;
            }
        }
    }
    return false;
}

// Needs an open ring with at least one point, because the first point is read again to close it.
std::vector<kal::geom::Coord> closed_coords(const Points& points) {
    std::vector<kal::geom::Coord> coords;
    coords.reserve(points.size() + 1);
    for (const PointXY& p : points) {
        coords.push_back({p.first, p.second});
    }
    coords.push_back(coords.front());
    return coords;
}

} // namespace

// Each point is compared with the last one kept, not with its predecessor in the input. With
// points at 0, 0.6 and 1.2 times the tolerance on a line, the second is dropped and the third
// kept. The result is open: a last point that repeats the first is removed.
Points clean_ring_points(const Points& points, double tol) {
    Points out;
    const double tol2 = tol * tol;
    for (const PointXY& p : points) {
        if (!out.empty()) {
            const double dx = p.first - out.back().first;
            const double dy = p.second - out.back().second;
            if (dx * dx + dy * dy <= tol2) {
                continue;
            }
        }
        out.push_back(p);
    }
    if (out.size() >= 2) {
        const double dx = out.front().first - out.back().first;
        const double dy = out.front().second - out.back().second;
        if (dx * dx + dy * dy <= tol2) {
            out.pop_back();
        }
    }
    return out;
}

// Keeps one output vertex for each input vertex, in the same order. In a counter-clockwise square
// of side 10 with offset 1, the corner (0, 0) has the unit normals (1, 0) and (0, 1), so c is
// 0.7071, s is 1.414 and the corner moves to (1, 1). An empty result means fewer than three points
// or practically no area.
Points bisector_moved_vertices(const Points& points, double offset) {
    Points ring = points;
    if (ring.size() >= 2 && std::abs(ring.front().first - ring.back().first) < 1e-6 &&
        std::abs(ring.front().second - ring.back().second) < 1e-6) {
        ring.pop_back();
    }
    if (ring.size() < 3) {
        return {};
    }
    // The inner side is the left of travel on a counter-clockwise ring.
    const double area = signed_area(ring);
    if (std::abs(area) < kDegenerate) {
        return {};
    }
    // The normals computed below point to the left of travel; on a clockwise ring the inside is on
    // the right, so they are reversed.
    const double side = area > 0.0 ? 1.0 : -1.0;
    const std::size_t n = ring.size();
    Points out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const PointXY& prev = ring[(i + n - 1) % n];
        const PointXY& p = ring[i];
        const PointXY& next = ring[(i + 1) % n];
        const double e1x = p.first - prev.first;
        const double e1y = p.second - prev.second;
        const double e2x = next.first - p.first;
        const double e2y = next.second - p.second;
        const double l1 = std::hypot(e1x, e1y);
        const double l2 = std::hypot(e2x, e2y);
        // An edge this short has no usable direction. The vertex stays where it is, which keeps
        // the vertex count unchanged.
        if (l1 < kDegenerate || l2 < kDegenerate) {
            out.push_back(p);
            continue;
        }
        const double u1x = -e1y / l1;
        const double u1y = e1x / l1;
        const double u2x = -e2y / l2;
        const double u2y = e2x / l2;
        double bx = u1x + u2x;
        double by = u1y + u2y;
        double b = std::hypot(bx, by);
        // The two normals cancel when the outline doubles back on itself. The normal of the
        // incoming edge then serves as the direction, already of length 1.
        if (b < kDegenerate) {
            bx = u1x;
            by = u1y;
            b = 1.0;
        }
        bx = bx / b * side;
        by = by / b * side;
        // The move along the bisector must be longer than the offset for the edges to shift by the
        // full offset. The lower bound keeps the division away from zero, and the cap of three
        // offsets takes over once c drops below one third, so a sharp corner is not thrown far
        // away.
        const double c = std::max(std::abs(u1x * bx + u1y * by), 0.2);
        const double s = std::min(offset / c, 3.0 * offset);
        out.emplace_back(p.first + bx * s, p.second + by * s);
    }
    return out;
}

std::optional<Points> offset_polygon_inward_bisector(const Points& points, double offset) {
    Points moved = bisector_moved_vertices(points, offset);
    if (moved.size() < 3) {
        return std::nullopt;
    }
    // Vertices that passed each other turn the ring the other way round.
    const double input_area = signed_area(clean_ring_points(points));
    // A product of 0 is refused as well: a strip 10 long and 2 wide moved inward by 1 flattens to
    // a line without area.
    if (signed_area(moved) * input_area <= 0.0) {
        return std::nullopt;
    }
    // A spike or a narrow neck can fold the moved outline over itself
    // while its area keeps its sign: such a ring is no inner outline.
    if (ring_crosses_itself(moved)) {
        return std::nullopt;
    }
    return moved;
}

// Gathers polygons from a single polygon, from a collection and from collections one level inside
// it; lines and points are ignored. Only outer rings are read, so holes are dropped. A null or
// empty geometry gives no rings.
std::vector<Points> rings_from_geos_geometry(const kal::geom::Geometry* geom) {
    using kal::geom::GeometryType;
    std::vector<Points> rings;
    if (geom == nullptr || geom->is_empty()) {
        return rings;
    }
    std::vector<kal::geom::Geometry> polygons;
    if (geom->type_id() == GeometryType::Polygon) {
        polygons.push_back(geom->clone());
    } else {
        const auto is_collection = [](const kal::geom::Geometry& g) {
            const GeometryType t = g.type_id();
            return t == GeometryType::MultiPoint || t == GeometryType::MultiLineString ||
                   t == GeometryType::MultiPolygon || t == GeometryType::GeometryCollection;
        };
        if (is_collection(*geom)) {
            for (std::size_t i = 0; i < geom->num_geometries(); ++i) {
                kal::geom::Geometry member = geom->geometry_n(i);
                if (member.type_id() == GeometryType::Polygon) {
                    polygons.push_back(std::move(member));
                } else if (is_collection(member)) {
                    for (std::size_t k = 0; k < member.num_geometries(); ++k) {
                        kal::geom::Geometry inner = member.geometry_n(k);
                        if (inner.type_id() == GeometryType::Polygon) {
                            polygons.push_back(std::move(inner));
                        }
                    }
                }
            }
        }
    }
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        order.emplace_back(std::abs(polygons[i].area()), i);
    }
    // Largest area first, because offset_polygon_inward takes the front ring as its answer. Equal
    // areas keep their order from the geometry.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [area, index] : order) {
        const kal::geom::Geometry& polygon = polygons[index];
        if (polygon.is_empty() || area < kDegenerate) {
            continue;
        }
        Points shell;
        for (const kal::geom::Coord& c : polygon.exterior_ring_coords()) {
            shell.emplace_back(c.x, c.y);
        }
        Points cleaned = clean_ring_points(shell);
        if (cleaned.size() >= 3) {
            rings.push_back(std::move(cleaned));
        }
    }
    return rings;
}

// Expects an open ring, since closed_coords adds the closing point. An empty result, whether from
// a failure or from an area that vanished, sends the caller on to the bisector construction.
std::vector<Points> offset_polygon_inward_geos(const Points& points, double offset) {
    try {
        if (points.size() < 3) {
            return {};
        }
        kal::geom::Geometry polygon = kal::geom::polygon(closed_coords(points));
        if (polygon.is_empty() || std::abs(polygon.area()) < kDegenerate) {
            return {};
        }
        // An outline that crosses itself is rebuilt by a zero buffer before shrinking; this can
        // change its shape or leave nothing.
        if (!polygon.is_valid()) {
            polygon = polygon.buffer0();
            if (polygon.is_empty()) {
                return {};
            }
        }
        kal::geom::BufferParams params;
        params.join = kal::geom::JoinStyle::mitre;
        params.mitre_limit = 5.0;
        // The first distance that leaves a ring wins, so an offset of 4 is tried as 4, 3, 2 and 1.
        // The result may therefore lie closer to the outline than was asked.
        for (const double factor : {1.0, 0.75, 0.5, 0.25}) {
            const double distance = offset * factor;
            if (distance <= kDegenerate) {
                continue;
            }
            kal::geom::Geometry shrunk = polygon.buffer(-distance, params);
            if (shrunk.is_empty()) {
                continue;
            }
            if (!shrunk.is_valid()) {
                shrunk = shrunk.buffer0();
            }
            std::vector<Points> rings = rings_from_geos_geometry(&shrunk);
            if (!rings.empty()) {
                return rings;
            }
        }
    } catch (const std::exception&) {
        // The bisector construction answers instead.
    }
    return {};
}

// Returns several rings when shrinking splits the area, and none when no inner outline is found.
// An offset of 0 or less gives back the cleaned outline itself.
std::vector<Points> offset_polygon_inward_rings(const Points& points, double offset) {
    const Points cleaned = clean_ring_points(points);
    if (cleaned.size() < 3) {
        return {};
    }
    if (offset <= 0.0) {
        return {cleaned};
    }
    if (geometry_available() && kal::geom::available(MODULE_NAME)) {
        std::vector<Points> rings = offset_polygon_inward_geos(cleaned, offset);
        if (!rings.empty()) {
            return rings;
        }
    }
    // Reached when the library is absent and also when it gave no ring. This construction tries
    // only the full offset and yields at most one ring.
    std::optional<Points> moved = offset_polygon_inward_bisector(cleaned, offset);
    if (!moved || moved->size() < 3) {
        return {};
    }
    return {std::move(*moved)};
}

// When a narrow area splits into pieces, only the largest is returned; callers that need them all
// use offset_polygon_inward_rings.
std::optional<Points> offset_polygon_inward(const Points& points, double offset) {
    std::vector<Points> rings = offset_polygon_inward_rings(points, offset);
    if (rings.empty()) {
        return std::nullopt;
    }
    return std::move(rings.front());
}

} // namespace kal::sketchboard::feature_bridge::detail::areas
