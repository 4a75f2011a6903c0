#pragma once

// Stand-in of the host's module `sketchboard.planning_adapter`: the bridge
// through which the cadastral update planner takes four geometric and
// register-side judgements about drawing entities.  Arguments are
// positional, as the planner passes them.
//
// Reference rules of this stand-in (the host owns the real ones):
// - a polygon is the entity's points (bulges are not expanded) with the
//   holes that sketchboard.polygon_holes reads from its attributes; fewer
//   than three distinct points give none;
// - a parcel's land-use rows are the pieces of the parcel covered by each
//   land-use contour (EGUG, its `ofu`) and, inside it, by each soil-class
//   contour (EGKK, its "ozu" and "ozk"); the part of a land-use piece that
//   no soil-class contour covers is a row with empty "ozu" and "ozk".  Only
//   main entities (no decoration, no text) with a usable outline count;
//   pieces of no area are left out; areas in hectares under
//   "powierzchnia_ha", unrounded; false when there is no row;
// - a parcel's boundary points are the main EGPG entities whose first vertex
//   lies within BOUNDARY_POINT_TOL_M of the parcel's outline (holes
//   included); "all_ok" is true when there is at least one and every one has
//   "isd" and "spd" equal to 1 (a number or a text);
// - a subdivision links each main EGDE entity whose attribute
//   "dzialka_przed_podzialem_local_id" is not empty to that parent.
// Each call reads the boxes of the entities from their points and builds
// geometries only for the contours and points near the parcel.  While an
// index hold of an entity list is alive (index_entities), calls given that
// same list answer from boxes and outlines read once, through a tree of the
// boxes; the answers and their order are those of the scan.  The holder
// promises not to change the list or its entities while the hold lives.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::planning_adapter {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.planning_adapter";

/// How far a boundary point may lie from its parcel's outline, in metres.
inline constexpr double BOUNDARY_POINT_TOL_M = 0.01;

using EntityList = std::vector<sheet_items::EntityPtr>;

/// The polygon type of the geometry library: builds a polygon from a shell
/// and holes.
using PolygonType = kal::geom::Geometry (*)(const std::vector<kal::geom::Coord>&,
                                            const std::vector<std::vector<kal::geom::Coord>>&);

/// `entity_polygon_with_holes`: the entity's outline with its holes, built
/// with `polygon_type`, or none.  Errors of the geometry library pass through.
std::optional<kal::geom::Geometry> entity_polygon_with_holes(const sheet_items::DxfEntity& entity,
                                                             PolygonType polygon_type);

/// `pobierz_klasouzytki_dzialki`: the land-use rows of `parcel` made from the
/// contours of `entities`: a list of maps of "ofu", "ozu", "ozk",
/// "powierzchnia_ha", or false when there are none.
/// Prints one line per call.
Value pobierz_klasouzytki_dzialki(const EntityList& entities, const sheet_items::DxfEntity& parcel);

/// `sprawdz_isd_spd_dzialki`: whether every boundary point of `entities` on
/// the outline of `parcel` has ISD 1 and SPD 1.  Returns a map of "all_ok"
/// (true when there is at least one point and none fails), "punkty" (the
/// number of the parcel's boundary points) and "niespelniajace" (the local
/// ids of those that fail).  Prints one line per call.
Value sprawdz_isd_spd_dzialki(const EntityList& entities, const sheet_items::DxfEntity& parcel);

/// `wykryj_podzial`: whether the parcels of `entities` record a division.
/// Returns a map of "is_subdivision" (true when "relations" is not empty) and
/// "relations" (child local id -> parent local id, in entity order).  Prints
/// one line per call.
Value wykryj_podzial(const EntityList& entities);

/// Keeps indexes of `entities` while the returned hold is alive (see above).
/// Holds of one list nest; the indexes go with the last of them.
std::shared_ptr<const void> index_entities(const EntityList& entities);

/// The module's operations as the registry hands them out.  A test may blank
/// one to reproduce a module that lacks it.
struct Api {
    std::function<std::optional<kal::geom::Geometry>(const sheet_items::DxfEntity&, PolygonType)>
        entity_polygon_with_holes = planning_adapter::entity_polygon_with_holes;
    std::function<Value(const EntityList&, const sheet_items::DxfEntity&)>
        pobierz_klasouzytki_dzialki = planning_adapter::pobierz_klasouzytki_dzialki;
    std::function<Value(const EntityList&, const sheet_items::DxfEntity&)> sprawdz_isd_spd_dzialki =
        planning_adapter::sprawdz_isd_spd_dzialki;
    std::function<Value(const EntityList&)> wykryj_podzial = planning_adapter::wykryj_podzial;
    std::function<std::shared_ptr<const void>(const EntityList&)> index_entities =
        planning_adapter::index_entities;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::planning_adapter
