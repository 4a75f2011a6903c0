// Manholes (SUPW) and the chambers (SUPK) and wells (SUKS, SUWS) they belong
// to: the legacy relations where a file has them, else the nearest chamber
// or well against the link recorded in the project.

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace pl = kal::conformance::predicate_library::detail;

/// A manhole belongs to a chamber or well within this distance (m), inclusive.
constexpr double WLAZ_REACH = 0.75;
/// The index is asked a hair wider; the exact distance decides.
constexpr double WLAZ_QUERY_MARGIN = 1e-6;

// The order of this list fixes the order of the records, and through it which of two equally near
// parents wins and which record keeps a repeated id. A class added here also needs a branch in
// classify, or its objects are dropped unless a presentation code names them.
constexpr std::array<const char*, 4> DEVICE_CLASSES = {
    "GES_InneUrzadzeniaTowarzyszace", "GES_UrzadzeniaSiecKanalizacyjna",
    "GES_UrzadzeniaSiecWodociagowa", "GES_UrzadzenieZwiazaneZPrzewodami"};

using Geom = std::shared_ptr<const kal::geom::Geometry>;

// One classified object with what the later steps need, read once. The code is one of SUPW, SUPK,
// SUKS or SUWS, because unclassified objects never become records. The geometry may be null, so
// its users test it first.
struct Device {
    kal::xml::Element elem;
    std::string id;
    std::string local_id;
    std::string code;
    Geom geom;
};

// (href_id) trimmed, every leading "#" removed.
std::string href_id(const std::optional<std::string>& value) {
    // Trimming comes before the hashes are removed, because in " ##A_1 " the hashes are leading
    // only once the space is gone; the result is "A_1". An absent value gives an empty string.
    return detail::without_leading_hashes(kal::text::py_strip(value.value_or("")));
}

// Takes the part before the last one when there are at least three: "NS_77_v1" gives "77" and
// "a_b_c_d" gives "c". With fewer parts, as in "a_b", the token stays whole.
std::string middle_part_or_whole(const std::string& token) {
    const auto parts = kal::text::py_split(token, "_");
    return parts.size() >= 3 ? parts[parts.size() - 2] : token;
}

// (local_id)
std::string device_local_id(const kal::xml::Element& elem) {
    std::string found;
    elem.walk([&](const kal::xml::Element& node) {
        // Matching on the local name alone finds the identifier whatever namespace prefix the file
        // uses.
        if (node.local_name_view() == "lokalnyId") {
            found = kal::text::py_strip(node.full_text());
            return false;
        }
        return true;
    });
    // An absent or blank lokalnyId falls back to the gml:id, so "NS_77_v1" still yields "77".
    if (!found.empty()) {
        return found;
    }
    return middle_part_or_whole(href_id(pl::get_gml_id(elem)));
}

// (local_id_from_ref)
std::string local_id_from_ref(const std::string& value) {
    // The underscore form is tried before the colon form, so "urn:x_77_v1" gives "77" and not
    // "x_77_v1". With fewer than three parts, the text after the last colon is used: "urn:x:77"
    // gives "77". A reference with neither form is returned whole.
    const std::string ref = href_id(value);
    const auto parts = kal::text::py_split(ref, "_");
    if (parts.size() >= 3) {
        return kal::text::py_strip(parts[parts.size() - 2]);
    }
    const auto colon = ref.rfind(':');
    if (colon != std::string::npos) {
        return kal::text::py_strip(ref.substr(colon + 1));
    }
    return ref;
}

// The XLink href, else a plain href, when present and not empty.
std::optional<std::string> reference_of(const kal::xml::Element& node) {
    auto value = node.get(XLINK_HREF);
    if (!value || value->empty()) {
        value = node.get("href");
    }
    return value;
}

// (relation_hrefs) relation name to reference, names in first-seen order.
std::vector<std::pair<std::string, std::string>> relation_hrefs(const kal::xml::Element& elem) {
    std::vector<std::pair<std::string, std::string>> refs;
    for (const auto& child : elem.element_children()) {
        const std::string name = child.local_name();
        if (name != "wlazKomora" && name != "wlazStudnia") {
            continue;
        }
        // A relation element without a usable href is still recorded, with an empty reference. The
        // manhole then counts as having a relation, and that relation is reported as pointing
        // nowhere.
        std::string ref = href_id(reference_of(child));
        auto it =
            std::find_if(refs.begin(), refs.end(), [&](const auto& p) { return p.first == name; });
        if (it == refs.end()) {
            refs.emplace_back(name, std::move(ref));
        } else {
            // A repeated relation keeps its first position but takes the last reference:
            // wlazKomora A, wlazStudnia B, wlazKomora C gives wlazKomora C, then wlazStudnia B.
            it->second = std::move(ref);
        }
    }
    return refs;
}

