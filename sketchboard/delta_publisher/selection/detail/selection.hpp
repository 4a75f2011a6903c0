#pragma once

// The parcel selection and area recalculation of the export, with the
// values, polygons and contours it reads.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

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
/// Whether a modified parcel changed only technically: no label change, its ring equal to the
/// register's but for vertices inserted on its edges, its attributes and land-use rows (within
/// 0.00005) unchanged, and no changed boundary point of `entities` on it.
bool egib_parcel_modification_is_technical_only(const Entity& ent, const EntityList& entities);
bool egib_parcel_modification_is_technical_only(const Entity& ent, ParcelPass& pass);

/// Whether the parcel's public identifier, or its part after the last '.', is among `subjects`;
/// false for no subjects.
bool is_subject_egib_parcel(const Entity& ent, const SubjectSet& subjects);
/// Clears "_presentation_label_changed" of the EGIB entities marked with it whose label move does
/// not count, and returns them: parcels that are no subject, and other entities whose only change
/// is the label and that touch no subject parcel; nothing for no subjects.
EntityList ignore_neighbour_label_moves(const EntityList& entities, const SubjectSet& subjects);
/// Turns the modified parcels (of `subjects`, when given) that changed only technically and whose
/// label stays as drawn back to "from_gml" with their register points, and returns them.
EntityList demote_technical_only_egib_parcels(const EntityList& entities,
                                              const EntityList& label_entities = {},
                                              const SubjectSet& subjects = std::nullopt);

/// The modified parcels without a material change that go to the export anyway: those changed only
/// in derived attributes, and, when another EGIB object changed, those without a changed boundary
/// point on them.
EntityList mark_non_survey_egib_parcels_for_export(const EntityList& entities);
/// The first non-empty of "identyfikator_dzialki", "id_dzialki", "idDzialki", "numer_dzialki" and
/// "numerDzialki" in the current, then the original attributes, else the lokalnyId, else "dzialka
/// bez ID".
std::string egib_parcel_public_id(const Entity& ent);
/// "<lokalnyId>|<wersjaId>" when either is given, else the parcel's public identifier.
std::string non_survey_parcel_export_key(const Entity& ent);
/// The parcel's public identifier followed by its status label in brackets when that differs.
std::string non_survey_parcel_display_label(const Entity& ent);
/// `egib_parcel_selection_state`: {"status", "selectable", "sort"}.
Value egib_parcel_selection_state(const Entity& ent);

/// The areas of land-use rows by OFU, OZU and OZK ("powierzchnia", else "powierzchnia_ha", 0 when
/// neither reads), rows that are no map left out.
LandUseAreaMap klasouzytki_attr_to_map(const Value& items);
/// The decimals of the parcel's land-use areas from its "dokladnosc_reprezentacji_pola" and
/// "pole_ewidencyjne" (`miejsca_z_dokladnosci`), nothing when they fix none.
std::optional<int> miejsca_klasouzytkow_dzialki(const Entity& ent);
/// The area in hectares with `miejsca` decimals (`formatuj_powierzchnie_ha`), as `format_area_ha`
/// writes it without them.
std::string format_klasouzytek_area_ha(double area, std::optional<int> miejsca);
/// The rows of "klasouzytki": "ofu", "ozu" and "ozk" where given, and the area text "powierzchnia"
/// with `miejsca` decimals.
Value klasouzytki_map_to_attr(const LandUseAreaMap& values,
                              std::optional<int> miejsca = std::nullopt);
/// "OFU-OZUOZK area, ..." with four decimals, for a message; "brak" for no rows.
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

/// The parcel's "pole_ewidencyjne" in hectares, 0 when it does not read as a number.
double egib_parcel_registered_area_ha(const Entity& ent);
/// `egib_parcel_geometric_area_ha`: nothing when the area cannot be had.
std::optional<double> egib_parcel_geometric_area_ha(const Entity& ent);
/// A copy of the entity as the register holds it: its original points and attributes, status
/// "from_gml".
EntityPtr egib_source_state_view(const Entity& ent);
/// The polygons of the land-use and classification contours as the register holds them, new and
/// historical ones left out.
ContourSets egib_contours_source_state(const EntityList& entities);
/// Whether the rounded outline differs from the register's by more than 0.01 m² of symmetric
/// difference, or only one of them makes a polygon; false without original points.
bool parcel_shape_changed(const Entity& ent);

