// The cadastral location of EGiB objects: the exported precinct and
// cadastral unit in which an object lies, and the precinct prefix with which
// the identifiers of parcels and boundary points begin.  The prefix comes
// from the object itself, its precinct, the TERYT precinct table installed
// with the module, or another parcel of the same precinct.

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/text/decoding.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

/// A boundary point belongs to the parcel whose vertex lies this near.
constexpr double kBoundaryVertexTolerance = 0.25;

/// The first value of the role: the fields in order, then the keys of
/// `attributes` in order.
std::string role_value(const GMLObject& obj, std::initializer_list<std::string_view> fields,
                       std::initializer_list<std::string_view> keys) {
    for (const auto name : fields) {
        const auto value = field_value(obj, name);
        if (value) {
            std::string text = pick_first_non_empty({*value});
            if (!text.empty()) {
                return text;
            }
        }
    }
    for (const auto key : keys) {
        if (const kal::Value* value = attribute(obj, key)) {
            std::string text = pick_first_non_empty({*value});
            if (!text.empty()) {
                return text;
            }
        }
    }
    return "";
}

std::string precinct_reference(const GMLObject& obj) {
    return role_value(
        obj, {"lokalizacja_dzialki_ref", "lokalizacja_konturu_ref", "lokalizacja_uzytku_ref"},
        {"lokalizacja_dzialki_ref", "lokalizacja_konturu_ref", "lokalizacja_uzytku_ref"});
}

std::string unit_reference(const GMLObject& obj) {
    return role_value(obj, {"lokalizacja_obrebu_ref"}, {"lokalizacja_obrebu_ref"});
}

std::string parcel_own_identifier(const GMLObject& obj) {
    return role_value(obj, {"numer_dzialki", "identyfikator_dzialki"},
                      {"numer_dzialki", "identyfikator_dzialki"});
}

std::string point_own_identifier(const GMLObject& obj) {
    return role_value(obj, {"identyfikator_dzialki", "numer_dzialki"},
                      {"identyfikator_dzialki", "numer_dzialki"});
}

/// An object found by reference: decided (found or not) when the reference
/// resolves to an exported gml:id at all.
struct ByReference {
    bool decided = false;
    GMLObjectPtr object;
};

ByReference object_by_reference(const std::string& reference) {
    const std::string target = resolve_export_target_id_from_href(kal::Value(reference));
    if (target.empty()) {
        return {};
    }
    const GMLObjectPtr* found = export_state().export_object_by_gml_id.find(target);
    return {true, found ? *found : nullptr};
}

/// The only exported object of the class, or null with none or several.
GMLObjectPtr only_exported(const std::string& object_type) {
    const auto objects = get_exported_objects_by_type(object_type);
    return objects.size() == 1 ? objects.front() : nullptr;
}

/// Left-pads with "0" to four characters.
std::string padded_precinct_number(const std::string& number) {
    return number.size() >= 4 ? number : std::string(4 - number.size(), '0') + number;
}

/// The precinct number a precinct object hints at: the last one to four
/// digits of its number or name.
std::string precinct_number_hint(const GMLObject* precinct) {
    if (!precinct) {
        return "";
    }
    static const kal::re::Regex trailing_digits("(\\d{1,4})$");
    const std::string hint = role_value(*precinct, {"numer_obrebu", "nazwa_obrebu"}, {});
    const auto match = trailing_digits.search(hint);
    if (!match) {
        return "";
    }
    return padded_precinct_number(match->group(1).value_or(""));
}

/// Splits the table text into records of raw fields by the common CSV
/// rules: ";" between fields, double quotes around a field, a doubled quote
/// inside quotes for a quote, line breaks inside quotes kept.  A blank line
/// is a record without fields.
std::vector<std::vector<std::string>> csv_records(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool in_quotes = false;
    // Whether the current field has begun (a character, a quote, or a
    // separator before it), so that "a;" has two fields and "" none.
    bool field_open = false;
    bool content_seen = false;
    const auto end_field = [&] {
        fields.push_back(field);
        field.clear();
        content_seen = false;
    };
    const auto end_record = [&] {
        if (field_open) {
            end_field();
        }
        records.push_back(fields);
        fields.clear();
        field_open = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') {
            throw kal::ValueError(std::string("Tabela obrebow TERYT ") + TERYT_TABLE_FILE +
                                  " zawiera znak NUL i nie jest poprawnym plikiem CSV.");
        }
        if (in_quotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == ';') {
            end_field();
            field_open = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            end_record();
        } else if (c == '"' && !content_seen) {
            in_quotes = true;
            field_open = true;
            content_seen = true;
        } else {
            field += c;
            field_open = true;
            content_seen = true;
        }
    }
    if (field_open || !fields.empty()) {
        end_record();
    }
    return records;
}

