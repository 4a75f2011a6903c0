// The boundary-point change lists of several parcels from one point mapping.

#include "dossier_core/point_change_lists/point_change_lists_multi.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/error_kinds.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/point_matching/point_mapping_runs.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/sources/sources.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

// Turns one point mapping, handed in or made on the spot, into a separate change list for each
// listed parcel. The mapping record is first reduced to working values and checked for attribute
// errors; its events are then indexed once, cut down parcel by parcel, and each cut goes to the
// single-parcel generator as ready events. All parcels share the same new-point list and the same
// project row. A parcel whose generation throws is reported and passed over, so the others still
// come out. Making a mapping and making one list are callables, which the public overload at the
// end binds to the real functions.
constexpr const char* kNieaktualne =
    "Mapowanie punktow jest nieaktualne wzgledem wgranych plikow GML. Wykonaj mapowanie ponownie.";

// A null list counts as no ids. Duplicates are kept, so an id listed twice gets two documents.
std::vector<Value> listed_ids(const Value& lista_id_dzialek) {
    return lista_id_dzialek.is_none() ? std::vector<Value>{} : lista_id_dzialek.elements();
}

/// A key the record must hold; KeyError naming it.
const Value& required(const Value& record, const char* key) {
    // Only an absent key is refused; the value itself is not looked at. The returned reference
    // points into the record, which must outlive it.
    const Value* value = record.find(key);
    if (value == nullptr) {
        throw KeyError(std::string("'") + key + "'");
    }
    return *value;
}

/// The first of the record's lists that is set and not empty, else `fallback`.
const Value& preferred(const Value& record, const char* key, const Value& fallback) {
    // The result may be the fallback itself, so a temporary such as `Value::map()` lasts only to
    // the end of the caller's full expression: use or copy the result there.
    const Value* value = record.find(key);
    return value != nullptr && py::truthy(*value) ? *value : fallback;
}

/// The values the run works with, read from the settled mapping record.
struct WorkingValues {
    std::string zrodlo_danych;
    bool tryb_podzialu = false;
    Value events;
    Value base_points;
    Value new_points;
    std::unordered_map<std::int64_t, Value> point_parcels;
    std::unordered_map<std::string, std::vector<std::optional<CoordinateKey>>> boundary_orders;
    // Copied into the metadata of each document; null when the record has none.
    Value source_signature;
};

// What the record says wins over the options, which fill in only for null. A record with
// `tryb_podzialu` false and options with true therefore gives false. The lists are different:
// there an empty value falls back too.
WorkingValues read_working_values(const Value& record,
                                  const GenerujWzdePunktowMultiOptions& options) {
    if (!record.is_map()) {
        throw TypeError("Mapowanie punktow nie jest slownikiem (" + py::rodzaj_wartosci(record) +
                        ")");
    }
    // The three general lists must be present even when a `wzde_` variant is used in their place,
    // because they are fetched before the choice is made.
    const Value& wydarzenia = required(record, "wydarzenia");
    const Value& unique_base_points = required(record, "unique_base_points");
    const Value& all_new_points = required(record, "all_new_points");
    WorkingValues working;
    const Value zrodlo = record.get_or("zrodlo_danych");
    working.zrodlo_danych = zrodlo.is_none() ? options.zrodlo_danych : py::py_str(zrodlo);
    const Value tryb = record.get_or("tryb_podzialu");
    working.tryb_podzialu = tryb.is_none() ? options.tryb_podzialu : py::truthy(tryb);
    // With 12 entries in `wydarzenia` and an empty `wydarzenia_wzde_punktow`, the run works with
    // all 12.
    working.events = preferred(record, "wydarzenia_wzde_punktow", wydarzenia);
    working.base_points = unique_base_points;
    working.new_points = preferred(record, "wzde_new_points", all_new_points);
    // Falls back in two steps: the `wzde_` key, then the `new_` key, then an empty map. The
    // boundary orders below are chosen the same way.
    working.point_parcels = read_point_parcels(preferred(
        record, "wzde_point_parcel_nrs", preferred(record, "new_point_parcel_nrs", Value::map())));
    working.boundary_orders = read_boundary_orders(
        preferred(record, "wzde_parcel_boundary_order",
                  preferred(record, "new_parcel_boundary_order", Value::map())));
    working.source_signature = record.get_or("source_signature");
    return working;
}

/// The stored base points of the parcel rows (number to parsed list, a
/// later row of the same number replacing an earlier one), and the old
/// parcel numbers to the numbers they became.
struct AttributeCheckRecords {
    Value dzialki_punkty = Value::map();
    Value relacje = Value::map();
};

