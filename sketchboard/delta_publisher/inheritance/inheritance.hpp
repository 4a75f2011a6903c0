#pragma once

// Identifier prediction, the inheritance of split parcels and the effects
// of changed contours on the parcels and buildings they cover.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- identifier prediction, inheritance and contour effects
// --------------------------------------- (identifier_lists.cpp, predicted_ids.cpp,
// parcel_attributes.cpp, boundary_refs.cpp, split_parents.cpp, parent_relations.cpp,
// inheritance_choices.cpp, land_register_choices.cpp, active_contours.cpp, contour_affected.cpp,
// supporting_contours.cpp, landuse_rounding.cpp, landuse_overlay.cpp, relation_targets.cpp,
// building_relations.cpp)

using GeometryPtr = std::shared_ptr<const kal::geom::Geometry>;
using GeometryList = std::vector<GeometryPtr>;

/// `clean_id_list`
std::vector<std::string> clean_id_list(const Value& value);
/// `append_unique_ids`
void append_unique_ids(std::vector<std::string>& target, const Value& values);

/// `predict_entity_export_gml_id`; a "new" prediction may give the entity its lokalnyId.
std::string
predict_entity_export_gml_id(Entity& ent, std::string_view default_przestrzen,
                             std::string_view export_timestamp,
                             const std::optional<std::string>& status_override = std::nullopt);
/// `ensure_entity_local_id`
std::string ensure_entity_local_id(Entity& ent);
/// `entity_area_ha`
double entity_area_ha(const Entity& ent);
/// `scaled_klasouzytki_for_child`
Value scaled_klasouzytki_for_child(const Value& parent_kl, const Entity& child,
                                   const Entity& parent);
/// `entity_is_egib_kontur`
bool entity_is_egib_kontur(const Entity& ent);

/// Point entity (by identity) -> the status that replaces its own.
using PointStatusOverrides = std::unordered_map<const Entity*, std::string>;
/// `match_boundary_point_hrefs_for_entity`: kal::ValueError with the message
/// when a relation cannot be settled.
std::vector<std::string> match_boundary_point_hrefs_for_entity(
    const Entity& ent, const EntityList& point_entities, std::string_view default_przestrzen,
    std::string_view export_timestamp, const PointStatusOverrides* point_status_overrides = nullptr,
    std::vector<std::string>* source_defect_warnings = nullptr);

/// `parcel_source_polygon`
std::optional<kal::geom::Geometry> parcel_source_polygon(const Entity& ent);
/// `find_parent_parcels_for_child`
EntityList find_parent_parcels_for_child(const Entity& child, const EntityList& parents);
/// `find_parent_parcel_for_child`
EntityPtr find_parent_parcel_for_child(const Entity& child, const EntityList& parents);
/// The register polygons of the possible parents, each built once, and an
/// R-tree over them: find_parent_parcels_for_child for many children.
class ParentIndex {
public:
    explicit ParentIndex(const EntityList& parents);
    ParentIndex(const ParentIndex&) = delete;
    ParentIndex& operator=(const ParentIndex&) = delete;
    ~ParentIndex();
    EntityList parents_of(const Entity& child) const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

/// `source_relation_values`
std::vector<std::string>
source_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names);
/// `current_relation_values`
std::vector<std::string>
current_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names);
/// `unique_parent_relation_values`
std::vector<std::string>
unique_parent_relation_values(const EntityList& parents,
                              std::initializer_list<std::string_view> field_names);
/// `address_relation_label`
std::string address_relation_label(const std::string& ref, const EntityList& entities);
/// The address labels of one entity list: its entities by trimmed lokalnyId,
/// gathered once, giving address_relation_label's answer for each reference.
class AddressLabels {
public:
    explicit AddressLabels(const EntityList& entities);
    std::string label(const std::string& ref) const;

private:
    std::unordered_map<std::string, std::vector<const Entity*>> m_by_local_id;
};

