// The point mapping record and its stored form.

#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_matching/point_mapping_runs.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core {

namespace {

// The one way out for structural errors in from_value(). It adds the closing full stop itself, so
// `detail` comes without one.
[[noreturn]] void damaged(const std::string& detail) {
    throw ValueError("Zapisane mapowanie punktow jest uszkodzone: " + detail + ".");
}

// Tells only a missing key apart: a key that holds null passes here and is refused by the caller's
// kind check. The reference points into `record` and must not outlive it.
const Value& required(const Value& record, const char* key) {
    const Value* value = record.find(key);
    if (value == nullptr) {
        damaged(std::string("brak klucza ") + key);
    }
    return *value;
}

[[noreturn]] void wrong_kind(const char* key, const Value& value) {
    damaged(std::string("klucz ") + key + " ma wartosc typu " + py::rodzaj_wartosci(value));
}

const Value& list_of(const Value& record, const char* key) {
    const Value& value = required(record, key);
    if (!value.is_list()) {
        wrong_kind(key, value);
    }
    return value;
}

const Value& map_of(const Value& record, const char* key) {
    const Value& value = required(record, key);
    if (!value.is_map()) {
        wrong_kind(key, value);
    }
    return value;
}

const std::string& text_of(const Value& record, const char* key) {
    const Value& value = required(record, key);
    if (!value.is_str()) {
        wrong_kind(key, value);
    }
    return value.as_str();
}

// Takes the value instead of the record, unlike the readers above, because `tryb_automatyczny` may
// be absent and is looked up without required().
bool bool_of(const Value& value, const char* key) {
    if (!value.is_bool()) {
        wrong_kind(key, value);
    }
    return value.as_bool();
}

/// A collection of parcel numbers as a list of its members.
Value members(const Value& collection) {
    // Sets and sequences both become lists, so the stored links have one shape. Any other kind,
    // null included, is refused instead of being stored as a point without parcels.
    if (collection.is_set() || collection.is_sequence()) {
        return Value::list(collection.elements());
    }
    throw TypeError("Powiazania punktu z dzialkami nie sa zbiorem numerow (" +
                    py::rodzaj_wartosci(collection) + ").");
}

} // namespace

PointMappingRecord::PointMappingRecord() : wersja_mapowania(detail::WERSJA_MAPOWANIA_PUNKTOW) {}

// The keys written here are the ones from_value() asks for, so a key renamed or added must change
// in both. Except for `tryb_automatyczny`, from_value() refuses a record that lacks one of them.
Value PointMappingRecord::to_value() const {
    Value record = Value::map();
    record.set("wersja_mapowania", Value(wersja_mapowania));
    record.set("lista_id_dzialek", lista_id_dzialek);
    record.set("zrodlo_danych", Value(zrodlo_danych));
    record.set("tryb_podzialu", Value(tryb_podzialu));
    record.set("tylko_gml_przed_podzialem", Value(tylko_gml_przed_podzialem));
    record.set("wydarzenia", wydarzenia);
    record.set("wydarzenia_wzde_punktow", wydarzenia_wzde_punktow);
    record.set("unique_base_points", unique_base_points);
    record.set("all_new_points", all_new_points);
    record.set("wzde_new_points", wzde_new_points);
    record.set("new_point_parcel_nrs", new_point_parcel_nrs);
    record.set("new_parcel_boundary_order", new_parcel_boundary_order);
    record.set("wzde_point_parcel_nrs", wzde_point_parcel_nrs);
    record.set("wzde_parcel_boundary_order", wzde_parcel_boundary_order);
    record.set("source_signature", Value(source_signature));
    record.set("data_mapowania", Value(data_mapowania));
    // Written only when set, so a record without the flag is still without it after a round trip,
    // which keeps "not given" apart from false.
    if (tryb_automatyczny) {
        record.set("tryb_automatyczny", Value(*tryb_automatyczny));
    }
    return record;
}

