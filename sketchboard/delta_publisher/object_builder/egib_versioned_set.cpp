// The EGiB register in versioned mode: which entities enter the set and in
// which role, the relations refreshed on them first, one label pass over the
// whole set, and the order of current versions, history copies, synthetic
// versions and supporting boundary points.

#include <string>
#include <unordered_set>
#include <utility>

#include "common/core/console.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// The mark is read from the entity's current attributes; an entity without an attribute map counts
// as unmarked.
bool is_synthetic_neighbour(const Entity& ent) {
    return kal::py::truthy(map_or_empty(ent.gml_attributes).get_or("_synthetic_boundary_neighbor"));
}

// Gives the attribute set of a modified entity. The label pass and the object build both receive
// this one result, so a label is matched against the same values that the object is written with.
Value merged_source_attrs(const Entity& ent) {
    return merge_modified_attrs(map_or_empty(ent.gml_original_attributes),
                                map_or_empty(ent.gml_attributes));
}

/// The current version (and the history copy) of one entity, by its status.
void append_entity_objects(std::vector<GMLObjectPtr>& out, const EntityPtr& ent,
                           const std::string& status, const std::optional<Value>& source_attrs,
                           const std::optional<std::string>& status_override,
                           const LabelAssignment& labels, const std::string& default_przestrzen,
                           const std::string& export_timestamp, bool archive_modified) {
    // close_object is true for a deleted entity, whose object ends, and false for a modified one,
    // whose object lives on in a newer version. The builder may return nothing, and then no
    // history copy is added. The change kind is set here, over whatever the builder left in it.
    const auto append_history = [&](bool close_object) {
        if (auto history =
                build_historical_object(ent, default_przestrzen, export_timestamp, close_object)) {
            history->change_type = "historical";
            out.push_back(std::move(history));
        }
    };
    // A deleted entity has no current version, so its closed history copy is all it can add. That
    // copy does not depend on archive_modified.
    if (status == "deleted") {
        append_history(true);
        return;
    }
    EntityToGmlOptions options;
    options.source_attrs = source_attrs;
    options.status_override = status_override;
    const auto label = labels.find(ent.get());
    // The assignment is keyed by the entity's address, so the lookup finds a label only for the
    // very instance that went through the label pass. With no entry the object gets no label:
    // automatic matching is off and the list handed over is empty, which keeps one label from
    // being claimed a second time here.
    options.matched_label_entity = label == labels.end() ? nullptr : label->second;
    options.skip_label_auto_match = true;
    EntityList no_labels;
    if (auto obj =
            entity_to_gml_object(ent, no_labels, default_przestrzen, export_timestamp, options)) {
        // The version link has to be applied before the next line moves the object into the
        // output.
        apply_egib_version_link(*obj, *ent, default_przestrzen);
        out.push_back(std::move(obj));
    }
    // The history copy follows the current version, so a modified entity yields the pair current,
    // historical; with archive_modified off it yields the current version alone.
    if (status == "modified" && archive_modified) {
        append_history(false);
    }
}

} // namespace

