#pragma once

// Identifier prediction, the inheritance of split parcels and the effects
// of changed contours on the parcels and buildings they cover.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- identifier prediction, inheritance and contour effects
// --------------------------------------- (identifier_lists.cpp, predicted_ids.cpp,
// parcel_attributes.cpp, boundary_refs.cpp, split_parents.cpp, parent_relations.cpp,
// inheritance_choices.cpp, land_register_choices.cpp, active_contours.cpp, contour_affected.cpp,
// supporting_contours.cpp, landuse_rounding.cpp, landuse_overlay.cpp, relation_targets.cpp,
// building_relations.cpp)

using GeometryPtr = std::shared_ptr<const kal::geom::Geometry>;
using GeometryList = std::vector<GeometryPtr>;

/// The identifiers a value holds (one text, a list or a set), stripped, without empty ones and
/// repeats, in their order; empty for None or "".
std::vector<std::string> clean_id_list(const Value& value);
/// Appends to `target` the identifiers of `values` (`clean_id_list`) it does not hold yet.
void append_unique_ids(std::vector<std::string>& target, const Value& values);

/// `predict_entity_export_gml_id`; a "new" prediction may give the entity its lokalnyId.
std::string
predict_entity_export_gml_id(Entity& ent, std::string_view default_przestrzen,
                             std::string_view export_timestamp,
                             const std::optional<std::string>& status_override = std::nullopt);
/// The entity's stripped lokalnyId; an entity without one is given a new UUID first.
std::string ensure_entity_local_id(Entity& ent);
/// The parcel's "pole_ewidencyjne" when above 0, else the area of its points in hectares.
double entity_area_ha(const Entity& ent);
/// The parent's land-use rows with each "powierzchnia" scaled by the child's area over the parent's
/// (the parent's rows summed when it has no area); the rows themselves when either area is 0 or
/// none is a map.
Value scaled_klasouzytki_for_child(const Value& parent_kl, const Entity& child,
                                   const Entity& parent);
/// Whether the entity's code names a land-use or a classification contour.
bool entity_is_egib_kontur(const Entity& ent);

/// Point entity (by identity) -> the status that replaces its own.
using PointStatusOverrides = std::unordered_map<const Entity*, std::string>;
/// `match_boundary_point_hrefs_for_entity`: kal::ValueError with the message
/// when a relation cannot be settled.  With `source_defect_warnings` given,
/// a vertex that finds no point, lies within 0.001 m of a vertex of the
/// parcel's register outline and at which the parcel's register relations
/// (some there must be) name no point of `register_points` (else of
/// `point_entities`) gets no relation and a warning there instead.
std::vector<std::string> match_boundary_point_hrefs_for_entity(
    const Entity& ent, const EntityList& point_entities, std::string_view default_przestrzen,
    std::string_view export_timestamp, const PointStatusOverrides* point_status_overrides = nullptr,
    std::vector<std::string>* source_defect_warnings = nullptr,
    const EntityList* register_points = nullptr);

/// The polygon of the parcel as the register holds it: its original points (else its points) and
/// the original "interior_rings" (else the current ones); nothing when no polygon is made.
std::optional<kal::geom::Geometry> parcel_source_polygon(const Entity& ent);
/// The parents the child was split from: the one its "dzialka_przed_podzialem_local_id" (or its
/// basis reference) names first, then those it overlaps by more than 0.01 m², largest overlap
/// first.
EntityList find_parent_parcels_for_child(const Entity& child, const EntityList& parents);
/// The parent that best holds the child by its vertices and centroids (the child's centroid inside
/// it weighs most), ties going to the closer area; null for no such parent or a child of fewer than
/// three points.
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

/// The identifiers under the first of `field_names` present in the original attributes, else in the
/// current ones (`clean_id_list`); empty when neither has one.
std::vector<std::string>
source_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names);
/// The identifiers under the first of `field_names` whose current value holds any; empty when none
/// does.
std::vector<std::string>
current_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names);
/// The register identifiers of every parent (`source_relation_values`), each once in order.
std::vector<std::string>
unique_parent_relation_values(const EntityList& parents,
                              std::initializer_list<std::string_view> field_names);
/// "<miejscowosc> <ulica> <numer> (<ref>)" of the address entity the reference names by its
/// lokalnyId; the reference itself when no such entity has an address part.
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
/// The normalised contour attributes that bear on its parcels: those in
/// `EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS` left out; an empty map for a value that is no map.
Value semantic_attrs_for_egib_contour_compare(const Value& attrs);
/// The polygon of the contour as the register holds it: its original points (else its points) and
/// the original "interior_rings" (else the current ones); nothing when no polygon is made.
std::optional<kal::geom::Geometry> contour_original_polygon(const Entity& ent);
/// Whether the contour's attributes that bear on its parcels differ from the register's, so that
/// its whole area counts, not only the moved part.
bool contour_affects_whole_area(const Entity& ent);
/// The area a changed contour affects: the union of its current and register polygons for its whole
/// area, else their symmetric difference; the one given when the other is missing, nothing when the
/// result is empty.
GeometryList combine_contour_effect_polygons(const GeometryPtr& current_poly,
                                             const GeometryPtr& original_poly, bool whole_area);
