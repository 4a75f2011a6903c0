// A changed building, block or attached object takes the other members of
// its building cluster, and the address its building names, into the EGiB
// export as supporting copies.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Bars an entity from being added as a supporting copy. A "deleted" entity can still mark its
// cluster as changed, because the changed-key pass below accepts that status.
bool is_excluded_status(const std::string& status) {
    return status == "deleted" || status == "historical" || status == "missing_status";
}

} // namespace

EntityList augment_egib_building_clusters(const EntityList& export_entities,
                                          const EntityList& all_entities) {
    if (export_entities.empty() || all_entities.empty()) {
        return export_entities;
    }
    // Filled by the index call: entry_tokens runs parallel to the index entries and types parallel
    // to all_entities, so both are read by the same position as their list.
    std::vector<TokenSet> entry_tokens;
    std::vector<const std::string*> types;
    const BuildingClusterContext index = egib_building_index(all_entities, entry_tokens, types);
    const BuildingEntries& entries = *index.building_entries;
    const TokenKeyMap& key_by_token = *index.building_key_by_token;
    if (entries.empty()) {
        return export_entities;
    }
    const auto& cluster_types = tables().EGIB_BUILDING_CLUSTER_TYPES;
    // Each entity's building key, worked out once (an entity may stand in both lists).
    std::unordered_map<const Entity*, std::string> key_cache;
    // Entities are cached by address, so two objects with equal content each get their own key
    // lookup.
    key_cache.reserve(all_entities.size() + export_entities.size());
    {
        // The buildings of the index: their keys follow from the tokens already worked out.
        std::vector<std::string> keys = entry_building_keys(index, entry_tokens);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            key_cache.emplace(entries.items()[i].building.get(), std::move(keys[i]));
        }
    }
    // The returned reference stays valid while later calls add keys, since an unordered_map does
    // not move its elements on rehash.
    const auto building_key = [&](const Entity& ent) -> const std::string& {
        const auto found = key_cache.find(&ent);
        if (found != key_cache.end()) {
            return found->second;
        }
        return key_cache.emplace(&ent, egib_building_key_for_entity(ent, key_by_token, entries))
            .first->second;
    };

    std::unordered_set<std::string> changed_keys;
    for (const auto& ent : export_entities) {
        if (!ent) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        // Only a real change marks a cluster. An entity already exported as "supporting" does not
        // pull in its neighbours, while a deleted block still brings in the rest of its building.
        if ((status != "new" && status != "modified" && status != "deleted") ||
            cluster_types.count(entity_object_type_ref(*ent)) == 0) {
            continue;
        }
        const std::string& key = building_key(*ent);
        if (!key.empty()) {
            changed_keys.insert(key);
        }
    }
    if (changed_keys.empty()) {
        return export_entities;
    }

    // The export list is kept whole and in order, null entries included; copies are only appended
    // behind it.
    EntityList result = export_entities;
    // Membership goes by identity, not by pointer, so an entity of all_entities is skipped when
    // the export list holds another object with the same type, lokalnyId and version.
    IdentitySet taken;
    for (const auto& ent : export_entities) {
        if (ent) {
            taken.insert(egib_entity_identity(*ent));
        }
    }
    for (std::size_t i = 0; i < all_entities.size(); ++i) {
        const EntityPtr& ent = all_entities[i];
        if (!ent || cluster_types.count(*types[i]) == 0) {
            continue;
        }
        const std::string& key = building_key(*ent);
        if (key.empty() || changed_keys.count(key) == 0) {
            continue;
        }
        EgibIdentity identity = egib_entity_identity(*ent);
        // An entity with an excluded status does not claim its identity, so a later one with the
        // same identity and an allowed status can still be copied.
        if (taken.count(identity) != 0 ||
            is_excluded_status(normalize_entity_status(ent->gml_status))) {
            continue;
        }
        result.push_back(clone_as_supporting(*ent));
        taken.insert(std::move(identity));
    }

    // Changed buildings in the order their keys first occur; of entries sharing a key the last one.
    std::vector<std::string> building_order;
    std::unordered_map<std::string, const Entity*> building_of;
    for (const auto& entry : entries.items()) {
        if (changed_keys.count(entry.key) == 0) {
            continue;
        }
        // For entries with keys A, B, A the order is A, B, and A ends up pointing at the third
        // entry.
        const auto [it, inserted] = building_of.emplace(entry.key, entry.building.get());
        if (inserted) {
            building_order.push_back(entry.key);
        } else {
            it->second = entry.building.get();
        }
    }
    std::unordered_map<std::string, const EntityPtr*> address_by_token;
    for (std::size_t i = 0; i < all_entities.size(); ++i) {
        const EntityPtr& ent = all_entities[i];
        if (!ent || *types[i] != "EGB_AdresNieruchomosci") {
            continue;
        }
        for (auto& token : egib_entity_ref_tokens(*ent)) {
            // emplace keeps the first address found for a token, unlike the buildings above, where
            // the last wins. The stored pointers refer to elements of all_entities, which stays
            // unmodified here.
            address_by_token.emplace(std::move(token), &ent);
        }
    }
    for (const auto& key : building_order) {
        const Entity& building = *building_of.at(key);
        const EntityPtr* address = nullptr;
        // The first token that names a known address decides. If that address is then rejected
        // below, the remaining tokens are not tried.
        for (const auto& token :
             egib_href_match_tokens(Value(egib_building_address_ref_value(building)))) {
            const auto found = address_by_token.find(token);
            if (found != address_by_token.end()) {
                address = found->second;
                break;
            }
        }
        if (address == nullptr) {
            continue;
        }
        EgibIdentity identity = egib_entity_identity(**address);
        if (taken.count(identity) != 0 ||
            is_excluded_status(normalize_entity_status((*address)->gml_status))) {
            continue;
        }
        result.push_back(clone_as_supporting(**address));
        // Recording the identity lets two changed buildings that name the same address share one
        // copy.
        taken.insert(std::move(identity));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
