// The checker's construction, its table and the run over it.

#include "conformance/adjacency_audit/topology_checker.hpp"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/egib_checks.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

using TC = TopologyChecker;

// Cleans the links once at construction, so later lookups need no trimming. With no list the map
// is empty, the same as with a list whose pairs are all dropped.
std::map<std::string, std::string> normalised_links(const std::optional<ProjectWlazLinks>& links) {
    std::map<std::string, std::string> out;
    if (!links) {
        return out;
    }
    for (const auto& [key, value] : *links) {
        auto k = kal::text::py_strip(key);
        // An absent value becomes an empty string, so it is dropped by the same test as a blank
        // one.
        auto v = kal::text::py_strip(value.value_or(""));
        if (k.empty() || v.empty()) {
            continue;
        }
        out[std::move(k)] = std::move(v); // a later pair of the same key wins
    }
    return out;
}

// Puts the method name where a finished check has its table id, so callers can tell the two apart:
// check_duplicate_vertices means the check failed, topo_dup_vtx means it ran to its end. The
// feature id is empty because the failure belongs to no single feature.
TopoCheckResult failed_check(const CheckRow& row, const std::string& what) {
    TopoCheckResult result{row.method, kal::text::py_strip(row.label)};
    result.errors.push_back({row.method, "", std::string("Blad kontroli: ") + what, "error"});
    return result;
}

} // namespace

// The table is built at the first call and then lives, unchanged, until the program ends. The run
// relies on this when it keeps pointers to rows.
const std::vector<CheckRow>& TopologyChecker::CHECKS() {
    // The method name is plain text beside the member pointer, and the compiler does not compare
    // the two, so renaming a check means changing both.
    static const std::vector<CheckRow> rows = {
        {"check_duplicate_vertices", "topo_dup_vtx", "Zduplikowane wierzcholki",
         &TC::check_duplicate_vertices},
        {"check_self_intersections", "topo_self_intersect", "Samoprzeciecia geometrii",
         &TC::check_self_intersections},
        {"check_unclosed_polygons", "topo_unclosed", "Niezamkniete poligony",
         &TC::check_unclosed_polygons},
        {"check_min_vertex_distance", "topo_min_dist", "Minimalna odleglosc wierzcholkow",
         &TC::check_min_vertex_distance},
        {"check_surface_overlap", "topo_surface_overlap", "Nakladanie obiektow powierzchniowych",
         &TC::check_surface_overlap},
        {"check_label_inside_object", "topo_label_inside", "Etykieta wewnatrz obiektu",
         &TC::check_label_inside_object},
        {"check_gesut_srednica_wymiar", "topo_ges_srednica", "GESUT: srednica XOR wymiary",
         &TC::check_gesut_srednica_wymiar},
        {"check_gesut_wlaz_komora", "topo_ges_wlaz_komora", "GESUT: relacja wlaz-komora",
         &TC::check_gesut_wlaz_komora},
        {"check_gesut_rodzaj_sieci", "topo_ges_rodzaj_sieci", "GESUT: zgodnosc rodzajSieci",
         &TC::check_gesut_rodzaj_sieci},
        {"check_egib_turboewid_relations", "topo_egib_turboewid",
         "EGiB: relacje i geometria krytyczna dla TurboEWID", &TC::check_egib_turboewid_relations},
        {"check_egib_parcel_point_geometry", "topo_egib_punkty_geometria",
         "EGiB: dzialka i punkt graniczny wedlug geometrii", &TC::check_egib_parcel_point_geometry},
        {"check_egib_klasouzytki_sum", "topo_egib_klasouzytki",
         "EGiB: suma klasouzytkow i dokladnosc pola", &TC::check_egib_klasouzytki_sum},
        {"check_skarpa_presentation_ticks", "topo_skarpa_kreski", "Skarpa: kreski prezentacji",
         &TC::check_skarpa_presentation_ticks},
    };
    return rows;
}

// Members are initialised in the order of their declaration in the class, not the order written
// here. m_root has to stay declared before m_ns, because the namespace map is built from m_root
// after the argument has been moved away.
TopologyChecker::TopologyChecker(kal::xml::Element root, TopologyProgress progress_cb,
                                 std::optional<kal::xml::Element> base_root,
                                 const std::optional<ProjectWlazLinks>& project_wlaz_links)
    : m_root(std::move(root)), m_ns(kal::conformance::predicate_library::detail::build_ns(m_root)),
      m_base_root(std::move(base_root)), m_progress_cb(std::move(progress_cb)),
      m_project_wlaz_links(normalised_links(project_wlaz_links)) {}

