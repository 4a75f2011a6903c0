// The ring checks: invalid cached geometries, with the geometry library's
// own explanation, and surface rings that do not return to their start.

#include <string>

#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace sr = kal::conformance::shape_readers;

constexpr double CLOSING_TOLERANCE = 0.001;

// Three decimals match the order of the closing tolerance, so small gaps between start and end are
// not rounded away in the message.
std::string pair_text(const Point& p) {
    return kal::py::fixed(p.first, 3) + ", " + kal::py::fixed(p.second, 3);
}

} // namespace

TopoCheckResult TopologyChecker::check_self_intersections() {
    TopoCheckResult result{"topo_self_intersect", "Samoprzeciecia geometrii"};
    for (const auto& view : iter_all_objects_with_geom()) {
        // Objects without a geometry are left out, as there is nothing to judge. The explanation
        // is asked for only once a geometry has proved invalid.
        if (!view.geometry || detail::shared_is_valid(view.element, view.geometry)) {
            continue;
        }
        const std::string reason = view.geometry->is_valid_reason();
        // The location is parsed out of the library's explanation, with the geometry passed along
        // as well.
        result.errors.push_back({"topo_self_intersect", view.gml_id,
                                 "Nieprawidlowa geometria: " + reason, "error", "",
                                 parse_location_from_reason(reason, view.geometry.get())});
    }
    return result;
}

TopoCheckResult TopologyChecker::check_unclosed_polygons() {
    TopoCheckResult result{"topo_unclosed", "Niezamkniete poligony"};
    PosListIterator lists(m_root);
    while (auto entry = lists.next()) {
        // Position lists of lines are skipped, because a line may end away from its start.
        if (!is_polygon_context(entry->pos_list)) {
            continue;
        }
        // The dimension tells how many numbers make up one point; with the wrong one, heights
        // would be read as plane coordinates.
        const auto points =
            sr::parse_pos_list(entry->text, sr::position_dimension(entry->pos_list));
        // One or two points cannot outline a surface, so such a list is not reported as an open
        // ring.
        if (points.size() < 3) {
            continue;
        }
        const auto& first = points.front();
        const auto& last = points.back();
        if (pts_equal(first, last, CLOSING_TOLERANCE)) {
            continue;
        }
        // The finding is placed at the ring's last point, where the closing segment is missing.
        result.errors.push_back({"topo_unclosed", entry->owner_id,
                                 "Pierscien niezamkniety: start=(" + pair_text(first) +
                                     ") koniec=(" + pair_text(last) + ")",
                                 "error", "", Location{last.first, last.second}});
    }
    return result;
}

} // namespace kal::conformance::adjacency_audit
