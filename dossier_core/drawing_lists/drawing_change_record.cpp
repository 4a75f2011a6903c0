// The drawing editor's change record read from a decoded JSON object.

#include "dossier_core/drawing_lists/drawing_change_record.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::dossier_core {

bool nieskonczona_liczba(const Value& value) {
    if (value.is_float()) {
        return !std::isfinite(value.as_float());
    }
    if (!value.is_str()) {
        return false;
    }
    // Read as the land-use texts read an area: the unit dropped, a decimal comma as a point.
    const std::string number =
        text::replace_all(text::replace_all(value.as_str(), " ha", ""), "ha", "");
    try {
        return !std::isfinite(py::py_float(number, {.comma_as_point = true}));
    } catch (const ValueError&) {
        return false;
    }
}

namespace {

struct Reader {
    std::string opis;

    [[noreturn]] void fail(std::string_view field, const std::string& why) const {
        throw kal::ValueError(opis + ": pole \u201e" + std::string(field) + "\u201d " + why);
    }

    static bool finite_number(const Value& value) {
        return (value.is_int() || value.is_float()) && std::isfinite(value.as_float());
    }

    Value text_or_number(const Value& record, std::string_view field) const {
        const Value value = record.get_or(field);
        if (value.is_none() || value.is_str() || value.is_int() || value.is_float()) {
            return value;
        }
        fail(field,
             "musi by\u0107 tekstem lub liczb\u0105 (jest: " + py::rodzaj_wartosci(value) + ")");
    }

    /// An area: a text or a number, finite when it reads as one.
    Value area(const Value& record, std::string_view field) const {
        const Value value = text_or_number(record, field);
        if (nieskonczona_liczba(value)) {
            fail(field, "musi by\u0107 sko\u0144czon\u0105 liczb\u0105 hektar\u00f3w, a jest: " +
                            kal::py::py_repr(value));
        }
        return value;
    }

    /// An attribute map, its register area finite when it reads as a number.
    Value attribute_map(const Value& record, std::string_view field) const {
        const Value value = attributes(record, field);
        if (value.is_map()) {
            const Value* area = value.find("pole_ewidencyjne");
            if (area != nullptr && nieskonczona_liczba(*area)) {
                fail(std::string(field) + ".pole_ewidencyjne",
                     "musi by\u0107 sko\u0144czon\u0105 liczb\u0105 hektar\u00f3w, a jest: " +
                         kal::py::py_repr(*area));
            }
        }
        return value;
    }

    Value attributes(const Value& record, std::string_view field) const {
        const Value value = record.get_or(field);
        if (value.is_none() || value.is_map()) {
            return value;
        }
        fail(field,
             "musi by\u0107 map\u0105 atrybut\u00f3w (jest: " + py::rodzaj_wartosci(value) + ")");
    }

    Value points(const Value& record, std::string_view field) const {
        const Value value = record.get_or(field);
        if (value.is_none()) {
            return value;
        }
        if (!value.is_list()) {
            fail(field, "musi by\u0107 list\u0105 punkt\u00f3w (jest: " +
                            py::rodzaj_wartosci(value) + ")");
        }
        std::size_t position = 0;
        for (const Value& point : value.elements()) {
            ++position;
            bool good = false;
            if (point.is_list()) {
                good =
                    point.size() >= 2 && finite_number(point.at(0)) && finite_number(point.at(1));
            } else if (point.is_map()) {
                const Value* x = point.find("x");
                const Value* y = point.find("y");
                good = x != nullptr && y != nullptr && finite_number(*x) && finite_number(*y);
            }
            if (!good) {
                fail(field,
                     "(punkt nr " + std::to_string(position) +
                         ") nie jest par\u0105 liczb (Y, X) ani map\u0105 {x, y} z liczbami: " +
                         kal::py::py_repr(point));
            }
        }
        return value;
    }
};

} // namespace

std::string DrawingChangeRecord::status_text() const { return kal::py::text_or_empty(status); }

Value DrawingChangeRecord::to_value() const {
    Value record = Value::map();
    const std::pair<const char*, const Value*> fields[] = {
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
    for (const auto& [name, value] : fields) {
        if (!value->is_none()) {
            record.set(name, *value);
        }
    }
    return record;
}

DrawingChangeRecord czytaj_rekord_zmiany(const Value& record, const std::string& opis) {
    const Reader reader{opis.empty() ? std::string("Rekord zmiany") : opis};
    if (!record.is_map()) {
        throw kal::ValueError(reader.opis + " musi by\u0107 obiektem JSON (jest: " +
                              py::rodzaj_wartosci(record) + ")");
    }
    DrawingChangeRecord change;
    change.status = reader.text_or_number(record, "status");
    change.numer = reader.text_or_number(record, "numer");
    change.local_id = reader.text_or_number(record, "local_id");
    change.old_points = reader.points(record, "old_points");
    change.new_points = reader.points(record, "new_points");
    change.old_attributes = reader.attribute_map(record, "old_attributes");
    change.new_attributes = reader.attribute_map(record, "new_attributes");
    change.powierzchnia_stara = reader.area(record, "powierzchnia_stara");
    change.powierzchnia_nowa = reader.area(record, "powierzchnia_nowa");
    return change;
}

Value punkty_rysunku(const Value& points) {
    if (!points.is_list()) {
        return Value();
    }
    Value out = Value::list();
    for (const Value& point : points.elements()) {
        const Value* x = point.is_map() ? point.find("x") : nullptr;
        const Value* y = point.is_map() ? point.find("y") : nullptr;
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
        out.push_back(point.is_sequence() && point.size() >= 2
                          ? Value::map({{"x", point.at(1)}, {"y", point.at(0)}})
                          : point);
    }
    return out;
}

std::size_t liczba_punktow(const Value& points) { return points.is_sequence() ? points.size() : 0; }

} // namespace kal::dossier_core
