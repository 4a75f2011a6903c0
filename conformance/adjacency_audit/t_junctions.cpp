/*
 * Finds places where a ring vertex of one contour lies on the line of another.
 * contour_t_junction_vertex looks one way and returns the first such vertex that the other ring
 * lacks, while is_contour_t_junction looks both ways around a given point and does not ask whether
 * the vertex is shared. Both measure through distance_to, so a failed measurement counts as no
 * contact.
 */
#include <cmath>
#include <exception>

#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

// The distance of (x, y) from the line; absent when it cannot be measured.
std::optional<double> distance_to(const kal::geom::Geometry& line, const Point& v) {
    try {
        return line.distance(kal::geom::point(v.first, v.second));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<Point> contour_t_junction_vertex(const ContourRecord& own,
                                               const ContourRecord& other) {
    if (!other.line || own.ring.empty()) {
        return std::nullopt;
    }
    const double tol = EGIB_T_JUNCTION_TOLERANCE;
    kal::geom::Bounds box;
    try {
        if (other.line->is_empty()) {
            return std::nullopt;
        }
        box = other.line->bounds();
    } catch (const std::exception&) {
        // A line without bounds can meet no vertex: no T-junction.
        return std::nullopt;
    }
    for (const Point& v : own.ring) {
        // The box is widened by the tolerance, so this cheap test cannot drop a vertex that the
        // distance test would accept.
        if (v.first < box.minx - tol || v.first > box.maxx + tol || v.second < box.miny - tol ||
            v.second > box.maxy + tol) {
            continue;
        }
        const auto d = distance_to(*other.line, v);
        // Written as a negated comparison so that a NaN distance is rejected too.
        if (!d || !(*d <= tol)) {
            continue;
        }
        bool shared = false;
        // A vertex present in both rings is a common corner, not a T-junction. The match is per
        // axis, not by distance.
        for (const Point& c : other.ring) {
            if (std::fabs(c.first - v.first) <= EGIB_JUNCTION_TOLERANCE &&
                std::fabs(c.second - v.second) <= EGIB_JUNCTION_TOLERANCE) {
                shared = true;
                break;
            }
        }
        if (!shared) {
            return v;
        }
    }
    return std::nullopt;
}

bool is_contour_t_junction(const Point& point, const ContourRecord& a, const ContourRecord& b) {
    for (const auto& [own, other] :
         {std::pair<const ContourRecord*, const ContourRecord*>{&a, &b}, {&b, &a}}) {
        if (!other->line) {
            continue;
        }
        for (const Point& v : own->ring) {
            // The reach is a square around the point, with its edge included.
            if (std::fabs(v.first - point.first) > EGIB_T_JUNCTION_VERTEX_REACH ||
                std::fabs(v.second - point.second) > EGIB_T_JUNCTION_VERTEX_REACH) {
                continue;
            }
            const auto d = distance_to(*other->line, v);
            if (d && *d <= EGIB_T_JUNCTION_TOLERANCE) {
                return true;
            }
        }
    }
    return false;
}

} // namespace kal::conformance::adjacency_audit
