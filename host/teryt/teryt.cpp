/*
 * Reads a semicolon-separated register into rows and answers lookups of official names and codes
 * over them. The rows go into one unchanging Register that the functions of the Api share, and
 * registration publishes that Api. Name lookups try the codes carried by their arguments first and
 * the written name second, and raise an error only when these give no row. Extracting a code from
 * a text and finding a project's location use patterns alone and need no rows.
 */
#include "host/teryt/teryt.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"

namespace kal::host::teryt {

namespace {

using admin_boundary_checks::LocationValidationError;

/// Fields of one line: ";" separates, double quotes quote ("" inside them).
std::vector<std::string> csv_fields(std::string_view line) {
    // Starting with one empty field makes n separators give n + 1 fields: "a;;b" becomes "a", ""
    // and "b", and an empty line gives a single empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first of the pair
            // would end the quoting. Inside quotes, Osiedle ""Nowe"" is read as Osiedle "Nowe".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The pattern is compiled on the first call and reused. It is searched for, not matched against
// the whole text, so "a 146501_1.0005.12" yields "146501_1".
const re::Regex& unit_code_pattern() {
    static const re::Regex pattern(R"(\d{6}_[0-9])");
    return pattern;
}

// This form begins with a unit code, so a text that holds a precinct identifier also yields a unit
// code.
const re::Regex& precinct_id_pattern() {
    static const re::Regex pattern(R"((\d{6}_[0-9])\.(\d{4}))");
    return pattern;
}

// An empty result means that no code was found, and the callers test for exactly that.
std::string unit_code_in(const Value& value) {
    const std::optional<re::Match> match = unit_code_pattern().search(py::text_or_empty(value));
    return match ? match->group(0).value_or("") : std::string();
}

std::string precinct_id_in(const Value& value) {
    const std::optional<re::Match> match = precinct_id_pattern().search(py::text_or_empty(value));
    return match ? match->group(0).value_or("") : std::string();
}

// The name searches below fold only the register's side, so a written name must pass through here
// before it is compared.
std::string folded(const Value& value) { return text::casefold(py::trimmed_text(value)); }

// The rows are set once and never changed, so a row pointer returned by a lookup stays valid as
// long as the Register lives. Lookups scan in table order and the first match wins.
class Register {
public:
    explicit Register(std::vector<PrecinctRow> rows) : m_rows(std::move(rows)) {}

    // A unit has one row per precinct, so the row returned stands for the unit only in its unit,
    // commune and county columns. The empty code is refused, as it would otherwise match a row
    // whose code column is blank.
    const PrecinctRow* unit_by_code(const std::string& code) const {
        for (const PrecinctRow& row : m_rows) {
            if (!code.empty() && row.unit_code == code) {
                return &row;
            }
        }
        return nullptr;
    }

    // Expects a folded, non-empty name; the callers check for blank, because here a blank name
    // would match a row with a blank column.
    const PrecinctRow* unit_by_name(const std::string& name) const {
        for (const PrecinctRow& row : m_rows) {
            if (text::casefold(row.commune_name) == name || text::casefold(row.unit_name) == name) {
                return &row;
            }
        }
        return nullptr;
    }

    const PrecinctRow* precinct_by_id(const std::string& id) const {
        for (const PrecinctRow& row : m_rows) {
            if (!id.empty() && row.precinct_id == id) {
                return &row;
            }
        }
        return nullptr;
    }

    // Searches the given unit first and the whole table second. A name used in several units thus
    // resolves to the named unit even when another unit's row comes earlier, and a name found only
    // elsewhere still matches. Without a unit code the first pass is skipped.
    const PrecinctRow* precinct_by_name(const std::string& name,
                                        const std::string& unit_code) const {
        for (const bool within_unit : {true, false}) {
            if (within_unit && unit_code.empty()) {
                continue;
            }
            for (const PrecinctRow& row : m_rows) {
                if ((!within_unit || row.unit_code == unit_code) &&
                    text::casefold(row.precinct_name) == name) {
                    return &row;
                }
            }
        }
        return nullptr;
    }

    // A known code beats the written name, so a name that matches nothing does no harm beside a
    // known code. A code the table lacks does not fail at once: the further values and then the
    // written name are still tried.
    Value unit_name(const Value& written, const ValueList& further, const Value& unit_code,
                    bool short_name) const {
        const PrecinctRow* row = unit_by_code(unit_code_in(unit_code));
        for (auto it = further.begin(); row == nullptr && it != further.end(); ++it) {
            row = unit_by_code(unit_code_in(*it));
        }
        const std::string name = folded(written);
        if (row == nullptr && !name.empty()) {
            row = unit_by_name(name);
            if (row == nullptr) {
                throw LocationValidationError("Nie rozpoznano jednostki ewidencyjnej ani gminy „" +
                                              py::trimmed_text(written) + "” w rejestrze TERYT.");
            }
        }
        // The written name is blank here, since an unmatched one has already thrown.
        if (row == nullptr) {
            const std::string code = unit_code_in(unit_code);
            if (!code.empty()) {
                throw LocationValidationError("Rejestr TERYT nie zna jednostki ewidencyjnej " +
                                              code + ".");
            }
            return Value("");
        }
        return Value(short_name ? row->commune_name : row->unit_name);
    }

    // Follows the same order as unit_name, but the location may carry only a unit code. It then
    // finds no precinct by itself and serves to narrow the search by name.
    Value precinct_name(const Value& written, const ValueList& further,
                        const Value& location) const {
        const std::string carried = precinct_id_in(location);
        const PrecinctRow* row = precinct_by_id(carried);
        for (auto it = further.begin(); row == nullptr && it != further.end(); ++it) {
            row = precinct_by_id(precinct_id_in(*it));
        }
        const std::string name = folded(written);
        if (row == nullptr && !name.empty()) {
            // Even a precinct identifier the table lacks helps here: "146501_1.0009" still limits
            // the first pass to unit "146501_1".
            row = precinct_by_name(name, unit_code_in(location));
            if (row == nullptr) {
                throw LocationValidationError("Nie rozpoznano obrębu „" +
                                              py::trimmed_text(written) + "” w rejestrze TERYT.");
            }
        }
        if (row == nullptr) {
            if (!carried.empty()) {
                throw LocationValidationError("Rejestr TERYT nie zna obrębu " + carried + ".");
            }
            return Value("");
        }
        return Value(row->precinct_name);
    }

    // One value serves as both code and name: "061304_5" is found as a code, while a text without
    // a known code is looked up as a name.
    Value commune_of(const Value& value) const {
        const PrecinctRow* row = unit_by_code(unit_code_in(value));
        const std::string name = folded(value);
        if (row == nullptr && !name.empty()) {
            row = unit_by_name(name);
        }
        if (row == nullptr) {
            if (name.empty()) {
                return Value("");
            }
            throw LocationValidationError("Nie rozpoznano jednostki ewidencyjnej „" +
                                          py::trimmed_text(value) + "” w rejestrze TERYT.");
        }
        return Value(row->commune_name);
    }

    // An unknown county is no error here, unlike an unknown unit or precinct; the text comes back
    // trimmed.
    Value county(const Value& value) const {
        const std::string name = folded(value);
        for (const PrecinctRow& row : m_rows) {
            if (!name.empty() && text::casefold(row.county_name) == name) {
                return Value(row.county_name);
            }
        }
        return Value(py::trimmed_text(value));
    }

private:
    std::vector<PrecinctRow> m_rows;
};

Value location_of(const ProjectRecord& projekt) {
    // One walk over the candidates in order: the first precinct identifier
    // ends it; the first unit code seen is the answer when none comes.
    std::string precinct;
    std::string unit;
    // Returns true when the walk can stop. A unit code is kept only while none is held, so later
    // ones never replace the first.
    auto holds_precinct = [&](const Value& candidate) {
        precinct = precinct_id_in(candidate);
        if (precinct.empty() && unit.empty()) {
            unit = unit_code_in(candidate);
        }
        return !precinct.empty();
    };
    // Either function of the record may be unset, and calling an empty std::function would throw.
    if (projekt.field && holds_precinct(projekt.field("zgl_id_obreb").value_or(Value("")))) {
        return Value(std::move(precinct));
    }
    if (projekt.visit_parcel_identifiers) {
        // The visitor expects true to go on, hence the negation.
        projekt.visit_parcel_identifiers(
            [&](const Value& identifier) { return !holds_precinct(identifier); });
    }
    return Value(!precinct.empty() ? std::move(precinct) : std::move(unit));
}

} // namespace

std::vector<PrecinctRow> read_table(const std::string& path) {
    std::string content = kal::fs::read_file_bytes(path);
    // Left in place, the mark would become part of the first column's name and the header search
    // would miss that column.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) {
        content.erase(0, 3);
    }
    const std::vector<std::string> lines = text::py_splitlines(content);
    if (lines.empty()) {
        return {};
    }
    std::vector<std::string> header = csv_fields(lines.front());
    for (std::string& name : header) {
        name = text::py_strip(name);
    }
    // Columns are located by name, so the table may order them freely and hold others besides.
    const char* const columns[] = {"Jednostka_Kod", "Gmina_Nazwa", "Jednostka_Nazwa", "Obreb_Kod",
                                   "Obreb_Nazwa",   "Pelny_TERYT", "Powiat_Nazwa"};
    std::map<std::string, std::size_t> position;
    for (const char* column : columns) {
        const auto it = std::find(header.begin(), header.end(), column);
        if (it == header.end()) {
            throw ValueError("Tabela TERYT " + path + " nie ma kolumny " + column);
        }
        position[column] = static_cast<std::size_t>(it - header.begin());
    }
    std::vector<PrecinctRow> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // A blank line would otherwise become a row of empty fields.
        if (text::py_strip(lines[i]).empty()) {
            continue;
        }
        const std::vector<std::string> fields = csv_fields(lines[i]);
        auto field = [&](const char* column) {
            const std::size_t at = position.at(column);
            // A line with too few fields gives empty text for the missing columns instead of
            // reading past the end.
            return at < fields.size() ? text::py_strip(fields[at]) : std::string();
        };
        // The values are assigned by position, so their order must follow the members of
        // PrecinctRow.
        rows.push_back(PrecinctRow{
            field("Jednostka_Kod"), field("Gmina_Nazwa"), field("Jednostka_Nazwa"),
            field("Obreb_Kod"), field("Obreb_Nazwa"), field("Pelny_TERYT"), field("Powiat_Nazwa")});
    }
    return rows;
}

