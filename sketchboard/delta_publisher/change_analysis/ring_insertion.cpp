// Insertion of boundary points into a closed outline at their positions
// along its edges, leaving out every point the outline already has.

#include <algorithm>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Segment indices refer to the opened ring, as point_on_polygon_boundary counts them, with segment
// n-1 leading back to vertex 0. The result is open as well. An outline of fewer than three points
// comes back before any record is checked, so a bad index throws only for a real outline.
PointList insert_points_into_ring(const PointList& points, const std::vector<RingInsert>& inserts,
                                  double tolerance) {
    const PointList ring = open_ring_points(points);
    const std::size_t n = ring.size();
    if (n < 3) {
        return ring;
    }
    // Collected per segment first, so that a failing record changes nothing.
    std::vector<std::vector<std::pair<double, Point>>> by_segment(n);
    for (const auto& record : inserts) {
        if (record.segment_index < 0 || static_cast<std::size_t>(record.segment_index) >= n) {
            throw kal::IndexError("indeks odcinka " + std::to_string(record.segment_index) +
                                  " poza obrysem o " + std::to_string(n) + " wierzcholkach");
        }
        const auto index = static_cast<std::size_t>(record.segment_index);
        // A point at either end of its segment is a vertex already.
        if (same_point_xy(record.point, ring[index], tolerance) ||
            same_point_xy(record.point, ring[(index + 1) % n], tolerance)) {
            continue;
        }
        by_segment[index].emplace_back(record.t, record.point);
    }
    PointList result;
    result.reserve(n + inserts.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Neighbouring outline vertices within the tolerance are merged into the first of them.
        if (result.empty() || !same_point_xy(ring[i], result.back(), tolerance)) {
            result.push_back(ring[i]);
        }
        auto& pending = by_segment[i];
        // Records may arrive in any order: positions 0.7 and 0.2 are inserted as 0.2, 0.7. At
        // equal positions the input order holds, so of two coinciding points the first is kept.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const Point& next = ring[(i + 1) % n];
        for (const auto& entry : pending) {
            const Point& point = entry.second;
            const bool known = std::any_of(result.begin(), result.end(), [&](const Point& kept) {
                return same_point_xy(point, kept, tolerance);
            });
            // The next vertex is not in the result yet, so the search above cannot find it and it
            // needs its own test.
            if (!known && !same_point_xy(point, next, tolerance)) {
                result.push_back(point);
            }
        }
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
