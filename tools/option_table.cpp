// The options of a command as one table of rows.

#include "tools/option_table.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "common/text/text.hpp"

namespace kal::tools {

namespace {

// A row's own `usage` is returned verbatim, so it must carry any brackets and "..." itself.
// Otherwise a text row "--set" with placeholder "FIELD=VALUE" gives "[--set FIELD=VALUE]", with
// "..." added when it is repeatable. A required row returns earlier and so never gets the "...".
std::string row_usage(const OptionRow& row) {
    if (!row.usage.empty()) {
        return row.usage;
    }
    const std::string core =
        row.kind == OptionKind::flag ? row.name : row.name + " " + option_placeholder(row);
    if (row.required) {
        return core;
    }
    return "[" + core + "]" + (row.repeatable ? "..." : "");
}

} // namespace

// An explicit placeholder wins even for a choice. With none, the choices "gml" and "txt" give
// "gml|txt", while any other kind gives an empty string.
std::string option_placeholder(const OptionRow& row) {
    if (!row.placeholder.empty() || row.kind != OptionKind::choice) {
        return row.placeholder;
    }
    return text::join(row.choices, "|");
}

namespace {

// Joins the choices for a sentence: one stands alone, two give "a albo b", three give "a, b albo
// c". The separator is chosen before each item but the first, and the last item gets " albo ".
std::string choice_list(const std::vector<std::string>& choices) {
    std::string list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) {
            list += i + 1 == choices.size() ? " albo " : ", ";
        }
        list += choices[i];
    }
    return list;
}

// The map is a function-local static, built on first use, so an OptionTableRegistration at
// namespace scope can fill it during static initialisation, whatever the order of the source
// files. It holds plain pointers and owns no table.
std::map<std::string, const OptionTable*>& registered_tables() {
    static std::map<std::string, const OptionTable*> tables;
    return tables;
}

} // namespace

std::string OptionTable::usage() const {
    if (!forms.empty()) {
        std::string out;
        for (const std::vector<UsagePart>& form : forms) {
            std::string line;
            for (const UsagePart& part : form) {
                // The lookup needs the part's exact text to be a row's name. A word that starts
                // with "--" but names no row stays null here and is printed as it stands.
                const OptionRow* option = part.text.starts_with("--") ? row(part.text) : nullptr;
                std::string shown = part.text;
                // A required part is built from the name and placeholder directly, so the row's
                // `usage` and its brackets are bypassed. A required flag enters neither branch and
                // shows its bare name, already in `shown`.
                if (option != nullptr && part.required && option->kind != OptionKind::flag) {
                    shown = option->name + " " + option_placeholder(*option);
                } else if (option != nullptr && !part.required) {
                    // Brackets now depend on the row: one with `required` set is still shown
                    // without them, though the part itself is not marked required.
                    shown = row_usage(*option);
                }
                line += (line.empty() ? "" : " ") + shown;
            }
            out += (out.empty() ? "" : " | ") + line;
        }
        return out;
    }
    std::string out = before;
    for (const OptionRow& option : rows) {
        if (!option.refused.empty()) {
            continue;
        }
        out += (out.empty() ? "" : " ") + row_usage(option);
    }
    if (!after.empty()) {
        out += (out.empty() ? "" : " ") + after;
    }
    return out;
}

// Options are added by name only, with the part's `required` left false, so usage() later renders
// each through row_usage() and the row's own flags decide the brackets. Refused rows are left out,
// as in the plain synopsis.
std::vector<UsagePart> OptionTable::form() const {
    std::vector<UsagePart> parts;
    const auto words = [&parts](const std::string& line) {
        for (std::string& word : text::py_split(line)) {
            parts.push_back({std::move(word)});
        }
    };
    words(before);
    for (const OptionRow& option : rows) {
        if (option.refused.empty()) {
            parts.push_back({option.name});
        }
    }
    words(after);
    return parts;
}

// The pointer leads into `rows`, so it is valid only while that vector is unchanged. If two rows
// share a name, the first one is found.
const OptionRow* OptionTable::row(std::string_view name) const {
    const auto found = std::find_if(
        rows.begin(), rows.end(), [name](const OptionRow& option) { return option.name == name; });
    return found == rows.end() ? nullptr : &*found;
}

bool OptionValues::given(std::string_view name) const { return m_values.contains(name); }

std::string OptionValues::text(std::string_view name) const {
    // Once read_options() has returned nothing, each entry holds at least one value, which back()
    // relies on. For a repeatable option this yields the last value given.
    if (const auto found = m_values.find(name); found != m_values.end()) {
        return found->second.back();
    }
    const OptionRow* option = m_table->row(name);
    return option == nullptr ? std::string() : option->default_value;
}

// Unlike text(), this ignores the row's default, so a caller can tell an empty value that was
// given from an option that was left out.
std::optional<std::string> OptionValues::given_text(std::string_view name) const {
    if (const auto found = m_values.find(name); found != m_values.end()) {
        return found->second.back();
    }
    return std::nullopt;
}

