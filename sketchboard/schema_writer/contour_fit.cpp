// The exterior ring written for a polygon: for an edited land-use or
// classification contour, its vertices snapped onto the canonical vertices
// of its class and the neighbours' vertices that lie on its edges inserted as
// nodes, so that contours written in one export share their boundaries.
//
// A fit that leaves fewer than four ring positions, or folds the ring so that
// it crosses or touches itself, would be written as an invalid
// gml:LinearRing; such a contour is written from its own coordinates instead,
// and the export keeps a warning naming it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/index.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

// Distance up to which two positions count as one vertex. It marks candidates that already stand
// in the ring and drops consecutive repeats from the fitted ring.
constexpr double kVertexMergeTolerance = 1e-9;
// A node must lie strictly inside its edge. point_segment_distance clamps the ratio to 0..1, so a
// candidate beyond either end gets exactly 0 or 1 and falls outside these bounds as well.
constexpr double kRatioLow = 1e-10;
constexpr double kRatioHigh = 0.9999999999;

// An absent value gives an empty list, and fit_to_topology then lets every vertex snap.
std::vector<Point> source_vertices_of(const GMLObject& obj) {
    auto value =
        obj.value_of("_source_vertices", kal::host::register_features::Fallback::IfAbsentOrNull);
    if (!value) {
        return {};
    }
    return points_from_value_lenient(*value);
}

/// The candidates whose envelope meets the edge's box widened by the node
/// tolerance, ascending; every index without a tree or when the query fails.
std::vector<std::size_t> edge_candidates(SpatialIndex* tree, const Point& start, const Point& end,
                                         std::size_t count) {
    std::vector<std::size_t> every(count);
    std::iota(every.begin(), every.end(), std::size_t{0});
    if (!tree) {
        return every;
    }
    try {
        // The second term covers rounding at large coordinates: for a start of (500000, 5500000)
        // it adds 6000000 * 4e-16 = 2.4e-9.
        const double margin = EGIB_CONTOUR_NODE_TOLERANCE * (1.0 + 1e-6) +
                              (std::fabs(start.first) + std::fabs(start.second)) * 4e-16;
        auto found = tree->query(kal::geom::Bounds{std::min(start.first, end.first) - margin,
                                                   std::min(start.second, end.second) - margin,
                                                   std::max(start.first, end.first) + margin,
                                                   std::max(start.second, end.second) + margin});
        // The crowding test in fit_to_topology keeps the first candidate it meets, so the order of
        // the indices decides which node is written.
        std::sort(found.begin(), found.end());
        return found;
    } catch (const kal::Error&) {
        // A failed query gives every index, as the comment above says; the exact test decides.
        return every;
    } catch (const std::exception&) {
        // As above: every index.
        return every;
    }
}

