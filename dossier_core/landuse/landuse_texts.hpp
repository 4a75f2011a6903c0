#pragma once

// Land-use rows and area texts of the change lists: the label of a land-use
// row, the side-by-side layout of a parcel's old and new rows with the
// ranges over which a side's cell is merged, the number of decimals an area
// is printed with, hectares read from a number or text, land-use rows
// summed per land use, and the printed area with a decimal comma.  Nothing
// here keeps state or touches the database.

#include <optional>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"

namespace kal::dossier_core {

/// `formatuj_klasouzytek`: "<ofu>-<ozu><ozk>" when the row has a soil class
/// `ozk` (nothing dropped when ofu and ozu are equal: "R-RIVa"), else the
/// `ofu` value itself, unconverted ("" when the row has none).  A stored
/// null code reads as "" inside the label.  TypeError for a row that is no map.
Value formatuj_klasouzytek(const Value& ku_dict);

/// `precyzja_powierzchni_dzialki`: the decimals of a parcel area: 4 for the
/// register code "1", 2 for "2"; otherwise 4 when the written area has more
/// than two decimals, 2 when it has fewer, and `default_` as given when no
/// number is written.
int precyzja_powierzchni_dzialki(const Value& powierzchnia_str,
                                 const PrecyzjaPowierzchniDzialkiOptions& options = {});

/// `precyzja_powierzchni_klasouzytkow`: 4 when any land-use row (a map;
/// others skipped) writes its area (`area`, else `powierzchnia`) with more
/// than two decimals, otherwise `minimum` as given.
int precyzja_powierzchni_klasouzytkow(const Value& klasouzytki,
                                      const PrecyzjaPowierzchniKlasouzytkowOptions& options = {});

/// `formatuj_powierzchnie`: the area with a decimal comma and exactly 2
/// decimals (`miejsca` at most 2) or 4 (above 2), rounded from the double
/// (exact halves to even), without unit or thousands separator.  `miejsca`
/// null: the precision of the written area.  Null or "" gives ""; an area
/// or `miejsca` that does not read comes back unchanged.
Value formatuj_powierzchnie(const Value& powierzchnia_str, const Value& miejsca = Value());

namespace detail {

/// A cell merged vertically: its start row (from 0, within one parcel's
/// rows) and the number of rows it covers, at least 2.
struct ZakresScalenia {
    int start = 0;
    int liczba = 0;
    bool operator==(const ZakresScalenia&) const = default;
};

/// The side-by-side layout of one parcel's land uses.
struct RozkladKlasouzytkow {
    /// (old row or null, new row or null) per table row; never empty.
    std::vector<std::pair<Value, Value>> wiersze;
    /// The merge ranges of the old side ("dotychczasowy") and of the new
    /// side ("nowy"), by increasing start row, not overlapping.
    std::vector<ZakresScalenia> dotychczasowy;
    std::vector<ZakresScalenia> nowy;
};

/// `wzde_rozloz_klasouzytki`: the rows of both states paired by
/// `align_klasouzytki_by_label`; on each side a row covers the gap rows
/// below it, and the side's first row also those above it (it moves to row
/// 0).  A side without rows is one empty cell over all rows.  ValueError
/// for a pair without exactly two members; errors of the alignment pass.
RozkladKlasouzytkow wzde_rozloz_klasouzytki(const Value& klasouzytki_stare,
                                            const Value& klasouzytki_nowe);

/// `policz_miejsca_powierzchni`: the decimals written in the first number
/// of the area text (" ha" and "ha" removed first); null, a blank text or no
/// number gives nothing.
std::optional<int> policz_miejsca_powierzchni(const Value& powierzchnia_str);

/// `precyzje_klasouzytkow_wzde`: (the old parcel's precision unchanged, the
/// precision of the new land-use rows with the new parcel's as minimum).
std::pair<int, int> precyzje_klasouzytkow_wzde(int precyzja_dotychczasowa, int precyzja_nowa,
                                               const Value& klasouzytki_nowe);

/// `safe_float_ha`: the hectares of a number or text ("," read as "."),
/// 0.0 for null, "" or anything that does not read whole (a unit too).
double safe_float_ha(const Value& value);

/// `aggregate_klasouzytki_for_wzde`: the land-use rows (maps with a
/// positive area under `area`, else `powierzchnia`) summed per
/// `klasouzytek_sort_key`, in the order of first appearance; each new row
/// holds `ofu`, `ozu`, `ozk` and the sum under `area` and `powierzchnia` as
/// a text with a decimal point and four decimals.  Errors of the sort key pass.
Value aggregate_klasouzytki_for_wzde(const Value& items);

/// The areas `values` rounded to the decimals a list prints (`miejsca` 2 or
/// fewer: 2, else 4) by largest remainder: each is cut down to the printed
/// step, and the steps their rounded sum has beyond those go one each to
/// the largest remainders, a tie to the earlier value; so that the rounded
/// values sum to the rounded sum.
std::vector<double> zaokraglij_najwiekszymi_resztami(const std::vector<double>& values,
                                                     int miejsca);

} // namespace detail

} // namespace kal::dossier_core
