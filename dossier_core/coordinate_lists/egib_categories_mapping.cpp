// The EGiB list categories of a whole point mapping, and the small readers
// the collectors of the categories share.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/detail/internal.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/sources.hpp"

namespace kal::dossier_core {

namespace detail {

namespace db = kal::host::database;

// A big integer is refused before as_int, which yields 64 bits. The sign is tested before the
// cast, as -1 would otherwise turn into a huge unsigned number. With size 3, positions 0 to 2 pass
// and 3 does not; with size 0 nothing passes.
std::optional<std::size_t> list_position(const Value& index, std::size_t size) {
    if (!index.is_int() || index.is_big_int()) {
        return std::nullopt;
    }
    const std::int64_t value = index.as_int();
    if (value < 0 || static_cast<std::uint64_t>(value) >= size) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(value);
}

// The kind of the value is checked first because the flag is then read from it as from a map.
// Collectors call this before opening a session, so a refused mapping costs no database read.
void check_mapping_record(const Value& mapowanie_dane,
                          bool zezwol_na_mapowanie_tylko_przed_podzialem) {
    if (!mapowanie_dane.is_map()) {
        throw TypeError("Mapowanie punktow nie jest slownikiem (" +
                        py::rodzaj_wartosci(mapowanie_dane) + ")");
    }
    if (py::is_true_bool(mapowanie_dane.get_or("tylko_gml_przed_podzialem")) &&
        !zezwol_na_mapowanie_tylko_przed_podzialem) {
        throw ValueError(MAPOWANIE_TYLKO_PRZED_PODZIALEM);
    }
}

// The ranks are 2, 1 and 0. An unknown kind ranks with "new", so a caller has to drop unknown
// kinds itself before comparing.
int kind_priority(const std::string& kind) {
    if (kind == "modified") {
        return 2;
    }
    if (kind == "match") {
        return 1;
    }
    return 0;
}

// Only an absent key reads as empty. A key that is present with null is a value of another kind
// and raises the error.
Value record_list(const Value& record, const char* key) {
    const Value* value = record.find(key);
    if (value == nullptr) {
        return Value::list();
    }
    if (!value->is_sequence()) {
        throw TypeError(std::string("Pole ") + key + " mapowania punktow nie jest lista (" +
                        py::rodzaj_wartosci(*value) + ")");
    }
    return *value;
}

// Treats an absent key and a null value as record_list does, but for maps.
Value record_map(const Value& record, const char* key) {
    const Value* value = record.find(key);
    if (value == nullptr) {
        return Value::map();
    }
    if (!value->is_map()) {
        throw TypeError(std::string("Pole ") + key + " mapowania punktow nie jest slownikiem (" +
                        py::rodzaj_wartosci(*value) + ")");
    }
    return *value;
}

namespace {

// Called before a coordinate is looked up, so that a point of the wrong kind fails with a message
// about the point.
void require_record(const Value& pkt) {
    if (!pkt.is_map()) {
        throw TypeError("Punkt nie jest slownikiem (" + py::rodzaj_wartosci(pkt) + ")");
    }
}

} // namespace

std::optional<CoordinateKey> position_absent_as_zero(const Value& pkt) {
    require_record(pkt);
    const Value* x = pkt.find("x");
    const Value* y = pkt.find("y");
    // Zero stands in for an absent key only: a point with x = 5 and no y gets the key of (5, 0),
    // while a y that is present but null yields no position.
    return coordinate_key(x != nullptr ? *x : Value(0), y != nullptr ? *y : Value(0));
}

// Hands out a reference into the list, valid only as long as that list is alive and unchanged.
// Null counts as no whole number, so a caller for whom the index is optional must test for it
// first.
const Value& base_point_at(const Value& unique_base_points, const Value& idx_baz) {
    if (!idx_baz.is_int() || idx_baz.is_big_int()) {
        throw TypeError("Indeks punktu bazowego nie jest liczba calkowita (" +
                        py::py_repr(idx_baz) + ")");
    }
    const std::size_t size = unique_base_points.size();
    const std::optional<std::size_t> position = list_position(idx_baz, size);
    if (!position) {
        throw IndexError("Indeks punktu bazowego " + py::py_repr(idx_baz) +
                         " poza lista punktow bazowych mapowania (" + std::to_string(size) +
                         " punktow)");
    }
    return unique_base_points.at(*position);
}

std::optional<CoordinateKey> position_of_required(const Value& pkt) {
    require_record(pkt);
    // Looks x up before y, so a point lacking both is reported for x.
    return coordinate_key(pkt["x"], pkt["y"]);
}

// Gathers the numbers in two steps with different strictness: an error while reading the parcel
// rows passes to the caller, while one in the parcel mapping is swallowed and keeps what was
// gathered. The set may come back empty, and the whole-mapping collector then switches its parcel
// filter off.
Value allowed_parcel_numbers(db::DbSession& session, const Value& projekt_id,
                             const db::Projekt& projekt) {
    Value allowed = Value::set();
    // Only the numbers of the parcel rows: a county's rows stay unread.
    for (const std::vector<Value>& row :
         session.query_columns(db::Dzialka::info(), {db::col("numer_dzialki")})
             .filter(db::col("projekt_id") == projekt_id)
             .order_by(db::asc(db::col("id")))
             .all()) {
        // Leaves out null and empty numbers, which would otherwise let points with an equally
        // empty parcel number through.
        if (py::truthy(row.at(0))) {
            allowed.add(row.at(0));
        }
    }
    try {
        const std::optional<Value> relacje =
            json_column(RecordRef(projekt), "mapowanie_dzialek_json");
        if (relacje) {
            if (!relacje->is_map()) {
                throw TypeError("mapowanie dzialek nie jest slownikiem");
            }
            // A key in full-identifier form allows the number it names as
            // well: the points know their parcels by number.
            for (const auto& [stary, nowe] : relacje->as_map()) {
                allowed.add(Value(stary));
                allowed.add(Value(mapping_key_number(stary)));
                // The old number is already in the set when the shape of its new numbers is
                // checked. With "10" leading to ["10/1"] and then "11" leading to 5, the numbers
                // 10, 10/1 and 11 are kept and the entries after "11" are not read.
                if (!nowe.is_sequence()) {
                    throw TypeError("numery nowych dzialek nie sa lista");
                }
                for (const Value& numer : nowe.elements()) {
                    allowed.add(numer);
                    // The number form can be worked out for texts only; a value of another kind is
                    // allowed just as it stands.
                    if (numer.is_str()) {
                        allowed.add(Value(mapping_key_number(numer.as_str())));
                    }
                }
            }
        }
    } catch (const std::exception&) {
        // A parcel mapping that does not read keeps the numbers read so far.
    }
    return allowed;
}

namespace {

/// Whether two sets of parcel numbers share one.
bool shares_number(const Value& numbers, const Value& allowed) {
    // One common number is enough: ["10/1", "99"] passes against a set holding "10/1". An empty
    // list shares nothing, so its point is dropped.
    for (const Value& numer : numbers.elements()) {
        if (allowed.includes(numer)) {
            return true;
        }
    }
    return false;
}

// For the console lines only; a point without a number shows as "?".
std::string nr_of(const Value& pkt) {
    const Value nr = pkt.get_or("nr_w_operacie");
    return py::truthy(nr) ? py::py_str(nr) : std::string("?");
}

} // namespace

} // namespace detail

// First gathers everything the filters need, namely the allowed numbers, the stored vertices and
// the register positions, then makes one pass over the events without touching the database. Each
// event is tested for its index, its parcels and its position before its kind chooses the list.
EgibListCategories zbierz_punkty_do_wykazu_egib(const Value& projekt_id,
                                                const Value& mapowanie_dane,
                                                const ZbierzPunktyDoWykazuEgibOptions& options) {
    namespace db = kal::host::database;
    using namespace detail;
    // 1: a mapping of the GML before the division alone.
    check_mapping_record(mapowanie_dane, options.zezwol_na_mapowanie_tylko_przed_podzialem);
    // 2: the record.
    const Value wydarzenia = record_list(mapowanie_dane, "wydarzenia");
    // These locals must live to the end of the event loop, because the loop holds references to
    // points inside them. Reading them all here also makes a malformed mapping fail before a
    // session is opened.
    const Value unique_base_points = record_list(mapowanie_dane, "unique_base_points");
    const Value all_new_points = record_list(mapowanie_dane, "all_new_points");
    const Value new_point_parcel_nrs = record_map(mapowanie_dane, "new_point_parcel_nrs");
    const Value lista_id_dzialek = record_list(mapowanie_dane, "lista_id_dzialek");

    // 3: the allowed parcel numbers and the subject parcels' stored vertices.
    Value dozwolone = Value::set();
    // Rounded positions of the vertices stored with the mapping's own parcels; the position filter
    // measures register points against it.
    PositionSet all_base_coords;
    {
        db::DbSession session(bound().database->engine);
        const std::shared_ptr<db::Projekt> projekt = projekt_punktow(session, projekt_id);
        if (!projekt) {
            throw ValueError("Nie znaleziono projektu o ID " + py::py_str(projekt_id));
        }
        dozwolone = allowed_parcel_numbers(session, projekt_id, *projekt);
        const std::vector<Value> ids = lista_id_dzialek.elements();
        // Without ids no vertices are collected, and the empty set switches the position filter
        // off below.
        if (!ids.empty()) {
            for (const std::shared_ptr<db::Dzialka>& row :
                 dzialki_projektu(session, projekt_id, ids)) {
                const std::optional<Value> stored =
                    json_column(RecordRef(*row), "punkty_graniczne_json");
                // A parcel with no stored boundary adds no vertices, but the other parcels'
                // vertices still count.
                if (!stored) {
                    continue;
                }
                if (!stored->is_sequence()) {
                    throw TypeError("Punkty graniczne dzialki nie sa lista (" +
                                    py::rodzaj_wartosci(*stored) + ")");
                }
                for (const Value& pkt : stored->elements()) {
                    if (const std::optional<CoordinateKey> key = position_absent_as_zero(pkt)) {
                        all_base_coords.insert(*key);
                    }
                }
            }
        }
    }

    // 4: the positions of every register point of the mapping.
    PositionSet all_unique_base_coords;
    // Built whether or not the position filter ends up active, so a register point lacking x or y
    // always raises its KeyError. One whose coordinate is null is merely left out.
    for (const Value& pkt : unique_base_points.elements()) {
        if (const std::optional<CoordinateKey> key = position_of_required(pkt)) {
            all_unique_base_coords.insert(*key);
        }
    }

    // 5, 6: the filters.
    const bool filtr_dzialek = !new_point_parcel_nrs.empty() && !dozwolone.empty();
    // Follows the same reasoning: with no stored vertices, every event naming a register point
    // would be thrown out.
    const bool filtr_bazowych = !all_base_coords.empty();
    console::progress("[WYKAZ EGIB] dozwolone_dzialki=" + py::py_repr(dozwolone) +
                      ", base_coords=" + std::to_string(all_base_coords.size()) +
                      ", unique_base=" + std::to_string(all_unique_base_coords.size()));

    // 7: the events.
    EgibListCategories result;
    std::unordered_set<std::size_t> widziane_idx;
    std::size_t odfiltrowane = 0;
    const std::size_t new_count = all_new_points.size();
    for (const Value& ev : wydarzenia.elements()) {
        if (!ev.is_map()) {
            throw TypeError("Zdarzenie mapowania nie jest slownikiem (" + py::rodzaj_wartosci(ev) +
                            ")");
        }
        const Value ev_typ = ev.get_or("typ");
        const Value idx_value = ev.get_or("idx_now");
        const std::optional<std::size_t> idx_now = list_position(idx_value, new_count);
        // The index is claimed here, before the filters and the kind test, so the first event for
        // a point decides. If the first event for index 4 is filtered out, a later one for 4 is
        // skipped as well. Events skipped here are not counted as filtered.
        if (!idx_now || !widziane_idx.insert(*idx_now).second) {
            continue;
        }
        const Value& pkt_now = all_new_points.at(*idx_now);
        const std::string idx_text = std::to_string(*idx_now);
        if (filtr_dzialek) {
            // The parcel numbers are keyed by the index written as text, so point 4 is looked up
            // under "4". A point with no entry is treated as belonging to no allowed parcel.
            const Value* numbers = new_point_parcel_nrs.find(idx_text);
            if (numbers == nullptr || !shares_number(*numbers, dozwolone)) {
                ++odfiltrowane;
                continue;
            }
        }
        // Presence of the key decides which position test applies: an event with it is judged by
        // its register point's position, one without it by the new point's own.
        const Value* idx_baz = ev.find("idx_baz");
        if (filtr_bazowych && idx_baz != nullptr) {
            const std::optional<CoordinateKey> key =
                position_of_required(base_point_at(unique_base_points, *idx_baz));
            // A register point with no usable position cannot be shown to lie on the parcels, so
            // it is dropped and counted, without a console line of its own.
            if (!key) {
                ++odfiltrowane;
                continue;
            }
            if (all_base_coords.count(*key) == 0) {
                console::progress("[WYKAZ EGIB] Odfiltrowano punkt idx=" + idx_text + " nr=" +
                                  nr_of(pkt_now) + ": bazowy nie nalezy do dzialek przedmiotowych");
                ++odfiltrowane;
                continue;
            }
        }
        if (filtr_bazowych && idx_baz == nullptr) {
            const std::optional<CoordinateKey> key = position_of_required(pkt_now);
            // Both sets are needed to tell a truly new point from a neighbour's register point. A
            // point on a stored vertex stays, one on no register point stays, and only one on a
            // register point away from the stored vertices is dropped. Without a usable position
            // the point is kept.
            if (key && all_unique_base_coords.count(*key) != 0 &&
                all_base_coords.count(*key) == 0) {
                console::progress("[WYKAZ EGIB] Odfiltrowano punkt idx=" + idx_text +
                                  " nr=" + nr_of(pkt_now) + ": istniejacy punkt z obcej dzialki");
                ++odfiltrowane;
                continue;
            }
        }
        if (!ev_typ.is_str()) {
            continue;
        }
        // Kinds other than the three below enter no list and are not counted as filtered.
        const std::string& typ = ev_typ.as_str();
        if (typ == "match") {
            const Value* pkt_baz = nullptr;
            // A match need not name its register point; the helper is then given a null pointer
            // along with the new point.
            if (idx_baz != nullptr && !idx_baz->is_none()) {
                pkt_baz = &base_point_at(unique_base_points, *idx_baz);
            }
            result.punkty_a.push_back(punkt_istniejacy_do_wykazu_egib(pkt_now, pkt_baz));
        } else if (typ == "modified") {
            // Modified and new points go out as the mapping's own records; only a match passes
            // through the helper that may draw on the register point.
            result.punkty_b.push_back(pkt_now);
        } else if (typ == "new") {
            result.punkty_c.push_back(pkt_now);
        }
    }

    // 8, 9.
    if (odfiltrowane != 0) {
        console::progress("[WYKAZ EGIB] Odfiltrowano " + std::to_string(odfiltrowane) + " punktow");
    }
    console::progress("[WYKAZ EGIB] Kategorie: a=" + std::to_string(result.punkty_a.size()) +
                      ", b=" + std::to_string(result.punkty_b.size()) +
                      ", c=" + std::to_string(result.punkty_c.size()));
    return result;
}

} // namespace kal::dossier_core
