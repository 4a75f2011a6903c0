// Land-use rows: normalisation, sums per class, comparison, totals, fitting
// to an area and the settlement by difference.  The fitting, the rounding
// to a total, the settlement and the area step are the host components'.

#include <cmath>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

namespace lu = kal::host::landuse_areas;
namespace abw = kal::host::area_balance_window;

// Converts between lists of land-use row maps and sums keyed by the triple (ofu, ozu, ozk). Loose
// input goes through normalizuj_klasouzytki, which tolerates bad rows; the other functions expect
// rows that are already maps with those keys. Comparison and settlement both start from ku_sums,
// so rows sharing a triple are merged before anything is compared or subtracted. Host modules are
// looked up at each call and nothing is kept in between, so a missing module fails just the
// operation that needs it.
std::shared_ptr<const lu::Api> landuse_areas() {
    return kal::plugin::require_module<lu::Api>(lu::MODULE_NAME);
}

// A missing or falsy value becomes an empty text, so an absent designation and a null one end up
// in the same class key.
std::string designation(const Value& row, const char* key) {
    const Value* value = row.find(key);
    if (value == nullptr || !kal::py::truthy(*value)) {
        return {};
    }
    return kal::text::py_strip(kal::py::py_str(*value));
}

// Unlike designation, this does not trim: "R" and "R " are different classes unless the rows were
// normalised first.
std::string key_text(const Value& value) {
    return value.is_str() ? value.as_str() : kal::py::py_str(value);
}

} // namespace

// Input that is no sequence gives an empty list instead of an error, and elements that are no maps
// are dropped.
Value normalizuj_klasouzytki(const Value& raw) {
    Value rows = Value::list();
    if (!kal::py::truthy(raw) || !raw.is_sequence()) {
        return rows;
    }
    for (const Value& element : raw.elements()) {
        if (!element.is_map()) {
            continue;
        }
        // A null under powierzchnia_ha falls back; an empty text or a zero does not.
        const Value* source = element.find("powierzchnia_ha");
        if (source == nullptr || source->is_none()) {
            source = element.find("powierzchnia");
        }
        const std::optional<double> area =
            source == nullptr ? std::nullopt : parse_area_ha(*source);
        // An unreadable area keeps its row with 0.0, so the class itself is not lost. The
        // comparison with zero also turns a negative zero into a plain 0.0.
        rows.push_back(
            Value::map({{"ofu", Value(designation(element, "ofu"))},
                        {"ozu", Value(designation(element, "ozu"))},
                        {"ozk", Value(designation(element, "ozk"))},
                        {"powierzchnia_ha", Value(area && *area != 0.0 ? *area : 0.0)}}));
    }
    return rows;
}

LandUseSums ku_sums(const Value& ku) {
    LandUseSums sums;
    for (const Value& row : ku.elements()) {
        if (!row.is_map()) {
            throw kal::TypeError("list indices must be integers or slices, not str");
        }
        const lu::LandUseKey key{key_text(row["ofu"]), key_text(row["ozu"]), key_text(row["ozk"])};
        // Repeated triples accumulate: two rows of the same class with 0.1 and 0.2 ha become one
        // entry of 0.3 ha.
        sums.add(key, detail::float_of(row["powierzchnia_ha"]));
    }
    return sums;
}

// Row order and the splitting of a class over several rows do not matter, because sums are
// compared. A class present on one side only makes the lists unequal, even when its area is zero.
bool klasouzytki_rowne(const Value& a, const Value& b, double tol_ha) {
    const LandUseSums sums_a = ku_sums(a);
    const LandUseSums sums_b = ku_sums(b);
    if (sums_a.size() != sums_b.size()) {
        return false;
    }
    // Keys are unique, so equal sizes plus every key of a found in b mean identical key sets. This
    // pass must come first, since the next loop dereferences the lookup without checking it.
    for (const auto& [key, area] : sums_a) {
        if (!sums_b.find(key)) {
            return false;
        }
    }
    for (const auto& [key, area] : sums_a) {
        // Inclusive bound; a not-a-number total never passes.
        if (!(std::fabs(area - *sums_b.find(key)) <= tol_ha)) {
            return false;
        }
    }
    return true;
}