// Goes through text(), so a default is parsed like a given value. With neither, the empty string
// is no whole number and the result is nothing.
std::optional<std::int64_t> OptionValues::number(std::string_view name) const {
    return whole_number(text(name));
}

// The row's default is not included: an option that was not given yields an empty list.
std::vector<std::string> OptionValues::all(std::string_view name) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::vector<std::string>() : found->second;
}

// The row is repeatable, so without the fixed `usage` row_usage() would append "..." to its
// synopsis.
OptionRow catalog_row() {
    return {.name = "--catalog",
            .placeholder = "FILE",
            .repeatable = true,
            .usage = "[--catalog FILE]",
            .missing = "po --catalog podaj wartość"};
}

std::optional<std::vector<std::string>> register_names(const std::string& text,
                                                       std::string& unknown) {
    std::vector<std::string> registers;
    // The parameter `text` does not hide the namespace here, because a name before "::" is looked
    // up among namespaces and types only. Order and repeats are kept: "gesut, egib" gives GESUT,
    // EGIB.
    for (const auto& name : text::py_split(text, ",")) {
        const std::string key = text::upper(text::py_strip(name));
        if (key != "EGIB" && key != "BDOT500" && key != "GESUT" && key != "PRPOG") {
            unknown = name;
            return std::nullopt;
        }
        registers.push_back(key);
    }
    return registers;
}

// `may_be_empty` lets an empty value past the missing-value test, so `check` decides on it. The
// check keeps only the verdict, so code that needs the list calls register_names() on the text
// again.
OptionRow registers_row() {
    return {.name = "--registers",
            .placeholder = "EGIB,BDOT500,GESUT",
            .may_be_empty = true,
            .missing = "po --registers podaj wartość",
            .check = [](const std::string& text) -> std::optional<std::string> {
                std::string unknown;
                if (register_names(text, unknown)) {
                    return std::nullopt;
                }
                return "nieznany rejestr '" + unknown + "' (EGIB, BDOT500, GESUT, PRPOG)";
            }};
}

// The sentence is built from `row.name`, so the name must be set before the call.
OptionRow with_missing_po(OptionRow row) {
    row.missing = "po " + row.name + " podaj wartość";
    return row;
}

std::optional<std::int64_t> whole_number(const std::string& text) {
    // Eighteen digits reach at most 999999999999999999, below the 64-bit limit of about 9.22e18,
    // so stoll cannot overflow. Signs and spaces are refused, so the result is never negative;
    // "007" reads as 7.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(text);
}

// The kind is tested first, so a row's `check` on a whole number or a choice sees only values that
// already passed. An empty `check` must not be called, since std::function would throw.
std::optional<std::string> option_value_problem(const OptionRow& row, const std::string& value) {
    if (row.kind == OptionKind::whole_number && !whole_number(value)) {
        return row.name + " wymaga liczby całkowitej, podano '" + value + "'";
    }
    if (row.kind == OptionKind::choice &&
        std::find(row.choices.begin(), row.choices.end(), value) == row.choices.end()) {
        return row.name + " przyjmuje " + choice_list(row.choices) + ", a nie " + value;
    }
    return row.check ? row.check(value) : std::nullopt;
}

std::optional<std::string> equals_form_problem(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    // A position below 3 means no name between the dashes and the sign, as in "--=x". The npos
    // test has to come before the iterator arithmetic. Only the first "=" splits, so "--set=A=B"
    // suggests "--set A=B".
    if (!arg.starts_with("--") || equals == std::string::npos || equals < 3 ||
        !std::all_of(
            arg.begin() + 2, arg.begin() + static_cast<std::ptrdiff_t>(equals),
            [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; })) {
        return std::nullopt;
    }
    return "zapis " + arg + " nie jest przyjmowany; podaj " + arg.substr(0, equals) + " " +
           arg.substr(equals + 1);
}

std::optional<std::string> read_options(const OptionTable& table,
                                        const std::vector<std::string>& args, OptionValues& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The whole argument is compared with the row names, so options and positional arguments
        // may be mixed in any order.
        const OptionRow* option = table.row(arg);
        if (option == nullptr) {
            if (auto problem = equals_form_problem(arg)) {
                return problem;
            }
            const bool dashed =
                arg.starts_with("--") || (table.single_dash_options && arg.starts_with("-"));
            // A single-dash argument, a lone "-" included, counts as positional unless the table
            // sets `single_dash_options`; then even "-5" is refused.
            if (!table.positional || dashed) {
                return table.unknown + arg + table.unknown_end;
            }
            // The count is tested before the push: with a limit of 2, the third positional
            // argument is refused.
            if (out.m_positional.size() >= table.positional_limit) {
                if (table.extra.empty()) {
                    return table.unknown + arg + table.unknown_end;
                }
                return table.extra + ": " + arg;
            }
            out.m_positional.push_back(arg);
            continue;
        }
        // Tested before the value is looked for, so the refusal is the same whether or not a value
        // follows.
        if (!option->refused.empty()) {
            return option->refused;
        }
        std::string value;
        if (option->kind != OptionKind::flag) {
            // The bounds test comes first, so the next argument is read only if it exists.
            if (i + 1 >= args.size() || (args[i + 1].empty() && !option->may_be_empty)) {
                return option->missing.empty() ? "brak wartości opcji " + arg : option->missing;
            }
            // Advancing `i` consumes the value, so it is never looked up as an option itself:
            // "--out --json" makes "--json" the value of --out.
            value = args[++i];
        }
        std::vector<std::string>& values = out.m_values[arg];
        // Repetition is tested before the value: "--scale 500 --scale x" reports the option given
        // twice, not the bad number.
        if (!values.empty() && !option->repeatable) {
            return "opcja " + arg + " podana dwa razy";
        }
        if (option->kind != OptionKind::flag) {
            if (std::optional<std::string> problem = option_value_problem(*option, value)) {
                return problem;
            }
        }
        // A flag stores an empty string, which makes given() true and lets a second occurrence be
        // noticed. Its text() is therefore empty, so flags are asked through given().
        values.push_back(value);
    }
    return std::nullopt;
}

