#pragma once

// Numbers of new contours and identifiers of new building versions for the
// differential export: the plans proposed to the user and their writing into
// the entities, the registers whose new objects lack an IIP namespace, and
// two small readings of the parcel rows of the export analysis.

#include <set>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/submission_repairs/submission_repairs.hpp"

namespace kal::operat::ledger_schema_outline {

/// ContourNumberPlanRow: a row of the contour numbering plan of
/// sketchboard.submission_repairs (`entity`, `attr_key`, `new_value`, `label`).
using ContourNumberPlanRow = kal::host::submission_repairs::ContourNumberRow;

/// BuildingIdPlanRow: a building without a usable identifier and the one
/// proposed for it.
struct BuildingIdPlanRow {
    kal::host::sheet_items::EntityPtr entity;
    /// The current identifier or "(brak)", then the first 8 characters of the
    /// local id in square brackets: "(brak) [a1b2c3d4]".
    std::string label;
    /// "new" or "modified".
    std::string status;
    /// "auto_nr", or for a modified building "<precinct>.auto_nr_BUD".
    std::string proposed;
};

/// `nadaj_numery_konturow`: writes the number of every row of a fresh
/// contour plan into a copy of its entity's attributes (the entity's map is
/// replaced); records {label, numer} in plan order.  Errors of the host's
/// plan, or midway, propagate; rows already written stay written.
/// kal::ImportError when sketchboard.submission_repairs is missing.
Value nadaj_numery_konturow(const std::vector<kal::host::sheet_items::EntityPtr>& entities);

/// `nadaj_id_budynkow`: writes `proposed` under "id_budynku" for every row of
/// a fresh building plan (same arguments); records {budynek, id_budynku}.
Value nadaj_id_budynkow(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                        const Value& przedmiotowe = Value());

namespace detail {

/// `contour_number_plan`: the rows of sketchboard.submission_repairs'
/// `plan_contour_numbers`, unchanged and in their order.
std::vector<ContourNumberPlanRow>
contour_number_plan(const std::vector<kal::host::sheet_items::EntityPtr>& entities);

/// `id_budynkow_plan`: the EGBU buildings (no decorations, no TEXT/MTEXT
/// in any letter case) with status "new" and no identifier, or "modified"
/// with none or one ending ".0_BUD", that carry no "auto_nr" yet, in entity
/// order.  With subject parcels given (`przedmiotowe` set, full identifiers
/// or short numbers), a building changed only in its description standing
/// outside them keeps its identifier.  A modified building needs a precinct:
/// from its identifier, else from the largest parcel under it.  The parcel
/// search runs through one index of the list's parcels per call, muted.
std::vector<BuildingIdPlanRow>
id_budynkow_plan(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                 const Value& przedmiotowe = Value());

/// `tylko_opis`: the shape differs by at most SHAPE_TOL_M2 and no register
/// attribute changed (the planner's `shape_diff_m2`, `attr_changes`).
bool tylko_opis(const kal::host::sheet_items::DxfEntity& ent);

/// `na_dzialce_przedmiotowej`: whether a parcel under the building (or its
/// short number) is among `przedmiotowe`; true when the search fails.
/// kal::ImportError when the planner's `krotki_numer` cannot be bound.
bool na_dzialce_przedmiotowej(const kal::host::sheet_items::DxfEntity& ent,
                              const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                              const Value& przedmiotowe);

/// `obreb_budynku`: the precinct of the largest parcel under the building
/// (its identifier up to the last "."), "" when none is found or the search fails.
std::string obreb_budynku(const kal::host::sheet_items::DxfEntity& ent,
                          const std::vector<kal::host::sheet_items::EntityPtr>& entities);

/// `new_bases_without_namespace`: the registers (CODE_TO_BAZA of
/// sketchboard.feature_code_tables) of the new objects without an IIP
/// namespace (no decorations; TEXT and MTEXT compared as stored).
std::set<std::string>
new_bases_without_namespace(const std::vector<kal::host::sheet_items::EntityPtr>& entities);

/// `is_required`: the row's `status`, lower-cased, holds "wymagana".
bool is_required(const Value& item);

/// `short`: `krotki_numer` of the first set of `id_dzialki`, `label`, or of "".
std::string short_(const Value& item);

} // namespace detail

} // namespace kal::operat::ledger_schema_outline
