// The check of the answers to the decisions of the work plan.

#include "operat/ledger_change_outline/answers.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/bundle_outline/bundle_outline.hpp"
#include "operat/ledger_change_outline/detail/answers_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/detail/bound_by_name.hpp"
#include "operat/report_outline/detail/bound_by_name.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

namespace lso = kal::operat::ledger_schema_outline;
namespace ro = kal::operat::report_outline;

constexpr const char* kScopeRefused =
    "Podaj istniejacy plik zakresu .kcd albo .dxf (bez pliku zakresu: prostokat_zmian).";
constexpr const char* kBaseMapRefused =
    "Wybierz plik z listy albo podaj istniejacy plik .gml z zasobu.";
constexpr const char* kNumberRefused = "Odpowiedz musi byc dodatnia liczba (ha).";

// A value that is not text compares as false here instead of throwing, so a decision with a
// numeric id or kind falls through to the later rules.
bool is_text(const Value& value, std::string_view text) {
    return value.is_str() && value.as_str() == text;
}

// Searching backwards from position 0 tests the start of the text alone: "gml_zrodlo" has the
// prefix "gml_", "mapa_gml_bazowy" does not.
bool starts_with(const Value& value, std::string_view prefix) {
    return value.is_str() && value.as_str().rfind(prefix, 0) == 0;
}

// Looked up anew on each call, so a missing schema module fails the rules that need it and leaves
// the other answers working.
std::shared_ptr<lso::ModuleApi> schema_module() {
    return kal::plugin::require_module<lso::ModuleApi>(lso::MODULE_NAME);
}

/// The existing regular file the answer names with one of the extensions
/// (compared lower-cased), printed as the platform prints paths; none
/// otherwise.  Double quotes around a pasted path are dropped first.
std::optional<std::string> existing_file(const std::string& text,
                                         const std::vector<std::string>& extensions) {
    // Quotes go first, because a closing quote would otherwise end up in the extension. A pasted
    // "/a//b/./Z.KCD" in quotes becomes /a/b/Z.KCD; the lower-cased extension is used for the
    // comparison, while the returned path keeps its letter case.
    const std::string printed = detail::printed_path(kal::text::py_strip(text, "\""));
    const std::filesystem::path path(printed);
    const std::string extension = kal::text::lower(path.extension().string());
    bool wanted = false;
    for (const std::string& allowed : extensions) {
        wanted = wanted || extension == allowed;
    }
    std::error_code error;
    // The error_code overload reports a failed lookup as false, so an unreachable path is refused
    // like a missing file instead of throwing a filesystem error. A directory named x.dxf is
    // refused too.
    if (!wanted || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return printed;
}

std::vector<Value> option_values(const Value& decision) {
    std::vector<Value> values;
    for (const Value& option : decision["options"]) {
        values.push_back(option["value"]);
    }
    return values;
}

/// Whether the answer text equals an option value exactly (a text never
/// equals a number).
const Value* exact_option(const std::vector<Value>& values, const std::string& text) {
    // The result points into the caller's vector and is valid only while that vector lives.
    for (const Value& value : values) {
        if (is_text(value, text)) {
            return &value;
        }
    }
    return nullptr;
}

Value checked_number(const Value& answer) {
    const std::optional<double> area = parse_area_ha(answer);
    // An infinite area is refused like not-a-number: it would reach the
    // parcel's change list as the register area.
    if (!area || !std::isfinite(*area)) {
        throw kal::ValueError(kNumberRefused);
    }
    // Tested after rounding: an area that rounds to zero would be stored as
    // a register area of 0 ha.
    const double rounded = kal::py::py_round(*area, 4);
    // Also refuses negative areas. 0.00004 is positive but rounds to 0.0 and is refused; 0.00006
    // is stored as 0.0001.
    if (rounded <= 0.0) {
        throw kal::ValueError(kNumberRefused);
    }
    return Value(rounded);
}

Value checked_choice(const Value& decision, const std::string& text) {
    const std::vector<Value> values = option_values(decision);
    // An exact match wins before normal forms are compared, so two options that differ only in
    // letter case can both still be chosen.
    if (const Value* exact = exact_option(values, text)) {
        return *exact;
    }
    const std::string wanted = detail::choice_normal_form(text);
    std::vector<const Value*> matches;
    for (const Value& value : values) {
        // Options are compared by their text form, so the answer "2" finds a numeric option 2, and
        // the option's own value, a number, is what gets stored.
        if (detail::choice_normal_form(kal::py::py_str(value)) == wanted) {
            matches.push_back(&value);
        }
    }
    // Two options with the same normal form make the answer ambiguous; it is refused with the list
    // of allowed values, just like an answer that matches nothing.
    if (matches.size() == 1) {
        return *matches.front();
    }
    std::vector<std::string> allowed;
    for (const Value& value : values) {
        allowed.push_back(kal::py::py_str(value));
    }
    throw kal::ValueError("Dozwolone odpowiedzi: " + kal::text::join(allowed, ", "));
}

} // namespace

