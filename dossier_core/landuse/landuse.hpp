#pragma once

// Target area and coverage checks of state-new parcels, shared among
// dossier_core's own sources (leading underscores dropped).

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/landuse/landuse_refresh.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core::detail {

// The tolerances and coverage bounds are the module tables' (POW_DIFF_TOLERANCE_M2,
// BORDER_CHANGE_TOLERANCE_M2, MIN_/MAX_CONTOUR_COVERAGE).

/// `base_parcel_polygons`: the polygons of the project's `Dzialka` rows by
/// trimmed full identifier (`identyfikator_pelny`), by trimmed number for a
/// row without one, the first row of a key that gives one winning; a failure
/// to read the rows gives an empty map, one of a row's polygon skips it.
/// Looked up with find_by_parcel_key.
BasePolygons base_parcel_polygons(const kal::host::database::Projekt& projekt);

/// base_parcel_polygons with only the entries under `keys` (trimmed full
/// identifiers and numbers the map will be looked up by): the same polygons
/// under those keys, the project's other rows never read whole.
BasePolygons base_parcel_polygons(const kal::host::database::Projekt& projekt,
                                  const std::set<std::string>& keys);

/// base_parcel_polygons under the keys the state-new records `records` are
/// looked up by (their trimmed full identifiers and numbers).
BasePolygons base_parcel_polygons_of_records(const kal::host::database::Projekt& projekt,
                                             const Value& records);

/// `corrected_geometric_area_ha`: the planar area of the polygon corrected
/// by the host's ellipsoid_area (bound at the call; any failure prints a
/// console line and keeps the planar area), in hectares.
double corrected_geometric_area_ha(const std::optional<geom::Geometry>& parcel_poly,
                                   const Value& points);

/// `parcel_border_changed`: the symmetric difference exceeds 0.05 m2;
/// false without either polygon or when the operation fails.
bool parcel_border_changed(const std::optional<geom::Geometry>& new_poly,
                           const geom::Geometry* base_poly);

/// `resolve_state_new_target_area`: (target area ha, "rejestr" or "geometria").
/// Areas within POW_DIFF_TOLERANCE_M2 and a parcel without either area keep
/// the one there is; otherwise, whether or not the border changed, the
/// callback's answer decides ("rejestr" without a callback or an answer),
/// and a warning names the parcel, whether its border changed against the
/// base parcel, both areas and the area taken, and the export's key that
/// takes the geometric area for every document where the border changed or
/// the geometric area was taken.
std::pair<double, std::string>
resolve_state_new_target_area(const Value& parcel, const std::optional<geom::Geometry>& parcel_poly,
                              double geom_ha, const geom::Geometry* base_poly,
                              const OnAreaConflict& on_area_conflict);

/// `spatial_klasouzytki_coverage`: the raw rows' area over the target area
/// (0.0 for no target or no area).
double spatial_klasouzytki_coverage(const Value& raw_rows, const Value& target_area_ha);

} // namespace kal::dossier_core::detail

namespace kal::dossier_core::detail {

/// The recalculation of Part `refresh_state_new_klasouzytki_from_project_contours`
/// over what it reads of the project: `projekt` null returns `parcels`;
/// `build_base_polygons` is called only when `base_polygons` is not given.
Value refresh_state_new_klasouzytki(const ContourSources* projekt, const Value& parcels,
                                    const std::optional<BasePolygons>& base_polygons,
                                    const std::function<BasePolygons()>& build_base_polygons,
                                    const OnAreaConflict& on_area_conflict,
                                    const std::optional<AskAreaForNumbers>& ask_area_for_numbers,
                                    const Value& gml_source_path);

/// The contours one recalculation overlays, each kind's pairs with their
/// tree, and whether the new state has any land-use contour with a polygon
/// (the pairs may be only those near the parcels).
struct StateNewContours {
    ContourIndex uzytki;
    ContourIndex klasy;
    bool any_land_use = false;
};

/// The contours of the records of land-use and soil-class contours, as
/// polygons with their trees.
StateNewContours contours_of(const Value& uzytki_records, const Value& klasy_records);

/// The stored `nr` as the console lines show it: unchanged, "?" only
/// without the key.
std::string stored_number(const Value& parcel);

/// The rows of a list as the console lines show them: "R-RVI 0,2715 ha, B
/// 0,0485 ha" ("brak" for none).
std::string rows_text(const Value& rows);

/// The parcel's land-use rows by the cut of the new state's recalculation:
/// the polygon cut contour by contour (raw_spatial_klasouzytki), rounded to
/// the target area; none, with a console line naming `number`, where the
/// contours cover less than MIN_ or more than MAX_CONTOUR_COVERAGE of the
/// target area (`geom_ha` named beside it), or where they give no row.
std::optional<Value> overlay_rows(const std::optional<geom::Geometry>& polygon,
                                  ContourIndex& uzytki, ContourIndex& klasy, double target,
                                  double geom_ha, const std::string& number);

/// refresh_state_new_klasouzytki over the contours `load` gives, called once
/// with the parcels (a non-empty list) before any of them is recalculated.
Value refresh_state_new_klasouzytki_over(
    const Value& parcels, const std::function<StateNewContours(const Value& parcels)>& load,
    const std::optional<BasePolygons>& base_polygons,
    const std::function<BasePolygons()>& build_base_polygons,
    const OnAreaConflict& on_area_conflict,
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers);

/// refresh_state_new_klasouzytki_from_project_contours for a caller that
/// has checked, in this run, the project's new-state file against the stamp
/// that the records of `parcels` carry (the parcel change list): the
/// contours come from the project's contour index, only those whose
/// envelopes meet the parcels', when the index names that stamp and the
/// path the contours are to come from; else from the texts and the file.
/// The same answer either way.
Value refresh_state_new_klasouzytki_checked_source(
    const std::shared_ptr<const kal::host::database::Projekt>& projekt, const Value& parcels,
    const std::optional<BasePolygons>& base_polygons, const OnAreaConflict& on_area_conflict,
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers, const Value& gml_source_path);

} // namespace kal::dossier_core::detail