/// The working list and children of the split-inheritance lists: the
/// entities (copied and hydrated when a path is given), the possible
/// parents and the new parcels, in list order.
struct SplitSelection {
    EntityList working;
    EntityList parents;
    EntityList children;
};
SplitSelection split_selection(const EntityList& entities, const std::string& source_gml_path);
/// The texts as a list value.
Value text_values(const std::vector<std::string>& texts);
/// The public ids of the parcels as a list value.
Value parent_ids(const EntityList& parents);
/// An ordered map of option value -> ids of the parents that carry it, each once.
class OptionParents {
public:
    /// The value gets an entry (with no parent) when it has none yet.
    void add(const std::string& value) {
        if (m_index.emplace(value, m_options.size()).second) {
            m_options.emplace_back(value, std::vector<std::string>{});
        }
    }
    void add(const std::string& value, const std::string& parent_id) {
        add(value);
        auto& ids = m_options[m_index.at(value)].second;
        if (std::find(ids.begin(), ids.end(), parent_id) == ids.end()) {
            ids.push_back(parent_id);
        }
    }
    std::size_t size() const noexcept { return m_options.size(); }
    const std::vector<std::pair<std::string, std::vector<std::string>>>& options() const noexcept {
        return m_options;
    }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<std::pair<std::string, std::vector<std::string>>> m_options;
};
/// The options as records {value_key: value, "parents": [...]}.
Value option_records(const OptionParents& options, const char* value_key);
/// One row of a split child's choice list: its key, id and label, the ids
/// of its parents, the options and the suggestion under their own keys, and
/// whether the choice is ambiguous.
Value split_choice_row(const Entity& child, const EntityList& parents, const char* options_key,
                       Value options, const char* suggestion_key, Value suggestion, bool ambiguous);

/// One effect record of a changed contour.
struct ContourEffect {
    EntityPtr entity;
    GeometryList polygons;
    bool whole_area = false;
};
/// `semantic_attrs_for_egib_contour_compare`
Value semantic_attrs_for_egib_contour_compare(const Value& attrs);
/// `contour_original_polygon`
std::optional<kal::geom::Geometry> contour_original_polygon(const Entity& ent);
/// `contour_affects_whole_area`
bool contour_affects_whole_area(const Entity& ent);
/// `combine_contour_effect_polygons`
GeometryList combine_contour_effect_polygons(const GeometryPtr& current_poly,
                                             const GeometryPtr& original_poly, bool whole_area);
/// `changed_egib_contour_effects`
std::vector<ContourEffect> changed_egib_contour_effects(const EntityList& entities);

