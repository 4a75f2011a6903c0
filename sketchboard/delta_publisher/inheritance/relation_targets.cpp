// The parcels in force (one per lokalnyId, with its polygon), the href by
// which this export's relations point at a parcel, and the source parcels
// with their source outlines and identifiers.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The first of gml_id, id_iip, idIIP that is not empty after strip_href.
std::string stated_gml_id(const Value& attrs) {
    for (const char* key : {"gml_id", "id_iip", "idIIP"}) {
        if (const Value* value = attrs.find(key)) {
            std::string href = strip_href(*value);
            if (!href.empty()) {
                return href;
            }
        }
    }
    return {};
}

} // namespace

// Both lists pass through the same filter, and parcels sharing a local identifier compete by
// priority. The result follows the order in which the identifiers were first seen, even when a
// later entity replaces the first.
std::vector<ParcelPair> active_egib_parcels(const EntityList& all_entities,
                                            const EntityList& preferred_entities,
                                            const RuntimeIdSet* suppressed_parcel_ids) {
    std::unordered_set<const Entity*> preferred;
    for (const auto& ent : preferred_entities) {
        preferred.insert(ent.get());
    }
    struct Kept {
        int priority;
        ParcelPair pair;
    };
    std::vector<std::string> order;
    std::unordered_map<std::string, Kept> kept;
    const auto consider = [&](const EntityPtr& ent) {
        if (!ent || !is_cluster_qualifying_entity(*ent) || !entity_is_egib_parcel(*ent)) {
            return;
        }
        const std::string status = effective_entity_status_for_export(*ent, suppressed_parcel_ids);
        if (status == "deleted" || status == "historical" || status == "missing_status") {
            return;
        }
        auto polygon = entity_to_shapely_polygon(*ent);
        if (!polygon) {
            return;
        }
        // Entities without a local identifier are keyed by serial number, so they do not replace
        // one another merely because the identifier is empty.
        std::string key =
            ent->gml_local_id.empty() ? "ent:" + std::to_string(ent->serial()) : ent->gml_local_id;
        // An edit outweighs preference: the possible values are 30 for an edited and preferred
        // parcel, 20 for edited only, 10 for preferred only and 0 for neither. An unchanged
        // preferred parcel thus does not displace a modified one.
        const int priority = (status == "new" || status == "modified" ? 20 : 0) +
                             (preferred.count(ent.get()) ? 10 : 0);
        ParcelPair pair{ent, std::make_shared<const kal::geom::Geometry>(std::move(*polygon))};
        const auto it = kept.find(key);
        if (it == kept.end()) {
            order.push_back(key);
            // On equal priority the later entity wins. The preferred list is considered last, so
            // its entries prevail over earlier ones of the same rank.
            kept.emplace(std::move(key), Kept{priority, std::move(pair)});
        } else if (priority >= it->second.priority) {
            it->second = Kept{priority, std::move(pair)};
        }
    };
    for (const auto& ent : all_entities) {
        consider(ent);
    }
    for (const auto& ent : preferred_entities) {
        consider(ent);
    }
    std::vector<ParcelPair> result;
    result.reserve(order.size());
    for (const auto& key : order) {
        result.push_back(kept.at(key).pair);
    }
    return result;
}

// An edited parcel gets a new version in this export, so its href is the predicted gml:id.
// Otherwise the id stated in the current attributes is used, or the original gml:id if none is
// stated. The parcel is not const because the prediction may assign a local identifier.
std::string egib_parcel_relation_href(Entity& parcel, std::string_view default_przestrzen,
                                      std::string_view export_timestamp,
                                      const RuntimeIdSet* suppressed_parcel_ids) {
    const std::string status = effective_entity_status_for_export(parcel, suppressed_parcel_ids);
    if (status == "new" || status == "modified") {
        return predict_entity_export_gml_id(parcel, default_przestrzen, export_timestamp);
    }
    std::string stated = stated_gml_id(map_or_empty(parcel.gml_attributes));
    return stated.empty() ? egib_entity_original_gml_id(parcel) : stated;
}

std::string egib_parcel_original_relation_href(const Entity& parcel) {
    // A new parcel has no counterpart in the source, so there is nothing to refer to and the empty
    // result tells callers to skip it.
    if (normalize_entity_status(parcel.gml_status) == "new") {
        return {};
    }
    // The source attributes are used whenever they form a non-empty map. Only without them do the
    // current attributes stand in.
    const Value* attrs = &parcel.gml_original_attributes;
    if (!attrs->is_map() || attrs->empty()) {
        attrs = &map_or_empty(parcel.gml_attributes);
    }
    std::string stated = stated_gml_id(*attrs);
    return stated.empty() ? egib_entity_original_gml_id(parcel) : stated;
}

// Collects the parcels as the source had them, so deleted ones are included and only new ones are
// left out by status. A parcel without an href or a usable outline is skipped.
std::vector<SourceParcel> original_egib_parcels(const EntityList& all_entities) {
    std::vector<std::string> order;
    std::unordered_map<std::string, SourceParcel> stored;
    for (const auto& ent : all_entities) {
        if (!ent || !is_cluster_qualifying_entity(*ent) || !entity_is_egib_parcel(*ent) ||
            normalize_entity_status(ent->gml_status) == "new") {
            continue;
        }
        std::string href = egib_parcel_original_relation_href(*ent);
        if (href.empty()) {
            continue;
        }
        // The outline before editing is preferred; the current points serve when no original ones
        // were kept.
        auto polygon = points_to_shapely_polygon(
            ent->gml_original_points.empty() ? ent->points : ent->gml_original_points,
            Value::list());
        if (!polygon) {
            continue;
        }
        // The href stands in for a missing local identifier, and it is copied into the key before
        // being moved into the entry below.
        std::string key = ent->gml_local_id.empty() ? href : ent->gml_local_id;
        SourceParcel entry{ent, std::make_shared<const kal::geom::Geometry>(std::move(*polygon)),
                           std::move(href)};
        const auto it = stored.find(key);
        if (it == stored.end()) {
            order.push_back(key);
            stored.emplace(std::move(key), std::move(entry));
        } else {
            // The last entity with a given key wins but keeps the position of the first, because
            // order is extended only for a new key.
            it->second = std::move(entry);
        }
    }
    std::vector<SourceParcel> result;
    for (const auto& key : order) {
        result.push_back(stored.at(key));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