// Works in passes: snap the vertices, close the ring, note which candidates it already holds,
// insert nodes edge by edge, then drop repeats. points must not be empty, because the first
// snapped vertex is read without a check; the caller passes at least three. The result is closed
// only if the snapped input was.
std::vector<Point> fit_to_topology(const std::vector<Point>& points,
                                   const ContourTopologyEntry& entry,
                                   const std::vector<Point>& source_vertices) {
    const double snap = EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE;
    const double source_tolerance = EGIB_CONTOUR_SOURCE_VERTEX_TOLERANCE;
    const auto source_tree =
        SpatialIndex::build(source_vertices, EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE);

    const auto is_source_vertex = [&](const Point& p) {
        for (const std::size_t i :
             query_tree(source_tree.get(), p, source_tolerance, source_vertices.size())) {
            if (within(source_vertices[i], p, source_tolerance)) {
                return true;
            }
        }
        return false;
    };
    // A vertex that still matches a source vertex stays where it is, even with a canonical vertex
    // in reach. Any other vertex moves to the nearest canonical vertex within the snap tolerance,
    // or stays if there is none.
    const auto snap_vertex = [&](const Point& p) {
        if (!source_vertices.empty() && is_source_vertex(p)) {
            return p;
        }
        const auto indices =
            query_tree(entry.canonical_tree.get(), p, snap, entry.canonical_points.size());
        std::optional<std::size_t> nearest;
        double nearest_distance = 0.0;
        for (const std::size_t i : indices) {
            const auto& q = entry.canonical_points[i];
            const double d = std::hypot(q.first - p.first, q.second - p.second);
            if (!nearest || d < nearest_distance) { // ascending order: the lowest index wins ties
                nearest = i;
                nearest_distance = d;
            }
        }
        // Without a tree the loop sees every canonical point, so the nearest one may be far away
        // and the limit has to be tested here.
        if (nearest && nearest_distance <= snap) {
            return entry.canonical_points[*nearest];
        }
        return p;
    };

    std::vector<Point> snapped;
    snapped.reserve(points.size());
    for (const auto& p : points) {
        snapped.push_back(snap_vertex(p));
    }
    // Tested after snapping and by exact equality, so an open input whose two ends snap onto the
    // same canonical vertex counts as closed from here on.
    const bool closed = snapped.size() >= 2 && snapped.front() == snapped.back();
    // The working copy is closed in either case, so that the edge from the last vertex back to the
    // first also receives nodes.
    std::vector<Point> ring = snapped;
    if (!closed) {
        ring.push_back(snapped.front());
    }

    // Complete before the first edge: nodes inserted later do not count, so
    // one candidate may be inserted into several edges.
    std::unordered_set<std::size_t> used;
    // A candidate that is already a vertex of this ring must not become a node on another of its
    // edges, or the ring would touch itself there.
    for (const auto& v : ring) {
        for (const std::size_t i : query_tree(entry.candidate_tree.get(), v, kVertexMergeTolerance,
                                              entry.candidates.size())) {
            if (within(entry.candidates[i], v, kVertexMergeTolerance)) {
                used.insert(i);
            }
        }
    }

    std::vector<Point> fitted;
    // Each edge contributes its start and its nodes but not its end, which is the start of the
    // next edge. The closing position is therefore missing after the loop and is added below for a
    // closed ring.
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        const Point& start = ring[k];
        const Point& end = ring[k + 1];
        fitted.push_back(start);
        const double dx = end.first - start.first;
        const double dy = end.second - start.second;
        // Two neighbouring vertices may have snapped onto one canonical vertex. Such an edge has
        // no direction to project on; its start is already in the list and the repeat is dropped
        // later.
        if (dx * dx + dy * dy <= 0.0) {
            continue;
        }
        std::vector<std::pair<double, Point>> nodes;
        for (const std::size_t i :
             edge_candidates(entry.candidate_tree.get(), start, end, entry.candidates.size())) {
            if (used.count(i) != 0) {
                continue;
            }
            const Point& c = entry.candidates[i];
            const auto [distance, ratio] = point_segment_distance(c, start, end);
            if (ratio <= kRatioLow || ratio >= kRatioHigh) {
                continue;
            }
            if (distance > EGIB_CONTOUR_NODE_TOLERANCE) {
                continue;
            }
            // Compares only with nodes accepted for this same edge. Of several candidates within
            // the snap tolerance of each other the lowest index stays, not the one closest to the
            // edge.
            const bool crowded = std::any_of(nodes.begin(), nodes.end(), [&](const auto& node) {
                return within(node.second, c, snap);
            });
            if (crowded) {
                continue;
            }
            nodes.emplace_back(ratio, c);
        }
        // Nodes were collected in index order. Written that way the ring could run back and forth
        // along the edge; with ratios 0.7 and 0.2 the node at 0.2 must come first.
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& node : nodes) {
            fitted.push_back(node.second);
        }
    }
    if (closed && !fitted.empty()) {
        fitted.push_back(fitted.front());
    }

    std::vector<Point> kept;
    kept.reserve(fitted.size());
    for (const auto& p : fitted) {
        // Compares with the last kept position, not with the previous input position, so a run of
        // near-equal positions leaves only its first.
        if (!kept.empty() && within(p, kept.back(), kVertexMergeTolerance)) {
            continue;
        }
        kept.push_back(p);
    }
    // If the last vertex lies within the merge tolerance of the first, the loop has dropped the
    // closing position as a repeat. This puts back an exact copy of the first.
    if (closed && !kept.empty() && kept.front() != kept.back()) {
        kept.push_back(kept.front());
    }
    return kept;
}

// --- ring validity ------------------------------------------------------------------

