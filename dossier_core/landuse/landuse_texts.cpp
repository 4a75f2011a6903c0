// Land-use rows and area texts of the change lists.

#include "dossier_core/landuse/landuse_texts.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/bigint.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"

namespace kal::dossier_core {

namespace {

/// The text form of a value ("" for null inside a label).
std::string label_part(const Value& value) {
    return value.is_none() ? std::string() : py::py_str(value);
}

// A numeric zero is neither null nor empty text, so it stays an area: `formatuj_powierzchnie`
// prints 0 as "0,00", not as "".
bool is_null_or_empty_text(const Value& value) {
    return value.is_none() || (value.is_str() && value.as_str().empty());
}

/// The area of a land-use row: `area`, or `powierzchnia` when `area` is
/// absent (missing or null) or the empty text.
Value row_area(const Value& row) {
    const Value* area = row.find("area");
    // A stored 0 in `area` counts as present and hides `powierzchnia`; only a missing key, null or
    // "" falls through to the second key.
    if (area == nullptr || is_null_or_empty_text(*area)) {
        return row.get_or("powierzchnia");
    }
    return *area;
}

/// Whether a whole number of any size is above 2.
bool more_than_two(const Value& whole) {
    // Beyond int64 only the sign tells.
    return whole.is_big_int() ? whole.as_big_int().sign() > 0 : whole.as_int() > 2;
}

/// The area text without its unit, stripped.
std::string without_unit(const Value& value) {
    // The form with the space goes first, though the strip at the end would also clear a space
    // left behind: "0,25 ha" and "0,25ha" both become "0,25".
    std::string text = text::replace_all(py::py_str(value), " ha", "");
    text = text::replace_all(text, "ha", "");
    return text::py_strip(text);
}

/// One side of the layout: the members over `rows` slots.
void lay_out_side(const std::vector<Value>& items_with_gaps, std::size_t rows,
                  std::vector<Value>& slots, std::vector<detail::ZakresScalenia>& ranges) {
    // Every slot starts as null, so the rows below a merged cell's first row stay null in the
    // layout.
    slots.assign(rows, Value());
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < items_with_gaps.size(); ++i) {
        // Only null is a gap; an empty map is a member.
        if (!items_with_gaps[i].is_none()) {
            members.push_back(i);
        }
    }
    // A side without members becomes one empty merged cell. With a single row there is nothing to
    // merge, because a range must cover at least two rows.
    if (members.empty()) {
        if (rows > 1) {
            ranges.push_back({0, static_cast<int>(rows)});
        }
        return;
    }
    // Each member's cell runs to the next member or to the last row, and the first is pulled up to
    // row 0 to cover leading gaps. For [null, A, null, B] the members are 1 and 3: A goes to slot
    // 0 with the range {0, 3}, and B stays in slot 3 without a range. The ranges therefore come
    // out in increasing order and cannot overlap.
    for (std::size_t k = 0; k < members.size(); ++k) {
        const std::size_t start = k == 0 ? 0 : members[k];
        const std::size_t end = k + 1 < members.size() ? members[k + 1] : rows;
        slots[start] = items_with_gaps[members[k]];
        if (end - start > 1) {
            ranges.push_back({static_cast<int>(start), static_cast<int>(end - start)});
        }
    }
}

} // namespace

Value formatuj_klasouzytek(const Value& ku_dict) {
    if (!ku_dict.is_map()) {
        throw TypeError("formatuj_klasouzytek: oczekiwano słownika, otrzymano " +
                        py::rodzaj_wartosci(ku_dict));
    }
    // The default "" replaces only a missing key. A stored null comes through as null, which is
    // why the label is built with `label_part`.
    const Value ofu = ku_dict.get_or("ofu", Value(""));
    const Value ozk = ku_dict.get_or("ozk", Value(""));
    // A null or empty class ends here, and `ofu` is returned as the value it is, so the result can
    // be null when the row stores null.
    if (!py::truthy(ozk)) {
        return ofu;
    }
    return Value(label_part(ofu) + "-" + label_part(ku_dict.get_or("ozu", Value(""))) +
                 label_part(ozk));
}

int precyzja_powierzchni_dzialki(const Value& powierzchnia_str,
                                 const PrecyzjaPowierzchniDzialkiOptions& options) {
    // The register code outranks the written area: with code "2" an area written as "0,1234" still
    // gives 2. Any other code leaves the decision to the text.
    const std::string code = py::trimmed_text(options.dokladnosc_reprezentacji_pola);
    if (code == "1") {
        return 4;
    }
    if (code == "2") {
        return 2;
    }
    const std::optional<int> decimals = detail::policz_miejsca_powierzchni(powierzchnia_str);
    if (!decimals) {
        return options.default_;
    }
    return *decimals > 2 ? 4 : 2;
}

