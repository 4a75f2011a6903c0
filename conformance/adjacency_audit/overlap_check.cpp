// Overlaps of area features of one class.  Classes are never compared with
// each other; presentations and land-use and soil-class contours are left
// to the checks made for them.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

namespace detail {

namespace {

struct PairFailure {
    std::string first;
    std::string second;
    std::string what;
};

// Set only by tests, on the test's own thread.
thread_local std::optional<PairFailure> g_pair_failure;

} // namespace

// Replaces whatever pair was set before on this thread. The destructor clears the hook instead of
// restoring an earlier one, so nested scopes leave nothing set once the inner one ends.
ScopedPairFailure::ScopedPairFailure(std::string first, std::string second, std::string what) {
    g_pair_failure = PairFailure{std::move(first), std::move(second), std::move(what)};
}

ScopedPairFailure::~ScopedPairFailure() { g_pair_failure.reset(); }

// The match depends on order: a hook set for (A, B) does not fire for (B, A). The overlap check
// passes the object that comes earlier in its candidate list first.
void fail_if_pair_hooked(const std::string& first, const std::string& second) {
    if (g_pair_failure && g_pair_failure->first == first && g_pair_failure->second == second) {
        throw kal::GeometryError(g_pair_failure->what);
    }
}

} // namespace detail

namespace {

/// Overlaps of this area (m²) or less are drawing noise.
constexpr double SURFACE_OVERLAP_TOLERANCE = 0.01;

bool skipped_class(const std::string& klasa) {
    return klasa == "PrezentacjaGraficzna" || klasa == "EGB_KonturUzytkuGruntowego" ||
           klasa == "EGB_KonturKlasyfikacyjny";
}

// A point on the surface lies in the region even when the region is concave or in several parts,
// where a centroid could fall outside it.
std::optional<Location> inner_point(const kal::geom::Geometry& region) {
    try {
        const auto point = region.point_on_surface();
        const auto coords = point.coords();
        if (coords.empty()) {
            return std::nullopt;
        }
        return Location{coords.front().x, coords.front().y};
    } catch (const kal::Error&) {
        // No inner point: the finding carries no location.
        return std::nullopt;
    }
}

} // namespace

TopoCheckResult TopologyChecker::check_surface_overlap() {
    TopoCheckResult result{"topo_surface_overlap", "Nakladanie obiektow powierzchniowych"};
    for (const auto& [klasa, entries] : build_surface_groups()) {
        if (skipped_class(klasa) || entries.size() < 2) {
            continue;
        }
        // These pointers lead into the entries of the current group, which must not be changed or
        // moved while the candidates are in use.
        std::vector<const CachedObject*> candidates;
        for (const auto& entry : entries) {
            // A closed curve read as a polygon is not an area feature.
            if (is_linear_geometry(entry.element, m_ns)) {
                continue;
            }
            const auto& g = *entry.geometry;
            if (is_polygonal(g) && detail::shared_is_valid(entry.element, entry.geometry) &&
                !g.is_empty()) {
                candidates.push_back(&entry);
            }
        }
        if (candidates.size() < 2) {
            continue;
        }
        kal::geom::STRtree tree;
        // The tree stores positions in the candidate list, so what a query returns can be used
        // directly as an index into it.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            tree.insert(i, *candidates[i]->geometry);
        }
        std::set<std::pair<std::size_t, std::size_t>> examined;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const auto& first = *candidates[i];
            // Made once for each first object and reused against all of its partners, so work tied
            // to that geometry need not be repeated for each pair.
            detail::MeetsTest first_meets(*first.geometry);
            for (const std::size_t j : tree.query(*first.geometry)) {
                // Skipping j <= i drops the object itself and the mirrored pair: three candidates
                // give at most (0,1), (0,2) and (1,2). The set also drops an index that the query
                // returns twice, so a pair cannot be reported twice.
                if (j <= i || !examined.emplace(i, j).second) {
                    continue;
                }
                const auto& second = *candidates[j];
                std::shared_ptr<const kal::geom::Geometry> overlap;
                double area = 0.0;
                try {
                    // This stands inside the try block so that a hooked failure takes the same
                    // path as a real geometry error: a warning for this pair, then on to the next
                    // one.
                    detail::fail_if_pair_hooked(first.gml_id, second.gml_id);
                    if (!first_meets.meets(*second.geometry)) {
                        continue;
                    }
                    // Held by shared pointer because the finding keeps the overlap shape after
                    // this loop step has ended. The intersection is computed only for pairs that
                    // passed the test above.
                    overlap = std::make_shared<const kal::geom::Geometry>(
                        first.geometry->intersection(*second.geometry));
                    area = overlap->area();
                } catch (const kal::GeometryError& e) {
                    // One pair the library cannot compare does not cost the
                    // findings of all the others.
                    result.errors.push_back({"topo_surface_overlap", first.gml_id,
                                             "Nie udalo sie porownac geometrii " + first.gml_id +
                                                 " i " + second.gml_id + ": " + e.what(),
                                             "warning", second.gml_id});
                    continue;
                }
                // Written as a negated comparison so that an area that is not a number is skipped
                // too. An area equal to the tolerance is also dropped, while 0.02 is reported.
                if (!(area > SURFACE_OVERLAP_TOLERANCE)) {
                    continue;
                }
                result.errors.push_back(
                    {"topo_surface_overlap", first.gml_id,
                     "Nakladanie (klasa: " + klasa +
                         ", pow. przeciecia: " + kal::py::fixed(area, 2) + " m2)",
                     "error", second.gml_id, inner_point(*overlap), overlap, AREA_KIND_OVERLAP});
            }
        }
    }
    return result;
}

} // namespace kal::conformance::adjacency_audit
