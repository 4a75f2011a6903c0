// The EGiB list categories of the parcels of a stored point mapping,
// parcel by parcel along their boundaries.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/coordinate_lists/detail/internal.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/sources/sources.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

using PositionIndex = std::unordered_map<CoordinateKey, const Value*, CoordinateKeyHash>;

/// The rounded position of the point at `index` of `points` (both
/// coordinates required); nothing when the index is no position of the
/// list, a coordinate is missing or does not read.
std::optional<CoordinateKey> indexed_position(const Value& points, const Value& index) {
    const std::optional<std::size_t> position = detail::list_position(index, points.size());
    if (!position) {
        return std::nullopt;
    }
    const Value& pkt = points.at(*position);
    if (!pkt.is_map() || !pkt.contains("x") || !pkt.contains("y")) {
        return std::nullopt;
    }
    return coordinate_key(pkt["x"], pkt["y"]);
}

/// A boundary vertex as the stored pair of numbers, unrounded; nothing for
/// a vertex that is no pair of numbers.
std::optional<CoordinateKey> stored_vertex(const Value& vertex) {
    if (!vertex.is_sequence() || vertex.size() != 2) {
        return std::nullopt;
    }
    const Value& x = vertex.at(0);
    const Value& y = vertex.at(1);
    if (!x.is_number() || !y.is_number()) {
        return std::nullopt;
    }
    return CoordinateKey{x.as_float(), y.as_float()};
}

const std::string& event_type(const Value& ev) {
    const Value& typ = ev["typ"];
    if (!typ.is_str()) {
        static const std::string none;
        return none;
    }
    return typ.as_str();
}

/// One parcel's stored boundary, parsed; nothing when it is empty or does
/// not read.  The closing repetition of the first point is dropped.
std::optional<std::vector<Value>> stored_boundary(const db::Dzialka& row) {
    const Value tekst = row.get_or("punkty_graniczne_json");
    if (!py::truthy(tekst)) {
        return std::nullopt;
    }
    Value parsed;
    try {
        parsed = json::parse(py::py_str(tekst));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!parsed.is_sequence()) {
        throw TypeError("Punkty graniczne dzialki nie sa lista (" + py::rodzaj_wartosci(parsed) +
                        ")");
    }
    std::vector<Value> points = parsed.elements();
    if (points.size() > 1) {
        const Value& first = points.front();
        const Value& last = points.back();
        if (!first.is_map() || !last.is_map()) {
            throw TypeError("Punkt graniczny dzialki nie jest slownikiem");
        }
        if (py::py_eq(first.get_or("x"), last.get_or("x")) &&
            py::py_eq(first.get_or("y"), last.get_or("y"))) {
            points.pop_back();
        }
    }
    return points;
}

void print_categories(const char* prefix, const EgibListCategories& result) {
    console::progress(std::string(prefix) + "a=" + std::to_string(result.punkty_a.size()) +
                      ", b=" + std::to_string(result.punkty_b.size()) +
                      ", c=" + std::to_string(result.punkty_c.size()));
}

/// The events by the rounded position of their base point and of their new
/// point, and the first event of each new point that has a base point.
struct EventIndex {
    PositionIndex decision_map;
    PositionIndex new_coord_to_event;
    std::unordered_map<std::int64_t, const Value*> first_with_base;
};

/// The kind of each new point by its index, the strongest kind winning, and
/// the indices in the order of their first classification.
struct Classification {
    std::unordered_map<std::size_t, std::string> klasyfikacja_idx;
    std::vector<std::size_t> kolejnosc_idx;
};

/// A signed mapping must fit the sources now.
void require_current_mapping(const Value& projekt_id, const Value& mapowanie_dane) {
    if (py::truthy(mapowanie_dane.get_or("source_signature"))) {
        db::DbSession session(detail::bound().database->engine);
        const std::shared_ptr<db::Projekt> projekt = detail::projekt_punktow(session, projekt_id);
        if (!projekt || !czy_mapowanie_punktow_aktualne(RecordRef(*projekt), mapowanie_dane)) {
            throw ValueError(MAPOWANIE_NIEAKTUALNE_WYKAZ);
        }
    }
}

