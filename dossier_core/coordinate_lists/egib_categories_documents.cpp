// The EGiB list categories from the newest boundary-point change list of
// each chosen parcel.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/coordinate_lists/detail/internal.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/technical_report/report_database.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

// Pairs with ValueEq in the maps keyed by parcel id. The two must agree: ids that py_eq calls
// equal have to give the same py_hash, or a lookup misses an id that is stored.
struct ValueHash {
    std::size_t operator()(const Value& value) const { return py::py_hash(value); }
};
struct ValueEq {
    bool operator()(const Value& a, const Value& b) const { return py::py_eq(a, b); }
};

/// The newest usable document of one parcel.
struct ParcelDocument {
    // The id and the name serve the progress line alone; the id is null when the row carries none.
    Value id;
    Value nazwa;
    // The parsed metadata, moved in from the reading loop. The events and both point lists are
    // read from here once the session is closed.
    Value metadane;
};

/// The parcel a document's metadata names: `dzialka_id`, else the one id of
/// `dzialki_id`; nothing otherwise.
std::optional<Value> document_parcel(const Value& metadane) {
    const Value dzialka_id = metadane.get_or("dzialka_id");
    if (!dzialka_id.is_none()) {
        return dzialka_id;
    }
    const Value dzialki_id = metadane.get_or("dzialki_id");
    // A list naming several parcels is ambiguous and counts as no parcel: [7] gives 7, while [7,
    // 8] and [] give nothing and the document is passed over.
    if (dzialki_id.is_sequence() && dzialki_id.size() == 1) {
        return dzialki_id.at(0);
    }
    return std::nullopt;
}

/// The missing ids in ascending order: numbers by value, then texts.
Value sorted_ids(std::vector<Value> ids) {
    // The ids come from an unordered map, so without the sort the warning could list them in any
    // order. Testing the kind first keeps the comparison consistent for mixed ids: "b", 10, 2
    // become 2, 10, "b".
    std::stable_sort(ids.begin(), ids.end(), [](const Value& a, const Value& b) {
        const bool a_number = a.is_number();
        const bool b_number = b.is_number();
        if (a_number != b_number) {
            return a_number;
        }
        if (a_number) {
            return a.as_float() < b.as_float();
        }
        return py::py_str(a) < py::py_str(b);
    });
    return Value::list(std::move(ids));
}

} // namespace

