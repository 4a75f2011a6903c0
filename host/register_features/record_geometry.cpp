/*
 * Answers plane-geometry questions about a GMLObject: its centroid, whether a point belongs to it,
 * and the ticks along its outline. The first two choose their method through effective_kind, which
 * infers a kind from the vertices when none is stored. For polygons, distance to the boundary is
 * tested before ring membership, so points within the tolerance of an edge count as contained.
 * Ticks are built in stages: choose a stretch of the outline from two point-valued fields, place
 * stations along its length, then give each foot a tip on the side picked from the winding.
 */
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/planar.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::host::register_features {

namespace {

bool finite(const Coordinate& point) {
    return std::isfinite(point.first) && std::isfinite(point.second);
}

// Keeps the first occurrence of each vertex in its original order, comparing exactly. The repeated
// closing vertex of a ring therefore does not add to the count: A, B, C, A gives three.
CoordinateList distinct_vertices(const CoordinateList& points) {
    CoordinateList distinct;
    std::set<Coordinate> seen;
    for (const Coordinate& point : points) {
        if (seen.insert(point).second) {
            distinct.push_back(point);
        }
    }
    return distinct;
}

/// A record without a geometry kind counts as a polygon once it has three
/// distinct vertices, as a line with two and as a point with one.
GeometryType effective_kind(const GMLObject& obj) {
    if (obj.geometry_type) {
        return *obj.geometry_type;
    }
    const std::size_t count = distinct_vertices(obj.coordinates).size();
    if (count >= 3) {
        return GeometryType::POLYGON;
    }
    // A count of zero also lands on POINT, but both callers deal with empty coordinates before
    // asking.
    return count == 2 ? GeometryType::CURVE : GeometryType::POINT;
}

// Centroids are stored multiplied by area because such products can be added and subtracted.
// get_centroid takes holes away from the outer ring this way and divides once at the end.
struct RingMoments {
    double area = 0.0;   // absolute area
    double first = 0.0;  // area times the centroid's first member
    double second = 0.0; // area times the centroid's second member
};

// Sums cross products over the edges, wrapping from the last vertex to the first, so a ring gives
// the same result with or without a repeated closing vertex. For (0,0), (2,0), (2,2), (0,2),
// doubled is 8 and first is 24, giving area 4 and a centroid member of 24 / (3 * 8) = 1. Fewer
// than three vertices or zero area gives all zeros, so such a hole subtracts nothing.
RingMoments ring_moments(const CoordinateList& ring) {
    RingMoments moments;
    const std::size_t n = ring.size();
    if (n < 3) {
        return moments;
    }
    // Work relative to the first vertex: register coordinates run to millions
    // of metres, and the products would otherwise lose the centimetres.
    const Coordinate origin = ring.front();
    double doubled = 0.0;
    double first = 0.0;
    double second = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double pa = ring[i].first - origin.first;
        const double pb = ring[i].second - origin.second;
        const double qa = ring[(i + 1) % n].first - origin.first;
        const double qb = ring[(i + 1) % n].second - origin.second;
        const double cross = pa * qb - qa * pb;
        doubled += cross;
        first += (pa + qa) * cross;
        second += (pb + qb) * cross;
    }
    if (doubled == 0.0) {
        return moments;
    }
    const double signed_area = doubled / 2.0;
    // The sums and doubled change sign together with the winding, so their quotient does not
    // depend on it. The absolute area is taken afterwards, which lets holes be subtracted
    // whichever way they are wound.
    const double centroid_a = first / (3.0 * doubled) + origin.first;
    const double centroid_b = second / (3.0 * doubled) + origin.second;
    moments.area = std::fabs(signed_area);
    moments.first = moments.area * centroid_a;
    moments.second = moments.area * centroid_b;
    return moments;
}

// Projects the point onto the segment and clamps t to 0..1, so beyond an end the distance is to
// that end. For (5,1) and the segment (0,0)-(4,0), t is 20/16, clamped to 1, and the distance is
// hypot(1,1). A zero-length segment leaves t at 0 and measures to p.
double segment_distance(double a, double b, const Coordinate& p, const Coordinate& q) {
    const double da = q.first - p.first;
    const double db = q.second - p.second;
    const double length2 = da * da + db * db;
    double t = 0.0;
    if (length2 > 0.0) {
        t = ((a - p.first) * da + (b - p.second) * db) / length2;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    }
    return std::hypot(a - (p.first + t * da), b - (p.second + t * db));
}

bool near_line(double a, double b, const CoordinateList& line, bool closed, double tolerance) {
    const std::size_t n = line.size();
    if (n == 1) {
        return std::hypot(a - line[0].first, b - line[0].second) <= tolerance;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (segment_distance(a, b, line[i], line[i + 1]) <= tolerance) {
            return true;
        }
    }
    // The closing edge needs more than two vertices; with two it would just repeat the segment
    // already tested.
    return closed && n > 2 && segment_distance(a, b, line[n - 1], line[0]) <= tolerance;
}

// Turns a field value into a point, or nullopt if it cannot serve as one. Members after the second
// are ignored, and non-finite numbers are rejected so that callers can measure distances to the
// result.
std::optional<Coordinate> pair_of(const std::optional<Value>& value) {
    if (!value || !value->is_sequence() || value->size() < 2) {
        return std::nullopt;
    }
    const Value& first = value->at(0);
    const Value& second = value->at(1);
    if (!first.is_number() || !second.is_number()) {
        return std::nullopt;
    }
    const Coordinate point{first.as_float(), second.as_float()};
    if (!finite(point)) {
        return std::nullopt;
    }
    return point;
}

// On a tie the earlier vertex wins, because the comparison is strict. An empty list would give
// index 0, so callers must pass at least one vertex.
std::size_t nearest_vertex(const CoordinateList& points, const Coordinate& target) {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double distance =
            std::hypot(points[i].first - target.first, points[i].second - target.second);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace

Coordinate GMLObject::get_centroid() const {
    if (coordinates.empty()) {
        throw ValueError("Obiekt GML nie ma współrzędnych, więc nie ma środka");
    }
    if (effective_kind(*this) == GeometryType::POLYGON) {
        const RingMoments outer = ring_moments(coordinates);
        double area = outer.area;
        double first = outer.first;
        double second = outer.second;
        for (const CoordinateList& hole : interior_rings) {
            const RingMoments inner = ring_moments(hole);
            area -= inner.area;
            first -= inner.first;
            second -= inner.second;
        }
        // A ring whose net area is zero, such as one with collinear vertices, has no area centroid
        // and goes on to the vertex mean below.
        if (area > 0.0 && std::isfinite(area)) {
            return {first / area, second / area};
        }
    }
    // Distinct vertices keep a closing point from pulling the mean: (0,0), (4,0), (0,0) gives
    // (2,0), not a first member of 4/3.
    const CoordinateList distinct = distinct_vertices(coordinates);
    double first = 0.0;
    double second = 0.0;
    for (const Coordinate& point : distinct) {
        first += point.first;
        second += point.second;
    }
    const auto count = static_cast<double>(distinct.size());
    return {first / count, second / count};
}

bool GMLObject::contains_point(double a, double b, double tolerance) const {
    // Writing the tolerance test as a negated comparison rejects NaN along with negative values.
    if (!std::isfinite(a) || !std::isfinite(b) || !(tolerance >= 0.0) || coordinates.empty()) {
        return false;
    }
    // One non-finite vertex makes the whole object contain nothing. This runs before
    // effective_kind, whose std::set needs a strict order that NaN cannot give.
    for (const Coordinate& point : coordinates) {
        if (!finite(point)) {
            return false;
        }
    }
    switch (effective_kind(*this)) {
    case GeometryType::POINT:
        for (const Coordinate& point : coordinates) {
            if (std::hypot(a - point.first, b - point.second) <= tolerance) {
                return true;
            }
        }
        return false;
    case GeometryType::CURVE:
        return near_line(a, b, coordinates, false, tolerance);
    case GeometryType::POLYGON:
        break;
    }
    // Boundaries come first, so the tolerance widens the area on both sides of each edge. With a
    // tolerance of 0.5, a point 0.3 outside the outline is contained, and so is one 0.3 inside a
    // hole's edge.
    if (near_line(a, b, coordinates, true, tolerance)) {
        return true;
    }
    for (const CoordinateList& hole : interior_rings) {
        if (!hole.empty() && near_line(a, b, hole, true, tolerance)) {
            return true;
        }
    }
    if (coordinates.size() < 3 || !kal::geom::point_in_ring(a, b, coordinates)) {
        return false;
    }
    for (const CoordinateList& hole : interior_rings) {
        if (hole.size() >= 3 && kal::geom::point_in_ring(a, b, hole)) {
            return false;
        }
    }
    return true;
}

// OT_Skarpa qualifies without its end points, since compute_ticks can use the whole outline;
// OT_Wody must have both as usable points.
bool GMLObject::offers_compute_ticks() const {
    if (is_a("OT_Skarpa")) {
        return true;
    }
    if (!is_a("OT_Wody")) {
        return false;
    }
    return pair_of(get_field("poczatek_gory_skarpy")).has_value() &&
           pair_of(get_field("koniec_gory_skarpy")).has_value();
}

// Returns nullopt when ticks do not apply or there are fewer than two vertices, and an empty
// vector when they apply but the chosen stretch has no usable length.
std::optional<std::vector<TickSegment>> GMLObject::compute_ticks() const {
    if (!offers_compute_ticks() || coordinates.size() < 2) {
        return std::nullopt;
    }
    CoordinateList outline = coordinates;
    // The repeated closing vertex is removed so that the modulo walk below does not visit it
    // twice; closed remembers that it was there.
    const bool closed = outline.size() >= 3 && outline.front() == outline.back();
    if (closed) {
        outline.pop_back();
    }
    const bool ring = closed || (geometry_type == GeometryType::POLYGON &&
                                 distinct_vertices(outline).size() >= 3);

    CoordinateList top;
    const auto start = pair_of(get_field("poczatek_gory_skarpy"));
    const auto end = pair_of(get_field("koniec_gory_skarpy"));
    if (start && end) {
        const std::size_t first = nearest_vertex(outline, *start);
        const std::size_t last = nearest_vertex(outline, *end);
        // If both points snap to the same vertex there is no stretch between them, and top stays
        // empty for the whole-outline case below.
        if (first != last) {
            const std::size_t n = outline.size();
            if (ring) {
                // On a ring the walk follows list order and wraps past the end: with n = 5, first
                // = 3 and last = 1 it visits 3, 4, 0, 1. Swapping the two fields therefore selects
                // the other part of the ring.
                for (std::size_t i = first;; i = (i + 1) % n) {
                    top.push_back(outline[i]);
                    if (i == last) {
                        break;
                    }
                }
            } else if (first < last) {
                top.assign(outline.begin() + static_cast<std::ptrdiff_t>(first),
                           outline.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            } else {
                // Testing before the decrement lets the unsigned index reach last even when it is
                // 0: first = 3 and last = 1 gives 3, 2, 1. The reversed order also reverses the
                // direction of travel, which moves the ticks to the other side of an open line.
                for (std::size_t i = first + 1; i-- > last;) {
                    top.push_back(outline[i]);
                }
            }
        }
    }
    if (top.empty()) {
        top = outline;
        // Repeating the first vertex brings the closing edge into the stretch.
        if (ring) {
            top.push_back(outline.front());
        }
    }

    // Ticks point into the outline: to the left of travel on a ring that
    // turns counter-clockwise in the plane of the pairs, to the right otherwise.
    const double side = (!ring || kal::geom::doubled_signed_area(outline) >= 0.0) ? 1.0 : -1.0;

    double total = 0.0;
    for (std::size_t i = 0; i + 1 < top.size(); ++i) {
        total += std::hypot(top[i + 1].first - top[i].first, top[i + 1].second - top[i].second);
    }
    std::vector<TickSegment> ticks;
    if (!(total > 0.0) || !std::isfinite(total)) {
        return ticks;
    }
    std::vector<double> stations;
    // Stations start half a spacing in, so a total of 2.2 spacings gets ticks at 0.5 and 1.5. A
    // stretch shorter than half a spacing gets none here and receives one in its middle instead.
    for (double s = TICK_SPACING / 2.0; s <= total; s += TICK_SPACING) {
        stations.push_back(s);
    }
    if (stations.empty()) {
        stations.push_back(total / 2.0);
    }

    // Stations ascend, so the segment position carries over from one to the next and the stretch
    // is walked once.
    std::size_t segment = 0;
    double segment_start = 0.0;
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const double s = stations[k];
        double length = 0.0;
        while (true) {
            const Coordinate& p = top[segment];
            const Coordinate& q = top[segment + 1];
            length = std::hypot(q.first - p.first, q.second - p.second);
            // The second condition stays on the last segment when rounding puts a station just
            // past the summed lengths, which keeps segment + 1 in range.
            if (s <= segment_start + length || segment + 2 >= top.size()) {
                break;
            }
            segment_start += length;
            ++segment;
        }
        const Coordinate& p = top[segment];
        const Coordinate& q = top[segment + 1];
        // The divisions below need a positive length. Skipping still advances k, so the long and
        // short pattern of later ticks is unaffected.
        if (!(length > 0.0)) {
            continue;
        }
        const double t = (s - segment_start) / length;
        const double da = (q.first - p.first) / length;
        const double db = (q.second - p.second) / length;
        const Coordinate foot{p.first + t * (q.first - p.first),
                              p.second + t * (q.second - p.second)};
        // Lengths alternate by station index, starting with the long one, so a lone tick is long.
        const double tick_length = (k % 2 == 0) ? TICK_LONG : TICK_SHORT;
        // (-db, da) is the unit direction turned left. Travelling along (1,0) with side 1, the tip
        // lies at foot + (0, tick_length); side -1 mirrors it. Open lines use side 1, so their
        // ticks lie left of travel.
        const Coordinate tip{foot.first - side * db * tick_length,
                             foot.second + side * da * tick_length};
        ticks.emplace_back(foot, tip);
    }
    return ticks;
}

} // namespace kal::host::register_features