/// LandUseProposal (present only when the contours give rows).
struct LandUseProposal {
    LandUseAreaMap obecne_pole;
    std::string metoda;
    LandUseAreaMap nowe_pole;
};
/// The rounding step of the parcel's land-use areas from the register's
/// "dokladnosc_reprezentacji_pola" and "pole_ewidencyjne" (`krok_z_dokladnosci`).
double krok_klasouzytkow_dzialki(const Entity& ent);
/// The parcel's land-use areas from the current contours, settled against its register area (by
/// difference with the register rows when the shape is unchanged) and against its geometric area;
/// nothing when no contour lies on it.
std::optional<LandUseProposal> warianty_klasouzytkow_dzialki(const Entity& ent,
                                                             const ContourSets& contours_now,
                                                             const ContourSets& contours_source,
                                                             bool ksztalt_zmieniony);

/// The text forms of the non-empty elements of a key collection.
std::unordered_set<std::string> key_texts(const Value& keys);

/// Adds to "reczne_klasouzytki_dzialek" and "ostrzezenia" of `stats` each new or modified parcel
/// whose land-use rows were edited by hand, with its rows before and after.
void raportuj_reczne_klasouzytki_dzialek(Value& stats, const EntityList& parcels);
/// Adds to "klasouzytki_niezgodne_z_polem" and "ostrzezenia" of `stats` each new or modified parcel
/// whose land-use sum differs from its "pole_ewidencyjne" by more than half the step of its
/// "dokladnosc_reprezentacji_pola"; a modified parcel with rows and area as registered is skipped.
void ostrzez_suma_klasouzytkow_wobec_pola(Value& stats, const EntityList& parcels);
/// Adds to "ostrzezenia" of `stats` each modified parcel of `parcels` whose outline changed
/// (parcel_shape_changed) while its "pole_ewidencyjne" stays the register's and its key is not
/// among `recalculate_area_keys`: the parcel, its register and geometric areas, whether its
/// land-use rows stay the register's too, and the key of the choices file that recalculates it.
/// Nothing is recalculated here.
void warn_changed_outlines_keeping_area(Value& stats, const EntityList& parcels,
                                        const Value& recalculate_area_keys);

// --- values, polygons and contours used by the parcel selection ----------------------
// (parcel_attributes.cpp, entity_polygons.cpp, active_contours.cpp, landuse_overlay.cpp;
// synthetic_neighbours.cpp)

/// The value as a number, a decimal comma read as a point; 0 for anything that does not read.
double float_or_zero(const Value& value);
/// The area with at most four decimals, trailing zeros and point dropped; "0" for nothing left.
std::string format_area_ha(double value);
/// `pick_attr`: the first value that is neither null nor "", else "".
Value pick_attr(const Value& attrs, std::initializer_list<std::string_view> keys);
/// Whether the entity's code names "EGB_KonturUzytkuGruntowego".
bool entity_is_egib_land_use(const Entity& ent);
/// Whether the entity's code names "EGB_KonturKlasyfikacyjny".
bool entity_is_egib_class_contour(const Entity& ent);
/// The polygon of the open ring and its interior rings, made valid when it is not; nothing for
/// fewer than three vertices, without the geometry library, or when no area is left.
std::optional<kal::geom::Geometry> points_to_shapely_polygon(const PointList& points,
                                                             const Value& interior_rings);
/// The polygon of the entity's points and "interior_rings", as `points_to_shapely_polygon`.
std::optional<kal::geom::Geometry> entity_to_shapely_polygon(const Entity& ent);
/// The area of the geometry, summed over the parts of a collection; 0 for none or an empty one.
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

/// Modified copies of the unchanged ("from_gml") parcels with each new or modified boundary point
/// that lies on a changed parcel's edge inserted into their outline, their
/// "punkt_granicy_dzialki_refs" emptied and "_synthetic_boundary_neighbor" set; empty when no such
/// point lies on one.
EntityList build_synthetic_modified_neighbors(const EntityList& changed_entities,
                                              const EntityList& all_entities);

} // namespace kal::sketchboard::delta_publisher::detail