// Works in two stages. The first, inside the session, picks one document per parcel and returns
// nothing as soon as the set turns out unusable. The second works on the kept metadata alone,
// merges the parcels' events by rounded position and sorts the merged points into the three
// categories.
std::optional<EgibListCategories> zbierz_punkty_do_wykazu_egib_z_wzde(const Value& projekt_id,
                                                                      const Value& lista_id_dzialek,
                                                                      const Value& mapowanie_dane) {
    using namespace detail;
    // 1: the selection and the mapping's signature.
    const std::vector<Value> wybrane =
        lista_id_dzialek.is_none() ? std::vector<Value>{} : lista_id_dzialek.elements();
    // Used as a set; the bool carries nothing. Repeated ids collapse here but stay in wybrane,
    // where a second walk over the same parcel changes nothing, because an equal kind never
    // replaces a kept point.
    std::unordered_map<Value, bool, ValueHash, ValueEq> wybrane_set;
    for (const Value& id : wybrane) {
        wybrane_set.emplace(id, true);
    }
    // Left empty for an absent mapping or one without a signature, and documents of any signature
    // are then accepted.
    std::string sygnatura;
    if (py::truthy(mapowanie_dane)) {
        const Value stored = mapowanie_dane.get_or("source_signature");
        if (py::truthy(stored)) {
            sygnatura = py::py_str(stored);
        }
    }

    // 2 to 7: the newest usable document of each parcel.
    std::vector<Value> kolejnosc;
    // Holds one document per parcel. The map has no order of its own, so kolejnosc records the
    // order in which the parcels were first met.
    std::unordered_map<Value, ParcelDocument, ValueHash, ValueEq> najnowsze;
    {
        // Lives only to the end of this block. What is needed later is kept as Values in
        // najnowsze, with no pointer to a row.
        db::DbSession session(bound().database->engine);
        const std::vector<std::shared_ptr<db::OperatDokument>> dokumenty =
            dokumenty_projektu_typu(session, projekt_id, Value(TYP_DOKUMENTU_WZDE_PUNKT));
        if (dokumenty.empty()) {
            console::warning("[WYKAZ EGIB] Brak WZDE punktow - fallback do mapowania projektu");
            return std::nullopt;
        }
        for (const std::shared_ptr<db::OperatDokument>& dokument : dokumenty) {
            // Empty metadata are read as an empty map. Such a document names no parcel and so
            // drops out further down, without an error.
            const Value tekst = dokument->get_or("metadane_json");
            Value metadane = Value::map();
            if (py::truthy(tekst)) {
                try {
                    metadane = json::parse(py::py_str(tekst));
                } catch (const std::exception&) {
                    // Unreadable metadata pass the document over, as metadata that are no map do.
                    continue;
                }
            }
            if (!metadane.is_map()) {
                continue;
            }
            if (!sygnatura.empty()) {
                const Value own = metadane.get_or("source_signature");
                // The document's signature must itself be a text, while the mapping's was turned
                // into one: a mapping signature 12 fits a document's "12" but not its number 12. A
                // document without a signature is passed over too.
                if (!own.is_str() || own.as_str() != sygnatura) {
                    continue;
                }
            }
            const std::optional<Value> dzialka = document_parcel(metadane);
            if (!dzialka) {
                continue;
            }
            if (!wybrane_set.empty() && wybrane_set.count(*dzialka) == 0) {
                continue;
            }
            // The first usable document met for a parcel wins, so "newest" rests on
            // dokumenty_projektu_typu handing out the newest first. This test has to stay after
            // the others: a newer document with unreadable metadata or another signature must not
            // block an older one that fits.
            if (najnowsze.count(*dzialka) != 0) {
                continue;
            }
            // The metadata are moved away here, so nothing later in this turn of the loop may read
            // metadane.
            najnowsze.emplace(*dzialka,
                              ParcelDocument{dokument->id() ? Value(*dokument->id()) : Value(),
                                             dokument->get_or("nazwa"), std::move(metadane)});
            kolejnosc.push_back(*dzialka);
        }
        // All or nothing: with 5, 6 and 7 chosen and documents for 5 and 7 only, the warning names
        // 6 and the result is nothing, not a list lacking one parcel's points.
        if (!wybrane_set.empty()) {
            std::vector<Value> brakujace;
            for (const auto& [id, unused] : wybrane_set) {
                if (najnowsze.count(id) == 0) {
                    brakujace.push_back(id);
                }
            }
            if (!brakujace.empty()) {
                console::warning("[WYKAZ EGIB] Brak kompletu WZDE dla dzialek " +
                                 py::py_repr(sorted_ids(brakujace)) +
                                 " - fallback do mapowania projektu");
                return std::nullopt;
            }
        }
        // Reached with an empty map only when no parcel was chosen; with a selection, the check
        // above has already returned.
        if (najnowsze.empty()) {
            console::warning(
                "[WYKAZ EGIB] Nie znaleziono pasujacych WZDE - fallback do mapowania projektu");
            return std::nullopt;
        }
    }

    // 8, 9: the parcels' events, each point once under its strongest kind.
    const std::vector<Value>& dzialki = wybrane.empty() ? kolejnosc : wybrane;
    // A point to be listed, with its kind after "new_podzialowy" has been folded into "new".
    struct Entry {
        std::string kind;
        Value pkt;
    };
    // Maps a rounded position to its index in entries. The vector keeps the order of first
    // meeting, which becomes the order within each category.
    std::unordered_map<CoordinateKey, std::size_t, CoordinateKeyHash> slot_of;
    std::vector<Entry> entries;
    for (const Value& dzialka : dzialki) {
        // The lookup cannot fail: the ids are either the keys collected in kolejnosc or a
        // selection just proved complete.
        const ParcelDocument& dokument = najnowsze.at(dzialka);
        const Value& metadane = dokument.metadane;
        // From here on a field of the wrong kind is an error that ends the whole collection,
        // whereas unreadable metadata only passed their document over. An absent field still reads
        // as an empty list.
        const Value punkty_nowe = record_list(metadane, "punkty_nowe");
        const Value mapowanie = record_list(metadane, "mapowanie_punktow");
        const Value punkty_bazowe = record_list(metadane, "punkty_bazowe");
        console::progress("[WYKAZ EGIB] Uzywam WZDE " + py::py_str(dokument.id) + " (" +
                          py::py_str(dokument.nazwa) + ") dla dzialki " +
                          py::py_str(metadane.get_or("dzialka_numer", dzialka)));
        for (const Value& ev : mapowanie.elements()) {
            if (!ev.is_map()) {
                throw TypeError("Zdarzenie mapowania nie jest slownikiem (" +
                                py::rodzaj_wartosci(ev) + ")");
            }
            const Value typ = ev.get_or("typ");
            if (!typ.is_str()) {
                continue;
            }
            // A point new through division belongs to category c like any other new one, so both
            // are ranked and merged as "new".
            std::string kind = typ.as_str() == "new_podzialowy" ? std::string("new") : typ.as_str();
            if (kind != "new" && kind != "match" && kind != "modified") {
                continue;
            }
            const std::optional<std::size_t> idx_now =
                list_position(ev.get_or("idx_now"), punkty_nowe.size());
            // An event whose index names no point is ignored: with three new points, 3, -1 and
            // null are all skipped.
            if (!idx_now) {
                continue;
            }
            Value pkt = punkty_nowe.at(*idx_now);
            // A matched point is listed through its register point when the event names one. A
            // missing or outside idx_baz is tolerated here and leaves the new point's own record.
            if (kind == "match") {
                if (const std::optional<std::size_t> idx_baz =
                        list_position(ev.get_or("idx_baz"), punkty_bazowe.size())) {
                    pkt = punkt_istniejacy_do_wykazu_egib(pkt, &punkty_bazowe.at(*idx_baz));
                }
            }
            // Taken after the replacement above, so points are merged by the position of the
            // record that will be listed.
            const std::optional<CoordinateKey> key = position_absent_as_zero(pkt);
            if (!key) {
                continue;
            }
            const auto found = slot_of.find(*key);
            if (found == slot_of.end()) {
                slot_of.emplace(*key, entries.size());
                entries.push_back(Entry{std::move(kind), std::move(pkt)});
            } else if (kind_priority(kind) > kind_priority(entries[found->second].kind)) {
                entries[found->second] = Entry{std::move(kind), std::move(pkt)};
            }
        }
    }

    // 10, 11.
    EgibListCategories result;
    for (const Entry& entry : entries) {
        if (entry.kind == "match") {
            result.punkty_a.push_back(entry.pkt);
        } else if (entry.kind == "modified") {
            result.punkty_b.push_back(entry.pkt);
        } else {
            result.punkty_c.push_back(entry.pkt);
        }
    }
    console::progress("[WYKAZ EGIB] Kategorie z WZDE: a=" + std::to_string(result.punkty_a.size()) +
                      ", b=" + std::to_string(result.punkty_b.size()) +
                      ", c=" + std::to_string(result.punkty_c.size()));
    // Three empty lists are still a result, distinct from nothing: they mean that documents were
    // found but yielded no points.
    return result;
}

} // namespace kal::dossier_core
