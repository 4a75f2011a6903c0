// The objects in force whose register relations name an object that this
// export ends or gives a new version: the buildings standing on a parcel the
// export closes and the parcels naming a boundary point that is re-surveyed
// or deleted.  A reference is matched by the lokalnyId of its href, whatever
// version it names.  The referring objects are indexed once by the lokalnyIds
// they name; each ended object is then one lookup.  A relation element that
// joins several references by "|" names each of them.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

using ReferrerIndex = std::unordered_map<std::string, std::vector<std::size_t>>;

bool stays_current(const Entity& ent) {
    const std::string status = base_entity_status_for_export(ent);
    return status == "from_gml" || status == "modified" || status == "supporting";
}

bool drawn_or_decoration(const Entity& ent) {
    return ent.is_decoration || ent.entity_type == "TEXT" || ent.entity_type == "MTEXT";
}

/// The referring entities in list order and, by each lokalnyId their source
/// relation names, the positions of those that name it (each once).
template <typename Select>
ReferrerIndex index_referrers(const EntityList& entities,
                              std::initializer_list<std::string_view> keys, EntityList& referrers,
                              Select select) {
    ReferrerIndex index;
    for (const auto& ent : entities) {
        if (!ent || drawn_or_decoration(*ent) || !select(*ent) || !stays_current(*ent)) {
            continue;
        }
        bool added = false;
        for (const auto& element : source_relation_values(*ent, keys)) {
            for (const auto& href : joined_href_parts(element)) {
                const std::string local_id = local_id_of_href(href);
                if (local_id.empty()) {
                    continue;
                }
                if (!added) {
                    referrers.push_back(ent);
                    added = true;
                }
                auto& positions = index[local_id];
                if (positions.empty() || positions.back() != referrers.size() - 1) {
                    positions.push_back(referrers.size() - 1);
                }
            }
        }
    }
    return index;
}

} // namespace

std::vector<std::string> building_source_parcel_refs(const Entity& building) {
    return source_relation_values(
        building, {"dzialki_zabudowane_refs", "dzialka_zabudowana_ref", "dzialkaZabudowana"});
}

std::vector<std::string> parcel_source_point_refs(const Entity& parcel) {
    return source_relation_values(parcel, {"punkt_granicy_dzialki_refs", "punktGranicyDzialki"});
}

std::vector<BuildingOnEndedParcels> buildings_on_ended_parcels(const EntityList& entities) {
    std::vector<std::string> ended;
    std::unordered_set<std::string> seen;
    for (const auto& ent : entities) {
        if (ent && !drawn_or_decoration(*ent) && entity_is_egib_parcel(*ent) &&
            !ent->gml_local_id.empty() && base_entity_status_for_export(*ent) == "deleted" &&
            seen.insert(ent->gml_local_id).second) {
            ended.push_back(ent->gml_local_id);
        }
    }
    if (ended.empty()) {
        return {};
    }
    EntityList buildings;
    const ReferrerIndex index = index_referrers(
        entities, {"dzialki_zabudowane_refs", "dzialka_zabudowana_ref", "dzialkaZabudowana"},
        buildings, [](const Entity& ent) { return entity_is_egib_building(ent); });
    std::vector<std::vector<std::string>> ended_of(buildings.size());
    for (const auto& local_id : ended) {
        const auto found = index.find(local_id);
        if (found == index.end()) {
            continue;
        }
        for (const auto position : found->second) {
            ended_of[position].push_back(local_id);
        }
    }
    std::vector<BuildingOnEndedParcels> result;
    for (std::size_t i = 0; i < buildings.size(); ++i) {
        if (!ended_of[i].empty()) {
            result.push_back({buildings[i], std::move(ended_of[i])});
        }
    }
    return result;
}

std::vector<ParcelOnChangedPoints> parcels_on_changed_points(const EntityList& entities) {
    std::vector<std::pair<EntityPtr, bool>> changed;
    std::unordered_set<std::string> seen;
    for (const auto& ent : entities) {
        if (!ent || !entity_is_egib_boundary_point(*ent) || ent->gml_local_id.empty()) {
            continue;
        }
        const std::string status = base_entity_status_for_export(*ent);
        if ((status == "modified" || status == "deleted") &&
            seen.insert(ent->gml_local_id).second) {
            changed.emplace_back(ent, status == "deleted");
        }
    }
    if (changed.empty()) {
        return {};
    }
    EntityList parcels;
    const ReferrerIndex index =
        index_referrers(entities, {"punkt_granicy_dzialki_refs", "punktGranicyDzialki"}, parcels,
                        [](const Entity& ent) { return entity_is_egib_parcel(ent); });
    std::vector<ParcelOnChangedPoints> found_of(parcels.size());
    for (const auto& [point, deleted] : changed) {
        const auto found = index.find(point->gml_local_id);
        if (found == index.end()) {
            continue;
        }
        for (const auto position : found->second) {
            (deleted ? found_of[position].deleted : found_of[position].resurveyed).push_back(point);
        }
    }
    std::vector<ParcelOnChangedPoints> result;
    for (std::size_t i = 0; i < parcels.size(); ++i) {
        if (!found_of[i].resurveyed.empty() || !found_of[i].deleted.empty()) {
            found_of[i].parcel = parcels[i];
            result.push_back(std::move(found_of[i]));
        }
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
