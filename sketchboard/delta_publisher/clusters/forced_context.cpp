// Building clusters and parcels that the user forces into the export as
// context, and the supporting copy that carries an unchanged object there.

#include <set>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The elements of a key collection; null holds none.
const ValueList* key_elements(const Value& keys) {
    // Static storage keeps the returned pointer valid after the call, so a null collection reads
    // like an empty one and callers need no null check of their own.
    static const ValueList none;
    if (keys.is_none()) {
        return &none;
    }
    // Sets, lists and tuples are read alike; anything else ends in the TypeError below, so a
    // single key passed as bare text is rejected rather than taken as a collection of one.
    if (keys.is_set() || keys.is_list() || keys.is_tuple()) {
        return &keys.elements();
    }
    throw kal::TypeError(
        "klucze wymuszone do eksportu: oczekiwano zbioru kluczy, otrzymano wartosc typu " +
        kal::py::py_type_name(keys));
}

/// The keys in text form, without empty texts, in ascending text order.
std::set<std::string> forced_key_texts(const Value& keys) {
    // The ordered set merges keys that have the same text and fixes the order in which the
    // building function below visits its clusters.
    std::set<std::string> texts;
    for (const Value& key : *key_elements(keys)) {
        std::string text = kal::py::py_str(key);
        if (!text.empty()) {
            texts.insert(std::move(text));
        }
    }
    return texts;
}

// Both skip and nothing add no entity. They differ in what the caller records: skip leaves the
// identity or serial free, while nothing marks it as taken.
enum class ForcedTreatment { skip, supporting_copy, itself, nothing };

ForcedTreatment forced_treatment(const Entity& ent) {
    const std::string status = base_entity_status_for_export(ent);
    if (status == "deleted" || status == "historical" || status == "missing_status") {
        return ForcedTreatment::skip;
    }
    if (status == "from_gml") {
        return ForcedTreatment::supporting_copy;
    }
    if (status == "new" || status == "modified" || status == "supporting") {
        return ForcedTreatment::itself;
    }
    // Any status not named above lands here and counts as handled without being exported.
    return ForcedTreatment::nothing;
}

/// Adds the entity as its treatment says; false when it is skipped (not taken).
bool add_forced(const EntityPtr& ent, EntityList& added) {
    switch (forced_treatment(*ent)) {
    case ForcedTreatment::skip:
        return false;
    case ForcedTreatment::supporting_copy:
        // The copy is what gets exported, so the source entity keeps its from_gml status.
        added.push_back(clone_as_supporting(*ent));
        return true;
    case ForcedTreatment::itself:
        added.push_back(ent);
        return true;
    case ForcedTreatment::nothing:
        return true;
    }
    return true;
}

} // namespace

// Works on a clone, so the status and visibility changes stay off the given entity. Visibility is
// set even when the source was hidden.
EntityPtr clone_as_supporting(const Entity& ent) {
    EntityPtr copy = ent.clone();
    copy->gml_status = "supporting";
    copy->visible = true;
    return copy;
}

bool is_entity_in_forced_egib_building_cluster(const Entity& ent,
                                               const BuildingClusterContext* context,
                                               const Value& force_building_keys) {
    const ValueList& keys = *key_elements(force_building_keys);
    // With no forced keys the answer is false before an object type or cluster key is worked out.
    if (keys.empty()) {
        return false;
    }
    if (tables().EGIB_BUILDING_CLUSTER_TYPES.count(entity_object_type(ent)) == 0) {
        return false;
    }
    const std::string key = egib_building_cluster_key_for_entity(ent, context);
    // An entity without a cluster key never matches, even when the collection itself holds an
    // empty text.
    return !key.empty() && force_building_keys.includes(Value(key));
}

