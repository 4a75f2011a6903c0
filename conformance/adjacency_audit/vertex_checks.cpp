// The vertex checks: coinciding and too close consecutive vertices of every
// posList of the file, whatever feature or life-cycle state it belongs to.

#include <string>

#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace sr = kal::conformance::shape_readers;

// Both checks walk the document separately: each makes its own PosListIterator on m_root and
// parses the coordinates again, so neither needs the other to have run. Each compares a vertex
// with its successor, asks inherited_segment about the pairs it reports, and files the finding
// under the owner id the iterator gives. The checks can overlap, since a pair that pts_equal
// accepts at a distance above zero is also reported as too close.
constexpr double DUPLICATE_TOLERANCE = 0.001;
constexpr double MIN_DISTANCE = 0.01;
// Distances a hair below the minimum, written with a float's noise, still pass.
constexpr double MIN_DISTANCE_EPSILON = 0.000001;

std::string with_marker(std::string message, bool inherited) {
    if (inherited) {
        message += ' ';
        message += BASE_STATE_MARKER;
    }
    return message;
}

} // namespace

TopoCheckResult TopologyChecker::check_duplicate_vertices() {
    TopoCheckResult result{"topo_dup_vtx", "Zduplikowane wierzcholki"};
    PosListIterator lists(m_root);
    while (auto entry = lists.next()) {
        const auto points =
            sr::parse_pos_list(entry->text, sr::position_dimension(entry->pos_list));
        // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap on an empty
        // list. Lists of zero or one vertex give no pairs.
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[i + 1];
            if (!pts_equal(a, b, DUPLICATE_TOLERANCE)) {
                continue;
            }
            // An inherited pair is still reported, but as a marked warning instead of an error.
            const bool inherited = inherited_segment(a, b);
            std::string message = "Zduplikowany wierzcholek [" + std::to_string(i) + "]=[" +
                                  std::to_string(i + 1) + "] (" + kal::py::fixed(a.first, 3) +
                                  ", " + kal::py::fixed(a.second, 3) + ")";
            result.errors.push_back(
                {"topo_dup_vtx", entry->owner_id, with_marker(std::move(message), inherited),
                 inherited ? "warning" : "error", "", Location{a.first, a.second}});
        }
    }
    return result;
}

TopoCheckResult TopologyChecker::check_min_vertex_distance() {
    TopoCheckResult result{"topo_min_dist", "Minimalna odleglosc wierzcholkow"};
    PosListIterator lists(m_root);
    while (auto entry = lists.next()) {
        const auto points =
            sr::parse_pos_list(entry->text, sr::position_dimension(entry->pos_list));
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[i + 1];
            // The limit works out at 0.01 - 0.000001 = 0.009999, so 0.0095 is reported and
            // 0.0099995 passes. The negated condition also skips a NaN distance, for which both
            // comparisons are false.
            const double d = dist(a, b);
            // Exactly zero is the duplicate check's finding.
            if (!(0 < d && d < MIN_DISTANCE - MIN_DISTANCE_EPSILON)) {
                continue;
            }
            const Location middle{(a.first + b.first) / 2, (a.second + b.second) / 2};
            const bool inherited = inherited_segment(a, b);
            std::string message = "Odleglosc [" + std::to_string(i) + "]-[" +
                                  std::to_string(i + 1) + "] = " + kal::py::fixed(d, 4) +
                                  "m (< 0.01m)";
            // The severity is a warning either way; inheritance only adds the marker to the text.
            result.errors.push_back({"topo_min_dist", entry->owner_id,
                                     with_marker(std::move(message), inherited), "warning", "",
                                     middle});
        }
    }
    return result;
}

} // namespace kal::conformance::adjacency_audit
