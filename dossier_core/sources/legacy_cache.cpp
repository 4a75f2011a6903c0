// Confirmation of a cached parcel list stored before stamps existed: the
// list and the parcels its source file reads to are reduced to one
// order-free signature each, and a confirmed list is stamped once.

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/sources/state_index.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

/// A total order over signature values: absent, then numbers (NaN last
/// among them), then texts (byte order), then lists element by element.
int rank(const Value& value) {
    if (value.is_none()) {
        return 0;
    }
    if (value.is_number()) {
        return 1;
    }
    if (value.is_str()) {
        return 2;
    }
    return 3;
}

int compare(const Value& a, const Value& b) {
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    switch (ra) {
    case 1: {
        const double x = a.as_float();
        const double y = b.as_float();
        const bool nx = std::isnan(x);
        const bool ny = std::isnan(y);
        if (nx || ny) {
            return nx == ny ? 0 : (nx ? 1 : -1);
        }
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 2:
        return a.as_str().compare(b.as_str()) < 0 ? -1 : (a.as_str() == b.as_str() ? 0 : 1);
    case 3: {
        const auto& xs = a.elements();
        const auto& ys = b.elements();
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
            if (const int c = compare(xs[i], ys[i]); c != 0) {
                return c;
            }
        }
        return xs.size() < ys.size() ? -1 : (xs.size() == ys.size() ? 0 : 1);
    }
    default:
        return 0;
    }
}

void sort_entries(Value& list) {
    auto& items = list.mutable_elements();
    std::stable_sort(items.begin(), items.end(),
                     [](const Value& a, const Value& b) { return compare(a, b) < 0; });
}

/// A signature coordinate: the number rounded to 8 decimals; nothing for
/// an absent value or one that is no number (a decimal comma included).
std::optional<double> coordinate(const Value& value) {
    const std::optional<double> number = py::float_or_none(value);
    if (!number) {
        return std::nullopt;
    }
    return py::py_round(*number, 8);
}

Value land_use_entry(const Value& row) {
    const std::string ofu = py::trimmed_text(row.get_or("ofu"));
    const Value ozu_value = row.get_or("ozu");
    const std::string ozu = py::truthy(ozu_value) ? py::trimmed_text(ozu_value) : ofu;
    const std::string ozk = py::trimmed_text(row.get_or("ozk"));
    const Value area = row.contains("area") ? row.get_or("area") : row.get_or("powierzchnia");
    return Value::list({Value(ofu), Value(ozu), Value(ozk), liczba_sygnatury_gml(area, 4)});
}

std::optional<Value> point_entry(const Value& point) {
    const std::optional<double> x = coordinate(point.get_or("x"));
    const std::optional<double> y = coordinate(point.get_or("y"));
    if (!x || !y) {
        return std::nullopt;
    }
    std::string identifier;
    // Without its version: a point the register names by its gml:id is
    // named so since, and a list stored before still confirms.
    if (const Value id = point.get_or("id_punktu"); py::truthy(id)) {
        identifier = stabilny_id_obiektu_gml(id);
    } else if (const Value nr = point.get_or("nr"); py::truthy(nr)) {
        identifier = py::trimmed_text(nr);
    } else if (const Value full = point.get_or("full_id"); py::truthy(full)) {
        identifier = stabilny_id_obiektu_gml(full);
    }
    Value entry = Value::list({Value(*x), Value(*y), Value(identifier)});
    for (const char* key : {"spd", "isd", "stb", "operat"}) {
        entry.push_back(Value(py::trimmed_text(point.get_or(key))));
    }
    return entry;
}

const ValueList& elements_or_none(const Value& value) {
    static const ValueList none;
    return value.is_sequence() ? value.elements() : none;
}

} // namespace

std::string stabilny_id_obiektu_gml(const Value& value) {
    return register_reader::without_version_suffix(py::trimmed_text(value));
}

Value liczba_sygnatury_gml(const Value& value, int digits) {
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return Value();
    }
    std::string text = py::py_str(value);
    std::replace(text.begin(), text.end(), ',', '.');
    try {
        return Value(py::py_round(py::py_float(text), digits));
    } catch (const ValueError&) {
        return Value(py::trimmed_text(Value(py::py_str(value))));
    }
}

Value sygnatura_dzialek_legacy_gml(const Value& items) {
    Value parcels = Value::list();
    for (const Value& parcel : elements_or_none(items)) {
        if (!parcel.is_map()) {
            continue;
        }
        Value gml_id = parcel.get_or("gml_id");
        if (!py::truthy(gml_id)) {
            gml_id = parcel.get_or("_gml_id");
        }
        Value land_uses = Value::list();
        if (const Value rows = parcel.get_or("klasouzytki"); py::truthy(rows)) {
            for (const Value& row : elements_or_none(rows)) {
                if (row.is_map()) {
                    land_uses.push_back(land_use_entry(row));
                }
            }
        }
        sort_entries(land_uses);
        Value points = Value::list();
        if (const Value stored = parcel.get_or("_points"); py::truthy(stored)) {
            for (const Value& point : elements_or_none(stored)) {
                if (!point.is_map()) {
                    continue;
                }
                std::optional<Value> entry = point_entry(point);
                if (!entry) {
                    return Value();
                }
                points.push_back(std::move(*entry));
            }
        }
        parcels.push_back(Value::list(
            {Value(py::trimmed_text(parcel.get_or("nr"))), Value(stabilny_id_obiektu_gml(gml_id)),
             liczba_sygnatury_gml(parcel.get_or("pow"), 4),
             Value(py::trimmed_text(parcel.get_or("dokladnosc_reprezentacji_pola"))),
             std::move(land_uses), std::move(points)}));
    }
    sort_entries(parcels);
    return parcels;
}

