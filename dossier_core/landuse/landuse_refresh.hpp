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

/// `refresh_state_new_klasouzytki_from_project_contours`: copies of the
/// state-new parcel records whose land-use rows (and, where the target area
/// is the geometric one, `pow`) are recalculated from the contours of the
/// new state; a record whose contours cover less than 0.5 or more than 1.1
/// of its target area stays as it was, with a console line.  `projekt` null,
/// `parcels` empty or no land-use contour: `parcels` itself.  `base_polygons`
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
