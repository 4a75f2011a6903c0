// The parcels a new or reshaped building stands on, from the overlay of its
// outline with the parcels in force; the building a new block or attached
// object stands in, found by position as the building clusters find it; and
// the dispatcher of the spatial relation refresh.  The parcel entries are
// built once per call and found through an R-tree; the building outline is
// prepared for the tests.

#include <algorithm>
#include <string>
#include <unordered_set>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The least overlap of a building with a parcel that counts (m², strictly more).
constexpr double kMinBuildingOverlapM2 = 1.0;

BuildingParcelRefs refs_from_overlaps(const kal::geom::Geometry& building_poly,
                                      const std::vector<ParcelEntry>& parcel_entries,
                                      const std::vector<std::size_t>& candidates,
                                      const kal::geom::Prepared* prepared) {
    BuildingParcelRefs result;
    for (const auto i : candidates) {
        const auto& entry = parcel_entries[i];
        if (entry.href.empty() || !entry.polygon) {
            continue;
        }
        double area = 0.0;
        try {
            const bool meets = prepared != nullptr ? prepared->intersects(*entry.polygon)
                                                   : building_poly.intersects(*entry.polygon);
            if (!meets) {
                continue;
            }
            const auto shared = building_poly.intersection(*entry.polygon);
            area = shared.area();
        } catch (const kal::Error&) {
            // A failed overlap counts as none: one broken parcel outline does not stop the search.
            continue;
        }
        if (area <= kMinBuildingOverlapM2) {
            continue;
        }
        result.overlaps.emplace_back(area, entry.href);
    }
    std::stable_sort(result.overlaps.begin(), result.overlaps.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::unordered_set<std::string> seen;
    for (const auto& [area, href] : result.overlaps) {
        if (!seen.insert(href).second) {
            continue;
        }
        result.refs.push_back(href);
        result.details.push_back(
            Value::map({{"ref", Value(href)}, {"area_m2", Value(kal::py::py_round(area, 2))}}));
    }
    return result;
}

bool is_closed_or_untracked(const std::string& status) {
    return status == "deleted" || status == "historical" || status == "missing_status";
}

/// The href of the building of KEY among the building entries: the last
/// entry of that key that is still in force, by the rule that names a parcel
/// (the version written now for a new or modified building, else the
/// register's gml:id); empty when no such building remains.
std::string building_href_of_key(const BuildingEntries& entries, const std::string& key,
                                 std::string_view default_przestrzen,
                                 std::string_view export_timestamp) {
    EntityPtr building;
    for (const auto& entry : entries.items()) {
        if (entry.key == key && entry.building &&
            !is_closed_or_untracked(base_entity_status_for_export(*entry.building))) {
            building = entry.building;
        }
    }
    return building ? egib_parcel_relation_href(*building, default_przestrzen, export_timestamp)
                    : std::string();
}

/// A new block or attached object that names no building gets the building
/// that holds it, the one the building clusters (and the building choice
/// list) give it by position, under `budynek_ref`.  A part that names its
/// building, or one of another status, is left as it is.
void refresh_egib_building_part_refs_from_spatial(const EntityList& parts,
                                                  const EntityList& all_entities,
                                                  std::string_view default_przestrzen,
                                                  std::string_view export_timestamp) {
    EntityList targets;
    const auto& child_types = tables().EGIB_BUILDING_CHILD_TYPES;
    for (const auto& ent : parts) {
        if (ent && is_cluster_qualifying_entity(*ent) &&
            child_types.count(entity_object_type_ref(*ent)) != 0 &&
            normalize_entity_status(ent->gml_status) == "new" &&
            egib_building_ref_value(*ent).empty()) {
            targets.push_back(ent);
        }
    }
    if (targets.empty()) {
        return;
    }
    const BuildingClusterContext context =
        egib_building_cluster_context(without_source_closed_entities(all_entities));
    if (context.empty() || !context.building_entries) {
        return;
    }
    for (const auto& part : targets) {
        const std::string key = egib_building_cluster_key_for_entity(*part, &context);
        if (key.empty()) {
            continue;
        }
        std::string href = building_href_of_key(*context.building_entries, key, default_przestrzen,
                                                export_timestamp);
        if (href.empty()) {
            continue;
        }
        Value attrs = Value(ValueMap(map_or_empty(part->gml_attributes).as_map()));
        attrs.set("budynek_ref", Value(std::move(href)));
        part->gml_attributes = std::move(attrs);
    }
}

/// A building in force whose relation names parcels that the export ends
/// ("_egib_ended_parcel_ids"): its references to parcels in force stay as the
/// register holds them; each to an ended parcel is replaced, in its place, by
/// the new parcels it overlaps, largest overlap first; each parcel once.  A
/// source element of one reference gives one element per reference it is
/// replaced by.  Only an element that joins several references by "|" in the
/// register is read reference by reference and stays one element, joined the
/// same way, each new reference written in the form of the element's first
/// (with or without "#").
void replace_ended_parcel_refs(Entity& building, const std::vector<ParcelEntry>& entries,
                               kal::geom::STRtree& tree) {
    const Value& attrs_now = map_or_empty(building.gml_attributes);
    std::unordered_set<std::string> ended;
    for (const auto& id : clean_id_list(attrs_now.get_or("_egib_ended_parcel_ids"))) {
        ended.insert(id);
    }
    std::vector<std::string> replacement;
    if (const auto polygon = entity_to_shapely_polygon(building)) {
        std::vector<std::size_t> candidates;
        for (const auto i : tree.query(*polygon)) {
            if (entries[i].entity &&
                normalize_entity_status(entries[i].entity->gml_status) == "new") {
                candidates.push_back(i);
            }
        }
        std::sort(candidates.begin(), candidates.end());
        const kal::geom::Prepared prepared(*polygon);
        replacement = refs_from_overlaps(*polygon, entries, candidates, &prepared).refs;
    }
    const auto refuse = [&building] {
        throw kal::ValueError("EGIB: EGB_Budynek (" + building.gml_local_id +
                              ") nie ma wymaganej relacji dzialkaZabudowana. Wskaz dzialke "
                              "jawnie; eksporter nie zapisuje pustej relacji.");
    };
    std::vector<std::string> refs;
    std::unordered_set<std::string> named;
    for (const auto& element : building_source_parcel_refs(building)) {
        const std::vector<std::string> parts = joined_href_parts(element);
        const bool hashed = !parts.empty() && parts.front().front() == '#';
        std::vector<std::string> kept;
        const auto add = [&](std::string href) {
            if (named.insert(local_id_of_href(href)).second) {
                kept.push_back(std::move(href));
            }
        };
        for (const auto& href : parts) {
            if (ended.count(local_id_of_href(href)) == 0) {
                add(href);
                continue;
            }
            if (replacement.empty()) {
                refuse();
            }
            for (const auto& fresh : replacement) {
                if (parts.size() == 1) {
                    add(fresh);
                    continue;
                }
                const std::string bare =
                    !fresh.empty() && fresh.front() == '#' ? fresh.substr(1) : fresh;
                add(hashed ? "#" + bare : bare);
            }
        }
        if (parts.size() > 1 && !kept.empty()) {
            refs.push_back(kal::text::join(kept, "|"));
        } else {
            refs.insert(refs.end(), kept.begin(), kept.end());
        }
    }
    if (refs.empty()) {
        refuse();
    }
    Value attrs = Value(ValueMap(attrs_now.as_map()));
    attrs.set("dzialka_zabudowana_ref", Value(refs.front()));
    attrs.set("dzialki_zabudowane_refs", text_values(refs));
    building.gml_attributes = std::move(attrs);
}

std::vector<std::size_t> every_index(std::size_t count) {
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) {
        all[i] = i;
    }
    return all;
}

} // namespace

