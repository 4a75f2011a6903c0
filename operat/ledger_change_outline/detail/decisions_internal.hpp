#pragma once

// The questions that plan building asks about one analysed parcel or
// building, shared among ledger_change_outline's own sources.  Every result
// is a new record; nothing is kept between calls and nothing is caught.

#if !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE)
#error "for kal_ledger_change_outline and its tests only (docs/layout.md)"
#endif

#include <optional>
#include <string>

#include "common/value/value.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

// --- parcels ---------------------------------------------------------------

/// Per-key tolerance (ha) of the register rows against the differential
/// settlement: 1 m2 passes, 2 m2 do not.
inline constexpr double KU_TOL_DECYZJI_HA = 1.5e-04;
/// Per-key tolerance (ha) of the register rows against the geometry (5 m2).
inline constexpr double KU_TOL_UWAGI_HA = 5e-04;

/// `fmt_ku`: the one-line text of land-use rows ("R-RIIIa 0.1234, dr
/// 0.0100"), "brak" for none.  kal::TypeError for a row that is no map,
/// kal::KeyError for a missing key, kal::ValueError for an area text that is
/// no number.
std::string fmt_ku(const Value& ku);

/// `decyzje_dzialki`: the list of decisions of one ParcelAnalysis record,
/// in the order: the land-use source decision ("ku_zrodlo:"), then at most
/// one of the area decision ("pole:") and the balance decision ("bilans:").
/// Empty for a deleted parcel.  kal::KeyError for a missing key it must read.
Value decyzje_dzialki(const Value& rec);

/// `uwagi_dzialki`: none or one remark when the register land-use rows
/// disagree with the geometry by more than 5 m2 on a row.
TextList uwagi_dzialki(const Value& rec);

/// `same_area_m2`: whether two building areas in m2 (any values, taken as
/// their texts, a decimal comma read as a point) differ by less than 0.5;
/// false when either is no number.
bool same_area_m2(const Value& a, const Value& b);

// --- buildings -------------------------------------------------------------

/// `decyzja_pola_zabudowy`: the built-up area decision ("bud_pole:") of one
/// BuildingAnalysis record, or none when the outline did not change, has no
/// area, or agrees with the attribute.
std::optional<Value> decyzja_pola_zabudowy(const Value& rec);

/// `decyzja_ujawnienia_budynku`: the disclosure decision (the prefix of
/// operat.building_sheet_choices + local id) of a modified building with a
/// premise of non-disclosure, or none.  `zapamietany` is the identifier
/// choice remembered for the building's county ("" when none).
std::optional<Value> decyzja_ujawnienia_budynku(const Value& rec,
                                                const std::string& zapamietany = "");

} // namespace kal::operat::ledger_change_outline
