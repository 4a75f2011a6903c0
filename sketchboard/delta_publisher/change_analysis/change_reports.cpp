// Change reports of modified objects and the suppression of modifications
// that change nothing.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher {

namespace detail {

namespace {

// Compares the current state of an entity with the state it was imported in and lists the
// differences as short text lines under a label. An empty list matters as much as a full one:
// together with the status "modified" and a type that allows it, it marks the entity as a no-op.
// modified_entity_change_report does the comparing, geometry first, then marker attributes, then
// the remaining attributes. classify_entities runs it for each non-null entity and gathers the
// outcome with status and type into verdicts. Nothing here changes an entity, so the markers must
// be set before these functions run.
const Value& report_attrs(const Entity& ent) {
    const Value& current = ent.gml_attributes;
    // An empty current map counts as none, so the label can still be built from the original
    // attributes.
    if (current.is_map() && !current.empty()) {
        return current;
    }
    return map_or_empty(ent.gml_original_attributes);
}

} // namespace

std::string format_modified_report_label(const Entity& ent) {
    const Value& attrs = report_attrs(ent);
    std::string type = entity_object_type(ent);
    if (type.empty()) {
        type = ent.gml_code.empty() ? std::string("GML") : ent.gml_code;
    }
    // The order of the keys decides which identifier wins. All are looked up in the one map chosen
    // above, so a non-empty current map without an identifier does not fall back to the original
    // one but to the local id.
    for (const char* key : {"id_budynku", "idBudynku", "identyfikator_dzialki", "numer_dzialki",
                            "id_uzytku", "id_konturu", "id_punktu"}) {
        const std::string value = kal::py::trimmed_text(attrs.get_or(key));
        if (!value.empty()) {
            return type + " " + value;
        }
    }
    const std::string local_id = strip(ent.gml_local_id);
    if (!local_id.empty()) {
        return type + " lokalnyId=" + local_id;
    }
    return type;
}

ChangeReport modified_entity_change_report(const Entity& ent) {
    ChangeReport report;
    report.label = format_modified_report_label(ent);
    const Value& current = map_or_empty(ent.gml_attributes);
    const Value& original_attrs = map_or_empty(ent.gml_original_attributes);

    // Lists equal vertex for vertex round alike, so only differing lists
    // need the comparison in the entity's precision.
    if (!ent.gml_original_points.empty() && ent.points != ent.gml_original_points &&
        !points_equal_for_modified_report(ent, ent.points, ent.gml_original_points)) {
        // A closed ring is counted without its repeated closing vertex, so a square stored with
        // five points counts as 4. If one vertex is then added, the line reads "geometria: 4 -> 5
        // wierzch."; a ring that only moved has equal counts and gives plain "geometria".
        const std::size_t before = ent.is_closed ? open_ring_points(ent.gml_original_points).size()
                                                 : ent.gml_original_points.size();
        const std::size_t now =
            ent.is_closed ? open_ring_points(ent.points).size() : ent.points.size();
        if (before != now) {
            report.changes.push_back("geometria: " + std::to_string(before) + " -> " +
                                     std::to_string(now) + " wierzch.");
        } else {
            report.changes.emplace_back("geometria");
        }
    }

    const std::int64_t parts = source_part_count(original_attrs);
    // The marker alone is not enough: the original must have had more than one part, or the line
    // would claim a reduction that did not happen.
    if (kal::py::truthy(current.get_or(SINGLE_PART_ATTR)) && parts > 1) {
        report.changes.push_back("geometria: " + std::to_string(parts) + " -> 1 czesc");
    }
    if (kal::py::truthy(current.get_or("_presentation_label_changed"))) {
        report.changes.emplace_back("prezentacja graficzna: etykieta");
    }
    const Value derived = current.get_or("_derived_reference_update");
    if (kal::py::truthy(derived)) {
        report.changes.push_back("relacja rzednaObiektu: " + kal::py::py_str(derived) +
                                 " (pochodna zmiana wersji)");
    }
    // A building in force on a parcel the export ends gets its new version
    // for the relation alone (the selection records the ended parcels).
    std::vector<std::string> ended;
    for (const auto& id : current.get_or("_egib_ended_parcel_ids", Value::list()).elements()) {
        // Blank ids are dropped, so a list holding nothing else adds no line and does not keep the
        // entity from being a no-op.
        if (std::string text = kal::py::trimmed_text(id); !text.empty()) {
            ended.push_back(std::move(text));
        }
    }
    if (!ended.empty()) {
        report.changes.push_back("relacja dzialkaZabudowana: " + kal::text::join(ended, ", ") +
                                 " (dzialka zamykana w eksporcie)");
    }

    // Without original attributes the current map stands for both sides, and the address test
    // below then returns before any attribute is compared.
    const Value& before_map = original_attrs.empty() ? current : original_attrs;
    // The import shares one map between both states until an edit; the same
    // map has no differences.
    if (current.payload_address() == before_map.payload_address()) {
        return report;
    }
    std::set<std::string> included;
    // A building without an address reference has its address attributes compared even where the
    // report normally ignores them. Only keys present in the original are added, so changing or
    // removing such a value shows up.
    if (entity_object_type(ent) == "EGB_Budynek" && egib_building_address_ref_value(ent).empty()) {
        for (const auto& key : tables().EGIB_BUILDING_ADDRESS_ATTRS) {
            if (before_map.contains(key)) {
                included.insert(key);
            }
        }
    }
    // Both sides get the same set of included keys, otherwise an address key would look changed
    // just by being filtered on one side. Keys beginning with "_" drop out here, so the underscore
    // markers read above are not listed again as attributes.
    const Value now_semantic = semantic_attrs_for_modified_report(current, &included);
    const Value before_semantic = semantic_attrs_for_modified_report(before_map, &included);
    std::set<std::string> keys; // ascending by character code
    for (const auto& [key, value] : now_semantic.as_map()) {
        keys.insert(key);
    }
    for (const auto& [key, value] : before_semantic.as_map()) {
        keys.insert(key);
    }
    std::vector<std::string> changed;
    // The keys of both sides are joined first, so that an attribute added or removed is looked at
    // as well as one with a new value.
    for (const auto& key : keys) {
        if (!kal::py::py_eq(now_semantic.get_or(key), before_semantic.get_or(key))) {
            changed.push_back(key);
        }
    }
    if (!changed.empty()) {
        std::string line = "atrybuty: ";
        // At most six names are written: eight changed keys give the first six in sorted order
        // followed by ", ...".
        for (std::size_t i = 0; i < changed.size() && i < 6; ++i) {
            line += (i == 0 ? "" : ", ") + changed[i];
        }
        if (changed.size() > 6) {
            line += ", ...";
        }
        report.changes.push_back(std::move(line));
    }
    return report;
}

bool can_suppress_noop_modified_entity(const Entity& ent) {
    // A listed base is enough by itself; for EGIB the object type decides as well, and other bases
    // are never suppressed.
    const std::string baza = code_baza(ent.gml_code);
    if (tables().NOOP_MODIFIED_SUPPRESSION_BASES.count(baza) != 0) {
        return true;
    }
    if (baza != "EGIB") {
        return false;
    }
    const std::string type = code_object_type(ent.gml_code);
    return tables().EGIB_BUILDING_CLUSTER_TYPES.count(type) != 0 ||
           tables().EGIB_NOOP_SUPPRESSION_TYPES.count(type) != 0;
}

bool is_noop_modified_entity(const Entity& ent) {
    // The cheap tests come first, so the full report is built only for entities that could be
    // suppressed. classify_entities repeats this condition on a report it already has; the two
    // must stay alike.
    return normalize_entity_status(ent.gml_status) == "modified" &&
           can_suppress_noop_modified_entity(ent) &&
           modified_entity_change_report(ent).changes.empty();
}

} // namespace detail