// (pg_codes_by_target) presented gml:id to presentation code.
std::map<std::string, std::string> pg_codes_by_target(const kal::xml::Element& root,
                                                      const NamespaceMap& ns) {
    std::map<std::string, std::string> codes;
    for (const auto& pg : pl::find_objects_by_class(root, "PrezentacjaGraficzna", ns)) {
        std::string target;
        std::string code;
        for (const auto& child : pg.element_children()) {
            const auto local = child.local_name_view();
            if (local == "obiektPrzedstawiany") {
                target = href_id(reference_of(child));
            } else if (local == "kodObiektu") {
                const auto text = child.text();
                if (text && !text->empty()) {
                    code = kal::text::py_strip(*text);
                }
            }
        }
        // Both the target and the code are needed; a presentation missing either adds nothing.
        // When several presentations point to the same object, the last one read sets its code.
        if (!target.empty() && !code.empty()) {
            codes[target] = code;
        }
    }
    return codes;
}

// An absent tag reads as an empty string, which equals none of the kinds tested, and lower-casing
// makes "W" and "w" the same kind.
std::string lowered_value(const kal::xml::Element& elem, const char* tag,
                          const std::string& ges_ns) {
    return kal::text::lower(kal::text::py_strip(pl::find_text(elem, tag, ges_ns).value_or("")));
}

// (classify) a presentation code first, else the class with its kind.
std::string classify(const kal::xml::Element& elem,
                     const std::map<std::string, std::string>& pg_by_id,
                     const std::string& ges_ns) {
    const auto pg = pg_by_id.find(pl::get_gml_id(elem));
    // A recognised presentation code overrules the class, so an object of kind "w" presented as
    // SUPK is a chamber. Other codes do not reject the object; it falls through to the class rules
    // below. An empty result tells the caller to drop it.
    if (pg != pg_by_id.end()) {
        const std::string code = kal::text::upper(kal::text::py_strip(pg->second));
        if (code == "SUPW" || code == "SUPK" || code == "SUKS" || code == "SUWS") {
            return code;
        }
    }
    const std::string klasa = elem.local_name();
    if (klasa == "GES_InneUrzadzeniaTowarzyszace") {
        const auto rodzaj = lowered_value(elem, "rodzajUrzadzenia", ges_ns);
        return rodzaj == "w" ? "SUPW" : rodzaj == "k" ? "SUPK" : "";
    }
    if (klasa == "GES_UrzadzeniaSiecKanalizacyjna") {
        return lowered_value(elem, "rodzajUrzadzenia", ges_ns) == "s" ? "SUKS" : "";
    }
    if (klasa == "GES_UrzadzeniaSiecWodociagowa") {
        return lowered_value(elem, "rodzajUrzadzenia", ges_ns) == "s" ? "SUWS" : "";
    }
    if (klasa == "GES_UrzadzenieZwiazaneZPrzewodami") {
        return lowered_value(elem, "ksztaltUrzadz", ges_ns) == "wl" ? "SUPW" : "";
    }
    return "";
}

// (point_for) a point stays, another shape gives its point on surface,
// else the feature's centroid.
std::optional<kal::geom::Geometry> point_for(const Device& item, const NamespaceMap& ns) {
    // The caller gets a point of its own, and the geometry shared through the record is left as it
    // was. A point may come back empty, which the caller tests before asking for its bounds.
    if (item.geom) {
        if (item.geom->type_id() == kal::geom::GeometryType::Point) {
            return item.geom->clone();
        }
        try {
            return item.geom->point_on_surface();
        } catch (const kal::GeometryError&) {
            // No point on surface: the feature's centroid is taken instead.
        }
    }
    const auto loc = geom_centroid(item.elem, ns);
    if (!loc) {
        return std::nullopt;
    }
    return kal::geom::point(loc->first, loc->second);
}

// (parent_score) 0 inside or on a chamber polygon, else the distance up to
// the reach; none beyond it.
std::optional<double> parent_score(const kal::geom::Geometry& wlaz_pt, const Device& parent) {
    if (!parent.geom) {
        return std::nullopt;
    }
    try {
        const auto& g = *parent.geom;
        // A point on the boundary is not "contained" in a polygon, hence the separate touches
        // test. Parents that are not polygons go by distance alone: 0.75 is within reach, 0.76 is
        // not.
        if (is_polygonal(g) && (g.contains(wlaz_pt) || g.touches(wlaz_pt))) {
            return 0.0;
        }
        const double distance = g.distance(wlaz_pt);
        if (distance <= WLAZ_REACH) {
            return distance;
        }
        return std::nullopt;
    } catch (const kal::GeometryError&) {
        // A distance the geometry library cannot measure counts as out of reach.
        return std::nullopt;
    }
}