namespace detail {

std::string answer_text(const Value& answer) { return kal::py::trimmed_text(answer); }

std::string printed_path(std::string_view path) {
    // Remembered separately because the leading separator yields just an empty part, which the
    // loop drops.
    const bool rooted = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound includes path.size(), so the piece after the last separator is handled as well:
    // "/a//./b/" gives the parts "a" and "b", then an empty one that is skipped. A ".." part is
    // kept and not resolved.
    while (start <= path.size()) {
        std::size_t cut = path.find('/', start);
        if (cut == std::string_view::npos) {
            cut = path.size();
        }
        const std::string_view part = path.substr(start, cut - start);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = cut + 1;
    }
    std::string printed = rooted ? "/" : "";
    printed += kal::text::join(parts, "/");
    return printed.empty() ? "." : printed;
}

std::string choice_normal_form(std::string_view text) {
    return kal::text::casefold(kal::text::collapse_ws(text));
}

} // namespace detail

// The rules run from special to general, and the first that applies decides: the word for the
// recommended value, then kind "date", then rules tied to an id, then the plain kinds, and last
// the choice among options. Moving a general rule up would hide the id rules, since a decision of
// kind "text" may need one of them.
Value sprawdz_odpowiedz(const Value& decision, const Value& answer) {
    const std::string text = detail::answer_text(answer);

    const std::string word = kal::text::lower(text);
    if (word == "zalecane" || word == "zalecana" || word == "zalecany") {
        const Value recommended = decision.get_or("recommended");
        // The recommended value is returned without passing the checks below. When there is none,
        // or it is empty, the word is judged like an ordinary answer and may be refused.
        if (kal::py::truthy(recommended)) {
            return recommended;
        }
    }

    // Read after the shortcut above, so taking the recommendation needs neither key.
    const Value& kind = decision["kind"];
    const Value& id = decision["id"];

    if (is_text(kind, "date")) {
        const auto report = kal::plugin::require_module<ro::ModuleApi>(ro::MODULE_NAME);
        kal::plugin::require_function(report->parse_date, "parse_date", ro::MODULE_NAME);
        return report->parse_date(Value(text));
    }
    if ((is_text(kind, "subset") || is_text(kind, "text")) && starts_with(id, "gml_")) {
        const auto schema = schema_module();
        kal::plugin::require_function(schema->sprawdz_odpowiedz_gml, "sprawdz_odpowiedz_gml",
                                      lso::MODULE_NAME);
        // The untouched answer is handed on, not its trimmed text, so an answer that is a list
        // reaches the schema module as a list.
        return schema->sprawdz_odpowiedz_gml(decision, answer);
    }
    if (is_text(id, "operat_dodatkowe")) {
        namespace bo = kal::host::bundle_outline;
        const auto bundle = kal::plugin::require_module<bo::Api>(bo::MODULE_NAME);
        return bundle->sprawdz_dodatkowe(decision, answer);
    }
    if (is_text(id, "txt_zakres") || is_text(id, "mapa_zakres")) {
        if (std::optional<std::string> path = existing_file(text, {".kcd", ".dxf"})) {
            return Value(std::move(*path));
        }
        throw kal::ValueError(kScopeRefused);
    }
    // With kind "subset" or "text" this id has already returned through the "gml_" rule, so other
    // kinds arrive here.
    if (is_text(id, "gml_zrodlo")) {
        const auto schema = schema_module();
        kal::plugin::require_function(schema->zrodla_z_odpowiedzi, "zrodla_z_odpowiedzi",
                                      lso::MODULE_NAME);
        // An answer that names no source per register is no error at this point: it falls through
        // to the rules by kind, usually to the options.
        if (!schema->zrodla_z_odpowiedzi(Value(text)).empty()) {
            kal::plugin::require_function(schema->sprawdz_zrodlo_per_baza,
                                          "sprawdz_zrodlo_per_baza", lso::MODULE_NAME);
            return schema->sprawdz_zrodlo_per_baza(decision, Value(text));
        }
    }
    if (is_text(id, "mapa_gml_bazowy")) {
        // The option list is a temporary that dies with this condition, so the pointer is compared
        // with null and not kept; the text itself equals the option and is returned instead.
        if (exact_option(option_values(decision), text) != nullptr) {
            return Value(text);
        }
        if (std::optional<std::string> path = existing_file(text, {".gml"})) {
            return Value(std::move(*path));
        }
        throw kal::ValueError(kBaseMapRefused);
    }
    if (is_text(kind, "text")) {
        // The text is already trimmed, so an answer of blanks is refused as well.
        if (text.empty()) {
            throw kal::ValueError("Odpowiedz nie moze byc pusta.");
        }
        return Value(text);
    }
    if (is_text(kind, "number")) {
        return checked_number(answer);
    }
    // Any kind not handled above is treated as a choice and therefore needs "options".
    return checked_choice(decision, text);
}

} // namespace kal::operat::ledger_change_outline