EntityList forced_egib_building_cluster_entities(const EntityList& all_entities,
                                                 const Value& force_building_keys,
                                                 const EntityList& already_included,
                                                 const BuildingClusterContext* context) {
    const std::set<std::string> keys = forced_key_texts(force_building_keys);
    if (keys.empty()) {
        return {};
    }
    // Declared outside the block because context may point to it for the rest of the function.
    BuildingClusterContext built;
    if (context == nullptr || context->empty()) {
        built = egib_building_cluster_context(all_entities);
        context = &built;
    }
    const ClusterMap clusters = egib_building_clusters_by_key(all_entities, context);
    // The index holds pointers into clusters, which must therefore stay alive and unmodified while
    // the index is used.
    std::unordered_map<std::string, const EntityList*> members_of;
    for (const auto& [key, members] : clusters) {
        members_of.emplace(key, &members);
    }
    // Compares type, lokalnyId and version instead of object addresses, so a separate object with
    // the same three values already blocks a member. Without a lokalnyId the serial stands in, as
    // in "object:7".
    IdentitySet taken;
    for (const auto& ent : already_included) {
        if (ent) {
            taken.insert(egib_entity_identity(*ent));
        }
    }
    EntityList added;
    // Keys come in text order, so "10" is handled before "9"; within a cluster the members keep
    // their stored order.
    for (const auto& key : keys) {
        const auto it = members_of.find(key);
        if (it == members_of.end()) {
            // A forced key that matches no cluster is passed over without an error.
            continue;
        }
        for (const auto& member : *it->second) {
            EgibIdentity identity = egib_entity_identity(*member);
            if (taken.count(identity) != 0) {
                continue;
            }
            // The identity is recorded only when the member was not skipped. If a deleted member
            // comes first and a new one with the same identity follows, the new one is still
            // added.
            if (add_forced(member, added)) {
                taken.insert(std::move(identity));
            }
        }
    }
    return added;
}

// Unlike the building function, this one walks the entities and looks up their keys, so the result
// follows the order of all_entities. Parcels are told apart by serial, not by identity.
EntityList forced_egib_parcel_entities(const EntityList& all_entities,
                                       const Value& force_parcel_keys,
                                       const EntityList& already_included) {
    const std::set<std::string> keys = forced_key_texts(force_parcel_keys);
    if (keys.empty()) {
        return {};
    }
    RuntimeIdSet taken;
    for (const auto& ent : already_included) {
        if (ent) {
            taken.insert(ent->serial());
        }
    }
    EntityList added;
    for (const auto& ent : all_entities) {
        // The null test has to stay first, since every later condition dereferences the entity.
        if (!ent || taken.count(ent->serial()) != 0 || !entity_is_egib_parcel(*ent) ||
            keys.count(non_survey_parcel_export_key(*ent)) == 0) {
            continue;
        }
        if (add_forced(ent, added)) {
            taken.insert(ent->serial());
        }
    }
    return added;
}

// Returns the original entities, never supporting copies, and takes no list of those already
// included. Decorations and text entities are left out even if they carry a forced parcel key.
EntityList selected_egib_parcels_for_spatial_context(const EntityList& all_entities,
                                                     const Value& force_parcel_keys) {
    const std::set<std::string> keys = forced_key_texts(force_parcel_keys);
    if (keys.empty()) {
        return {};
    }
    RuntimeIdSet taken;
    EntityList selected;
    for (const auto& ent : all_entities) {
        if (!ent || taken.count(ent->serial()) != 0 || ent->is_decoration ||
            ent->entity_type == "TEXT" || ent->entity_type == "MTEXT" ||
            !entity_is_egib_parcel(*ent) || keys.count(non_survey_parcel_export_key(*ent)) == 0) {
            continue;
        }
        const std::string status = base_entity_status_for_export(*ent);
        // Narrower than the skip rule of forced_treatment: a deleted parcel with a forced key is
        // still selected here.
        if (status == "historical" || status == "missing_status") {
            continue;
        }
        selected.push_back(ent);
        // Keeps an entity that is listed twice in all_entities from being selected twice.
        taken.insert(ent->serial());
    }
    return selected;
}

} // namespace kal::sketchboard::delta_publisher::detail
