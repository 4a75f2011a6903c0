// Target area of a state-new parcel (register or geometry), its border test
// and the coverage of its recalculated land-use rows.

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/landuse/landuse.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"

namespace kal::dossier_core::detail {

namespace {

double number_of(const Value& value) {
    if (value.is_number()) {
        return value.as_float();
    }
    if (value.is_str()) {
        return py::py_float(value.as_str());
    }
    throw TypeError(
        "Wartość nie jest liczbą ani tekstem liczby (jest: " + py::rodzaj_wartosci(value) + ")");
}

/// The projection-corrected area (m2) of the ellipsoid_area module, bound now.
double ellipsoid_corrected_m2(double planar_m2, const Value& vertices) {
    namespace ea = host::ellipsoid_area;
    const auto module = plugin::require_module<ea::Api>(ea::MODULE_NAME);
    plugin::require_function(module->oblicz_skorygowana_powierzchnia,
                             "oblicz_skorygowana_powierzchnia", ea::MODULE_NAME);
    const Value result = module->oblicz_skorygowana_powierzchnia(planar_m2, vertices);
    if (!result.is_map()) {
        throw TypeError("wynik poprawki nie jest słownikiem");
    }
    return number_of(result["P"]);
}

/// The text of a failed correction: the error's own sentence; for the
/// runtime's kinds, whose texts are the runtime's English, a Polish sentence
/// first and that text as its detail.
std::string correction_failure_text(const std::exception& e) {
    const bool own_sentence = dynamic_cast<const kal::Error*>(&e) != nullptr &&
                              dynamic_cast<const TypeError*>(&e) == nullptr &&
                              dynamic_cast<const LookupError*>(&e) == nullptr &&
                              dynamic_cast<const AttributeError*>(&e) == nullptr;
    if (own_sentence) {
        return e.what();
    }
    return std::string(
               "wynik modułu poprawki ma wartość złego rodzaju albo brakuje w nim pozycji (") +
           e.what() + ")";
}

} // namespace

namespace {

/// The polygons of the rows by key, the first row of a key that gives one
/// winning; with `keys`, only the rows of those keys.
BasePolygons polygons_of_rows(const std::vector<std::shared_ptr<host::database::Dzialka>>& rows,
                              const std::set<std::string>* keys) {
    BasePolygons polygons;
    for (const auto& row : rows) {
        if (!row) {
            continue;
        }
        // A row with a full identifier is keyed by it, so that parcels of one
        // number in several precincts keep their own polygons.
        const std::string full_id = parcel_row_full_id(*row);
        const std::string number =
            full_id.empty() ? py::trimmed_text(row->get_or("numer_dzialki")) : full_id;
        if (number.empty() || polygons.count(number) > 0 ||
            (keys != nullptr && keys->count(number) == 0)) {
            continue;
        }
        std::optional<geom::Geometry> polygon;
        try {
            polygon = bound().shape_builders->db_parcel_to_polygon(*row);
        } catch (const kal::Error&) {
            // A row whose polygon fails is skipped, as the header says.
            continue;
        } catch (const std::exception&) {
            continue;
        }
        if (polygon) {
            polygons.emplace(number, std::move(*polygon));
        }
    }
    return polygons;
}

} // namespace

BasePolygons base_parcel_polygons(const host::database::Projekt& projekt) {
    std::vector<std::shared_ptr<host::database::Dzialka>> rows;
    try {
        rows = projekt.dzialki();
    } catch (const kal::Error&) {
        // Rows that cannot be read give an empty map, as the header says.
        return BasePolygons();
    } catch (const std::exception&) {
        return BasePolygons();
    }
    return polygons_of_rows(rows, nullptr);
}

BasePolygons base_parcel_polygons(const host::database::Projekt& projekt,
                                  const std::set<std::string>& keys) {
    namespace db = host::database;
    db::DbSession* session = db::object_session(projekt);
    if (session == nullptr || !projekt.id()) {
        return polygons_of_rows(
            [&projekt] {
                try {
                    return projekt.dzialki();
                } catch (const std::exception&) {
                    // Rows that cannot be read give an empty map.
                    return std::vector<std::shared_ptr<db::Dzialka>>();
                }
            }(),
            &keys);
    }
    std::vector<std::shared_ptr<db::Dzialka>> rows;
    try {
        // The rows that may be keyed by one of the keys, found by their
        // identifier and number alone; then read whole, in the rows' order.
        auto names = session->connection().prepare(
            "SELECT \"id\", CAST(\"identyfikator_pelny\" AS TEXT), CAST(\"numer_dzialki\" AS "
            "TEXT) FROM \"dzialki\" WHERE \"projekt_id\" = ? ORDER BY \"id\"");
        names.bind(1, sqlite::Param::of_int(*projekt.id()));
        std::vector<Value> ids;
        while (names.step()) {
            // A number's text is the one its trimmed form in the row gives.
            if (keys.count(py::trimmed_text(Value(names.column_bytes(1)))) > 0 ||
                keys.count(py::trimmed_text(Value(names.column_bytes(2)))) > 0) {
                ids.emplace_back(names.column_int(0));
            }
        }
        if (!ids.empty()) {
            rows = session->query<db::Dzialka>()
                       .filter(db::col("projekt_id") == Value(*projekt.id()))
                       .filter(db::in_(db::col("id"), ids))
                       .order_by(db::asc(db::col("id")))
                       .all();
        }
    } catch (const kal::Error&) {
        // Rows that cannot be read give an empty map, as the header says.
        return BasePolygons();
    } catch (const std::exception&) {
        return BasePolygons();
    }
    return polygons_of_rows(rows, &keys);
}

BasePolygons base_parcel_polygons_of_records(const host::database::Projekt& projekt,
                                             const Value& records) {
    std::set<std::string> keys;
    for (const Value& record : records.elements()) {
        if (record.is_map()) {
            keys.insert(parcel_full_id_for_mapping(record));
            keys.insert(py::trimmed_text(record.get_or("nr")));
        }
    }
    keys.erase(std::string());
    return base_parcel_polygons(projekt, keys);
}

double corrected_geometric_area_ha(const std::optional<geom::Geometry>& parcel_poly,
                                   const Value& points) {
    if (!parcel_poly) {
        return 0.0;
    }
    double area = 0.0;
    try {
        area = parcel_poly->area();
    } catch (const GeometryError&) {
        // An area the geometry library cannot compute counts as none.
        return 0.0;
    }
    if (!(area > 0.0)) {
        return 0.0;
    }
    Value vertices = Value::list();
    for (const geom::Coord& c : xy_points(points)) {
        vertices.push_back(Value::map({{"x", c.x}, {"y", c.y}}));
    }
    if (vertices.size() < 3) {
        return area / 10000.0;
    }
    try {
        area = ellipsoid_corrected_m2(area, vertices);
    } catch (const std::exception& e) {
        console::warning(std::string("[WZDE DZIALKI] Poprawka odwzorowawcza nieudana: ") +
                         correction_failure_text(e));
    }
    return area / 10000.0;
}

bool parcel_border_changed(const std::optional<geom::Geometry>& new_poly,
                           const geom::Geometry* base_poly) {
    if (!new_poly || base_poly == nullptr) {
        return false;
    }
    try {
        return new_poly->sym_difference(*base_poly).area() > BORDER_CHANGE_TOLERANCE_M2;
    } catch (const GeometryError&) {
        // Borders the geometry library cannot compare count as unchanged.
        return false;
    }
}

std::pair<double, std::string>
resolve_state_new_target_area(const Value& parcel, const std::optional<geom::Geometry>& parcel_poly,
                              double geom_ha, const geom::Geometry* base_poly,
                              const OnAreaConflict& on_area_conflict) {
    const double register_ha = float_ha(parcel.get_or("pow"));
    if (register_ha <= 0.0) {
        return {geom_ha, "geometria"};
    }
    if (geom_ha <= 0.0) {
        return {register_ha, "rejestr"};
    }
    // The bound itself belongs to the register area.
    if (std::fabs(geom_ha - register_ha) * 10000.0 <= POW_DIFF_TOLERANCE_M2) {
        return {register_ha, "rejestr"};
    }
    // The recorded area is the one the new-state file, the land-change
    // workbook and the export hold, whatever the outline: the geometric
    // one only where the surveyor asks for it.
    const bool changed = parcel_border_changed(parcel_poly, base_poly);
    std::string number = "?";
    for (const char* key : {"nr", "numer_dzialki"}) {
        const Value* value = parcel.find(key);
        if (value != nullptr && py::truthy(*value)) {
            number = py::py_str(*value);
            break;
        }
    }
    Value answer;
    try {
        if (on_area_conflict) {
            answer = on_area_conflict(number, register_ha, geom_ha);
        }
    } catch (const kal::Error& e) {
        console::warning("[WZDE DZIALKI] Blad pytania o powierzchnie dzialki " + number + ": " +
                         e.what());
    } catch (const std::exception& e) {
        console::warning("[WZDE DZIALKI] Blad pytania o powierzchnie dzialki " + number + ": " +
                         e.what());
    }
    const std::string choice = text::lower(py::trimmed_text(answer));
    const bool geometry = choice == "geometria" || choice == "geometryczna" || choice == "geom";
    // Which of two areas a document states is the surveyor's decision:
    // the one taken is never taken in silence.
    std::string line = "Działka " + text::py_strip(number) + ": granica " +
                       (changed ? "zmieniona względem działki bazowej" : "bez zmian") +
                       ", a powierzchnia rejestrowa " + py::fixed(register_ha, 4) +
                       " ha różni się od powierzchni z geometrii " + py::fixed(geom_ha, 4) +
                       " ha (" + py::signed_fixed((geom_ha - register_ha) * 10000.0, 1) +
                       " m²); przyjęto powierzchnię " + (geometry ? "z geometrii" : "rejestrową") +
                       ".";
    if (geometry) {
        line += " Plik stanu nowego, wykaz zmian gruntowych i eksport różnicowy zostają przy "
                "powierzchni rejestrowej; dla wszystkich zmienia ją klucz działki w "
                "recalculate_area_egib_parcel_keys pliku --choices eksportu.";
    } else if (changed) {
        line += " Powierzchnię z geometrii dla wszystkich dokumentów i eksportu daje klucz "
                "działki w recalculate_area_egib_parcel_keys pliku --choices eksportu.";
    }
    console::warning(line);
    if (geometry) {
        return {geom_ha, "geometria"};
    }
    return {register_ha, "rejestr"};
}

double spatial_klasouzytki_coverage(const Value& raw_rows, const Value& target_area_ha) {
    const double target = float_ha(target_area_ha);
    if (target <= 0.0) {
        return 0.0;
    }
    double covered = 0.0;
    if (raw_rows.is_sequence()) {
        for (const Value& row : raw_rows.elements()) {
            covered += float_ha(row.is_map() ? row.get_or("_area_ha") : Value());
        }
    }
    return covered > 0.0 ? covered / target : 0.0;
}

} // namespace kal::dossier_core::detail