/// Every stored boundary order must be a list.
void check_boundary_orders(const Value& stored_orders) {
    for (const auto& [numer, vertices] : stored_orders.as_map()) {
        if (!vertices.is_sequence()) {
            throw TypeError("Kolejnosc granicy dzialki " + numer + " nie jest lista (" +
                            py::rodzaj_wartosci(vertices) + ")");
        }
    }
}

/// Indexes the events, a later event replacing an earlier one at a position;
/// the first event with a base point is kept, once for the whole call.
EventIndex index_events(const Value& wydarzenia, const Value& unique_base_points,
                        const Value& all_new_points) {
    EventIndex index;
    for (const Value& ev : wydarzenia.elements()) {
        if (!ev.is_map()) {
            throw TypeError("Zdarzenie mapowania nie jest slownikiem (" + py::rodzaj_wartosci(ev) +
                            ")");
        }
        if (const Value* idx_baz = ev.find("idx_baz")) {
            if (const std::optional<CoordinateKey> key =
                    indexed_position(unique_base_points, *idx_baz)) {
                index.decision_map.insert_or_assign(*key, &ev);
            }
            const Value* idx_now = ev.find("idx_now");
            if (idx_now != nullptr && idx_now->is_int() && !idx_now->is_big_int()) {
                index.first_with_base.emplace(idx_now->as_int(), &ev);
            }
        }
        if (const Value* idx_now = ev.find("idx_now")) {
            if (const std::optional<CoordinateKey> key =
                    indexed_position(all_new_points, *idx_now)) {
                index.new_coord_to_event.insert_or_assign(*key, &ev);
            }
        }
    }
    return index;
}

/// Folds one event of a parcel into the classification.
void fold(Classification& klasyfikacja, const std::string& kind, const Value& idx_now,
          std::size_t point_count) {
    const std::optional<std::size_t> position = detail::list_position(idx_now, point_count);
    if (!position) {
        return;
    }
    const auto found = klasyfikacja.klasyfikacja_idx.find(*position);
    if (found == klasyfikacja.klasyfikacja_idx.end()) {
        klasyfikacja.klasyfikacja_idx.emplace(*position, kind);
        klasyfikacja.kolejnosc_idx.push_back(*position);
    } else if (detail::kind_priority(kind) > detail::kind_priority(found->second)) {
        found->second = kind;
    }
}

/// The events of a parcel along its stored new boundary: a kept or changed
/// point whose base point lies on the parcel's old boundary, a new point
/// recorded for the parcel.
std::vector<std::pair<std::string, Value>>
events_along_new_boundary(const Value& new_boundary, const Value& numer,
                          const detail::PositionSet& base_coord_to_local, const EventIndex& events,
                          const Value& unique_base_points,
                          const std::unordered_map<std::int64_t, Value>& point_parcels) {
    std::vector<std::pair<std::string, Value>> wydarzenia_per_dzialka;
    for (const Value& vertex : new_boundary.elements()) {
        const std::optional<CoordinateKey> pair = stored_vertex(vertex);
        if (!pair) {
            continue;
        }
        const auto found = events.new_coord_to_event.find(*pair);
        if (found == events.new_coord_to_event.end()) {
            continue;
        }
        const Value& ev = *found->second;
        if (const Value* idx_baz = ev.find("idx_baz")) {
            const std::optional<CoordinateKey> base =
                indexed_position(unique_base_points, *idx_baz);
            if (!base || base_coord_to_local.count(*base) == 0) {
                continue;
            }
            const std::string& typ = event_type(ev);
            if (typ == "match" || typ == "modified") {
                wydarzenia_per_dzialka.emplace_back(typ, ev.get_or("idx_now"));
            }
            continue;
        }
        const Value idx_now = ev.get_or("idx_now");
        if (!idx_now.is_int() || idx_now.is_big_int()) {
            continue;
        }
        const auto parcels = point_parcels.find(idx_now.as_int());
        if (parcels != point_parcels.end() && parcels->second.includes(numer)) {
            wydarzenia_per_dzialka.emplace_back("new", idx_now);
        }
    }
    return wydarzenia_per_dzialka;
}