std::vector<kal::Value> read_table(const std::string& bytes) {
    const std::string_view content = kal::text::skip_utf8_bom(bytes);
    if (!kal::utf8::is_valid(content)) {
        throw kal::UnicodeError(std::string("Tabela obrebow TERYT ") + TERYT_TABLE_FILE +
                                " nie jest zapisana w UTF-8.");
    }
    const auto records = csv_records(content);
    std::vector<kal::Value> rows;
    if (records.empty()) {
        return rows;
    }
    std::vector<std::string> names;
    for (const auto& name : records.front()) {
        names.push_back(kal::text::py_strip(name));
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& record = records[r];
        if (record.empty()) {
            continue;
        }
        kal::Value row = kal::Value::map();
        for (std::size_t i = 0; i < record.size() && i < names.size(); ++i) {
            if (names[i].empty()) {
                continue;
            }
            row.set(names[i], kal::Value(kal::text::py_strip(record[i])));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string row_text(const kal::Value& row, std::string_view column) {
    const kal::Value* value = row.find(column);
    return value && value->is_str() ? value->as_str() : std::string();
}

/// The full precinct identifier of the table for a unit code and a precinct
/// number.  With an empty precinct number a unit's row is taken only when the
/// unit has exactly one precinct in the table: the prefix of another precinct
/// would put the parcel into the wrong precinct.
struct TableAnswer {
    std::string prefix;
    /// The unit has several precincts and nothing tells which one is meant.
    bool ambiguous = false;
};

TableAnswer precinct_from_table(const std::string& unit_code, const std::string& precinct_number) {
    const auto& rows = load_teryt_obreb_rows();
    std::string only_match;
    std::size_t unit_precincts = 0;
    for (const auto& row : rows) {
        if (!row.contains("Jednostka_Kod") || row_text(row, "Jednostka_Kod") != unit_code) {
            continue;
        }
        const std::string full = row_text(row, "Pelny_TERYT");
        if (!precinct_number.empty()) {
            if (!row.contains("Obreb_Kod") ||
                padded_precinct_number(row_text(row, "Obreb_Kod")) != precinct_number) {
                continue;
            }
            if (EGIB_OBREB_RE().match(full)) {
                return {full, false};
            }
            continue;
        }
        // A precinct listed twice is still one precinct.
        if (EGIB_OBREB_RE().match(full) && full != only_match) {
            ++unit_precincts;
            if (unit_precincts == 1) {
                only_match = full;
            }
        }
    }
    if (unit_precincts == 1) {
        return {only_match, false};
    }
    return {"", unit_precincts > 1};
}

/// Says once per export that the precinct table could not complete a
/// parcel's identifier, so that a short idDzialki is never written without
/// a word: the table is missing (or empty), or it has no row for the unit.
void warn_table_gave_no_prefix(const std::string& unit_code, const std::string& precinct_number) {
    const std::string path = teryt_table_path().string();
    std::string cause;
    if (load_teryt_obreb_rows().empty()) {
        std::error_code error;
        cause = std::filesystem::is_regular_file(teryt_table_path(), error)
                    ? "tabela obrebow TERYT " + path + " nie zawiera zadnego obrebu"
                    : "nie znaleziono tabeli obrebow TERYT (szukano: " + path + ")";
    } else {
        cause = "tabela obrebow TERYT " + path + " nie ma wiersza dla jednostki ewidencyjnej " +
                unit_code + (precinct_number.empty() ? "" : " i obrebu " + precinct_number);
    }
    add_program_warning("EGIB: " + cause +
                        "; dzialki bez identyfikatora obrebu zapisano z krotkim idDzialki (bez "
                        "prefiksu obrebu). Uzupelnij tabele albo identyfikatory obrebow i "
                        "popraw te dzialki przed oddaniem do PODGiK.");
}

double plane_distance(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

} // namespace

std::filesystem::path teryt_table_path() {
    return kal::fs::module_dir(MODULE_NAME) / "data" / TERYT_TABLE_FILE;
}

const std::vector<kal::Value>& load_teryt_obreb_rows() {
    auto& cache = export_state().teryt_obreb_rows;
    if (cache) {
        return *cache;
    }
    std::string bytes;
    bool readable = true;
    try {
        bytes = kal::fs::read_file_bytes(teryt_table_path());
    } catch (const kal::OsError&) {
        // A missing or unreadable table is an empty one, for good.
        readable = false;
    }
    cache = readable ? read_table(bytes) : std::vector<kal::Value>{};
    return *cache;
}

std::string extract_obreb_prefix(const kal::Value& text) {
    const std::string trimmed = pick_first_non_empty({text});
    if (trimmed.empty()) {
        return "";
    }
    if (EGIB_OBREB_RE().match(trimmed)) {
        return trimmed;
    }
    if (EGIB_ID_DZIALKI_RE().match(trimmed)) {
        return trimmed.substr(0, trimmed.rfind('.'));
    }
    return "";
}

GMLObjectPtr resolve_obreb_object_for_egib(const GMLObject& obj) {
    const ByReference by_reference = object_by_reference(precinct_reference(obj));
    if (by_reference.decided) {
        return by_reference.object;
    }
    if (auto containing = find_containing_polygon_object(obj, "EGB_ObrebEwidencyjny")) {
        return containing;
    }
    return only_exported("EGB_ObrebEwidencyjny");
}

GMLObjectPtr resolve_jednostka_object_for_egib(const GMLObject& obj, const GMLObject* obreb_obj) {
    ByReference by_reference = object_by_reference(unit_reference(obj));
    if (by_reference.decided) {
        return by_reference.object;
    }
    if (obreb_obj) {
        by_reference = object_by_reference(unit_reference(*obreb_obj));
        if (by_reference.decided) {
            return by_reference.object;
        }
    }
    if (auto containing = find_containing_polygon_object(obj, "EGB_JednostkaEwidencyjna")) {
        return containing;
    }
    return only_exported("EGB_JednostkaEwidencyjna");
}

std::string resolve_obreb_prefix_for_dzialka(const GMLObject& obj) {
    return resolve_obreb_prefix_for_dzialka_checked(obj).prefix;
}

ObrebPrefix resolve_obreb_prefix_for_dzialka_checked(const GMLObject& obj) {
    std::string prefix = extract_obreb_prefix(kal::Value(parcel_own_identifier(obj)));
    if (!prefix.empty()) {
        return {prefix, false};
    }
    const GMLObjectPtr precinct = resolve_obreb_object_for_egib(obj);
    if (precinct) {
        prefix = extract_obreb_prefix(kal::Value(role_value(
            *precinct, {"numer_obrebu", "id_obrebu", "idObrebu"}, {"numer_obrebu", "idObrebu"})));
        if (!prefix.empty()) {
            return {prefix, false};
        }
    }

    const GMLObjectPtr unit = resolve_jednostka_object_for_egib(obj, precinct.get());
    const std::string unit_code =
        unit ? role_value(*unit, {"id_jednostki_ewid"}, {"id_jednostki_ewid"}) : std::string();
    bool ambiguous = false;
    const std::string precinct_number = precinct_number_hint(precinct.get());
    if (!unit_code.empty()) {
        const TableAnswer answer = precinct_from_table(unit_code, precinct_number);
        if (!answer.prefix.empty()) {
            return {answer.prefix, false};
        }
        ambiguous = answer.ambiguous;
    }

    if (precinct) {
        for (const auto& parcel : get_exported_objects_by_type("EGB_DzialkaEwidencyjna")) {
            const std::string other =
                extract_obreb_prefix(kal::Value(parcel_own_identifier(*parcel)));
            if (other.empty()) {
                continue;
            }
            const GMLObjectPtr other_precinct = resolve_obreb_object_for_egib(*parcel);
            if (other_precinct && other_precinct->gml_id == precinct->gml_id) {
                return {other, false};
            }
        }
    }
    if (!unit_code.empty() && !ambiguous) {
        // The table was needed and gave nothing: the parcel's number stays short.
        warn_table_gave_no_prefix(unit_code, precinct_number);
    }
    return {"", ambiguous};
}

std::string resolve_obreb_prefix_for_boundary_point(const GMLObject& obj) {
    const std::string own = extract_obreb_prefix(kal::Value(point_own_identifier(obj)));
    if (!own.empty()) {
        return own;
    }
    GMLObjectPtr parcel = find_containing_polygon_object(obj, "EGB_DzialkaEwidencyjna");
    if (!parcel && !obj.coordinates.empty()) {
        const Point position = obj.coordinates.front();
        double best = 0.0;
        for (const auto& candidate : get_exported_objects_by_type("EGB_DzialkaEwidencyjna")) {
            for (const auto& vertex : polygon_vertices(candidate->coordinates)) {
                const double distance = plane_distance(position, vertex);
                if (distance > kBoundaryVertexTolerance) {
                    continue;
                }
                // Strictly nearer only: on a tie the parcel met first stays.
                if (!parcel || distance < best) {
                    parcel = candidate;
                    best = distance;
                }
            }
        }
    }
    if (!parcel) {
        return "";
    }
    return resolve_obreb_prefix_for_dzialka(*parcel);
}

} // namespace kal::sketchboard::schema_writer::detail
