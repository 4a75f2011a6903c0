#pragma once

// The parcel selection and area recalculation of the export, with the
// values, polygons and contours it reads.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/module_base.hpp"
#include "sketchboard/delta_publisher/selection/parcel_selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- parcel selection and area recalculation ------------------------------------------
// (pre_export.cpp, parcel_boundary.cpp, subject_parcels.cpp, parcel_choices.cpp,
// parcel_areas.cpp, land_use.cpp, land_use_reports.cpp)

using LandUseAreaMap = kal::host::landuse_areas::LandUseAreaMap;
using LandUseKey = kal::host::landuse_areas::LandUseKey;

/// `append_modified_change_reports`: the change line of every really modified
/// object whose no-op modifications are suppressed, and one warning naming
/// the modifications that change nothing.
void append_modified_change_reports(
    Value& stats, const std::vector<std::pair<std::string, EntityList>>& export_entities);

/// `parcel_boundary_rings`: the exterior (current points, else the register
/// points; kept whatever its length) and the holes of three or more vertices.
std::vector<PointList> parcel_boundary_rings(const Entity& parcel);

/// The counting boundary points of one pass over an entity list (new or
/// modified, not a modification that changes nothing), gathered on the first
/// question into an R-tree, and the no-op verdict of each entity, made once.
class ParcelPass {
public:
    explicit ParcelPass(const EntityList& entities);
    ParcelPass(const ParcelPass&) = delete;
    ParcelPass& operator=(const ParcelPass&) = delete;
    ~ParcelPass();
    /// `is_noop_modified_entity`, once per entity of the pass.
    bool is_noop(const Entity& ent);
    /// `has_changed_boundary_point_on_parcel` with the pass's entities.
    bool has_changed_boundary_point_on(const Entity& parcel);
    const EntityList& entities() const noexcept { return m_entities; }

private:
    struct Index;
    const EntityList& m_entities;
    std::unordered_map<const Entity*, bool> m_noop;
    std::unique_ptr<Index> m_index;
};

/// `has_changed_boundary_point_on_parcel`: a scan of all entities.
bool has_changed_boundary_point_on_parcel(const Entity& parcel, const EntityList& entities);
/// `only_collinear_vertex_changes`: the current outline, its inserted vertices
/// left out, runs through the register vertices in their ring order, and every
/// inserted vertex lies within `tolerance` of the register edge it stands on.
bool only_collinear_vertex_changes(const Entity& ent, double tolerance = 0.001);
/// `egib_parcel_modification_is_technical_only`
bool egib_parcel_modification_is_technical_only(const Entity& ent, const EntityList& entities);
bool egib_parcel_modification_is_technical_only(const Entity& ent, ParcelPass& pass);

/// `is_subject_egib_parcel`
bool is_subject_egib_parcel(const Entity& ent, const SubjectSet& subjects);
/// `ignore_neighbour_label_moves`
EntityList ignore_neighbour_label_moves(const EntityList& entities, const SubjectSet& subjects);
/// `demote_technical_only_egib_parcels`
EntityList demote_technical_only_egib_parcels(const EntityList& entities,
                                              const EntityList& label_entities = {},
                                              const SubjectSet& subjects = std::nullopt);

/// `mark_non_survey_egib_parcels_for_export`
EntityList mark_non_survey_egib_parcels_for_export(const EntityList& entities);
/// `egib_parcel_public_id`
std::string egib_parcel_public_id(const Entity& ent);
/// `non_survey_parcel_export_key`
std::string non_survey_parcel_export_key(const Entity& ent);
/// `non_survey_parcel_display_label`
std::string non_survey_parcel_display_label(const Entity& ent);
/// `egib_parcel_selection_state`: {"status", "selectable", "sort"}.
Value egib_parcel_selection_state(const Entity& ent);

/// `klasouzytki_attr_to_map`
LandUseAreaMap klasouzytki_attr_to_map(const Value& items);
/// `miejsca_klasouzytkow_dzialki`
std::optional<int> miejsca_klasouzytkow_dzialki(const Entity& ent);
/// `format_klasouzytek_area_ha`
std::string format_klasouzytek_area_ha(double area, std::optional<int> miejsca);
/// `klasouzytki_map_to_attr`
Value klasouzytki_map_to_attr(const LandUseAreaMap& values,
                              std::optional<int> miejsca = std::nullopt);
