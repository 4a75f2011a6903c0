// The land-use rows of a parcel: reading, comparing, describing and checking
// them against the registered area.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace kal::host::landuse_areas {

namespace {

// Half of 0.0001 ha: 0.1234 and 0.12343 count as equal, 0.1234 and 0.1235 do not.
constexpr double kAreaTolerance = 0.00005;

// A null under the lower-case key lets the upper-case one be tried, but an empty text there is
// taken as the answer and ends the search.
std::string row_text(const Value& row, const char* lower, const char* upper) {
    for (const char* key : {lower, upper}) {
        const Value* value = row.find(key);
        if (value != nullptr && !value->is_none()) {
            return kal::py::trimmed_text(*value);
        }
    }
    return "";
}

std::optional<double> number_of(const Value& value) {
    if (value.is_int() || value.is_float()) {
        return value.as_float();
    }
    if (value.is_str()) {
        try {
            const double number = kal::py::py_float(value.as_str(), {.comma_as_point = true});
            // A text can parse to infinity or NaN, and either would spoil each sum and comparison
            // it entered.
            if (std::isfinite(number)) {
                return number;
            }
        } catch (const kal::ValueError&) {
            // A text that is no number gives none.
        }
    }
    return std::nullopt;
}

// The first key present decides, even when its value cannot be read: a row with a null
// "powierzchnia" gives 0.0 without a look at "area".
double row_area(const Value& row) {
    for (const char* key : {"powierzchnia", "area", "powierzchnia_ha"}) {
        const Value* value = row.find(key);
        if (value != nullptr) {
            return number_of(*value).value_or(0.0);
        }
    }
    return 0.0;
}

Value row_list(const Value& klasouzytki) {
    if (klasouzytki.is_str()) {
        try {
            return kal::json::parse(klasouzytki.as_str());
        } catch (const kal::JsonDecodeError&) {
            // A text that is not JSON gives no rows.
            return Value();
        }
    }
    return klasouzytki;
}

using RowKey = std::tuple<std::string, std::string, std::string>;

// Sorts by key and then by area, so that equal sets of rows line up index by index whatever order
// they were stored in. The typed reads rely on wiersze_z_atrybutu, which fills all four fields of
// a row with texts and a float.
std::vector<std::pair<RowKey, double>> sorted_rows(const Value& klasouzytki) {
    std::vector<std::pair<RowKey, double>> rows;
    for (const auto& row : wiersze_z_atrybutu(klasouzytki)) {
        rows.emplace_back(RowKey{row["ofu"].as_str(), row["ozu"].as_str(), row["ozk"].as_str()},
                          row["powierzchnia"].as_float());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Returns a reference, either to the argument or to the shared empty map, which is static so that
// it outlives the call. The argument must live as long as the result is used.
const Value& map_or_empty(const Value& value) {
    static const Value empty = Value::map();
    return value.is_map() ? value : empty;
}

} // namespace

std::vector<Value> wiersze_z_atrybutu(const Value& klasouzytki) {
    const Value list = row_list(klasouzytki);
    std::vector<Value> rows;
    // Text that was not JSON arrives here as null, and JSON text may hold something other than a
    // list; both end with no rows.
    if (!list.is_sequence()) {
        return rows;
    }
    for (const auto& row : list.elements()) {
        if (!row.is_map()) {
            continue;
        }
        const std::string ofu = row_text(row, "ofu", "OFU");
        if (ofu.empty()) {
            continue;
        }
        // Each row is built anew with the lower-case keys, so the other functions need not know
        // the alternative spellings, and further keys of the source row are not carried over.
        rows.push_back(Value::map({{"ofu", Value(ofu)},
                                   {"ozu", Value(row_text(row, "ozu", "OZU"))},
                                   {"ozk", Value(row_text(row, "ozk", "OZK"))},
                                   {"powierzchnia", Value(row_area(row))}}));
    }
    return rows;
}

bool klasouzytki_bez_zmian(const Value& current, const Value& registered) {
    const auto a = sorted_rows(current);
    const auto b = sorted_rows(registered);
    // The loop below indexes both lists by the length of the first, so unequal lengths have to be
    // ruled out before it.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || std::fabs(a[i].second - b[i].second) > kAreaTolerance) {
            return false;
        }
    }
    return true;
}

// The mark alone is not enough: it counts only while the current rows differ from the register's.
bool klasouzytki_edytowane_recznie(const Value& current_attrs, const Value& register_attrs) {
    const Value& current = map_or_empty(current_attrs);
    const Value& registered = map_or_empty(register_attrs);
    const Value* mark = current.find(KLASOUZYTKI_RECZNE_ATTR);
    if (mark == nullptr || !kal::py::truthy(*mark)) {
        return false;
    }
    return !klasouzytki_bez_zmian(current.get_or("klasouzytki"), registered.get_or("klasouzytki"));
}

std::string opis_wierszy_klasouzytkow(const Value& klasouzytki) {
    std::string text;
    for (const auto& row : wiersze_z_atrybutu(klasouzytki)) {
        std::string part = row["ofu"].as_str();
        // The soil use is written only when it adds something: "R", "Ps" and "IV" give "R-PsIV",
        // while "R", "R" and "IVa" give "RIVa".
        if (!row["ozu"].as_str().empty() && row["ozu"].as_str() != row["ofu"].as_str()) {
            part += "-" + row["ozu"].as_str();
        }
        part += row["ozk"].as_str();
        part += " " + kal::py::py_repr_float(row["powierzchnia"].as_float()) + " ha";
        text += (text.empty() ? "" : "; ") + part;
    }
    return text.empty() ? "brak" : text;
}

double krok_z_dokladnosci(const Value& precision, const Value& pole_raw) {
    const auto places = miejsca_z_dokladnosci(
        precision, pole_raw.is_none() ? std::nullopt : std::optional<Value>(pole_raw));
    // Two places give a step of 0.01 and four give 0.0001, which is also the step when the places
    // are unknown.
    return places ? std::pow(10.0, -*places) : 0.0001;
}

Value porownaj_z_polem(const Value& klasouzytki, const Value& pole_ewidencyjne, double step) {
    double suma = 0.0;
    for (const auto& row : wiersze_z_atrybutu(klasouzytki)) {
        suma += row["powierzchnia"].as_float();
    }
    // An unreadable area counts as 0.0, so the rows then agree only if their own sum is within
    // half a step of zero.
    const double pole = number_of(pole_ewidencyjne).value_or(0.0);
    const double roznica = suma - pole;
    // The small addend absorbs binary error, so that a difference of exactly half a step is not
    // refused for a tail left by the sum.
    const bool zgodne = std::fabs(roznica) <= step / 2.0 + 1e-12;
    return Value::map({{"zgodne", Value(zgodne)},
                       {"suma", Value(suma)},
                       {"pole", Value(pole)},
                       {"roznica", Value(roznica)}});
}

} // namespace kal::host::landuse_areas
