// The drawing editor's change record read from a decoded JSON object.

#include "dossier_core/drawing_lists/drawing_change_record.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/fields.hpp"
#include "common/value/py.hpp"

namespace kal::dossier_core {

namespace {

/// Whether an attribute holds a value: not missing, null or an empty text.
const Value* given(const Value& attributes, std::string_view key) {
    // The pointer returned leads into the caller's map and is valid only while that map lives
    // unchanged. A text of blanks alone counts as empty here.
    const Value* value = attributes.find(key);
    if (value == nullptr || value->is_none() ||
        (value->is_str() && py::trimmed_text(*value).empty())) {
        return nullptr;
    }
    return value;
}

/// The numbers of an attribute map the lists print, each when it holds a
/// value: the parcel's register area, the building's built-up area and its
/// storeys.
void attribute_numbers(const fields::Record& reader, const Value& attributes,
                       std::string_view field) {
    // The prefix makes an error name the full path, such as "new_attributes.pole_ewidencyjne".
    const std::string prefix = std::string(field) + ".";
    // Null is no value of these: the lists would print it or take the old
    // state's value for it.
    const auto refuse_null = [&](const char* key, std::string_view expected) {
        // A missing key passes; only a key present with null is refused.
        if (const Value* value = attributes.find(key); value != nullptr && value->is_none()) {
            reader.refuse(prefix + key, expected, *value);
        }
    };
    for (const auto& [key, rule] : {std::pair{"pole_ewidencyjne", &fields::HECTARES},
                                    std::pair{"powierzchnia_zabudowy", &fields::SQUARE_METRES},
                                    std::pair{"powZabudowy", &fields::SQUARE_METRES}}) {
        // This has to come before the check of the number, because given() reports a null as
        // absent and would let it through.
        refuse_null(key, rule->expected);
        if (const Value* value = given(attributes, key);
            value != nullptr && fields::number_problem(*value, "", *rule)) {
            reader.refuse(prefix + key, rule->expected, *value);
        }
    }
    for (const char* key : {"liczba_kondygnacji", "liczba_kondygnacji_nadziemnych",
                            "liczba_kondygnacji_podziemnych"}) {
        refuse_null(key, "liczbą całkowitą od 0 do 1000");
        // Both limits belong to the range: 0 and 1000 pass, -1 and 1001 are refused. An empty text
        // is skipped, as with the areas.
        if (const Value* value = given(attributes, key);
            value != nullptr && fields::integer_problem(*value, "", 0, 1000)) {
            reader.refuse(prefix + key, "liczbą całkowitą od 0 do 1000", *value);
        }
    }
    // The accuracy code of the area: 1 or 2, as a text or a whole number.
    constexpr std::string_view accuracy = "kodem dokładności 1 albo 2 (tekstem albo liczbą)";
    refuse_null("dokladnosc_reprezentacji_pola", accuracy);
    if (const Value* value = given(attributes, "dokladnosc_reprezentacji_pola");
        value != nullptr && fields::integer_problem(*value, "", 1, 2)) {
        reader.refuse(prefix + "dokladnosc_reprezentacji_pola", accuracy, *value);
    }
}

Value attribute_map(const fields::Record& reader, std::string_view field) {
    const Value value = reader.object(field);
    // A value that is not a map has no numbers to check and is returned as it came.
    if (value.is_map()) {
        attribute_numbers(reader, value, field);
    }
    return value;
}

Value points(const fields::Record& reader, std::string_view field) {
    const Value value = reader.list(field);
    if (!value.is_list()) {
        return value;
    }
    // Entries are named by their zero-based index, so a bad northing in the third pair of the new
    // outline is reported as "new_points[2][1]".
    for (std::size_t k = 0; k < value.size(); ++k) {
        const Value& point = value.elements()[k];
        const std::string name = std::string(field) + "[" + std::to_string(k) + "]";
        std::vector<std::pair<std::string, const Value*>> coordinates;
        // Only the first two elements are checked; further ones stay in the record unread. The
        // pointers collected here lead into `value`, which outlives the loop.
        if (point.is_list() && point.size() >= 2) {
            coordinates = {{name + "[0]", &point.at(0)}, {name + "[1]", &point.at(1)}};
        } else if (point.is_map() && point.find("x") != nullptr && point.find("y") != nullptr) {
            // Both keys must be present; a map with just one of them is refused below.
            coordinates = {{name + ".x", point.find("x")}, {name + ".y", point.find("y")}};
        } else {
            reader.refuse(name, "parą liczb (Y, X) albo mapą {x, y}", point);
        }
        // A number within the reach of positions; a text is none here.
        for (const auto& [axis, number] : coordinates) {
            // Booleans are excluded by name, so that true cannot pass as a coordinate. The range
            // is checked last, on values known to be numbers.
            if (!number->is_number() || number->is_bool() ||
                fields::number_problem(*number, axis, fields::COORDINATE)) {
                reader.refuse(axis, "liczbą metrów od -1000000000 do 1000000000", *number);
            }
        }
    }
    return value;
}

} // namespace

std::string DrawingChangeRecord::status_text() const { return kal::py::text_or_empty(status); }

Value DrawingChangeRecord::to_value() const {
    Value record = Value::map();
    // The order of this table is the order in which the fields are set in the map. A field added
    // to the struct needs an entry here and in the list of keys czytaj_rekord_zmiany accepts, or
    // it is lost on the way out or refused on the way in.
    const std::pair<const char*, const Value*> named[] = {
        {"status", &status},
        {"numer", &numer},
        {"local_id", &local_id},
        {"old_points", &old_points},
        {"new_points", &new_points},
        {"old_attributes", &old_attributes},
        {"new_attributes", &new_attributes},
        {"powierzchnia_stara", &powierzchnia_stara},
        {"powierzchnia_nowa", &powierzchnia_nowa},
    };
    for (const auto& [name, value] : named) {
        // Null fields are left out, not written as null, because czytaj_rekord_zmiany accepts a
        // missing field but refuses one that is present and null.
        if (!value->is_none()) {
            record.set(name, *value);
        }
    }
    return record;
}

DrawingChangeRecord czytaj_rekord_zmiany(const Value& record, const std::string& opis) {
    const fields::Record reader(record, opis.empty() ? std::string("Rekord zmiany") : opis);
    // Checking the keys first means a misspelt field is refused and not silently taken as missing.
    reader.only_keys({"status", "numer", "local_id", "old_points", "new_points", "old_attributes",
                      "new_attributes", "powierzchnia_stara", "powierzchnia_nowa"});
    DrawingChangeRecord change;
    // Any text is accepted as status; without the field it stays null, which status_text() gives
    // as "".
    if (const auto status = reader.text("status")) {
        change.status = Value(*status);
    }
    change.numer = reader.text_or_number("numer");
    change.local_id = reader.text_or_number("local_id");
    // The outlines are checked but not converted: pairs and maps stay as given, and callers pick
    // the axes with punkty_rysunku or punkty_geodezyjne.
    change.old_points = points(reader, "old_points");
    change.new_points = points(reader, "new_points");
    change.old_attributes = attribute_map(reader, "old_attributes");
    change.new_attributes = attribute_map(reader, "new_attributes");
    // These areas are the record's own and are checked apart from "pole_ewidencyjne" in the
    // attribute maps; the two are not compared.
    change.powierzchnia_stara = reader.number("powierzchnia_stara", fields::HECTARES);
    change.powierzchnia_nowa = reader.number("powierzchnia_nowa", fields::HECTARES);
    return change;
}

Value punkty_rysunku(const Value& points) {
    // Null tells a value that is no list from an empty outline, which gives an empty list.
    if (!points.is_list()) {
        return Value();
    }
    Value out = Value::list();
    for (const Value& point : points.elements()) {
        const Value* x = point.is_map() ? point.find("x") : nullptr;
        const Value* y = point.is_map() ? point.find("y") : nullptr;
        // The map {x: 5700000, y: 7500000} becomes the pair [7500000, 5700000], easting first. A
        // map lacking either key passes through unchanged, so the number of entries and their
        // order are kept.
        out.push_back(x != nullptr && y != nullptr ? Value::list({*y, *x}) : point);
    }
    return out;
}

Value punkty_geodezyjne(const Value& points) {
    if (!points.is_list()) {
        return Value();
    }
    Value out = Value::list();
    for (const Value& point : points.elements()) {
        // The reverse swap: [7500000, 5700000] becomes {x: 5700000, y: 7500000}. Elements after
        // the second are dropped, and an entry shorter than two passes through unchanged.
        out.push_back(point.is_sequence() && point.size() >= 2
                          ? Value::map({{"x", point.at(1)}, {"y", point.at(0)}})
                          : point);
    }
    return out;
}

// Counts entries without looking at them, so malformed points and a repeated closing vertex count
// too.
std::size_t liczba_punktow(const Value& points) { return points.is_sequence() ? points.size() : 0; }

} // namespace kal::dossier_core
