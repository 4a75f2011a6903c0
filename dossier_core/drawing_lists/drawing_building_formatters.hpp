#pragma once

// What the change lists made from drawing change records print of single
// values: the building kind after the classification of fixed assets (KŚT),
// one land-use row, and the storeys of a building.  (The area of outline
// points is detail::oblicz_powierzchnie_z_punktow.)  Shared among
// dossier_core's own sources; none of them keeps state or fails.

#include <string>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// `mapuj_rodzaj_kst`: "-" for a false value or "-"; a code of the table
/// ("101" .. "110", also as a number) as "110 (m)"; one character whose
/// lower-case form is a letter of the table as "101 (p)"; any other text
/// (not trimmed, case kept) unchanged.
std::string mapuj_rodzaj_kst(const Value& rodzaj_value);

/// `formatuj_wiersz_klasouzytkow`: "ofu-ozuozk" when `ozk` is set,
/// "ofu-ozu" when only `ozu` is, else the text of `ofu` alone; each value
/// in its text form, "" when absent or null.  Only the lower-case keys are
/// read: a row keyed in upper case gives "".  "" for a value that is no map.
std::string formatuj_wiersz_klasouzytkow(const Value& ku_item);

/// `kondygnacje_wzde`: of `liczba_kondygnacji_nadziemnych` and
/// `liczba_kondygnacji` (nulls and empty texts dropped) the first that is
/// neither the number 0 nor the text "0", else the first left; "-" when none
/// is left.  The value is returned as stored.  `attrs` must be a map
/// (TypeError otherwise).
Value kondygnacje_wzde(const Value& attrs);

} // namespace kal::dossier_core::detail