/// The events of a parcel without a stored new boundary: the kept or
/// changed points at the vertices of its old boundary.
std::vector<std::pair<std::string, Value>>
events_on_old_boundary(const std::vector<Value>& boundary, const EventIndex& events) {
    std::vector<std::pair<std::string, Value>> wydarzenia_per_dzialka;
    for (const Value& pkt : boundary) {
        const std::optional<CoordinateKey> key = detail::position_absent_as_zero(pkt);
        if (!key) {
            continue;
        }
        const auto found = events.decision_map.find(*key);
        if (found == events.decision_map.end()) {
            continue;
        }
        const std::string& typ = event_type(*found->second);
        if (typ == "match" || typ == "modified") {
            wydarzenia_per_dzialka.emplace_back(typ, found->second->get_or("idx_now"));
        }
    }
    return wydarzenia_per_dzialka;
}

/// The classification over every parcel of the record, walked in the
/// record's order; a parcel without a stored boundary adds nothing.
Classification classify_parcels(const Value& projekt_id, const Value& lista_id_dzialek,
                                const EventIndex& events, const Value& stored_orders,
                                const Value& unique_base_points, const Value& all_new_points,
                                const std::unordered_map<std::int64_t, Value>& point_parcels) {
    Classification klasyfikacja;
    db::DbSession session(detail::bound().database->engine);
    const std::vector<Value> ids = lista_id_dzialek.elements();
    const std::vector<std::shared_ptr<db::Dzialka>> rows =
        detail::dzialki_projektu(session, projekt_id, ids);
    if (rows.empty()) {
        throw ValueError("Brak dzialek z zapisanym mapowaniem punktow");
    }
    std::unordered_map<std::int64_t, const db::Dzialka*> rows_by_id;
    for (const std::shared_ptr<db::Dzialka>& row : rows) {
        if (const std::optional<std::int64_t> id = row->id()) {
            rows_by_id.emplace(*id, row.get());
        }
    }
    for (const Value& id : ids) {
        if (!id.is_int() || id.is_big_int()) {
            continue;
        }
        const auto row = rows_by_id.find(id.as_int());
        if (row == rows_by_id.end()) {
            continue;
        }
        const std::optional<std::vector<Value>> boundary = stored_boundary(*row->second);
        if (!boundary) {
            continue;
        }
        detail::PositionSet base_coord_to_local;
        for (const Value& pkt : *boundary) {
            if (const std::optional<CoordinateKey> key = detail::position_absent_as_zero(pkt)) {
                base_coord_to_local.insert(*key);
            }
        }
        const Value numer = row->second->get_or("numer_dzialki");
        const Value* new_boundary = numer.is_str() ? stored_orders.find(numer.as_str()) : nullptr;
        const std::vector<std::pair<std::string, Value>> wydarzenia_per_dzialka =
            new_boundary != nullptr && !new_boundary->empty()
                ? events_along_new_boundary(*new_boundary, numer, base_coord_to_local, events,
                                            unique_base_points, point_parcels)
                : events_on_old_boundary(*boundary, events);
        for (const auto& [kind, idx_now] : wydarzenia_per_dzialka) {
            fold(klasyfikacja, kind, idx_now, all_new_points.size());
        }
    }
    return klasyfikacja;
}

