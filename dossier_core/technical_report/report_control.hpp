#pragma once

// The control-measurement sentence of the technical report, in one of four
// forms: the general sentence, a control point (osnowa), a first-group
// accuracy detail, and a boundary point.  The detail and boundary-point
// forms carry the deviations dX, dY, dH of the saved control measurement
// and append the surveyor's warnings to the caller's list.  Pure functions of
// their arguments; whether a record lies on a boundary point is asked of
// operat.report_outline, looked up by name at each call.
//
// Values are read in two ways.  The text of a value: "" for an absent,
// false, zero or empty value, a text unchanged, a whole number as its digits
// (12.0 gives "12"), another number as Python's repr.  The number of a
// value: a number unchanged; a text, white space at both ends ignored, only
// when it is ASCII digits with an optional sign, an optional decimal point
// and an optional exponent (a decimal comma, "inf" or "nan" make no number);
// anything else has no number.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// `zdanie_pomiaru_kontrolnego`: the sentence that `typ_pomiaru` of the
/// report data selects: "ogolne" the general sentence, "osnowa" the control
/// point sentence (without dH only when `h_punktu_osnowy` is present and
/// null), anything else the detail or boundary-point sentence, whose
/// warnings go to `ostrzezenia` (dropped when null).  kal::ImportError when
/// operat.report_outline is needed and missing.
std::string zdanie_pomiaru_kontrolnego(const Value& dane_sprawozdania,
                                       std::vector<std::string>* ostrzezenia = nullptr);

/// `zdanie_pomiaru_kontrolnego_osnowy`: "Pomiar kontrolny wykonano na
/// punkcie osnowy geodezyjnej o numerze <nr> znajdującym się w odległości
/// nie większej niż 7 km od punktów będących przedmiotem pomiaru (dx,
/// dy≤0.12m, dh≤0.09m)." (without ", dh≤0.09m" when `bez_h`).  The number is
/// not trimmed; an absent one leaves its place empty.
std::string zdanie_pomiaru_kontrolnego_osnowy(const Value& nr_punktu_osnowy, bool bez_h = false);

namespace detail {

/// A control sentence and the record whose deviations it carries (null
/// when it carries none).
struct ZdanieKontroli {
    std::string zdanie;
    Value pomiar;
};

/// `_zdanie_pomiaru_kontrolnego_szczegolu`: the detail sentence, or the
/// boundary-point sentence when the chosen record lies on a boundary point.
/// Warnings in order: point number, kind, deviations.
ZdanieKontroli zdanie_pomiaru_kontrolnego_szczegolu(const Value& dane_sprawozdania,
                                                    std::vector<std::string>* ostrzezenia = nullptr);

/// `_zdanie_kontroli_na_punkcie_granicznym`: the boundary-point sentence of
/// record `pk`; `nr_pikiety` is the last fallback of the point number.
ZdanieKontroli zdanie_kontroli_na_punkcie_granicznym(const Value& pk, const std::string& nr_pikiety,
                                                     std::vector<std::string>& ostrzezenia);

/// `_pomiar_kontrolny_szczegolu`: the map entry of `pomiary_kontrolne` the
/// sentence is about: with `nr_punktu_kontrolnego` given, the last whose
/// trimmed `pikieta_nr` equals it (null when none does); else the last.
Value pomiar_kontrolny_szczegolu(const Value& dane_sprawozdania);

/// `_odchylka_pomiaru`: the stored deviation under `klucz` when it is a
/// number (0 included); else surveyed minus register value, nothing when
/// either has no number or is exactly 0 (a zero coordinate is not measured).
std::optional<double> odchylka_pomiaru(const Value& pk, std::string_view klucz, std::string_view klucz_pikiety,
                                       std::string_view klucz_bazy);

/// `_format_odchylki_m`: "%+.2f" with a decimal comma and " m" (0 gives
/// "+0,00 m", -0.0001 gives "-0,00 m").
std::string format_odchylki_m(double value);

/// `_kontrola_na_punkcie_granicznym`: `kontrola_na_punkcie_granicznym` of
/// operat.report_outline, looked up by name at this call; kal::ImportError
/// when the module is missing or lacks the name.
bool kontrola_na_punkcie_granicznym(const Value& pk);

} // namespace detail

} // namespace kal::dossier_core
