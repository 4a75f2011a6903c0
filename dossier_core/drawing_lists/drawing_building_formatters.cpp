// The building kind after the KŚT, a land-use row and the storeys as the
// change lists made from drawing change records print them.

#include "dossier_core/drawing_lists/drawing_building_formatters.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The building-kind codes of the KŚT paired with their letters.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kKst = {{
    {"101", "p"},
    {"102", "t"},
    {"103", "h"},
    {"104", "s"},
    {"105", "b"},
    {"106", "z"},
    {"107", "k"},
    {"108", "g"},
    {"109", "i"},
    {"110", "m"},
}};

// Absent key and stored null both give "", so a land-use row with a null `ozu` prints no text form
// of null.
std::string text_of(const Value& row, std::string_view key) {
    const Value* value = row.find(key);
    return value == nullptr || value->is_none() ? std::string() : py::py_str(*value);
}

// Only the exact text "0" counts as zero among texts, so "0.0" is taken as a real storey count. A
// big integer is ruled out before the conversion to floating point.
bool zero(const Value& value) {
    if (value.is_str()) {
        return value.as_str() == "0";
    }
    return value.is_number() && !value.is_big_int() && value.as_float() == 0.0;
}

} // namespace

std::string mapuj_rodzaj_kst(const Value& rodzaj_value) {
    if (!py::truthy(rodzaj_value)) {
        return "-";
    }
    const std::string text = py::py_str(rodzaj_value);
    if (text == "-") {
        return "-";
    }
    // The comparison is on the text form, so the number 110 and the text "110" both give "110
    // (m)".
    for (const auto& [code, letter] : kKst) {
        if (text == code) {
            return text + " (" + std::string(letter) + ")";
        }
    }
    // The length is counted in code points, not bytes. "M" is lowered to "m", found beside code
    // 110 and printed as "110 (m)"; the lower-case letter is the one shown.
    if (text::code_point_len(text) == 1) {
        const std::string lower = text::lower(text);
        for (const auto& [code, letter] : kKst) {
            if (lower == letter) {
                return std::string(code) + " (" + lower + ")";
            }
        }
    }
    return text;
}

std::string formatuj_wiersz_klasouzytkow(const Value& ku_item) {
    if (!ku_item.is_map()) {
        return "";
    }
    const std::string ofu = text_of(ku_item, "ofu");
    const Value ozu = ku_item.get_or("ozu");
    const Value ozk = ku_item.get_or("ozk");
    // `ozk` is tested first because it needs `ozu` in front of it: ofu "R", ozu "R", ozk "IVa"
    // give "R-RIVa". Without `ozu` the same row gives "R-IVa".
    if (py::truthy(ozk)) {
        return ofu + "-" + text_of(ku_item, "ozu") + py::py_str(ozk);
    }
    if (py::truthy(ozu)) {
        return ofu + "-" + py::py_str(ozu);
    }
    return ofu;
}

Value kondygnacje_wzde(const Value& attrs) {
    if (!attrs.is_map()) {
        throw TypeError("Atrybuty budynku muszą być mapą, a są: " + py::rodzaj_wartosci(attrs));
    }
    Value first;
    bool any = false;
    // The key order is the order of preference, but a zero gives way to a later non-zero value: 0
    // and then 2 returns 2, while 0 and then "" returns the 0.
    for (const char* key : {"liczba_kondygnacji_nadziemnych", "liczba_kondygnacji"}) {
        const Value value = attrs.get_or(key);
        if (value.is_none() || (value.is_str() && value.as_str().empty())) {
            continue;
        }
        if (!zero(value)) {
            return value;
        }
        // Only the first zero is kept, so two zeros return the one under the above-ground key,
        // with its stored type.
        if (!any) {
            first = value;
            any = true;
        }
    }
    return any ? first : Value("-");
}

} // namespace kal::dossier_core::detail