// Checks the kind of each field but does not look inside the lists and maps, so their elements are
// for the readers of the record to check. The first bad field throws, and since `out` is local the
// caller never gets a half-filled record.
PointMappingRecord PointMappingRecord::from_value(const Value& record) {
    if (!record.is_map()) {
        damaged("zapis nie jest slownikiem (" + py::rodzaj_wartosci(record) + ")");
    }
    PointMappingRecord out;
    const Value& wersja = required(record, "wersja_mapowania");
    // Bools and integers beyond the ordinary range are refused too, so as_int() below only meets a
    // plain whole number. The version is kept as stored and is not compared with the current one
    // here.
    if (!wersja.is_int() || wersja.is_bool() || wersja.is_big_int()) {
        wrong_kind("wersja_mapowania", wersja);
    }
    out.wersja_mapowania = wersja.as_int();
    out.lista_id_dzialek = list_of(record, "lista_id_dzialek");
    out.zrodlo_danych = text_of(record, "zrodlo_danych");
    out.tryb_podzialu = bool_of(required(record, "tryb_podzialu"), "tryb_podzialu");
    out.tylko_gml_przed_podzialem =
        bool_of(required(record, "tylko_gml_przed_podzialem"), "tylko_gml_przed_podzialem");
    out.wydarzenia = list_of(record, "wydarzenia");
    out.wydarzenia_wzde_punktow = list_of(record, "wydarzenia_wzde_punktow");
    out.unique_base_points = list_of(record, "unique_base_points");
    out.all_new_points = list_of(record, "all_new_points");
    out.wzde_new_points = list_of(record, "wzde_new_points");
    out.new_point_parcel_nrs = map_of(record, "new_point_parcel_nrs");
    out.new_parcel_boundary_order = map_of(record, "new_parcel_boundary_order");
    out.wzde_point_parcel_nrs = map_of(record, "wzde_point_parcel_nrs");
    out.wzde_parcel_boundary_order = map_of(record, "wzde_parcel_boundary_order");
    out.source_signature = text_of(record, "source_signature");
    out.data_mapowania = text_of(record, "data_mapowania");
    // A missing key leaves the field as constructed, but a key that is present must hold a bool:
    // null is refused.
    if (const Value* automatyczny = record.find("tryb_automatyczny"); automatyczny != nullptr) {
        out.tryb_automatyczny = bool_of(*automatyczny, "tryb_automatyczny");
    }
    return out;
}

std::string PointMappingRecord::to_json() const {
    json::DumpOptions options;
    // Letters outside ASCII, such as the Polish ones, are written as they are and not as escapes.
    options.ensure_ascii = false;
    return json::dumps(to_value(), options);
}

PointMappingRecord PointMappingRecord::from_json(std::string_view text) {
    return from_value(json::parse(text));
}

Value powiazania_punktow_do_zapisu(const Value& point_parcels) {
    Value out = Value::map();
    // Takes either form of the links: a map keeps its keys, while a sequence is keyed by position
    // below.
    if (point_parcels.is_map()) {
        for (const auto& [key, collection] : point_parcels.as_map()) {
            out.set(key, members(collection));
        }
        return out;
    }
    std::size_t position = 0;
    for (const Value& collection : point_parcels.elements()) {
        // The position becomes a text key counted from zero, so the third collection is stored
        // under "2". read_point_parcels() turns such keys back into whole numbers.
        out.set(std::to_string(position++), members(collection));
    }
    return out;
}

Value kolejnosc_granic_do_zapisu(const Value& boundary_order) {
    Value out = Value::map();
    for (const auto& [numer, vertices] : boundary_order.as_map()) {
        Value ring = Value::list();
        for (const Value& vertex : vertices.elements()) {
            // Checked before at(0) and at(1) are read. One bad vertex stops the whole conversion,
            // since leaving it out would silently change the ring.
            if (!vertex.is_sequence() || vertex.size() != 2) {
                throw TypeError("Wierzcholek granicy dzialki " + numer +
                                " nie jest para wspolrzednych.");
            }
            ring.push_back(Value::list({vertex.at(0), vertex.at(1)}));
        }
        // Vertices keep their order, which is the order of the ring, and a closing vertex is
        // stored like the others.
        out.set(numer, std::move(ring));
    }
    return out;
}

// The same stored form as above for links held in a vector, where the index of an element is the
// position of its point.
Value powiazania_punktow_do_zapisu(const std::vector<Value>& point_parcels) {
    Value out = Value::map();
    for (std::size_t position = 0; position < point_parcels.size(); ++position) {
        out.set(std::to_string(position), members(point_parcels[position]));
    }
    return out;
}

// Keys are already rounded pairs, so no vertex check is needed. If a parcel number occurs twice,
// the later ring replaces the earlier one.
Value kolejnosc_granic_do_zapisu(
    const std::vector<std::pair<std::string, std::vector<CoordinateKey>>>& boundary_order) {
    Value out = Value::map();
    for (const auto& [numer, keys] : boundary_order) {
        Value ring = Value::list();
        for (const CoordinateKey& key : keys) {
            ring.push_back(Value::list({Value(key.x), Value(key.y)}));
        }
        out.set(numer, std::move(ring));
    }
    return out;
}

// The fields run from year to second, so two such texts compare in time order.
std::string data_mapowania_teraz() { return clock::format(clock::now(), "%Y-%m-%d %H:%M:%S"); }

} // namespace kal::dossier_core
