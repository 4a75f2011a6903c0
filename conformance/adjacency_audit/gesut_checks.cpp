// The utility-network checks on conduit sizes and network kinds.  Both read
// the tree only; geometry merely places a finding.

#include <array>
#include <map>
#include <optional>
#include <string>

#include "common/text/text.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace pl = kal::conformance::predicate_library::detail;

/// Electric, telecommunication and other conduits state no size.
constexpr std::array<const char*, 6> SIZED_CONDUIT_CLASSES = {
    "GES_PrzewodWodociagowy",  "GES_PrzewodKanalizacyjny",      "GES_PrzewodGazowy",
    "GES_PrzewodCieplowniczy", "GES_PrzewodNiezidentyfikowany", "GES_PrzewodSpecjalny"};

// Electric, telecommunication and other conduits carry a network kind although they have no size,
// so this list adds them to the sized ones. A conduit class left out here would never enter the
// kind map, and device references to it would be passed over in silence.
constexpr std::array<const char*, 9> CONDUIT_CLASSES = {"GES_PrzewodWodociagowy",
                                                        "GES_PrzewodKanalizacyjny",
                                                        "GES_PrzewodGazowy",
                                                        "GES_PrzewodCieplowniczy",
                                                        "GES_PrzewodElektroenergetyczny",
                                                        "GES_PrzewodTelekomunikacyjny",
                                                        "GES_PrzewodNiezidentyfikowany",
                                                        "GES_PrzewodInny",
                                                        "GES_PrzewodSpecjalny"};

constexpr std::array<const char*, 1> DEVICE_CLASSES = {"GES_UrzadzenieTechniczneZwiazaneZSiecia"};

// A missing "ges" prefix and one bound to an empty namespace both come back as an empty string,
// which callers take as "nothing to check" and return a result without findings.
std::string gesut_namespace(const NamespaceMap& ns) {
    const auto it = ns.find("ges");
    return it == ns.end() ? std::string() : it->second;
}

// Absent, empty and whitespace-only text all count as not filled. The text is not parsed as a
// number, so "0" is filled.
bool filled(const std::optional<std::string>& value) {
    return value && !kal::text::py_strip(*value).empty();
}

// A value as read, "brak" when there is none.
std::string shown(const std::optional<std::string>& value) { return value.value_or("brak"); }

} // namespace

// Two yes/no answers per conduit give the outcome: both filled is an error, neither is a warning,
// exactly one gives no finding. With srednica "200", wymiarPionowy "300" and no wymiarPoziomy, the
// message reads "Srednica (200) i wymiary (300xbrak)".
TopoCheckResult TopologyChecker::check_gesut_srednica_wymiar() {
    TopoCheckResult result{"topo_ges_srednica", "GESUT: srednica XOR wymiary"};
    const std::string ges_ns = gesut_namespace(m_ns);
    if (ges_ns.empty()) {
        return result;
    }
    for (const char* klasa : SIZED_CONDUIT_CLASSES) {
        for (const auto& obj : pl::find_objects_by_class(m_root, klasa, m_ns)) {
            const auto srednica = pl::find_text(obj, "srednica", ges_ns);
            const auto wym_pion = pl::find_text(obj, "wymiarPionowy", ges_ns);
            const auto wym_poz = pl::find_text(obj, "wymiarPoziomy", ges_ns);
            const bool has_srednica = filled(srednica);
            // One dimension is enough to count as dimensions, so a conduit with only wymiarPoziomy
            // is not reported as lacking a size.
            const bool has_wymiary = filled(wym_pion) || filled(wym_poz);
            if (has_srednica && has_wymiary) {
                result.errors.push_back({"topo_ges_srednica", pl::get_gml_id(obj),
                                         "Srednica (" + shown(srednica) + ") i wymiary (" +
                                             shown(wym_pion) + "x" + shown(wym_poz) +
                                             ") wypelnione jednoczesnie",
                                         "error", "", geom_centroid(obj, m_ns)});
            } else if (!has_srednica && !has_wymiary) {
                result.errors.push_back({"topo_ges_srednica", pl::get_gml_id(obj),
                                         "Brak danych o rozmiarze (ani srednica, ani wymiary)",
                                         "warning", "", geom_centroid(obj, m_ns)});
            }
        }
    }
    return result;
}

// Works in two passes: all conduit kinds are gathered by gml:id first, then each device is
// compared with the conduits it refers to. The map has to be complete before the second pass,
// because a device may refer to a conduit of any class.
TopoCheckResult TopologyChecker::check_gesut_rodzaj_sieci() {
    TopoCheckResult result{"topo_ges_rodzaj_sieci", "GESUT: zgodnosc rodzajSieci"};
    const std::string ges_ns = gesut_namespace(m_ns);
    if (ges_ns.empty()) {
        return result;
    }
    std::map<std::string, std::string> przewod_rodzaj;
    for (const char* klasa : CONDUIT_CLASSES) {
        for (const auto& obj : pl::find_objects_by_class(m_root, klasa, m_ns)) {
            const auto rodzaj = pl::find_text(obj, "rodzajSieci", ges_ns);
            if (rodzaj && !rodzaj->empty()) {
                // The kind is trimmed here and on the device side alike, so "  x " and "x" agree;
                // the comparison stays case-sensitive. If a gml:id repeats, the last conduit read
                // sets the kind.
                przewod_rodzaj[pl::get_gml_id(obj)] = kal::text::py_strip(*rodzaj);
            }
        }
    }
    for (const char* klasa : DEVICE_CLASSES) {
        for (const auto& obj : pl::find_objects_by_class(m_root, klasa, m_ns)) {
            const auto rodzaj = pl::find_text(obj, "rodzajSieci", ges_ns);
            if (!rodzaj || rodzaj->empty()) {
                continue;
            }
            const std::string rodzaj_urz = kal::text::py_strip(*rodzaj);
            const std::string gml_id = pl::get_gml_id(obj);
            // Every direct child is tried whatever its element name, since the lookup in the
            // conduit map decides what is a conduit reference. A device with two mismatched
            // conduits therefore gives two findings.
            for (const auto& child : obj.element_children()) {
                // Only the XLink href: a plain href is not a register reference.
                const auto href = child.get(XLINK_HREF);
                if (!href || href->empty()) {
                    continue;
                }
                // References are written as "#id" while the map is keyed by the bare gml:id, so
                // without this step no local reference would match.
                const std::string ref_id = detail::without_leading_hashes(*href);
                const auto conduit = przewod_rodzaj.find(ref_id);
                // A target not in the map may be some other object, or a conduit that states no
                // kind, so it is skipped and not reported as broken.
                if (conduit == przewod_rodzaj.end() || conduit->second == rodzaj_urz) {
                    continue;
                }
                result.errors.push_back({"topo_ges_rodzaj_sieci", gml_id,
                                         "rodzajSieci urzadzenia (" + rodzaj_urz +
                                             ") != rodzajSieci przewodu (" + conduit->second + ")",
                                         "error", ref_id, geom_centroid(obj, m_ns)});
            }
        }
    }
    return result;
}

} // namespace kal::conformance::adjacency_audit