/// One parcel in force: the entity and its polygon.
struct ParcelPair {
    EntityPtr entity;
    GeometryPtr polygon;
};
/// One source parcel: the entity, its source polygon and its source href.
struct SourceParcel {
    EntityPtr entity;
    GeometryPtr polygon;
    std::string href;
};
/// `active_egib_parcels`
std::vector<ParcelPair> active_egib_parcels(const EntityList& all_entities,
                                            const EntityList& preferred_entities = {},
                                            const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `egib_parcel_relation_href`
std::string egib_parcel_relation_href(Entity& parcel, std::string_view default_przestrzen,
                                      std::string_view export_timestamp,
                                      const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `egib_parcel_original_relation_href`
std::string egib_parcel_original_relation_href(const Entity& parcel);
/// `original_egib_parcels`
std::vector<SourceParcel> original_egib_parcels(const EntityList& all_entities);

/// `geometry_overlap_area_m2`
double geometry_overlap_area_m2(const kal::geom::Geometry* poly_a,
                                const kal::geom::Geometry* poly_b);
/// `contour_display_label`
std::string contour_display_label(const Entity& ent);
/// One affected-parcel record.
struct AffectedParcel {
    EntityPtr entity;
    std::string key;
    std::string id_dzialki;
    std::string label;
    std::string detail;
    std::vector<std::string> kontury;
    double overlap_m2 = 0.0;
};
/// `contour_affected_egib_parcels`
std::vector<AffectedParcel> contour_affected_egib_parcels(const EntityList& entities);
/// `selected_contour_affected_egib_parcels`
EntityList selected_contour_affected_egib_parcels(const EntityList& entities,
                                                  const Value& force_parcel_keys);
/// `promote_contour_affected_egib_parcels_for_export`
EntityList promote_contour_affected_egib_parcels_for_export(const EntityList& entities,
                                                            const Value& force_parcel_keys);

/// `egib_supporting_contours_for_parcels`
EntityList egib_supporting_contours_for_parcels(const EntityList& all_entities,
                                                const EntityList& parcels,
                                                const EntityList* already_included = nullptr,
                                                double min_overlap_m2 = 0.5);

/// `round_klasouzytki_to_target`
std::vector<Value> round_klasouzytki_to_target(const std::vector<Value>& raw_rows,
                                               double target_area_ha,
                                               std::optional<int> miejsca = std::nullopt);
/// `refresh_egib_parcel_klasouzytki_from_spatial`
void refresh_egib_parcel_klasouzytki_from_spatial(
    const EntityList& parcels, const EntityList& all_entities,
    const EntityList& preferred_entities = {}, const RuntimeIdSet* suppressed_parcel_ids = nullptr);

/// One parcel a building may stand on: the entity, its polygon and the href.
struct ParcelEntry {
    EntityPtr entity;
    GeometryPtr polygon;
    std::string href;
};
/// What the overlay of one building gives.
struct BuildingParcelRefs {
    std::vector<std::string> refs;
    std::vector<Value> details;
    std::vector<std::pair<double, std::string>> overlaps;
};
/// `building_parcel_refs_from_overlaps`
BuildingParcelRefs
building_parcel_refs_from_overlaps(const kal::geom::Geometry& building_poly,
                                   const std::vector<ParcelEntry>& parcel_entries);
/// `entity_source_relation_unfilled`
bool entity_source_relation_unfilled(const Entity& ent, const std::string& relation_name);
/// `refresh_egib_building_parcel_refs_from_spatial`
void refresh_egib_building_parcel_refs_from_spatial(
    const EntityList& buildings, const EntityList& all_entities,
    std::string_view default_przestrzen, std::string_view export_timestamp,
    const EntityList* preferred_entities = nullptr,
    const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `refresh_egib_spatial_relations`
void refresh_egib_spatial_relations(const EntityList& entities, const EntityList& all_entities,
                                    std::string_view default_przestrzen,
                                    std::string_view export_timestamp,
                                    const EntityList* preferred_entities = nullptr,
                                    bool include_parcel_klasouzytki = false,
                                    bool include_building_parcels = true,
                                    const RuntimeIdSet* suppressed_parcel_ids = nullptr);

// --- objects naming an ended object (ended_relations.cpp) ---------------------------------------

/// The parcel references a building's register version holds.
std::vector<std::string> building_source_parcel_refs(const Entity& building);
/// The boundary-point references a parcel's register version holds.
std::vector<std::string> parcel_source_point_refs(const Entity& parcel);
/// A building in force whose relation names parcels that the export ends
/// (deleted), with their lokalnyIds in the order the entities hold them.
struct BuildingOnEndedParcels {
    EntityPtr building;
    std::vector<std::string> ended_local_ids;
};
/// The buildings in force naming a deleted parcel, in list order.
std::vector<BuildingOnEndedParcels> buildings_on_ended_parcels(const EntityList& entities);
/// A parcel in force naming boundary points that get a new version
/// (modified) or are deleted in the export.
struct ParcelOnChangedPoints {
    EntityPtr parcel;
    EntityList resurveyed;
    EntityList deleted;
};
/// The parcels in force naming a modified or deleted boundary point, in list order.
std::vector<ParcelOnChangedPoints> parcels_on_changed_points(const EntityList& entities);

// --- split children: inheritance and split relations
// ---------------------------------------------- (split_children.cpp, split_relations.cpp)

/// The choices of `inherit_missing_egib_child_values`, given by name; each
/// holds its module marker (tested by identity) until a choice is given.
struct ChildChoices {
    Value address_assignment = tables().ADDRESS_ASSIGNMENT_MISSING;
    Value jrg2_assignment = tables().JRG2_ASSIGNMENT_MISSING;
    Value kw_assignment = tables().KW_ASSIGNMENT_MISSING;
    /// Conflicts are appended here; without a list they pass silently.
    std::vector<std::string>* errors = nullptr;
};
/// `inherit_missing_egib_child_values`
void inherit_missing_egib_child_values(Entity& child, const EntityList& parents,
                                       const ChildChoices& choices = {});
/// `infer_egib_split_relations`: the map child lokalnyId -> main parent
/// lokalnyId, in the order the children were linked; conflicts go to `errors`.
Value infer_egib_split_relations(const EntityList& entities,
                                 const Value& address_assignments = Value(),
                                 const Value& jrg2_assignments = Value(),
                                 const Value& kw_assignments = Value(),
                                 std::vector<std::string>* errors = nullptr);

} // namespace kal::sketchboard::delta_publisher::detail