int precyzja_powierzchni_klasouzytkow(const Value& klasouzytki,
                                      const PrecyzjaPowierzchniKlasouzytkowOptions& options) {
    // The precision can only rise from `minimum` to 4. Rows with two or fewer decimals, or with no
    // readable number, never lower it.
    int precision = options.minimum;
    if (!klasouzytki.is_sequence() && !klasouzytki.is_set()) {
        return precision;
    }
    for (const Value& row : klasouzytki.elements()) {
        if (!row.is_map()) {
            continue;
        }
        const std::optional<int> decimals = detail::policz_miejsca_powierzchni(row_area(row));
        if (decimals && *decimals > 2) {
            precision = 4;
        }
    }
    return precision;
}

Value formatuj_powierzchnie(const Value& powierzchnia_str, const Value& miejsca) {
    if (is_null_or_empty_text(powierzchnia_str)) {
        return Value("");
    }
    try {
        // The decimal comma becomes a point before both the count of decimals and the conversion
        // to double, and goes back to a comma after printing. "1,5 ha" passes as "1.5" with one
        // decimal, so it prints as "1,50"; "0,1234" keeps four places.
        const std::string text = text::replace_all(without_unit(powierzchnia_str), ",", ".");
        // `miejsca` is converted inside the try block, so a value that cannot be read as a whole
        // number also returns the area unchanged. A request for 3 places prints 4.
        const bool four_places = miejsca.is_none() ? precyzja_powierzchni_dzialki(Value(text)) > 2
                                                   : more_than_two(py::py_int_value(miejsca));
        const double area = py::py_float(text);
        return Value(text::replace_all(py::fixed(area, four_places ? 4 : 2), ".", ","));
    } catch (const Error&) {
        // The area cannot be printed: it goes back as it came.
        return powierzchnia_str;
    }
}