/// The category lists in the order of classification; a kept point beside
/// the base point of its first event that has one.
EgibListCategories category_lists(const Classification& klasyfikacja, const EventIndex& events,
                                  const Value& unique_base_points, const Value& all_new_points) {
    EgibListCategories result;
    for (const std::size_t index : klasyfikacja.kolejnosc_idx) {
        const Value& pkt = all_new_points.at(index);
        const std::string& kind = klasyfikacja.klasyfikacja_idx.at(index);
        if (kind == "match") {
            const Value* pkt_baz = nullptr;
            const auto first = events.first_with_base.find(static_cast<std::int64_t>(index));
            if (first != events.first_with_base.end()) {
                const Value& idx_baz = (*first->second)["idx_baz"];
                if (!idx_baz.is_none()) {
                    pkt_baz = &detail::base_point_at(unique_base_points, idx_baz);
                }
            }
            result.punkty_a.push_back(detail::punkt_istniejacy_do_wykazu_egib(pkt, pkt_baz));
        } else if (kind == "modified") {
            result.punkty_b.push_back(pkt);
        } else {
            result.punkty_c.push_back(pkt);
        }
    }
    return result;
}

/// The parcel numbers of the mapping's new points by their rounded
/// position (the first point at a position gives them); empty when the
/// record's lists do not read.
std::unordered_map<CoordinateKey, Value, CoordinateKeyHash>
parcels_by_position(const Value& mapowanie_dane) {
    std::unordered_map<CoordinateKey, Value, CoordinateKeyHash> out;
    try {
        const Value all_new_points = detail::record_list(mapowanie_dane, "all_new_points");
        const std::unordered_map<std::int64_t, Value> parcels = detail::read_point_parcels(
            detail::record_map(mapowanie_dane, "new_point_parcel_nrs"), true);
        for (std::size_t i = 0; i < all_new_points.size(); ++i) {
            const Value index(static_cast<std::int64_t>(i));
            const auto numbers = parcels.find(index.as_int());
            if (numbers == parcels.end()) {
                continue;
            }
            if (const std::optional<CoordinateKey> key = indexed_position(all_new_points, index)) {
                out.try_emplace(*key, numbers->second);
            }
        }
    } catch (const kal::Error&) {
        // A warning names what it can: the coordinates alone.
    }
    return out;
}

/// A console warning for every listed point whose row has neither number
/// nor mark, a parcel vertex without a boundary-point record: the parcels
/// the mapping puts it on and its coordinates, so that the surveyor numbers
/// the point before handing the list in.
void warn_of_unnumbered_points(const EgibListCategories& result, const Value& mapowanie_dane) {
    std::optional<std::unordered_map<CoordinateKey, Value, CoordinateKeyHash>> parcels_at;
    for (const Value* list : {&result.punkty_a, &result.punkty_b, &result.punkty_c}) {
        for (const Value& pkt : list->elements()) {
            if (!pkt.is_map()) {
                continue;
            }
            const auto [numer, oznaczenie] = detail::numer_i_oznaczenie_wykazu_egib(pkt);
            if (!numer.empty() || !oznaczenie.empty()) {
                continue;
            }
            if (!parcels_at) {
                parcels_at = parcels_by_position(mapowanie_dane);
            }
            std::vector<std::string> numbers;
            const std::optional<CoordinateKey> key =
                coordinate_key(pkt.get_or("x"), pkt.get_or("y"));
            if (const auto found = key ? parcels_at->find(*key) : parcels_at->end();
                found != parcels_at->end()) {
                for (const Value& nr : found->second.elements()) {
                    numbers.push_back(py::py_str(nr));
                }
            }
            const std::string parcels = numbers.empty() ? std::string("działka nieustalona")
                                        : numbers.size() == 1
                                            ? "działka " + numbers.front()
                                            : "działki " + text::join(numbers, ", ");
            console::warning(
                "[OPERAT] UWAGA: " + parcels + ": punkt X " +
                detail::wspolrzedna_komorki_wykazu(pkt.find("x")) + ", Y " +
                detail::wspolrzedna_komorki_wykazu(pkt.find("y")) +
                " nie ma w wykazie EGiB numeru ani oznaczenia (wierzchołek bez rekordu punktu "
                "granicznego); nadaj mu numer przed oddaniem wykazu");
        }
    }
}