/// The affected areas of the new, modified and deleted land-use and classification contours, a new
/// or deleted one (or one with changed attributes) with its whole area; contours without an area
/// left out.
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
/// The parcels in force with their polygons, one per lokalnyId in the order first met: a new or
/// modified version, then one of `preferred_entities`, wins over the register's; deleted,
/// historical and status-less parcels left out.
std::vector<ParcelPair> active_egib_parcels(const EntityList& all_entities,
                                            const EntityList& preferred_entities = {},
                                            const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// The gml:id a relation to the parcel names: the one the export will give a new or modified
/// parcel, else its stated "gml_id", else its register gml:id.
std::string egib_parcel_relation_href(Entity& parcel, std::string_view default_przestrzen,
                                      std::string_view export_timestamp,
                                      const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// The register gml:id of the parcel (the stated "gml_id" of its original attributes first); "" for
/// a new parcel.
std::string egib_parcel_original_relation_href(const Entity& parcel);
/// The register parcels with their register polygon and gml:id, one per lokalnyId (the last one
/// met) in the order first met; new parcels and those without either left out.
std::vector<SourceParcel> original_egib_parcels(const EntityList& all_entities);

/// The area both polygons share, 0 when either is missing or the overlay fails.
double geometry_overlap_area_m2(const kal::geom::Geometry* poly_a,
                                const kal::geom::Geometry* poly_b);
/// The object type (else the code) followed by the contour's "id_uzytku" or "ofu" (land use),
/// "id_konturu", "oznaczenie" or "ozu" (classification), else its lokalnyId.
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
/// The parcels in force that the changed contours overlap by more than 0.5 m² in all, one per
/// export key, sorted by label, each with the contours overlapping it by more than 0.5 m² (else all
/// that touch it).
std::vector<AffectedParcel> contour_affected_egib_parcels(const EntityList& entities);
/// The contour-affected parcels whose export key `force_parcel_keys` names, each once.
EntityList selected_contour_affected_egib_parcels(const EntityList& entities,
                                                  const Value& force_parcel_keys);
/// Turns the unchanged ("from_gml") contour-affected parcels that `force_parcel_keys` names and the
/// contours overlap by more than 0.5 m² into modified ones, their register points and attributes
/// kept as the original, and returns them.
EntityList promote_contour_affected_egib_parcels_for_export(const EntityList& entities,
                                                            const Value& force_parcel_keys);

/// The contours in force that overlap one of the parcels by more than `min_overlap_m2` and are not
/// in `already_included`, "from_gml" ones as supporting copies.
EntityList egib_supporting_contours_for_parcels(const EntityList& all_entities,
                                                const EntityList& parcels,
                                                const EntityList* already_included = nullptr,
                                                double min_overlap_m2 = 0.5);

/// The rows with an "_area_ha" above 0 shared out in whole square metres so that they sum to the
/// target area (largest remainders first), as "ofu", "ozu", "ozk" and "powierzchnia" with `miejsca`
/// decimals; rows that get nothing left out, nothing for a target or sum of 0.
std::vector<Value> round_klasouzytki_to_target(const std::vector<Value>& raw_rows,
                                               double target_area_ha,
                                               std::optional<int> miejsca = std::nullopt);
/// Sets "klasouzytki" of each parcel that is not deleted from the contours in force lying on it,
/// rounded to the parcel's area; nothing without land-use contours, and a parcel no contour lies on
/// keeps its own.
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
/// The parcels the building overlaps by more than 1 m², largest overlap first: their hrefs, each
/// once, with "ref" and "area_m2" details, and every overlap.
BuildingParcelRefs
building_parcel_refs_from_overlaps(const kal::geom::Geometry& building_poly,
                                   const std::vector<ParcelEntry>& parcel_entries);
/// Whether the entity's source feature holds the relation `relation_name` without a filled
/// reference; false without a source feature or such a relation.
bool entity_source_relation_unfilled(const Entity& ent, const std::string& relation_name);
/// Sets "dzialka_zabudowana_ref", "dzialki_zabudowane_refs" and their overlaps of each new or
/// modified building from the parcels in force it overlaps; one whose source relation is unfilled,
/// or a modified one with its outline unchanged, keeps its own, and the references to the parcels
/// in "_egib_ended_parcel_ids" are replaced by the new parcels it overlaps (kal::ValueError when
/// none is left).
void refresh_egib_building_parcel_refs_from_spatial(
    const EntityList& buildings, const EntityList& all_entities,
    std::string_view default_przestrzen, std::string_view export_timestamp,
    const EntityList* preferred_entities = nullptr,
    const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// Refreshes the land-use rows of the parcels when `include_parcel_klasouzytki`, and the parcel and
/// part references of the buildings when `include_building_parcels`.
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
/// Fills the split child's land register number, "jrg2_ref", "lokalizacja_dzialki_ref" and
/// addresses it lacks from its parents, by the given choices where they differ; conflicts go to
/// `choices.errors`.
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