// Works in a session of its own that ends with the call, and hands back values instead of rows.
AttributeCheckRecords read_attribute_check_records(const Value& projekt_id,
                                                   const Value& lista_id_dzialek) {
    db::DbSession session(bound().database->engine);
    AttributeCheckRecords records;
    std::vector<MappedParcel> parcels;
    for (const std::shared_ptr<db::Dzialka>& row :
         dzialki_projektu(session, projekt_id, listed_ids(lista_id_dzialek))) {
        const std::optional<Value> stored = json_column(RecordRef(*row), "punkty_graniczne_json");
        const std::string numer = py::py_str(row->get_or("numer_dzialki"));
        // A parcel without stored points still gets its number in the map, with an empty list.
        records.dzialki_punkty.set(numer, stored ? *stored : Value::list());
        parcels.push_back(MappedParcel{parcel_row_full_id(*row), numer});
    }
    // For a mapping that was handed in, a missing project has already been refused as outdated, so
    // this error chiefly concerns a mapping just made.
    const std::shared_ptr<db::Projekt> projekt = projekt_punktow(session, projekt_id);
    if (!projekt) {
        throw ValueError("Nie znaleziono projektu o ID " + py::py_str(projekt_id));
    }
    if (const std::optional<Value> relacje =
            json_column(RecordRef(*projekt), "mapowanie_dzialek_json")) {
        // The points know their parcels by number: each chosen parcel's entry
        // (under its full identifier, else its number) by number.
        records.relacje = mapping_entries_by_number(*relacje, parcels);
    }
    return records;
}

/// The failure of one parcel on the console, and its details on the error stream.
void parcel_failure(const Value& numer, const std::exception& error) {
    console::warning("[MULTI WZDE] Błąd generowania WZDE dla działki " + py::py_str(numer) + ": " +
                     error.what());
    console::err_line(
        std::string("Traceback: generuj_wzde_punktow_multi > generuj_wzde_punktow (działka ") +
        py::py_str(numer) + "): " + error_kind_name(error) + ": " + error.what());
}

} // namespace