Value parsuj_zrodlo_gml_operat(const std::string& path, bool use_kontury) {
    // The register reader is bound only now, when a file is to be read.
    register_reader::load_module();
    return register_reader::parse_gml(path, use_kontury);
}

bool potwierdz_legacy_cache_gml(const Value& items, const std::string& source_path,
                                bool przed_podzialem, Value* extract_out) {
    Value extract;
    try {
        extract = parsuj_zrodlo_gml_operat(source_path, !przed_podzialem);
    } catch (const std::exception&) {
        return false;
    }
    if (!extract.is_map()) {
        return false;
    }
    const Value parsed = extract.get_or("parcels");
    if (!py::truthy(parsed) || !parsed.is_sequence()) {
        return false;
    }
    const Value cached_signature = sygnatura_dzialek_legacy_gml(items);
    const Value file_signature = sygnatura_dzialek_legacy_gml(parsed);
    const bool confirmed = !cached_signature.is_none() && !file_signature.is_none() &&
                           compare(cached_signature, file_signature) == 0;
    if (confirmed && extract_out != nullptr) {
        *extract_out = std::move(extract);
    }
    return confirmed;
}

Value uzupelnij_odcisk_legacy_gml(const RecordRef& projekt, std::string_view data_attr,
                                  const Value& items, const std::string& source_sha,
                                  const Value* extract) {
    Value stamped = Value::list();
    for (const Value& item : elements_or_none(items)) {
        if (!item.is_map()) {
            continue;
        }
        Value copy = item;
        copy.set(std::string(OPERAT_GML_SOURCE_SHA256), Value(source_sha));
        stamped.push_back(std::move(copy));
    }
    json::DumpOptions options;
    options.ensure_ascii = false;
    const std::string text = json::dumps(stamped, options);
    const db::Row* row = projekt.row();
    if (row == nullptr) {
        // A project record given as a map is changed in memory, as a row of
        // no session is.
        if (Value* map = projekt.changeable_map(); map != nullptr && map->is_map()) {
            map->set(std::string(data_attr), Value(text));
        }
        return stamped;
    }
    const std::string column(data_attr);
    db::Row& caller_row = const_cast<db::Row&>(*row);
    db::DbSession* holder = bound().database->object_session(*row);
    if (row->id() && !db::writer_gate_held()) {
        // A run that does not hold the database's writer gate (a command
        // that only reads the database) keeps the stamp for itself: the
        // row learns it as its stored value, which nothing writes.
        db::set_committed_value(caller_row, column, Value(text));
        return stamped;
    }
    if (holder != nullptr && !holder->holds_uncommitted_writes() && row->id()) {
        // The new state's contours come with the new-state list's stamp: the
        // base contours as the row holds them, read before the write.
        const bool contours = extract != nullptr && column == "gml_stan_nowy_data";
        const Value base_uzytki =
            contours ? json_list(projekt.get_or("gml_kontury_uzytkow_json")) : Value();
        const Value base_klasy =
            contours ? json_list(projekt.get_or("gml_kontury_klasyfikacyjne_json")) : Value();
        // That one column of that row, committed on its own: the caller's
        // pending changes are neither written nor committed by it.
        db::DbSession own(holder->engine());
        db::QueryBase(own, row->table())
            .filter_by({{"id", Value(*row->id())}})
            .update({{column, Value(text)}});
        // The write dropped the list's index; the new one goes with it.
        zapisz_indeks_listy_dzialek(own.connection(), *row->id(), column, text.size(), stamped);
        if (contours) {
            zapisz_indeks_konturow(own.connection(), *row->id(), base_uzytki, base_klasy, *extract);
        }
        if (column == "gml_stan_nowy_data") {
            zapisz_indeks_stanow_dzialek(own.connection(), *row->id());
        } else if (column == "gml_przed_podzialem_data") {
            zapisz_indeks_stanow_przed_podzialem(own.connection(), *row->id());
        }
        own.commit();
        // The caller's row learns the stored value, which its session has
        // no cause to write again (nor to take the write lock for).
        db::set_committed_value(caller_row, column, Value(text));
        return stamped;
    }
    // Not stored yet: the stamp goes with the caller's own commit.
    caller_row.set(column, Value(text));
    return stamped;
}

} // namespace kal::dossier_core::detail