// The functions that need rows each hold a share of the Register, so copies of them keep working
// after the Api is gone.
std::shared_ptr<Api> make_api(std::vector<PrecinctRow> rows) {
    const auto reg = std::make_shared<const Register>(std::move(rows));
    auto api = std::make_shared<Api>();
    api->formalna_nazwa_jednostki = [reg](const Value& written, const ValueList& further,
                                          const Value& code, bool short_name) {
        return reg->unit_name(written, further, code, short_name);
    };
    api->formalna_nazwa_obrebu = [reg](const Value& written, const ValueList& further,
                                       const Value& location) {
        return reg->precinct_name(written, further, location);
    };
    api->identyfikator_lokalizacji_projektu = location_of;
    api->kod_obrebu_z_teryt = [](const Value& value) { return Value(precinct_id_in(value)); };
    api->kod_jednostki_z_teryt = [](const Value& value) { return Value(unit_code_in(value)); };
    api->nazwa_gminy_z_jednostki = [reg](const Value& value) { return reg->commune_of(value); };
    api->nazwa_powiatu_do_dokumentu = [reg](const Value& value) { return reg->county(value); };
    return api;
}

// The table is read before anything is provided, so a failed read leaves the registry as it was.
std::shared_ptr<Api> register_standin(const std::string& table_path) {
    auto api = make_api(read_table(
        table_path.empty()
            ? (kal::fs::module_dir("host.teryt") / "data" / "teryt_jednostki.csv").string()
            : table_path));
    kal::plugin::Registry::instance().provide(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::teryt