EgibListCategories categories_per_parcel(const Value& projekt_id, const Value& mapowanie_dane,
                                         const ZbierzPunktyDoWykazuEgibPerDzialkaOptions& options) {
    using namespace detail;
    // A mapping of the GML before the division alone.
    check_mapping_record(mapowanie_dane, options.zezwol_na_mapowanie_tylko_przed_podzialem);
    require_current_mapping(projekt_id, mapowanie_dane);
    // The new points of the result parcels.
    const Value lista_id_dzialek = record_list(mapowanie_dane, "lista_id_dzialek");
    const Value punkty_c_z_wynikowych = zbierz_nowe_punkty_do_wykazu_z_dzialek_wynikowych(
        projekt_id, lista_id_dzialek, mapowanie_dane);
    // The change lists of the parcels.
    if (std::optional<EgibListCategories> z_wzde =
            zbierz_punkty_do_wykazu_egib_z_wzde(projekt_id, lista_id_dzialek, mapowanie_dane)) {
        if (!punkty_c_z_wynikowych.empty()) {
            z_wzde->punkty_c =
                scal_unikalne_punkty_wykazu_egib({punkty_c_z_wynikowych, z_wzde->punkty_c});
            console::progress("[WYKAZ EGIB] Uzupelniono sekcje C punktami z dzialek wynikowych: " +
                              std::to_string(z_wzde->punkty_c.size()));
        }
        return std::move(*z_wzde);
    }
    // The record; a mapping without parcels goes whole.
    const Value wydarzenia = record_list(mapowanie_dane, "wydarzenia");
    const Value unique_base_points = record_list(mapowanie_dane, "unique_base_points");
    const Value all_new_points = record_list(mapowanie_dane, "all_new_points");
    const Value stored_parcels = record_map(mapowanie_dane, "new_point_parcel_nrs");
    const Value stored_orders = record_map(mapowanie_dane, "new_parcel_boundary_order");
    if (lista_id_dzialek.empty()) {
        ZbierzPunktyDoWykazuEgibOptions whole;
        whole.zezwol_na_mapowanie_tylko_przed_podzialem =
            options.zezwol_na_mapowanie_tylko_przed_podzialem;
        return zbierz_punkty_do_wykazu_egib(projekt_id, mapowanie_dane, whole);
    }
    // The parcels of each new point; the boundary orders stay as stored and
    // are read vertex by vertex in the walk.
    const std::unordered_map<std::int64_t, Value> point_parcels =
        read_point_parcels(stored_parcels);
    check_boundary_orders(stored_orders);
    const EventIndex events = index_events(wydarzenia, unique_base_points, all_new_points);
    const Classification klasyfikacja =
        classify_parcels(projekt_id, lista_id_dzialek, events, stored_orders, unique_base_points,
                         all_new_points, point_parcels);
    EgibListCategories result =
        category_lists(klasyfikacja, events, unique_base_points, all_new_points);
    if (!punkty_c_z_wynikowych.empty()) {
        result.punkty_c =
            scal_unikalne_punkty_wykazu_egib({punkty_c_z_wynikowych, result.punkty_c});
    }
    print_categories("[WYKAZ EGIB] Kategorie po filtrze per-dzialka: ", result);
    return result;
}

} // namespace

EgibListCategories
zbierz_punkty_do_wykazu_egib_per_dzialka(const Value& projekt_id, const Value& mapowanie_dane,
                                         const ZbierzPunktyDoWykazuEgibPerDzialkaOptions& options) {
    EgibListCategories result = categories_per_parcel(projekt_id, mapowanie_dane, options);
    warn_of_unnumbered_points(result, mapowanie_dane);
    return result;
}

} // namespace kal::dossier_core
