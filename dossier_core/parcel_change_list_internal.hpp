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