int orientation(const Point& a, const Point& b, const Point& c) {
    // Twice the signed area of triangle a, b, c, positive when c lies to the left of the line from
    // a to b. For (0,0), (2,0), (1,1) it is 2 * 1 - 0 * 1 = 2, so the result is 1. There is no
    // tolerance: only an exact zero counts as collinear.
    const double cross =
        (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
    return (cross > 0.0) - (cross < 0.0);
}

// Tests only the bounding box of a and b, so the answer means "on the segment" only for a p
// already known to be collinear with them. segments_meet checks that first.
bool on_segment(const Point& p, const Point& a, const Point& b) {
    return std::min(a.first, b.first) <= p.first && p.first <= std::max(a.first, b.first) &&
           std::min(a.second, b.second) <= p.second && p.second <= std::max(a.second, b.second);
}

// A proper crossing has the ends of each segment on opposite sides of the other, as with
// (0,0)-(2,2) and (0,2)-(2,0). Touching ends and collinear overlaps have a zero orientation and
// are decided by the second return.
bool segments_meet(const Point& p1, const Point& q1, const Point& p2, const Point& q2) {
    const int o1 = orientation(p1, q1, p2);
    const int o2 = orientation(p1, q1, q2);
    const int o3 = orientation(p2, q2, p1);
    const int o4 = orientation(p2, q2, q1);
    if (o1 != o2 && o3 != o4 && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0) {
        return true;
    }
    return (o1 == 0 && on_segment(p2, p1, q1)) || (o2 == 0 && on_segment(q2, p1, q1)) ||
           (o3 == 0 && on_segment(p1, p2, q2)) || (o4 == 0 && on_segment(q1, p2, q2));
}

/// Why the ring, written closed, would not be a valid linear ring; nothing
/// when it is valid.
std::optional<std::string> ring_defect(const std::vector<Point>& points) {
    // Exact repeats are removed first. A zero-length edge would sit between two edges that share a
    // vertex, so they would no longer count as neighbours and would be reported as touching.
    std::vector<Point> ring;
    for (const auto& p : points) {
        if (ring.empty() || ring.back() != p) {
            ring.push_back(p);
        }
    }
    if (!ring.empty() && ring.front() != ring.back()) {
        ring.push_back(ring.front());
    }
    // The smallest ring is a triangle: three vertices and the closing position.
    if (ring.size() < 4) {
        return std::string("mniej niz cztery pozycje pierscienia");
    }
    // Shoelace sum; its sign gives the direction and does not matter here. Besides collinear
    // rings, a symmetric bow-tie such as (0,0), (2,2), (2,0), (0,2) also sums to zero and is
    // reported here, before the crossing test.
    double twice_area = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        twice_area += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
    }
    if (twice_area == 0.0) {
        return std::string("pierscien o zerowym polu");
    }
    const std::size_t edges = ring.size() - 1;
    std::vector<std::size_t> order(edges);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto min_x = [&](std::size_t e) { return std::min(ring[e].first, ring[e + 1].first); };
    const auto max_x = [&](std::size_t e) { return std::max(ring[e].first, ring[e + 1].first); };
    // Edges are visited by their smallest x, so the inner loop can stop at the first edge that
    // starts to the right of edge a; all later ones start at least as far right.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return min_x(a) < min_x(b); });
    for (std::size_t oi = 0; oi < order.size(); ++oi) {
        const std::size_t a = order[oi];
        for (std::size_t oj = oi + 1; oj < order.size() && min_x(order[oj]) <= max_x(a); ++oj) {
            const std::size_t b = order[oj];
            // The sweep order mixes the edges, so ring order is restored before the neighbour
            // test. The last edge and edge 0 are neighbours too, through the closing vertex.
            const std::size_t i = std::min(a, b);
            const std::size_t j = std::max(a, b);
            const bool next = j == i + 1;
            const bool wraps = i == 0 && j == edges - 1;
            if (next || wraps) {
                // Neighbouring edges share one vertex; they must not run back
                // over each other.
                const Point& shared = next ? ring[j] : ring[i];
                const Point& other_a = next ? ring[i] : ring[i + 1];
                const Point& other_b = next ? ring[j + 1] : ring[j];
                if (orientation(other_a, shared, other_b) == 0) {
                    // Collinear neighbours are valid when they continue straight on. With the
                    // shared vertex at (5,0) and far ends (0,0) and (8,0) the product is -5 * 3 =
                    // -15; with (0,0) and (3,0) it is -5 * -2 = 10, a fold back.
                    const double dot =
                        (other_a.first - shared.first) * (other_b.first - shared.first) +
                        (other_a.second - shared.second) * (other_b.second - shared.second);
                    if (dot > 0.0) {
                        return std::string("pierscien zawraca po wlasnym boku");
                    }
                }
                continue;
            }
            if (segments_meet(ring[i], ring[i + 1], ring[j], ring[j + 1])) {
                return std::string("pierscien przecina lub dotyka sam siebie");
            }
        }
    }
    return std::nullopt;
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

std::vector<Point> egib_contour_export_coordinates(const GMLObject& obj) {
    std::vector<Point> points(obj.coordinates.begin(), obj.coordinates.end());
    if (EGIB_CONTOUR_GEOMETRY_TYPES().count(obj.object_type) == 0) {
        return points;
    }
    // These objects keep their own coordinates, yet all but the historical ones still take part in
    // the class topology that others are fitted to.
    if (obj.change_type == "unchanged" || obj.change_type == "supporting" ||
        obj.change_type == "historical" || points.size() < 3) {
        return points;
    }
    const auto entry = contour_class_topology(obj.object_type);
    // With fewer than two contours in the class there is no neighbour to share a boundary with.
    if (entry->related_count < 2 || entry->canonical_points.empty()) {
        return points;
    }
    std::vector<Point> fitted = fit_to_topology(points, *entry, source_vertices_of(obj));
    // Falling back helps only if the object's own ring passes the same test. When both rings have
    // a defect, the fitted one is returned and no warning is added.
    if (const auto defect = ring_defect(fitted); defect && !ring_defect(points)) {
        add_program_warning(
            "EGIB: " + obj.object_type + " (" + egib_obj_label(obj) +
            ") po dopasowaniu do topologii konturow mialby niepoprawny pierscien (" + *defect +
            "); zapisano go z wlasnych, niedopasowanych wspolrzednych.");
        return points;
    }
    return fitted;
}

} // namespace kal::sketchboard::schema_writer::shared