std::vector<EntityVerdict> classify_entities(const EntityList& entities) {
    std::vector<EntityVerdict> verdicts;
    verdicts.reserve(entities.size());
    for (const auto& ent : entities) {
        // Null entries get no verdict, so positions can shift: with the second of three entities
        // null, the third has its verdict at index 1. Callers cannot pair the two lists by index.
        if (!ent) {
            continue;
        }
        EntityVerdict verdict;
        verdict.baza = detail::code_baza(ent->gml_code);
        verdict.object_type = detail::code_object_type(ent->gml_code);
        verdict.status = detail::base_entity_status_for_export(*ent);
        verdict.source_closed = detail::is_source_closed_entity(*ent);
        // Built for every status, because the label and the changes go into the verdict whether or
        // not the entity is a no-op.
        auto report = detail::modified_entity_change_report(*ent);
        verdict.report_label = std::move(report.label);
        verdict.changes = std::move(report.changes);
        // Reads verdict.changes, since report.changes was moved from just above; this line must
        // stay after that move.
        verdict.noop = detail::normalize_entity_status(ent->gml_status) == "modified" &&
                       detail::can_suppress_noop_modified_entity(*ent) && verdict.changes.empty();
        verdict.label = ent->entity_type == "TEXT" || ent->entity_type == "MTEXT";
        verdicts.push_back(std::move(verdict));
    }
    return verdicts;
}

} // namespace kal::sketchboard::delta_publisher
