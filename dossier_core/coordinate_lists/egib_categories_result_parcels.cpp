// The new points on the boundaries of the parcels a division made, for the
// category of new points of the EGiB list.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/coordinate_lists/detail/internal.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/sources.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// The key of a boundary vertex: its first two values read as numbers and
/// rounded; nothing for a vertex of fewer values or values that do not read.
std::optional<CoordinateKey> vertex_key(const Value& vertex) {
    if (!vertex.is_sequence() || vertex.size() < 2) {
        return std::nullopt;
    }
    return coordinate_key(vertex.at(0), vertex.at(1));
}

/// What the database part of the call gives: the result parcel numbers in
/// order and the work's normalised operat number.
struct ResultParcels {
    std::vector<Value> numery;
    std::string numer_operatu;
};

std::optional<ResultParcels> read_result_parcels(const Value& projekt_id,
                                                 const Value& lista_id_dzialek) {
    db::DbSession session(detail::bound().database->engine);
    const std::shared_ptr<db::Projekt> projekt = detail::projekt_punktow(session, projekt_id);
    if (!projekt) {
        return std::nullopt;
    }
    const std::vector<Value> ids = lista_id_dzialek.elements();
    const std::vector<std::shared_ptr<db::Dzialka>> rows =
        detail::dzialki_projektu(session, projekt_id, ids);
    if (rows.empty()) {
        return std::nullopt;
    }
    const Value tekst = projekt->get_or("mapowanie_dzialek_json");
    if (!py::truthy(tekst)) {
        return std::nullopt;
    }
    Value relacje;
    try {
        relacje = json::parse(py::py_str(tekst));
    } catch (const std::exception&) {
        // A parcel mapping that is not JSON gives no result parcels, as no mapping does.
        return std::nullopt;
    }
    std::unordered_map<std::int64_t, const db::Dzialka*> by_id;
    for (const std::shared_ptr<db::Dzialka>& row : rows) {
        if (const std::optional<std::int64_t> id = row->id()) {
            by_id.emplace(*id, row.get());
        }
    }
    ResultParcels out;
    for (const Value& id : ids) {
        if (!id.is_int() || id.is_big_int()) {
            continue;
        }
        const auto found = by_id.find(id.as_int());
        if (found == by_id.end()) {
            continue;
        }
        const Value numer = found->second->get_or("numer_dzialki");
        if (!py::truthy(numer) || !relacje.is_map()) {
            continue;
        }
        // The parcel's entry under its full identifier, else its number; the
        // boundaries are known by number.
        const Value* nowe = detail::parcel_mapping_entry(
            relacje, detail::parcel_row_full_id(*found->second), py::py_str(numer));
        if (nowe == nullptr || !nowe->is_sequence()) {
            continue;
        }
        for (const Value& nr : nowe->elements()) {
            out.numery.push_back(nr.is_str() ? Value(detail::mapping_key_number(nr.as_str())) : nr);
        }
    }
    if (out.numery.empty()) {
        return std::nullopt;
    }
    out.numer_operatu =
        detail::normalizuj_id_operatu_wykazu_egib(projekt->get_or("numer_zgloszenia"));
    return out;
}

} // namespace

Value zbierz_nowe_punkty_do_wykazu_z_dzialek_wynikowych(const Value& projekt_id,
                                                        const Value& lista_id_dzialek,
                                                        const Value& mapowanie_dane) {
    using namespace detail;
    Value result = Value::list();
    // 1, 2: nothing to walk.
    if (!py::truthy(lista_id_dzialek)) {
        return result;
    }
    if (!mapowanie_dane.is_map()) {
        throw TypeError("Mapowanie punktow nie jest slownikiem (" +
                        py::rodzaj_wartosci(mapowanie_dane) + ")");
    }
    const Value wydarzenia = mapowanie_dane.get_or("wydarzenia");
    const Value all_new_points = mapowanie_dane.get_or("all_new_points");
    const Value boundary_order = mapowanie_dane.get_or("new_parcel_boundary_order");
    if (!py::truthy(wydarzenia) || !py::truthy(all_new_points) || !py::truthy(boundary_order)) {
        return result;
    }
    if (!wydarzenia.is_sequence() || !all_new_points.is_sequence() || !boundary_order.is_map()) {
        throw TypeError("Mapowanie punktow ma pola niewlasciwego rodzaju");
    }
    // 3: the parcels of each new point.
    const std::unordered_map<std::int64_t, Value> parcels = read_point_parcels(
        mapowanie_dane.get_or("new_point_parcel_nrs"), /*null_is_no_parcel=*/true);
    // 4: the events by the key of their new point, a later one replacing an
    // earlier.  A point without readable coordinates keys by its identifiers,
    // which no vertex meets, so it is left out here.
    const std::size_t new_count = all_new_points.size();
    std::unordered_map<CoordinateKey, const Value*, CoordinateKeyHash> event_by_key;
    for (const Value& ev : wydarzenia.elements()) {
        if (!ev.is_map()) {
            throw TypeError("Zdarzenie mapowania nie jest slownikiem (" + py::rodzaj_wartosci(ev) +
                            ")");
        }
        const std::optional<std::size_t> idx_now = list_position(ev.get_or("idx_now"), new_count);
        if (!idx_now) {
            continue;
        }
        if (const std::optional<CoordinateKey> key =
                position_absent_as_zero(all_new_points.at(*idx_now))) {
            event_by_key.insert_or_assign(*key, &ev);
        }
    }
    // 5 to 7: the result parcels and the operat number.
    const std::optional<ResultParcels> wynikowe = read_result_parcels(projekt_id, lista_id_dzialek);
    if (!wynikowe) {
        return result;
    }
    // 8: the walk.
    std::unordered_set<std::size_t> taken;
    for (const Value& nr : wynikowe->numery) {
        if (!nr.is_str()) {
            continue;
        }
        const Value* vertices = boundary_order.find(nr.as_str());
        if (vertices == nullptr || !vertices->is_sequence()) {
            continue;
        }
        for (const Value& vertex : vertices->elements()) {
            const std::optional<CoordinateKey> key = vertex_key(vertex);
            if (!key) {
                continue;
            }
            const auto found = event_by_key.find(*key);
            if (found == event_by_key.end()) {
                continue;
            }
            const Value& ev = *found->second;
            const Value typ = ev.get_or("typ");
            if (!typ.is_str() || (typ.as_str() != "new" && typ.as_str() != "new_podzialowy")) {
                continue;
            }
            const std::optional<std::size_t> idx_now =
                list_position(ev.get_or("idx_now"), new_count);
            if (!idx_now || taken.count(*idx_now) != 0) {
                continue;
            }
            const auto point_parcels = parcels.find(static_cast<std::int64_t>(*idx_now));
            if (point_parcels == parcels.end() || !point_parcels->second.includes(nr)) {
                continue;
            }
            const Value& pkt = all_new_points.at(*idx_now);
            if (!wynikowe->numer_operatu.empty() &&
                !punkt_pasuje_do_operatu_wykazu_egib(pkt, wynikowe->numer_operatu)) {
                continue;
            }
            taken.insert(*idx_now);
            result.push_back(pkt);
        }
    }
    // 9.
    if (!result.empty()) {
        Value numery = Value::list();
        for (const Value& pkt : result.elements()) {
            numery.push_back(pkt.get_or("nr_w_operacie"));
        }
        console::progress("[WYKAZ EGIB] Punkty C z dzialek wynikowych: " + py::py_repr(numery));
    }
    return result;
}

} // namespace kal::dossier_core