// Documents come back in the order of the listed ids, but the result can be shorter than that
// list: ids without a parcel row, parcels without stored base points and parcels that failed are
// left out. Each document carries its id and number so the caller can match them up.
std::vector<WzdePunktowDokument>
generuj_wzde_punktow_multi(const Value& projekt_id, const Value& lista_id_dzialek,
                           const GenerujWzdePunktowMultiOptions& options,
                           const WzdePunktowMultiServices& services) {
    // 1, 2: the mapping, current when given, else made now.
    Value mapowanie = options.mapowanie_dane;
    if (!mapowanie.is_none()) {
        db::DbSession session(bound().database->engine);
        const std::shared_ptr<db::Projekt> projekt = projekt_punktow(session, projekt_id);
        // A missing project gives the same message as an outdated mapping; testing it first also
        // protects the dereference.
        if (!projekt || !czy_mapowanie_punktow_aktualne(RecordRef(*projekt), mapowanie)) {
            throw ValueError(kNieaktualne);
        }
    } else {
        // An empty optional means the mapping was cancelled; errors thrown by the service go
        // straight to the caller.
        std::optional<Value> made = services.wykonaj_mapowanie(
            projekt_id, lista_id_dzialek, options.zrodlo_danych, options.tryb_podzialu);
        if (!made) {
            throw ValueError("Anulowano mapowanie punktów");
        }
        mapowanie = std::move(*made);
    }

    // 3: the working values.
    const WorkingValues working = read_working_values(mapowanie, options);

    // 4, 5: the attribute errors of the changed and new points.
    const AttributeCheckRecords check = read_attribute_check_records(projekt_id, lista_id_dzialek);
    const Value bledy =
        bledy_atrybutow_punktow_wzde(mapowanie, check.dzialki_punkty, check.relacje);
    // The order of the conditions matters: the errors are shown only when there are some and the
    // options do not already accept them. A false answer stops the run before any document is
    // made.
    if (!bledy.empty() && !options.generuj_mimo_brakow &&
        !pokaz_bledy_atrybutow_punktow_wzde(bledy)) {
        throw ValueError("Przerwano generowanie WZDE: bledy danych w GML wynikowym");
    }

    // 6: the session of the documents.  Nothing is written while the lists
    // are made, so the project row and the project's parcel reads of their
    // placeholders are read once for all of them.
    const ProjectParcelReadScope parcel_reads;
    db::DbSession session(bound().database->engine);
    // The single-parcel generator asks for this kept row first and loads the project itself only
    // when there is none.
    keep_scoped_project_row(pobierz_dane_projektu(projekt_id, session));
    const std::vector<Value> ids = listed_ids(lista_id_dzialek);
    const std::vector<std::shared_ptr<db::Dzialka>> rows =
        dzialki_projektu(session, projekt_id, ids);
    if (rows.empty()) {
        throw ValueError("Nie wybrano żadnych działek");
    }
    // Holds bare pointers, valid because `rows` owns the records until the function returns. Rows
    // without an id are left out, so a row found here can have its id dereferenced.
    std::unordered_map<std::int64_t, const db::Dzialka*> rows_by_id;
    for (const std::shared_ptr<db::Dzialka>& row : rows) {
        if (const std::optional<std::int64_t> id = row->id()) {
            rows_by_id.emplace(*id, row.get());
        }
    }
    console::progress("\n[MULTI WZDE] Generowanie WZDE z gotowego mapowania dla " +
                      std::to_string(rows.size()) + " działek");

    // 7: the parcels' stored base points, then the events indexed once.
    auto row_of = [&rows_by_id](const Value& id) -> const db::Dzialka* {
        const std::optional<std::int64_t> key = row_key(id);
        if (!key) {
            return nullptr;
        }
        const auto found = rows_by_id.find(*key);
        return found == rows_by_id.end() ? nullptr : found->second;
    };
    std::unordered_map<std::int64_t, std::vector<Value>> base_lists;
    for (const Value& id : ids) {
        const db::Dzialka* row = row_of(id);
        if (row == nullptr) {
            continue;
        }
        const Value stored = row->get_or("punkty_graniczne_json");
        // Null or an empty string means no stored points: the parcel gets no entry and is skipped
        // in step 8. The text "[]" is not empty and goes on to be parsed.
        if (stored.is_none() || (stored.is_str() && stored.as_str().empty())) {
            continue;
        }
        // Parsing happens outside the per-parcel `try`, so an error here ends the whole run.
        base_lists.insert_or_assign(
            *row->id(),
            parcel_base_points(
                json_column_text(RecordRef(*row), "punkty_graniczne_json", py::py_str(stored)),
                row->get_or("numer_dzialki")));
    }
    const MappingEventIndex index =
        index_mapping_events(working.events, working.base_points, working.new_points);
    ParcelSplitContext context;
    // The context keeps pointers to the index and to the working lists, so these must stay alive
    // and unchanged while parcels are being split.
    context.index = &index;
    context.base_points = &working.base_points;
    context.new_points = &working.new_points;
    context.point_parcels = working.point_parcels;
    context.boundary_orders = working.boundary_orders;
    context.tryb_podzialu = working.tryb_podzialu;
    context.relacje = check.relacje;

    // 8: one list per listed id.
    std::vector<WzdePunktowDokument> result;
    std::exception_ptr first_failure;
    for (const Value& id : ids) {
        const db::Dzialka* row = row_of(id);
        if (row == nullptr) {
            continue;
        }
        const auto base = base_lists.find(*row->id());
        if (base == base_lists.end()) {
            continue;
        }
        const Value numer = row->get_or("numer_dzialki");
        // Also outside the `try`: a failure to split the events is not counted as the failure of
        // one parcel.
        Value events = parcel_events(numer, base->second, context);
        console::progress("[MULTI WZDE] Działka " + py::py_str(numer) + ": " +
                          std::to_string(events.size()) + " wydarzeń");
        try {
            GenerujWzdePunktowOptions single;
            single.zrodlo_danych = working.zrodlo_danych;
            single.tryb_podzialu = working.tryb_podzialu;
            // Any non-null value, even an empty list, makes the generator use these events without
            // reading a source or opening the pairing dialog.
            single.wydarzenia_gotowe = std::move(events);
            // The list is passed whole, not cut to the parcel, because the events address new
            // points by their index in it.
            single.punkty_nowe_gotowe = working.new_points;
            // The attribute errors were settled for all parcels in step 5, so the check must not
            // stop a single list again.
            single.generuj_mimo_brakow = true;
            WzdePointsDocument made =
                services.generuj_dla_dzialki(projekt_id, Value::list({id}), single);
            made.metadata.set("source_signature", working.source_signature);
            result.push_back({std::move(made.bytes), std::move(made.metadata), id, numer});
        } catch (const std::exception& e) {
            parcel_failure(numer, e);
            if (!first_failure) {
                first_failure = std::current_exception();
            }
        }
    }

    // 9: the closing line; a run whose every parcel failed is a failure.
    console::progress("[MULTI WZDE] Wygenerowano " + std::to_string(result.size()) +
                      " dokumentów WZDE");
    // With three parcels and one failure, two documents are returned and the error shows only on
    // the console. If all three fail, the first error is rethrown with its original type. If all
    // were merely skipped, the result is empty and nothing is thrown.
    if (result.empty() && first_failure) {
        std::rethrow_exception(first_failure);
    }
    return result;
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

std::vector<WzdePunktowDokument>
generuj_wzde_punktow_multi(const Value& projekt_id, const Value& lista_id_dzialek,
                           const GenerujWzdePunktowMultiOptions& options) {
    detail::WzdePunktowMultiServices services;
    // The service's signature has no place for `pary_automatyczne`, so the lambda captures a copy
    // of it.
    services.wykonaj_mapowanie = [pary = options.pary_automatyczne](
                                     const Value& id, const Value& ids, const std::string& zrodlo,
                                     bool tryb) -> std::optional<Value> {
        const std::optional<PointMappingRecord> record =
            wykonaj_mapowanie_punktow(id, ids, zrodlo, tryb, std::nullopt, pary);
        if (!record) {
            return std::nullopt;
        }
        // Converted to a plain value so that a fresh mapping is read by the same code as one
        // handed in.
        return record->to_value();
    };
    services.generuj_dla_dzialki = [](const Value& id, const Value& ids,
                                      const GenerujWzdePunktowOptions& single) {
        return generuj_wzde_punktow(id, ids, single);
    };
    return detail::generuj_wzde_punktow_multi(projekt_id, lista_id_dzialek, options, services);
}

} // namespace kal::dossier_core