namespace detail {

RozkladKlasouzytkow wzde_rozloz_klasouzytki(const Value& klasouzytki_stare,
                                            const Value& klasouzytki_nowe) {
    // Null and empty values both become an empty list, so the alignment receives a list for a
    // state without land uses.
    const Value stare = py::truthy(klasouzytki_stare) ? klasouzytki_stare : Value::list();
    const Value nowe = py::truthy(klasouzytki_nowe) ? klasouzytki_nowe : Value::list();
    const Value aligned = bound().landuse_ordering->align_klasouzytki_by_label(stare, nowe);
    std::vector<Value> old_side;
    std::vector<Value> new_side;
    for (const Value& pair : aligned.elements()) {
        // An element that is no sequence counts as having zero members and so ends in the
        // ValueError below.
        const std::size_t members = pair.is_sequence() ? pair.size() : 0;
        if (members > 2) {
            throw ValueError("too many values to unpack (expected 2)");
        }
        if (members < 2) {
            throw ValueError("not enough values to unpack (expected 2, got " +
                             std::to_string(members) + ")");
        }
        old_side.push_back(pair.at(0));
        new_side.push_back(pair.at(1));
    }
    // Two empty states still give one row with null on both sides, which keeps `wiersze` from
    // being empty.
    if (old_side.empty()) {
        old_side.emplace_back();
        new_side.emplace_back();
    }
    // Both sides grow together, one entry per pair, so one row count serves both and their merge
    // ranges refer to the same table rows.
    const std::size_t rows = old_side.size();
    RozkladKlasouzytkow out;
    std::vector<Value> old_slots;
    std::vector<Value> new_slots;
    lay_out_side(old_side, rows, old_slots, out.dotychczasowy);
    lay_out_side(new_side, rows, new_slots, out.nowy);
    for (std::size_t i = 0; i < rows; ++i) {
        out.wiersze.emplace_back(old_slots[i], new_slots[i]);
    }
    return out;
}

std::optional<int> policz_miejsca_powierzchni(const Value& powierzchnia_str) {
    if (powierzchnia_str.is_none()) {
        return std::nullopt;
    }
    // The count works on the text form, so trailing zeros matter: the text "0,5000" has four
    // decimals, while the number 0.5 has one.
    const std::string text = without_unit(powierzchnia_str);
    if (text.empty()) {
        return std::nullopt;
    }
    static const re::Regex number(R"([-+]?\d+(?:[,.]\d+)?)");
    const std::optional<re::Match> match = number.search(text);
    if (!match) {
        return std::nullopt;
    }
    // With the comma turned into a point, one search finds the separator; a whole number such as
    // "12" has none and counts as 0 decimals, which differs from no result at all.
    const std::string written = text::replace_all(*match->group(0), ",", ".");
    const std::size_t point = written.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    return static_cast<int>(text::code_point_len(std::string_view(written).substr(point + 1)));
}

std::pair<int, int> precyzje_klasouzytkow_wzde(int precyzja_dotychczasowa, int precyzja_nowa,
                                               const Value& klasouzytki_nowe) {
    // The old side prints its land uses with the old parcel's precision.
    PrecyzjaPowierzchniKlasouzytkowOptions options;
    // A new parcel printed with four decimals forces four on its land uses, while finer land uses
    // can raise the precision above that of a parcel printed with two.
    options.minimum = precyzja_nowa;
    return {precyzja_dotychczasowa, precyzja_powierzchni_klasouzytkow(klasouzytki_nowe, options)};
}

double safe_float_ha(const Value& value) {
    if (is_null_or_empty_text(value)) {
        return 0.0;
    }
    try {
        // Only a ValueError is turned into 0.0; other errors reach the caller.
        return py::py_float(text::replace_all(py::py_str(value), ",", "."));
    } catch (const ValueError&) {
        // A text that is no number counts as no area.
        return 0.0;
    }
}

Value aggregate_klasouzytki_for_wzde(const Value& items) {
    Value out = Value::list();
    if (!items.is_sequence() && !items.is_set()) {
        return out;
    }
    const host::landuse_ordering::Api& ordering = *bound().landuse_ordering;
    struct Sum {
        Value row;
        double area = 0.0;
    };
    std::vector<Sum> sums;
    // The map holds positions in `sums` rather than pointers, because growing the vector may move
    // its elements.
    std::unordered_map<Value, std::size_t, ValueHash> position;
    for (const Value& item : items.elements()) {
        if (!item.is_map()) {
            continue;
        }
        const double area = safe_float_ha(row_area(item));
        // This test runs before the key is registered, so a land use whose rows all lack a
        // positive area gets no output row.
        if (area <= 0.0) {
            continue;
        }
        const Value key = ordering.klasouzytek_sort_key(item);
        auto found = position.find(key);
        // The first row of a key supplies the three codes; later rows with the same key add only
        // their area.
        if (found == position.end()) {
            found = position.emplace(key, sums.size()).first;
            Value row = Value::map({{"ofu", item.get_or("ofu", Value(""))},
                                    {"ozu", item.get_or("ozu", Value(""))},
                                    {"ozk", item.get_or("ozk", Value(""))},
                                    {"area", Value(0.0)},
                                    {"powierzchnia", Value(0.0)}});
            sums.push_back(Sum{std::move(row), 0.0});
        }
        sums[found->second].area += area;
    }
    for (Sum& sum : sums) {
        // Rounding happens once, after summing, so the rounding errors of single rows do not add
        // up. Areas 0.1 and 0.25 give "0.3500".
        const Value text(py::fixed(sum.area, 4));
        sum.row.set("area", text);
        sum.row.set("powierzchnia", text);
        out.push_back(std::move(sum.row));
    }
    return out;
}

// With two places, 0.125, 0.125 and 0.25 are 12.5, 12.5 and 25 steps. Cut down they give 49 of the
// 50 steps, and the one left goes to the first value: 0.13, 0.12 and 0.25.
std::vector<double> zaokraglij_najwiekszymi_resztami(const std::vector<double>& values,
                                                     int miejsca) {
    const double scale = miejsca <= 2 ? 100.0 : 10000.0;
    // The values in printed steps, cleared of the binary fraction's noise
    // (0.0618 ha is 617.99999... steps of 0.0001 ha).
    std::vector<double> steps;
    double total = 0.0;
    for (const double value : values) {
        steps.push_back(std::round(value * scale * 1e6) / 1e6);
        total += steps.back();
    }
    std::vector<long long> units;
    long long given = 0;
    for (const double step : steps) {
        // The floor depends on the cleaned steps: 617.99999 would be cut to 617 and leave a false
        // large remainder that could win a step from another value.
        units.push_back(static_cast<long long>(std::floor(step)));
        given += units.back();
    }
    // The sum rounds as a printed area does: an exact half to even.
    long long left = static_cast<long long>(std::nearbyint(total)) - given;
    std::vector<std::size_t> order(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The sort must be stable, since equal remainders keep their input order only that way and the
    // result would otherwise not be fixed.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return steps[a] - std::floor(steps[a]) > steps[b] - std::floor(steps[b]);
    });
    // One pass is enough: each remainder is below 1, so the steps left cannot outnumber the
    // values.
    for (std::size_t k = 0; left > 0 && k < order.size(); ++k, --left) {
        ++units[order[k]];
    }
    std::vector<double> rounded;
    for (const long long unit : units) {
        rounded.push_back(static_cast<double>(unit) / scale);
    }
    return rounded;
}

} // namespace detail

} // namespace kal::dossier_core