// The callback is optional, and calling an empty std::function would throw, so the test comes
// first.
void TopologyChecker::progress(int current, int total, const std::string& msg) const {
    if (m_progress_cb) {
        m_progress_cb(current, total, msg);
    }
}

// Works in three steps: pick the rows, set up the lookups that the checks share for the length of
// this run, then call each check and collect its result or its failure.
std::vector<TopoCheckResult>
TopologyChecker::run_all(const std::optional<CheckIds>& enabled_check_ids) {
    // Comes before the selection and the progress, so without the library no callback is made and
    // the selection plays no part.
    if (!has_shapely()) {
        TopoCheckResult missing{"topo_no_shapely", "Brak biblioteki Shapely"};
        missing.errors.push_back({"topo_no_shapely", "", NO_SHAPELY_MESSAGE, "warning"});
        return {std::move(missing)};
    }
    std::vector<const CheckRow*> selected;
    for (const auto& row : CHECKS()) {
        if (!enabled_check_ids) {
            selected.push_back(&row);
            continue;
        }
        // Stops at the first match, so an id given twice still runs its check once. An id that
        // matches no row is passed over silently.
        for (const auto& id : *enabled_check_ids) {
            if (id == row.check_id) {
                selected.push_back(&row);
                break;
            }
        }
    }
    const int total = static_cast<int>(selected.size());
    // The checks look features up by class again and again: one index of
    // the tree's elements by local name serves them all, with the same
    // answers as a walk each.
    // A caller's index of the same tree serves as well.
    std::optional<kal::conformance::predicate_library::SharedIndexScope> index;
    // An index is built only when there is work to do and none covers this tree yet. The optional
    // is declared outside the block so that the index lasts until all checks have run.
    if (total > 0 &&
        kal::conformance::predicate_library::detail::indexed_by_local_name(m_root, {}) == nullptr) {
        index.emplace(m_root);
    }
    // Whether a feature is closed is asked by several checks: one pass answers them all.
    const ClosedObjectsScope closed(m_root);
    // Several checks read the geometry of the same features.
    const detail::GeometryMemoScope geometries;
    std::vector<TopoCheckResult> results;
    results.reserve(selected.size());
    for (int i = 0; i < total; ++i) {
        const CheckRow& row = *selected[static_cast<std::size_t>(i)];
        // The callback's own failure is not caught: it ends the run.
        progress(i, total, "Topologia: " + kal::text::py_strip(row.label));
        // One failing check costs only its own result, and the loop goes on. An exception of any
        // type outside the two handlers still ends the run.
        try {
            // The parentheses around the member pointer are needed, since the call would otherwise
            // bind first.
            results.push_back((this->*row.run)());
        } catch (const kal::Error& e) {
            results.push_back(failed_check(row, e.what()));
        } catch (const std::exception& e) {
            results.push_back(failed_check(row, e.what()));
        }
    }
    return results;
}

// The cadastral checks read the file, its namespaces and the base file.

TopoCheckResult TopologyChecker::check_egib_turboewid_relations() {
    // The context only points into this checker and is used up within the call. The base pointer
    // is null when there is no base file.
    const EgibCheckContext ctx{&m_root, &m_ns, m_base_root ? &*m_base_root : nullptr};
    // The namespace has to be spelled out: the bare name would find this member function, which
    // takes no argument.
    return adjacency_audit::check_egib_turboewid_relations(ctx);
}

// The context carries the tree, the namespaces and the base tree but neither of the checker's two
// caches, so nothing in it depends on a cache having been filled.
TopoCheckResult TopologyChecker::check_egib_parcel_point_geometry() {
    const EgibCheckContext ctx{&m_root, &m_ns, m_base_root ? &*m_base_root : nullptr};
    return adjacency_audit::check_egib_parcel_point_geometry(ctx);
}

TopoCheckResult TopologyChecker::check_egib_klasouzytki_sum() {
    const EgibCheckContext ctx{&m_root, &m_ns, m_base_root ? &*m_base_root : nullptr};
    return adjacency_audit::check_egib_klasouzytki_sum(ctx);
}

} // namespace kal::conformance::adjacency_audit
