#pragma once

// Land-use recalculation of state-new parcels from the contours of the new
// state (a host entry point).

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// Base polygon map: trimmed full identifier of the base parcel (or its
/// trimmed number) -> its polygon.  A parcel is looked up under its full
/// identifier (`id_full`) first, then under its number, so a map keyed by
/// numbers reads as well.
using BasePolygons = std::unordered_map<std::string, geom::Geometry>;

/// The question callback: (parcel number, register area ha, geometric area
/// ha) -> the answer ("geometria", "geometryczna" or "geom" choose the
/// geometric area; anything else the register area).
using OnAreaConflict = std::function<Value(const std::string&, double, double)>;

/// Parcels that may be asked: trimmed full identifiers or numbers.
using AskAreaForNumbers = std::set<std::string>;

/// `klasouzytki_stanu_dotychczasowego`: copies of the base register's parcel
/// records (`parcels`, as the register reader gives them) whose
/// `klasouzytki` are the old state every document states: the rows the
/// parcel's own entry records (`klasouzytki_z_opisu`) as written, never
/// scaled to the area; for a parcel whose entry records none, the contours
/// `kontury_uzytkow` and `kontury_klasyfikacyjne` cut as the new state's
/// recalculation cuts them, at the register area (a console line names the
/// parcel), else the reader's rows.  A record without `klasouzytki_z_opisu`
/// (of a reader that did not keep them) stays as it is.
Value klasouzytki_stanu_dotychczasowego(const Value& parcels, const Value& kontury_uzytkow,
                                        const Value& kontury_klasyfikacyjne);

/// `refresh_state_new_klasouzytki_from_project_contours`: the one decision
/// of each state-new parcel's new area and land-use rows, which every
/// document reads.  Copies of the state-new parcel records whose new area
/// is the recorded "pow" where it is greater than 0 (whether or not the
/// outline changed), else the geometric one, or the geometric one where the
/// area question (asked wherever the two differ by more than 1 m²) is
/// answered "geometria" (then the key "pow" is rewritten and "_pow_z_geometrii"
/// set); a warning names each parcel whose areas differ so.  The rows are
/// those the parcel's own entry records (`klasouzytki_z_opisu`) where they
/// sum to the new area (the surveyor's rows), with a warning where the
/// contours give some land use another area beyond the step; else the rows
/// recalculated from the contours of the new state (with a warning naming
/// the recorded rows that do not sum); else the stored ones.
/// A record whose contours cover less than 0.5 or more than 1.1 of its
/// target area keeps its rows, with a console line.  `projekt` null or
/// `parcels` empty: `parcels` itself.  `base_polygons`
/// unset: built from the project's `Dzialka` rows.  `ask_area_for_numbers`
/// unset: every parcel may be asked.  `gml_source_path` null: the project's
/// stored new-state GML.  Errors of the overlay reach the caller.
Value refresh_state_new_klasouzytki_from_project_contours(
    const std::shared_ptr<const kal::host::database::Projekt>& projekt, const Value& parcels,
    const std::optional<BasePolygons>& base_polygons = std::nullopt,
    const OnAreaConflict& on_area_conflict = {},
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers = std::nullopt,
    const Value& gml_source_path = Value());

} // namespace kal::dossier_core
