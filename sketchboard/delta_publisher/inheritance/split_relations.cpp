// The links between new parcels and the parcels they were split from: the
// child names its parents and the parents their children, in internal keys
// that never reach the GML, and the child inherits what it lacks from them.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The user's choice for the parcel of `key`, or `missing` when none was given.
Value choice_of(const Value& assignments, const std::string& key, const Value& missing) {
    // A key that is present counts as a choice even if its value is empty: for the KW number, an
    // empty choice clears the field. Absence must therefore yield the sentinel, which the
    // inheriting functions compare against.
    const Value* found = map_or_empty(assignments).find(key);
    return found != nullptr ? *found : missing;
}

/// The children the parent holds so far, as a new list.
Value children_of(const Value& attrs) {
    // The key may hold nothing, a single id or a collection. A single id becomes a list of one, so
    // the caller can append in every case.
    const Value* held = attrs.find("dzialki_po_podziale_local_ids");
    if (held == nullptr || !kal::py::truthy(*held)) {
        return Value::list();
    }
    if (held->is_sequence() || held->is_set()) {
        return Value::list(held->elements());
    }
    return Value::list({*held});
}

} // namespace

// Works in two passes: the first sorts out the parcels, the second links each new one to its
// parents, lets it inherit and enters it in those parents. The entities are changed in place. The
// result maps the child's lokalnyId to that of its main parent; children without a usable parent
// are left out of it.
Value infer_egib_split_relations(const EntityList& entities, const Value& address_assignments,
                                 const Value& jrg2_assignments, const Value& kw_assignments,
                                 std::vector<std::string>* errors) {
    EntityList parcels;
    EntityList candidates;
    std::unordered_map<std::string, EntityPtr> by_local_id;
    for (const auto& ent : entities) {
        if (!ent || !entity_is_egib_parcel(*ent)) {
            continue;
        }
        parcels.push_back(ent);
        // Overlap is searched among deleted parcels, while by_local_id takes parcels of any
        // status, so a child can name a parent that is still in force. When an id repeats, the
        // later entity replaces the earlier one in the map.
        if (normalize_entity_status(ent->gml_status) == "deleted") {
            candidates.push_back(ent);
        }
        if (std::string local_id = strip(ent->gml_local_id); !local_id.empty()) {
            by_local_id[std::move(local_id)] = ent;
        }
    }

    Value linked = Value::map();
    // The index keeps a pointer to candidates, so that list must be complete here and stay
    // untouched during the loop.
    const ParentIndex candidate_index(candidates);
    for (const auto& child : parcels) {
        if (normalize_entity_status(child->gml_status) != "new") {
            continue;
        }
        child->gml_attributes = Value(map_or_empty(child->gml_attributes));
        // The key the choices were made under, before the child may get a lokalnyId.
        const std::string key = non_survey_parcel_export_key(*child);
        // The named id is read again, by the same rule the index uses, because the index knows
        // deleted parcels alone and cannot return a named parent of another status.
        std::string explicit_id =
            kal::py::trimmed_text(child->gml_attributes.get_or("dzialka_przed_podzialem_local_id"));
        if (explicit_id.empty()) {
            const Value basis =
                child->gml_attributes.get_or("podstawa_utworzenia_wersji_obiektu_ref");
            explicit_id = extract_local_id_from_href(kal::py::truthy(basis) ? basis : Value(""));
        }

        EntityList parents = candidate_index.parents_of(*child);
        if (!explicit_id.empty()) {
            if (const auto named = by_local_id.find(explicit_id); named != by_local_id.end()) {
                // Compares object identity, so a parent the index already returned is not added
                // twice. One it did not return goes to the front and becomes the main parent.
                if (std::find(parents.begin(), parents.end(), named->second) == parents.end()) {
                    parents.insert(parents.begin(), named->second);
                }
            }
        }
        if (parents.empty()) {
            continue;
        }
        const EntityPtr& main_parent = parents.front();
        const std::string main_id = strip(main_parent->gml_local_id);
        // Without an id of the main parent there is nothing to link by. The child is skipped
        // before it gets a lokalnyId, link keys or inherited values, even if a later parent has an
        // id.
        if (main_id.empty()) {
            continue;
        }
        const std::string child_id = ensure_entity_local_id(*child);

        // Parents without an id are left out of this list but still pass on their values below.
        // The main parent's id comes first, since it was checked above.
        ValueList parent_ids;
        for (const auto& parent : parents) {
            if (std::string id = strip(parent->gml_local_id); !id.empty()) {
                parent_ids.push_back(Value(std::move(id)));
            }
        }
        // This is the key the search reads first, so a later run takes the main parent chosen here
        // as the one the child names and ranks it ahead of larger overlaps.
        child->gml_attributes.set("dzialka_przed_podzialem_local_id", Value(main_id));
        child->gml_attributes.set("dzialki_przed_podzialem_local_ids",
                                  Value::list(std::move(parent_ids)));
        child->gml_attributes.set("dzialka_przed_podzialem_przestrzen_nazw",
                                  Value(main_parent->gml_przestrzen_nazw));
        child->gml_attributes.set("dzialka_przed_podzialem_wersja_id",
                                  Value(main_parent->gml_version_id));

        const Tables& t = tables();
        // Passes the whole parent list, main parent first. A null errors list is accepted: the
        // messages are then dropped and the values in question stay as they were.
        inherit_missing_egib_child_values(
            *child, parents,
            {.address_assignment =
                 choice_of(address_assignments, key, t.ADDRESS_ASSIGNMENT_MISSING),
             .jrg2_assignment = choice_of(jrg2_assignments, key, t.JRG2_ASSIGNMENT_MISSING),
             .kw_assignment = choice_of(kw_assignments, key, t.KW_ASSIGNMENT_MISSING),
             .errors = errors});

        for (const auto& parent : parents) {
            parent->gml_attributes = Value(map_or_empty(parent->gml_attributes));
            Value children = children_of(parent->gml_attributes);
            // The check keeps a repeated run from listing the same child twice, and children
            // entered by earlier passes of the loop are preserved.
            if (!children.includes(Value(child_id))) {
                children.push_back(Value(child_id));
            }
            parent->gml_attributes.set("dzialki_po_podziale_local_ids", std::move(children));
        }
        linked.set(child_id, Value(main_id));
    }
    return linked;
}

} // namespace kal::sketchboard::delta_publisher::detail