// On false, `out` may already hold the arguments read before the refused one, so it should not be
// used.
bool read_command_args(std::string_view command, const OptionTable& table,
                       const std::vector<std::string>& args, OptionValues& out) {
    if (const std::optional<std::string> problem = read_options(table, args, out)) {
        std::cerr << "kalviron " << command << ": " << *problem << "\n";
        return false;
    }
    return true;
}

std::string shared_option_description(std::string_view option) {
    static const std::map<std::string, std::string, std::less<>> shared = {
        {"--project",
         "plik bazy dokumentacji projektu (SQLite), jak go zakłada kalviron project init"},
        {"--id", "id projektu w bazie (domyślnie pierwszy projekt bazy; kalviron project list je "
                 "wypisuje)"},
        {"--json", "wynik jako jeden dokument JSON, sam na standardowym wyjściu"},
        {"--out", "plik wyniku (zapisywany obok i przemianowywany po sukcesie)"},
        {"--scale", "mianownik skali rysunku 1:N (domyślnie 500)"},
        {"--base", "plik GML bazowy, z którego pochodzi rysunek (stan przed pracą)"},
        {"--xsd-dir",
         "folder schematów XSD rejestrów (domyślnie ustawienie hosta albo kopia w drzewie budowy)"},
        {"--catalog",
         "katalog OGC, przez który importy schematów rozwiązują się lokalnie (bez sieci)"},
        {"--registers",
         "rejestry do zapisania, po przecinku: EGIB, BDOT500, GESUT (domyślnie wszystkie)"},
        {"--no-xsd", "bez kontroli schematem XSD (na maszynie bez schematów rejestrów)"},
        {"--timings", "czasy etapów na standardowym wyjściu błędów"},
        {"--subjects",
         "działki przedmiotowe: identyfikatory albo numery po przecinku (puste: żadna)"},
        {"--answers", "plik JSON z odpowiedziami na pytania i okna (skrypt zamiast użytkownika)"},
        {"--dzialki",
         "id wierszy działek (Dzialka) projektu, po przecinku (kalviron project show je wypisuje)"},
        {"--source",
         "źródło punktów stanu nowego: gml (GML stanu nowego, domyślnie) albo txt (wykaz TXT)"},
        {"--division", "tryb podziału: punkty działek po podziale mapowane na działkę dzieloną"},
        {"--pairs", "plik JSON zdarzeń okna parowania punktów (jak w point-mapping); bez niego: "
                    "to, co okno proponuje"},
        {"--przed-podzialem", "dane GML przed podziałem zamiast GML stanu nowego"},
        {"--mode", "tryb (wartości w synopsie)"},
        {"--extent", "zakres: rysunek DXF albo plik encji"},
        // The options the document kinds share.
        {"--data-dokumentu", "data dokumentu drukowana zamiast dzisiejszej (np. 06.05.2024)"},
        {"--out-dir", "folder, do którego idą pliki dokumentów (domyślnie bieżący)"},
        {"--save", "zapisuje dokument w bazie projektu (nowa wersja dokumentu tej samej nazwy); "
                   "plik wtedy tylko z --out"},
        {"--nazwa", "nazwa zapisanego dokumentu (domyślnie nazwa rodzaju)"},
        {"--mimo-brakow", "generuje mimo braków atrybutów punktów zmienionych i nowych"},
        {"--mapping", "plik JSON mapowania punktów, jak je zapisuje kalviron point-mapping --out"},
    };
    // The map's std::less<> lets find() take the string_view without building a string.
    const auto found = shared.find(option);
    return found == shared.end() ? std::string() : found->second;
}

const OptionTable* option_table_of(const std::string& path) {
    const auto found = registered_tables().find(path);
    return found == registered_tables().end() ? nullptr : found->second;
}

OptionTableRegistration::OptionTableRegistration(const std::string& path,
                                                 const OptionTable& table) {
    // Only the address is stored, so the table must outlive later lookups. Registering the same
    // path again replaces the earlier table.
    registered_tables()[path] = &table;
}

} // namespace kal::tools
