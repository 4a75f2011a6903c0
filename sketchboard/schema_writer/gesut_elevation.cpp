// The utility network's elevation relations: the heights of an elevation
// point (GES_Rzedna), the rzednaObiektu references of a conduit or device to
// its elevation points, and the older wlazKomora relation of a manhole cover
// to its chamber, written only when the export asks for legacy relations.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

bool is_ended(const GMLObject& obj) {
    return !obj.koniec_obiekt.empty() || !obj.koniec_wersja_obiekt.empty();
}

/// The field when present and not None, else the attribute entry (None when missing).
kal::Value field_then_attribute(const GMLObject& obj, std::string_view name) {
    if (auto field = field_value(obj, name)) {
        return *field;
    }
    const kal::Value* entry = attribute(obj, name);
    return entry ? *entry : kal::Value();
}

std::string without_leading_marks(std::string text) {
    const auto start = text.find_first_not_of('#');
    return start == std::string::npos ? std::string() : text.substr(start);
}

/// A reference as the messages write it: a pair as "('ns', 'id')", a text as itself.
std::string reference_text(const kal::Value& reference) {
    if (reference.is_sequence() && reference.size() == 2) {
        return "('" + kal::py::py_str(reference.at(0)) + "', '" + kal::py::py_str(reference.at(1)) +
               "')";
    }
    return kal::py::py_str(reference);
}

/// The exported elevation points of an identity, the active or the ended ones.
std::vector<GMLObjectPtr> points_of_identity(const kal::Value& pair, bool ended) {
    std::vector<GMLObjectPtr> found;
    for (const auto& [gml_id, candidate] : export_state().export_object_by_gml_id) {
        if (!candidate || candidate->object_type != "GES_Rzedna" || is_ended(*candidate) != ended) {
            continue;
        }
        if (kal::py::py_eq(pair.at(0), kal::Value(candidate->przestrzen_nazw)) &&
            kal::py::py_eq(pair.at(1), kal::Value(candidate->lokalny_id))) {
            found.push_back(candidate);
        }
    }
    return found;
}

/// The identities of the owner's elevation points, as stored.
kal::Value stored_identities(const GMLObject& obj) {
    const kal::Value* identities = attribute(obj, "_linked_rzedna_identities");
    if (identities && kal::py::truthy(*identities)) {
        return *identities;
    }
    kal::Value local_ids = field_then_attribute(obj, "linked_rzedna_local_ids");
    kal::Value pairs = kal::Value::list();
    if (local_ids.is_sequence() || local_ids.is_set()) {
        for (const auto& local_id : local_ids.elements()) {
            pairs.push_back(kal::Value::tuple({kal::Value(obj.przestrzen_nazw), local_id}));
        }
    } else if (kal::py::truthy(local_ids)) {
        pairs.push_back(kal::Value::tuple({kal::Value(obj.przestrzen_nazw), local_ids}));
    }
    return pairs;
}

} // namespace

std::optional<kal::Value> resolve_ges_rzedna_value(const GMLObject& obj,
                                                   const std::string& attr_name) {
    const auto present = [&](std::string_view name) -> std::optional<kal::Value> {
        if (auto field = field_value(obj, name)) {
            return field;
        }
        const kal::Value* entry = attribute(obj, name);
        if (entry && !entry->is_none()) {
            return *entry;
        }
        return std::nullopt;
    };
    if (auto value = present(attr_name)) {
        return value;
    }
    if (attr_name == "rzedna_dolu") {
        // The invert height stands in for a missing bottom height.
        return present("rzedna_dna");
    }
    return std::nullopt;
}

void append_ges_rzedna_refs(const kal::xml::Element& feature, const GMLObject& obj,
                            std::string_view ns_prefix) {
    namespace hl = kal::host::height_links;
    const auto links = kal::plugin::Registry::instance().require<hl::Api>(hl::MODULE_NAME);
    const kal::Value references =
        links->normalize_identity_refs(obj.przestrzen_nazw, stored_identities(obj));
    const kal::Value* baseline_flag = attribute(obj, "_carry_baseline_state");
    const bool baseline = baseline_flag && kal::py::truthy(*baseline_flag);
    const bool owner_ended = is_ended(obj);
    const auto& exported = export_state().export_object_by_gml_id;

    for (const auto& reference : references.elements()) {
        std::string target;
        if (reference.is_sequence() && reference.size() == 2) {
            auto candidates = points_of_identity(reference, false);
            if (owner_ended || (baseline && candidates.empty())) {
                auto closed = points_of_identity(reference, true);
                if (!closed.empty()) {
                    candidates = std::move(closed);
                }
            }
            // Several active versions of one point are an error, not a choice.
            if (candidates.size() == 1) {
                target = candidates.front()->gml_id;
            }
        } else {
            target = without_leading_marks(kal::py::py_str(reference));
            if (!exported.contains(target)) {
                throw kal::ValueError("GES_RZEDNA_UNRESOLVED_RELATION: " +
                                      reference_text(reference));
            }
        }
        if (target.empty()) {
            throw kal::ValueError("GES_RZEDNA_AMBIGUOUS_OR_MISSING_IDENTITY: " +
                                  reference_text(reference));
        }
        const auto relation = kal::xml::make_child(feature, ns(ns_prefix, "rzednaObiektu"));
        relation.set(ns("xlink", "href"), without_leading_marks(target));
        relation.set(ns("xlink", "type"), "simple");
    }
}

void append_gesut_legacy_wlaz_relation(const kal::xml::Element& feature, const GMLObject& obj,
                                       std::string_view ns_prefix) {
    if (!export_state().export_gesut_legacy_relations ||
        (ns_prefix != "ges" && ns_prefix != "ges2021")) {
        return;
    }
    if (obj.gml_code != "SUPW") {
        return;
    }
    const std::string parent_code =
        pick_first_non_empty({field_then_attribute(obj, "linked_wlaz_parent_code")});
    if (!parent_code.empty() && parent_code != "SUPK") {
        return;
    }
    const kal::Value* chamber = attribute(obj, "wlaz_komora_local_id");
    const std::string parent_local_id =
        pick_first_non_empty({field_then_attribute(obj, "linked_wlaz_parent_local_id"),
                              chamber ? *chamber : kal::Value()});
    if (parent_local_id.empty()) {
        return;
    }
    const std::string* parent_gml_id =
        export_state().export_gml_id_by_local_id.find(parent_local_id);
    if (!parent_gml_id || parent_gml_id->empty()) {
        return;
    }
    const auto relation = kal::xml::make_child(feature, ns(ns_prefix, "wlazKomora"));
    relation.set(ns("xlink", "href"), "#" + *parent_gml_id);
    relation.set(ns("xlink", "type"), "simple");
}

} // namespace kal::sketchboard::schema_writer::detail