std::vector<GMLObjectPtr> build_egib_versioned_objects(const EntityList& entities,
                                                       const EntityList& all_entities,
                                                       const EntityList& label_entities,
                                                       const std::string& default_przestrzen,
                                                       const std::string& export_timestamp,
                                                       const EgibVersionedOptions& options) {
    // 1. The working list: boundary points go out only as supporting points.
    EntityList working;
    // Null entries are dropped here too, and the loops below dereference without asking again. The
    // points left out are looked up afresh in all_entities at step 6.
    for (const auto& ent : entities) {
        if (ent && !entity_is_egib_boundary_point(*ent)) {
            working.push_back(ent);
        }
    }
    // 2. A synthetic neighbour takes the place of the supporting copy of its parcel.
    std::unordered_set<std::string> synthetic_keys;
    // The keys are gathered over the whole list first, because a neighbour may stand after the
    // supporting copy it replaces.
    for (const auto& ent : working) {
        if (is_synthetic_neighbour(*ent)) {
            synthetic_keys.insert(non_survey_parcel_export_key(*ent));
        }
    }
    if (!synthetic_keys.empty()) {
        EntityList kept;
        for (const auto& ent : working) {
            // All three conditions must hold. With key K in the set, a supporting parcel K is
            // dropped, while a modified or deleted parcel K stays.
            const bool replaced = entity_is_egib_parcel(*ent) &&
                                  normalize_entity_status(ent->gml_status) == "supporting" &&
                                  synthetic_keys.count(non_survey_parcel_export_key(*ent)) != 0;
            if (!replaced) {
                kept.push_back(ent);
            }
        }
        working = std::move(kept);
    }
    // 3. Boundary split points; 4. synthetic contours last.
    working = augment_changed_parcels_with_boundary_split_points(working, all_entities);
    // The contours are built from the list that already has the split points and are appended to
    // its end. Their objects therefore follow the other working entities and precede the
    // supporting points.
    const EntityList contours = build_synthetic_modified_kontury(working, all_entities);
    if (!contours.empty()) {
        kal::console::progress("[EGIB VERSIONED] Syntetyczne kontury: " +
                               std::to_string(contours.size()));
        working.insert(working.end(), contours.begin(), contours.end());
    }
    // 5. Current parcels; 6. supporting points.
    EntityList current_parcels;
    // Deleted parcels are left out, so a parcel that is going away asks for no supporting points
    // and gets no refreshed references.
    for (const auto& ent : working) {
        if (entity_is_egib_parcel(*ent) && normalize_entity_status(ent->gml_status) != "deleted") {
            current_parcels.push_back(ent);
        }
    }
    // The returned status map is keyed by entity address and outranks the point's own status; a
    // point without an entry falls back to gml_status. The lambda uses an init capture because a
    // structured binding cannot be captured by its plain name in C++17.
    auto [points, point_status] = collect_supporting_boundary_points(current_parcels, all_entities);
    const auto effective = [&point_status = point_status](const Entity& point) {
        const auto it = point_status.find(&point);
        return normalize_entity_status(it != point_status.end() ? it->second : point.gml_status);
    };
    // 7. Boundary-point references of the current parcels.
    if (!points.empty()) {
        EntityList live_points;
        for (const auto& point : points) {
            if (effective(*point) != "deleted") {
                live_points.push_back(point);
            }
        }
        // Each current parcel has its reference list replaced, with an empty list when nothing
        // matches, so no old reference stays behind. The parcels are shared with the working list,
        // which is how the new references reach steps 9 and 10. When there are no points at all,
        // the references are left as they were.
        for (const auto& parcel : current_parcels) {
            const auto hrefs = match_boundary_point_hrefs_for_entity(
                *parcel, live_points, default_przestrzen, export_timestamp, &point_status,
                options.source_defect_warnings, &points);
            Value refs = Value::list();
            for (const auto& href : hrefs) {
                refs.push_back(Value(href));
            }
            Value attrs = parcel->gml_attributes.is_map() ? parcel->gml_attributes : Value::map();
            attrs.set("punkt_granicy_dzialki_refs", std::move(refs));
            parcel->gml_attributes = std::move(attrs);
        }
    }
    // 8. Building relations.
    refresh_egib_spatial_relations(
        working, all_entities, default_przestrzen, export_timestamp, &working,
        /*include_parcel_klasouzytki=*/false, /*include_building_parcels=*/true,
        options.suppressed_parcel_ids);
    // 9. One label pass over the whole set.
    std::vector<LabelMatchItem> items;
    // Holds one entry per working entity, deleted ones included, because step 10 reads it by the
    // same index. The items list skips deleted entities, so its positions do not correspond. The
    // working list must not change between here and step 10.
    std::vector<std::optional<Value>> source_attrs;
    for (const auto& ent : working) {
        const std::string status = normalize_entity_status(ent->gml_status);
        std::optional<Value> attrs;
        if (status == "modified") {
            attrs = merged_source_attrs(*ent);
        }
        source_attrs.push_back(attrs);
        if (status != "deleted") {
            items.push_back({ent, std::nullopt, attrs});
        }
    }
    for (const auto& point : points) {
        if (effective(*point) != "deleted") {
            items.push_back({point, std::nullopt, std::nullopt});
        }
    }
    const LabelAssignment labels = preassign_current_label_entities(items, label_entities);
    // 10. The working list's objects; 11. the supporting points'.
    std::vector<GMLObjectPtr> out;
    for (std::size_t i = 0; i < working.size(); ++i) {
        const auto& ent = working[i];
        append_entity_objects(out, ent, normalize_entity_status(ent->gml_status), source_attrs[i],
                              std::nullopt, labels, default_przestrzen, export_timestamp,
                              options.archive_modified);
    }
    for (const auto& point : points) {
        // Without an entry the override stays empty and the conversion uses the point's own
        // status. Points get no merged attributes either, so the conversion reads their current
        // ones.
        const auto it = point_status.find(point.get());
        const std::optional<std::string> override_status =
            it == point_status.end() ? std::nullopt : std::optional<std::string>(it->second);
        append_entity_objects(out, point, effective(*point), std::nullopt, override_status, labels,
                              default_przestrzen, export_timestamp, options.archive_modified);
    }
    return out;
}

} // namespace kal::sketchboard::delta_publisher::detail
