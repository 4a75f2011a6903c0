#pragma once

// The questions of the technical-report step: the PlanDecision records made
// from the ReportContext the host fills, the proposed description of the
// work, and the small readers of answers that the report data applies.
//
// Every decision is made by `decision` of operat.ledger_change_outline
// with step STEP and subject "sprawozdanie".  A ReportContext is a map; a
// missing key reads as not set.

#include <string>

#include "common/value/value.hpp"

namespace kal::operat::report_outline {

/// The decision which boundary-point control measurements the report shows.
inline constexpr const char* PG_DECISION = "spr_pomiary_pg";
/// The answer asking for the general control sentence without a point number.
inline constexpr const char* ZDANIE_OGOLNE = "ogolne";

/// `decyzje_sprawozdania`: the decisions of the report step, in this order,
/// each only when its condition holds: "spr_data_pomiaru" (no survey date),
/// "spr_osnowa" (no usable control measurement), PG_DECISION (boundary-point
/// measurements saved but none marked), "spr_mdcp_granice" (a map for design
/// purposes), then always "spr_inne_osoby" and "spr_opis_prac".  Fails with
/// the error of the lookup or the number formatting (kal::KeyError,
/// kal::TypeError) for a candidate control point without a number, a
/// distance or a height that is a number; nothing is returned then.
Value decyzje_sprawozdania(const Value& ctx);

/// `proponuj_opis`: the proposed description of the work: the sentence that
/// operat.update_phrasing writes for `rejestr` (loaded only when `rejestr`
/// is set; kal::ImportError when missing), then the sentence on the land
/// uses newly separated on the proposed parcels of `analiza`, joined by a
/// line feed; the empty text when there is neither.  kal::KeyError for a
/// land-use record of a proposed parcel without `ofu`, kal::TypeError for a
/// code that is no text among two or more new codes.
std::string proponuj_opis(const Value& analiza, const Value& rejestr = Value());

/// `pomiary_pg_z_odpowiedzi`: the boundary-point control measurements of the
/// report: those marked in the drawing (`pomiary_kontrolne_pg`) whenever
/// there are some; else, by the answer, all saved ones ("wszystkie"), none
/// ("brak", an absent or empty answer) or the saved ones whose pikieta
/// number is one of the answer's pieces (separated by "," or ";").
Value pomiary_pg_z_odpowiedzi(const Value& ctx, const Value& answer);

/// `czy_zdanie_ogolne`: whether the answer of "spr_osnowa" asks for the
/// general control sentence ("ogolne" or "zdanie ogolne", in any letter
/// case, "_" for a blank, "ó" for "o", runs of white space collapsed; the
/// answer is trimmed before "_" turns into a blank, so "_ogolne" is not it).
bool czy_zdanie_ogolne(const Value& answer);

} // namespace kal::operat::report_outline