/// `format_klasouzytki_map`
std::string format_klasouzytki_map(const LandUseAreaMap& values);

/// One contour in force: its polygon and its entity.
struct ContourPair {
    std::shared_ptr<const kal::geom::Geometry> polygon;
    EntityPtr entity;
};
struct ContourIndex;
/// `ContourSets`: land-use contours, then classification contours.  The
/// overlay of many parcels finds its candidate contours through an R-tree
/// of each list, built on the first overlay.
struct ContourSets {
    std::vector<ContourPair> uzytki;
    std::vector<ContourPair> klasy;
    mutable std::shared_ptr<ContourIndex> index;
};

/// `egib_parcel_registered_area_ha`
double egib_parcel_registered_area_ha(const Entity& ent);
/// `egib_parcel_geometric_area_ha`: nothing when the area cannot be had.
std::optional<double> egib_parcel_geometric_area_ha(const Entity& ent);
/// `egib_source_state_view`
EntityPtr egib_source_state_view(const Entity& ent);
/// `egib_contours_source_state`
ContourSets egib_contours_source_state(const EntityList& entities);
/// `parcel_shape_changed`
bool parcel_shape_changed(const Entity& ent);

/// LandUseProposal (present only when the contours give rows).
struct LandUseProposal {
    LandUseAreaMap obecne_pole;
    std::string metoda;
    LandUseAreaMap nowe_pole;
};
/// `krok_klasouzytkow_dzialki`
double krok_klasouzytkow_dzialki(const Entity& ent);
/// `warianty_klasouzytkow_dzialki`
std::optional<LandUseProposal> warianty_klasouzytkow_dzialki(const Entity& ent,
                                                             const ContourSets& contours_now,
                                                             const ContourSets& contours_source,
                                                             bool ksztalt_zmieniony);

/// The text forms of the non-empty elements of a key collection.
std::unordered_set<std::string> key_texts(const Value& keys);

/// `raportuj_reczne_klasouzytki_dzialek`
void raportuj_reczne_klasouzytki_dzialek(Value& stats, const EntityList& parcels);
/// `ostrzez_suma_klasouzytkow_wobec_pola`
void ostrzez_suma_klasouzytkow_wobec_pola(Value& stats, const EntityList& parcels);

// --- values, polygons and contours used by the parcel selection ----------------------
// (parcel_attributes.cpp, entity_polygons.cpp, active_contours.cpp, landuse_overlay.cpp;
// synthetic_neighbours.cpp)

/// `float_or_zero`
double float_or_zero(const Value& value);
/// `format_area_ha`
std::string format_area_ha(double value);
/// `pick_attr`: the first value that is neither null nor "", else "".
Value pick_attr(const Value& attrs, std::initializer_list<std::string_view> keys);
/// `entity_is_egib_land_use`
bool entity_is_egib_land_use(const Entity& ent);
/// `entity_is_egib_class_contour`
bool entity_is_egib_class_contour(const Entity& ent);
/// `points_to_shapely_polygon`
std::optional<kal::geom::Geometry> points_to_shapely_polygon(const PointList& points,
                                                             const Value& interior_rings);
/// `entity_to_shapely_polygon`
std::optional<kal::geom::Geometry> entity_to_shapely_polygon(const Entity& ent);
/// `shapely_area_m2`
double shapely_area_m2(const kal::geom::Geometry* geom);

/// `active_egib_contours`; the statuses are read through
/// `effective_entity_status_for_export` with the suppressed parcels.
ContourSets active_egib_contours(const EntityList& all_entities,
                                 const EntityList& preferred_entities = {},
                                 const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `spatial_klasouzytki_for_parcel`: rows {"ofu", "ozu", "ozk", "_area_ha"}.
std::vector<Value> spatial_klasouzytki_for_parcel(const Entity& parcel,
                                                  const std::vector<ContourPair>& uzytki,
                                                  const std::vector<ContourPair>& klasy);

/// As spatial_klasouzytki_for_parcel over both lists of the sets, with the
/// same rows, the contours found through the sets' R-trees.
std::vector<Value> spatial_klasouzytki_for_parcel(const Entity& parcel,
                                                  const ContourSets& contours);

/// `build_synthetic_modified_neighbors`
EntityList build_synthetic_modified_neighbors(const EntityList& changed_entities,
                                              const EntityList& all_entities);

} // namespace kal::sketchboard::delta_publisher::detail