double suma_ha(const Value& ku) {
    double sum = 0.0;
    double compensation = 0.0;
    for (const Value& row : ku.elements()) {
        const double value = detail::float_of(row["powierzchnia_ha"]);
        const double t = sum + value;
        // The rounding error of each addition is recovered from the operand of larger magnitude
        // and collected separately. For 1e16, 1, -1e16 the running sum ends at 0 while the
        // compensation holds 1, so the result is 1. Reordering these expressions algebraically
        // would cancel the correction.
        if (std::fabs(sum) >= std::fabs(value)) {
            compensation += (sum - t) + value;
        } else {
            compensation += (value - t) + sum;
        }
        sum = t;
    }
    return sum + compensation;
}

Value wyrownaj_do_pola(const Value& ku, double pole_ha) {
    std::vector<Value> prepared;
    for (const Value& row : ku.elements()) {
        Value copy = row;
        if (!copy.is_map()) {
            throw kal::TypeError(
                "Klasoużytek nie jest obiektem (jest: " + kal::py::rodzaj_wartosci(row) + ")");
        }
        // The numeric area travels to the host under a temporary key, which is stripped again from
        // the rows that come back.
        copy.set("pow_raw_ha", Value(detail::float_of(row["powierzchnia_ha"])));
        prepared.push_back(std::move(copy));
    }
    const auto window = kal::plugin::require_module<abw::Api>(abw::MODULE_NAME);
    kal::plugin::require_function(window->wyrownaj_klasouzytki, "_wyrownaj_klasouzytki",
                                  abw::MODULE_NAME);
    Value rows = Value::list();
    for (const auto& [row, area] : window->wyrownaj_klasouzytki(prepared, pole_ha)) {
        if (!row.is_map()) {
            throw kal::TypeError(
                "Klasoużytek nie jest obiektem (jest: " + kal::py::rodzaj_wartosci(row) + ")");
        }
        Value fitted = Value::map();
        // All other keys of the returned row are kept, so extra data on a row survives the
        // fitting; just the area is replaced below.
        for (const auto& [key, value] : row.as_map()) {
            if (key != "pow_raw_ha") {
                fitted.set(key, value);
            }
        }
        fitted.set("powierzchnia_ha", Value(area));
        rows.push_back(std::move(fitted));
    }
    return rows;
}

LandUseSums zaokraglij_z_suma(const LandUseSums& values, double total) {
    return landuse_areas()->zaokraglij_z_suma(values, total);
}

Value rozlicz_roznicowo(const Value& ku_rejestr_stare, const Value& ku_geom_stare,
                        const Value& ku_geom_nowe, double krok) {
    const LandUseSums registered = ku_sums(ku_rejestr_stare);
    const LandUseSums before = ku_sums(ku_geom_stare);
    const LandUseSums now = ku_sums(ku_geom_nowe);
    const std::optional<LandUseSums> settled =
        landuse_areas()->rozlicz_roznicowo(registered, before, now, krok);
    Value rows = Value::list();
    // No settlement is reported as an empty list, which decyzje_dzialki reads as "no settlement to
    // offer".
    if (!settled) {
        return rows;
    }
    for (const auto& [key, area] : *settled) {
        rows.push_back(Value::map({{"ofu", Value(std::get<0>(key))},
                                   {"ozu", Value(std::get<1>(key))},
                                   {"ozk", Value(std::get<2>(key))},
                                   {"powierzchnia_ha", Value(area)}}));
    }
    return rows;
}

double krok(const Value& attrs) {
    Value precision;
    const Value* first = attrs.find("dokladnosc_reprezentacji_pola");
    // The first spelling wins only when it holds a truthy value. Otherwise the second is taken as
    // it stands, and with neither the precision stays null.
    if (first != nullptr && kal::py::truthy(*first)) {
        precision = *first;
    } else if (const Value* second = attrs.find("dokladnoscReprezentacjiPola")) {
        precision = *second;
    }
    const Value pole = attrs.get_or("pole_ewidencyjne");
    return landuse_areas()->krok_z_dokladnosci(precision, pole);
}

} // namespace kal::operat::ledger_change_outline