BuildingParcelRefs
building_parcel_refs_from_overlaps(const kal::geom::Geometry& building_poly,
                                   const std::vector<ParcelEntry>& parcel_entries) {
    return refs_from_overlaps(building_poly, parcel_entries, every_index(parcel_entries.size()),
                              nullptr);
}

bool entity_source_relation_unfilled(const Entity& ent, const std::string& relation_name) {
    const Value* snapshot =
        map_or_empty(ent.gml_original_attributes).find(bound().SOURCE_FEATURE_XML_ATTR);
    if (snapshot == nullptr || !kal::py::truthy(*snapshot)) {
        return false;
    }
    GMLObject obj;
    obj.attributes.set(bound().SOURCE_FEATURE_XML_ATTR, *snapshot);
    const Value state =
        kal::sketchboard::schema_writer::shared::source_relation_state(obj, relation_name);
    if (state.is_none()) {
        return false;
    }
    return !(state.is_str() && state.as_str() == "filled");
}

void refresh_egib_building_parcel_refs_from_spatial(const EntityList& buildings,
                                                    const EntityList& all_entities,
                                                    std::string_view default_przestrzen,
                                                    std::string_view export_timestamp,
                                                    const EntityList* preferred_entities,
                                                    const RuntimeIdSet* suppressed_parcel_ids) {
    EntityList targets;
    for (const auto& ent : buildings) {
        if (!ent || !entity_is_egib_building(*ent)) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status == "new" || status == "modified") {
            targets.push_back(ent);
        }
    }
    if (targets.empty()) {
        return;
    }
    const auto parcels = active_egib_parcels(
        all_entities, preferred_entities != nullptr ? *preferred_entities : EntityList{},
        suppressed_parcel_ids);
    if (parcels.empty()) {
        return;
    }
    std::vector<ParcelEntry> entries;
    entries.reserve(parcels.size());
    kal::geom::STRtree tree;
    for (const auto& [parcel, polygon] : parcels) {
        entries.push_back({parcel, polygon,
                           egib_parcel_relation_href(*parcel, default_przestrzen, export_timestamp,
                                                     suppressed_parcel_ids)});
        tree.insert(entries.size() - 1, *polygon);
    }
    for (const auto& building : targets) {
        const bool outline_kept = !building->gml_original_points.empty() &&
                                  points_equal_for_modified_report(*building, building->points,
                                                                   building->gml_original_points);
        // A building whose outline the job changed names the parcels its new
        // outline overlaps, whatever the job does to the parcels it named.
        if (map_or_empty(building->gml_attributes).find("_egib_ended_parcel_ids") != nullptr &&
            (outline_kept || building->gml_original_points.empty())) {
            replace_ended_parcel_refs(*building, entries, tree);
            continue;
        }
        if (entity_source_relation_unfilled(*building, "dzialkaZabudowana")) {
            continue;
        }
        if (normalize_entity_status(building->gml_status) == "modified" && outline_kept) {
            continue;
        }
        const auto polygon = entity_to_shapely_polygon(*building);
        if (!polygon) {
            continue;
        }
        auto candidates = tree.query(*polygon);
        std::sort(candidates.begin(), candidates.end());
        const kal::geom::Prepared prepared(*polygon);
        auto found = refs_from_overlaps(*polygon, entries, candidates, &prepared);
        if (found.refs.empty()) {
            continue;
        }
        Value attrs = Value(ValueMap(map_or_empty(building->gml_attributes).as_map()));
        attrs.set("dzialka_zabudowana_ref", Value(found.refs.front()));
        ValueList refs;
        for (const auto& ref : found.refs) {
            refs.push_back(Value(ref));
        }
        attrs.set("dzialki_zabudowane_refs", Value::list(std::move(refs)));
        attrs.set("dzialka_zabudowana_overlap_m2",
                  Value(kal::py::fixed(found.overlaps.front().first, 2)));
        attrs.set("dzialki_zabudowane_overlap_m2",
                  Value::list(ValueList(found.details.begin(), found.details.end())));
        building->gml_attributes = std::move(attrs);
    }
}

void refresh_egib_spatial_relations(const EntityList& entities, const EntityList& all_entities,
                                    std::string_view default_przestrzen,
                                    std::string_view export_timestamp,
                                    const EntityList* preferred_entities,
                                    bool include_parcel_klasouzytki, bool include_building_parcels,
                                    const RuntimeIdSet* suppressed_parcel_ids) {
    const EntityList& preferred = preferred_entities != nullptr ? *preferred_entities : entities;
    if (include_parcel_klasouzytki) {
        refresh_egib_parcel_klasouzytki_from_spatial(entities, all_entities, preferred,
                                                     suppressed_parcel_ids);
    }
    if (include_building_parcels) {
        refresh_egib_building_parcel_refs_from_spatial(entities, all_entities, default_przestrzen,
                                                       export_timestamp, &preferred,
                                                       suppressed_parcel_ids);
        refresh_egib_building_part_refs_from_spatial(entities, all_entities, default_przestrzen,
                                                     export_timestamp);
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
