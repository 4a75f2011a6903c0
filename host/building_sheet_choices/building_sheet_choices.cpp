/*
 * Works out the disclosure premise of a building, cuts the county and precinct out of its
 * identifier, and maps the surveyor's answer to generator options. Values are turned into text
 * before they are compared, and an identifier that does not fit its pattern gives the empty text
 * instead of an exception. The remembered choices are the only state that changes: one map for the
 * whole process, which has no lock, so calls that use it must not overlap between threads. Callers
 * reach the functions directly or through the Api object that register_standin puts in the
 * registry.
 */
#include "host/building_sheet_choices/building_sheet_choices.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::building_sheet_choices {

namespace {

// Built on the first call and returned by reference, so reading, storing and resetting all work on
// the same map.
std::map<std::string, std::string>& remembered() {
    static std::map<std::string, std::string> choices;
    return choices;
}

// Attributes that are not a map, a missing key and a blank value all give "", so the caller has a
// single case for "no identifier".
std::string attr_text(const Value& attrs, const char* key) {
    if (!attrs.is_map()) {
        return {};
    }
    const Value* value = attrs.find(key);
    return value == nullptr ? std::string() : kal::text::py_strip(kal::py::text_or_empty(*value));
}

} // namespace

// The missing identifier is tested first and wins: a building that gained its "id_budynku" and
// also carries a true "nieujawniony" gives "brak_identyfikatora".
Value przeslanka(const Value& orig_attrs, const Value& attrs) {
    if (attr_text(orig_attrs, "id_budynku").empty() && !attr_text(attrs, "id_budynku").empty()) {
        return Value("brak_identyfikatora");
    }
    if (attrs.is_map()) {
        const Value* flag = attrs.find("nieujawniony");
        if (flag != nullptr && kal::py::truthy(*flag)) {
            return Value("oznaczony_nieujawniony");
        }
    }
    return Value(false);
}

// Without a "_" find returns npos and the whole text is taken as the unit. "061304_5.0012.12_BUD"
// gives the unit "061304" and the county "0613".
std::string powiat_z_identyfikatora(const Value& id_budynku) {
    const std::string text = kal::text::py_strip(kal::py::text_or_empty(id_budynku));
    const std::string unit = text.substr(0, text.find('_'));
    // Has to come before the loop, which reads four characters without checking the length.
    if (unit.size() < 4) {
        return {};
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (unit[i] < '0' || unit[i] > '9') {
            return {};
        }
    }
    return unit.substr(0, 4);
}

std::string obreb_z_identyfikatora(const Value& id_budynku) {
    const std::string text = kal::text::py_strip(kal::py::text_or_empty(id_budynku));
    // "WWPPGG_R.OOOO": positions of the digits, the "_" and the ".".
    constexpr std::size_t kLength = 13;
    // A text of exactly 13 characters passes without its next character being read. A longer one
    // must go on with ".", so "061304_5.00123.1" is refused for the "3" at index 13 instead of
    // being cut to a wrong precinct.
    if (text.size() < kLength || (text.size() > kLength && text[kLength] != '.')) {
        return {};
    }
    for (std::size_t i = 0; i < kLength; ++i) {
        const char c = text[i];
        const bool ok = i == 6 ? c == '_' : i == 8 ? c == '.' : (c >= '0' && c <= '9');
        if (!ok) {
            return {};
        }
    }
    return text.substr(0, kLength);
}

// The precinct matters only in mode "nowy", where "-" counts as no precinct. In any mode other
// than "brak" and "nowy" the current identifier is returned with its blanks kept.
std::string identyfikator_wzde(const Value& tryb, const Value& obreb, const Value& identyfikator) {
    const std::string mode = kal::text::py_strip(kal::py::text_or_empty(tryb));
    if (mode == "brak") {
        return "-";
    }
    if (mode == "nowy") {
        const std::string precinct = kal::text::py_strip(kal::py::text_or_empty(obreb));
        return precinct.empty() || precinct == "-" ? std::string("nowy") : precinct + ".nowy";
    }
    return kal::py::text_or_empty(identyfikator);
}

std::string zapamietany(const std::string& powiat) {
    // find is used because operator[] would add an empty entry for each county asked about.
    const auto it = remembered().find(powiat);
    return it == remembered().end() ? std::string() : it->second;
}

void zapamietaj(const std::string& powiat, const std::string& wybor) {
    if (!powiat.empty()) {
        // A later choice for the same county replaces the earlier one.
        remembered()[powiat] = wybor;
    }
}

void reset_for_tests() { remembered().clear(); }

std::string opis_przeslanki(const Value& premise) {
    const std::string code = kal::py::text_or_empty(premise);
    if (code == "brak_identyfikatora") {
        return "budynek nie mial identyfikatora w rejestrze - nie byl ujawniony w ewidencji";
    }
    if (code == "oznaczony_nieujawniony") {
        return "budynek oznaczony w rysunku jako nieujawniony w ewidencji";
    }
    return code;
}

// A vector of pairs keeps the order of display, which a map would sort by key. The table is static
// because Api keeps a pointer to it.
const std::vector<std::pair<std::string, std::string>>& OPISY_IDENTYFIKATORA() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"istniejacy", "identyfikator z rejestru"},
        {"nowy", "nowy identyfikator nadany w pracy"},
    };
    return table;
}

const std::vector<std::string>& ODPOWIEDZI() {
    static const std::vector<std::string> values = {"ujawnic", "nie_ujawniac"};
    return values;
}

const std::vector<std::pair<std::string, std::string>>& OPISY() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"ujawnic", "Ujawnic budynek w ewidencji (wykaz zmian z przeslanka)"},
        {"nie_ujawniac", "Nie ujawniac - budynek pozostaje poza wykazem zmian"},
    };
    return table;
}

// No answer and an unknown answer both give null, so a caller cannot tell them apart by the
// result.
Value opcje_generatora(const std::optional<Value>& answer) {
    if (!answer) {
        return Value();
    }
    const std::string text = kal::py::text_or_empty(*answer);
    if (text == "ujawnic") {
        return Value::map({{"ujawnienie", Value(true)}, {"tryb_identyfikatora", Value("nowy")}});
    }
    if (text == "nie_ujawniac") {
        return Value::map(
            {{"ujawnienie", Value(false)}, {"tryb_identyfikatora", Value("istniejacy")}});
    }
    return Value();
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::building_sheet_choices
