#pragma once

// The area question and the land-use dialog of the parcel change list,
// shared among dossier_core's own sources (leading underscores dropped).

#include <string>

#include "common/value/value.hpp"
#include "dossier_core/landuse_refresh.hpp"

namespace kal::dossier_core::detail {

/// The answer texts of the area question.
inline constexpr const char* ODPOWIEDZ_REJESTR = "rejestr";
inline constexpr const char* ODPOWIEDZ_GEOMETRIA = "geometria";

/// `_wzde_pytanie_o_powierzchnie`: a new question function with an empty
/// memory.  Each call answers "rejestr" or "geometria": the remembered
/// answer when one was given with the check box ticked; "rejestr" without a
/// box when the host has no message boxes ("qt.message_boxes"); otherwise
/// the answer of a modal question box (its "Przelicz z geometrii" button
/// gives "geometria", any other closing "rejestr").  Errors of the box reach
/// the caller.
OnAreaConflict wzde_pytanie_o_powierzchnie();

} // namespace kal::dossier_core::detail

#include <functional>
#include <memory>
#include <optional>

#include "host/database/database.hpp"

namespace kal::dossier_core::detail {

/// The state-new recalculation as the parcel change list calls it (the
/// signature of refresh_state_new_klasouzytki_from_project_contours).
using StateNewRecalculation = std::function<Value(
    const std::shared_ptr<const kal::host::database::Projekt>& projekt, const Value& parcels,
    const std::optional<BasePolygons>& base_polygons, const OnAreaConflict& on_area_conflict,
    const std::optional<AskAreaForNumbers>& ask_area_for_numbers, const Value& gml_source_path)>;

/// generuj_wzde_dzialki() with the recalculation it calls (tests watch it).
std::string generuj_wzde_dzialki(const Value& projekt_id, const Value& lista_id_dzialek,
                                 const StateNewRecalculation& recalculation);

} // namespace kal::dossier_core::detail