// Expects the code of a parent: SUPK gives wlazKomora, while SUKS and SUWS, the two kinds of well,
// share wlazStudnia.
std::string relation_for(const Device& parent) {
    return parent.code == "SUPK" ? "wlazKomora" : "wlazStudnia";
}

} // namespace

// Objects are first classified into records, then split into manholes and parents, then each
// manhole is judged. Relations written in the file settle the matter alone; only a manhole without
// them is compared with nearby parents and the project link. That second route gives at most one
// finding per manhole, the first up to one per relation name.
TopoCheckResult TopologyChecker::check_gesut_wlaz_komora() {
    TopoCheckResult result{"topo_ges_wlaz_komora", "GESUT: relacja wlaz-komora"};
    const auto ges_it = m_ns.find("ges");
    if (ges_it == m_ns.end() || ges_it->second.empty()) {
        return result;
    }
    const std::string& ges_ns = ges_it->second;
    const auto pg_by_id = pg_codes_by_target(m_root, m_ns);

    // The maps and lists below hold pointers into this vector, so it must be complete before they
    // are built. A later push_back could move the records and leave those pointers dangling.
    std::vector<Device> records;
    for (const char* klasa : DEVICE_CLASSES) {
        for (const auto& elem : pl::find_objects_by_class(m_root, klasa, m_ns)) {
            std::string code = classify(elem, pg_by_id, ges_ns);
            if (code.empty()) {
                continue;
            }
            records.push_back({elem, pl::get_gml_id(elem), device_local_id(elem), std::move(code),
                               extract_shapely_geom(elem, m_ns)});
        }
    }
    if (records.empty()) {
        return result;
    }
    // Both maps cover all classified devices, manholes included, so a relation may resolve to an
    // object of the wrong kind and be reported as such. For a repeated id the last record wins;
    // empty ids are kept out.
    std::map<std::string, const Device*> by_gml_id;
    std::map<std::string, const Device*> by_local_id;
    std::vector<const Device*> parents;
    std::vector<const Device*> wlazy;
    for (const auto& record : records) {
        if (!record.id.empty()) {
            by_gml_id[record.id] = &record;
        }
        if (!record.local_id.empty()) {
            by_local_id[record.local_id] = &record;
        }
        if (record.code == "SUPK" || record.code == "SUKS" || record.code == "SUWS") {
            parents.push_back(&record);
        } else if (record.code == "SUPW") {
            wlazy.push_back(&record);
        }
    }
    // Parents are found through their envelopes; the index answers in
    // parents order, as a scan of the list would.
    kal::geom::STRtree tree;
    // The key stored in the tree is the position in parents, and parents[k] is read back with it
    // later. Parents without geometry are skipped without renumbering: if the second of three has
    // none, the keys are 0 and 2. Changing parents after this loop would break the link.
    for (std::size_t k = 0; k < parents.size(); ++k) {
        if (parents[k]->geom) {
            tree.insert(k, *parents[k]->geom);
        }
    }
    const auto resolve_ref = [&](const std::string& ref) -> const Device* {
        const std::string token = href_id(ref);
        if (token.empty()) {
            return nullptr;
        }
        // The exact gml:id is tried first, then the local id. A reference "#NS_77_v2" thus still
        // finds a record whose gml:id is "NS_77_v1" and whose local id is "77".
        if (const auto it = by_gml_id.find(token); it != by_gml_id.end()) {
            return it->second;
        }
        if (const auto it = by_local_id.find(local_id_from_ref(token)); it != by_local_id.end()) {
            return it->second;
        }
        return nullptr;
    };

    for (const Device* wlaz : wlazy) {
        // The outer optional says whether the location has been read, the inner one whether there
        // is one. A manhole without a centroid is therefore not looked up again at its next
        // finding.
        std::optional<std::optional<Location>> location; // read at the first finding
        const auto add = [&](std::string message, std::string severity, std::string gml_id_2) {
            if (!location) {
                location = geom_centroid(wlaz->elem, m_ns);
            }
            result.errors.push_back({"topo_ges_wlaz_komora", wlaz->id, std::move(message),
                                     std::move(severity), std::move(gml_id_2), *location});
        };
        const auto refs = relation_hrefs(wlaz->elem);
        if (!refs.empty()) {
            for (const auto& [rel_name, ref] : refs) {
                const Device* target = resolve_ref(ref);
                // The lookup covers only the classified devices, so a reference to any other
                // object is also reported as nonexistent. There is no record to name, hence the
                // empty second id.
                if (target == nullptr) {
                    add("Relacja " + rel_name + " wskazuje nieistniejacy obiekt: " + ref, "error",
                        "");
                    continue;
                }
                // Only wlazKomora has its target's code compared; for wlazStudnia it is enough
                // that the reference resolves.
                if (rel_name == "wlazKomora" && target->code != "SUPK") {
                    add("Relacja wlazKomora wskazuje " + target->code + ", oczekiwano SUPK",
                        "warning", target->id);
                }
            }
            // A manhole with relations never reaches the distance test, even when its relations
            // failed.
            continue;
        }
        const auto wlaz_pt = point_for(*wlaz, m_ns);
        if (!wlaz_pt) {
            continue;
        }
        std::vector<std::pair<double, const Device*>> nearby;
        if (!wlaz_pt->is_empty()) {
            const auto b = wlaz_pt->bounds();
            const double reach = WLAZ_REACH + WLAZ_QUERY_MARGIN;
            // The query box is square and reaches past the 0.75 m circle at its corners. A parent
            // point offset by 0.7 on both axes lies in the box but is about 0.99 away, and
            // parent_score drops it. The margin keeps rounding from losing a parent at exactly
            // 0.75.
            for (const std::size_t k : tree.query(kal::geom::Bounds{
                     b.minx - reach, b.miny - reach, b.maxx + reach, b.maxy + reach})) {
                if (const auto score = parent_score(*wlaz_pt, *parents[k])) {
                    nearby.emplace_back(*score, parents[k]);
                }
            }
        }
        // With no chamber or well in reach there is nothing to relate the manhole to, so it gives
        // no finding, even if the project records a link.
        if (nearby.empty()) {
            continue;
        }
        // Equal scores (nested polygons at 0.0) keep parents order.
        std::stable_sort(nearby.begin(), nearby.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const Device* parent = nearby.front().second;
        // Links are looked up by the manhole's local id, not its gml:id. No entry and an entry
        // with an empty parent id both mean "not linked".
        const auto link = m_project_wlaz_links.find(wlaz->local_id);
        const std::string linked_parent_id =
            link == m_project_wlaz_links.end() ? std::string() : link->second;
        if (!linked_parent_id.empty()) {
            // All parents in reach are searched, not just the nearest: a linked well at 0.6 m is
            // accepted even when another stands at 0.2 m. The warning then names the linked parent
            // and concerns only the relation missing from the file.
            const auto linked = std::find_if(nearby.begin(), nearby.end(), [&](const auto& p) {
                return p.second->local_id == linked_parent_id;
            });
            if (linked != nearby.end()) {
                const Device& l = *linked->second;
                add("SUPW i " + l.code +
                        ": powiazanie zapisane w projekcie; w pliku GESUT 2021 brak relacji " +
                        relation_for(l) +
                        " (element spoza XSD 1.3, eksport pisze go tylko w trybie legacy).",
                    "warning", l.id);
                continue;
            }
        }
        const std::string rel = relation_for(*parent);
        // From here on, a recorded link names a parent that is not in reach. This branch takes
        // links whose local id matches no classified device; the next takes those that match one
        // lying elsewhere. Without a link, the last branch names the nearest parent and the
        // relation expected for its kind.
        if (!linked_parent_id.empty() && !by_local_id.contains(linked_parent_id)) {
            add("SUPW: powiazanie zapisane w projekcie z obiektem spoza tego pliku (lokalnyId " +
                    linked_parent_id +
                    "); w pliku GESUT 2021 brak relacji wlazKomora/wlazStudnia (element spoza XSD "
                    "1.3).",
                "warning", "");
        } else if (!linked_parent_id.empty()) {
            add("SUPW lezy przy/w obiekcie " + parent->code +
                    ", a w projekcie jest powiazany z innym obiektem " + "(lokalnyId " +
                    linked_parent_id + "). Sprawdz powiazanie wlazu.",
                "warning", parent->id);
        } else {
            add("SUPW lezy przy/w obiekcie " + parent->code + ", ale brak relacji " + rel +
                    ". W GESUT 2021 relacje zapisujemy w edytorze; tag wlazKomora eksportuj tylko "
                    "w trybie legacy.",
                "warning", parent->id);
        }
    }
    return result;
}

} // namespace kal::conformance::adjacency_audit
