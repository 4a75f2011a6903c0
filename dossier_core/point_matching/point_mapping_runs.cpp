// The automatic point mapping run and the run with manual pairing.

#include "dossier_core/point_matching/point_mapping_runs.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/sources/sources.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;
namespace ppw = kal::host::point_pairing_window;

using BoundaryOrder = std::vector<std::pair<std::string, std::vector<CoordinateKey>>>;

// The kinds that policz_wydarzenia() counts. An event of a kind not listed here is passed over
// without an error.
constexpr const char* COUNTED_TYPES[] = {ZDARZENIE_MATCH, ZDARZENIE_MODIFIED, ZDARZENIE_DELETED,
                                         ZDARZENIE_NEW, ZDARZENIE_NEW_PODZIALOWY};

// `typ` must be one of COUNTED_TYPES, because the map from policz_wydarzenia() has entries for
// those alone.
std::string count_of(const Value& counts, const char* typ) { return py::py_str(counts[typ]); }

/// The points paired for the change list, with their parcel links and
/// boundary orders.
struct PairingPoints {
    // The two pointers below lead into the MappingInput given to pairing_points(), so that input
    // must outlive this struct and stay in place.
    Value punkty;
    const std::vector<Value>* parcel_nrs;
    const BoundaryOrder* boundary_order;
};

// Needs both the mode and at least one point from before the division. With the mode on but no
// such points, the run goes on as an ordinary one over `all_new_points`.
bool divided(const MappingInput& input) {
    return input.tryb_podzialu && input.punkty_przed_podzialem.size() > 0;
}

PairingPoints pairing_points(const MappingInput& input) {
    // In a division the base points are paired with the points from before it. The links and
    // boundary orders are taken from the same side, since they refer to positions in that same
    // list.
    if (divided(input)) {
        return {input.punkty_przed_podzialem, &input.pre_point_parcel_nrs,
                &input.pre_parcel_boundary_order};
    }
    return {input.all_new_points, &input.new_point_parcel_nrs, &input.new_parcel_boundary_order};
}

/// The field-list points of the pairs of `wydarzenia` take the register
/// attributes their field records leave open from their base points; true
/// when the input is a field list (outside a division) and so may change.
bool keep_register_attributes(MappingInput& input, const Value& wydarzenia) {
    // In a division the pairs are made over `punkty_przed_podzialem`, so their new-point positions
    // would not fit the `all_new_points` used below.
    if (input.zapisy_txt.empty() || divided(input)) {
        return false;
    }
    field_points_with_base_attributes(wydarzenia, input.unique_base_points, input.all_new_points,
                                      input.zapisy_txt, input.numer_zgloszenia);
    // True means that the points may have changed, not that they did. Callers then judge the pairs
    // again in either case.
    return true;
}

/// The refusal of a field list that pairs none of a chosen parcel's base
/// points in `wydarzenia` (events over `all_new_points`), thrown; the
/// warnings of the base points it leaves deleted otherwise.
void refuse_unpaired_field_list(const MappingInput& input, const Value& wydarzenia) {
    if (input.zapisy_txt.empty() || input.all_new_points.empty()) {
        return;
    }
    std::vector<detail::FieldListParcel> parcels;
    for (const auto& [parcel_id, indices] : input.parcel_boundaries) {
        // The id's text stands in as the parcel's name until a number is found: a parcel with id 7
        // and no number appears as "7".
        detail::FieldListParcel parcel{py::py_str(parcel_id), indices};
        for (const auto& [id, numer] : input.dzialki_map) {
            // The scan does not stop at the first hit, so the last non-empty number of an id wins.
            // An empty number never replaces the id's text.
            if (id == parcel_id && !numer.empty()) {
                parcel.numer = numer;
            }
        }
        parcels.push_back(std::move(parcel));
    }
    if (const std::optional<std::string> refusal =
            detail::field_list_refusal(parcels, input.unique_base_points, wydarzenia)) {
        throw ValueError(*refusal);
    }
}

/// The record's fields that both runs fill alike; the events are the caller's.
PointMappingRecord record_of(const MappingInput& input, const PairingPoints& pairing,
                             const Value& lista_id_dzialek, const std::string& zrodlo_danych) {
    // The caller still has to set both event lists, the signature and the time, and the automatic
    // run its flag as well. Outside a division the `wzde_` fields get the same points, links and
    // orders as the `new` ones, so readers find both sets filled in either mode.
    PointMappingRecord record;
    record.lista_id_dzialek = lista_id_dzialek;
    record.zrodlo_danych = zrodlo_danych;
    record.tryb_podzialu = input.tryb_podzialu;
    record.tylko_gml_przed_podzialem = input.tylko_gml_przed_podzialem;
    record.unique_base_points = input.unique_base_points;
    record.all_new_points = input.all_new_points;
    record.wzde_new_points = pairing.punkty;
    record.new_point_parcel_nrs = powiazania_punktow_do_zapisu(input.new_point_parcel_nrs);
    record.new_parcel_boundary_order = kolejnosc_granic_do_zapisu(input.new_parcel_boundary_order);
    record.wzde_point_parcel_nrs = powiazania_punktow_do_zapisu(*pairing.parcel_nrs);
    record.wzde_parcel_boundary_order = kolejnosc_granic_do_zapisu(*pairing.boundary_order);
    return record;
}

/// The signature of the sources, from the project row read now in a session
/// of its own (left on every way out); nothing is written.
std::string signature_now(const Value& projekt_id, const Value& lista_id_dzialek,
                          const std::string& zrodlo_danych, bool tryb_podzialu) {
    // Declared before the project row and open until the signature is made, so the row is read
    // while its session still exists.
    db::DbSession session(detail::bound().database->engine);
    const std::shared_ptr<db::Projekt> projekt = detail::projekt_punktow(session, projekt_id);
    // Must come before the row is dereferenced below. An unknown project ends the run here, so no
    // record without a signature is returned.
    if (projekt == nullptr) {
        throw ValueError("Nie znaleziono projektu o ID " + py::py_str(projekt_id));
    }
    return detail::mapowanie_punktow_signature(RecordRef(*projekt), lista_id_dzialek,
                                               Value(zrodlo_danych), Value(tryb_podzialu));
}

/// The outlines shown in the dialog: one per chosen id (repeats kept) that
/// has a parcel number and a boundary.
Value parcel_outlines(const MappingInput& input, const Value& lista_id_dzialek) {
    Value outlines = Value::list();
    // Anything but a sequence gives no outlines instead of an error, and the dialog can still
    // open.
    if (!lista_id_dzialek.is_sequence()) {
        return outlines;
    }
    // The rows' ids are whole numbers: an id that is one is looked up in an
    // index (the last entry of an id wins, as in a scan); any other id, or
    // entries that are not all whole numbers, are compared one by one.
    auto last_of = [](const auto& entries) {
        using Entry = typename std::decay_t<decltype(entries)>::value_type;
        using Found = const typename Entry::second_type*;
        // Holds pointers to the values inside `entries`, not the values themselves, so `entries`
        // must stay unchanged while the look-up is in use. Here both lists belong to the const
        // `input`, which outlives the look-ups.
        std::unordered_map<std::int64_t, Found> index;
        bool all_int = true;
        for (const auto& [parcel_id, value] : entries) {
            // One id of another kind turns the index off for the whole list, because an entry
            // missing from the index could still compare equal to the id sought.
            all_int = all_int && parcel_id.is_int();
            if (parcel_id.is_int()) {
                index.insert_or_assign(parcel_id.as_int(), &value);
            }
        }
        // Moving the map into the closure keeps it alive after last_of() returns. `entries` is
        // held by reference only.
        return [&entries, index = std::move(index), all_int](const Value& id) -> Found {
            if (all_int && id.is_int()) {
                const auto at = index.find(id.as_int());
                return at == index.end() ? nullptr : at->second;
            }
            Found found = nullptr;
            // No early exit: the last match wins, as insert_or_assign() does in the index, so both
            // ways give the same answer.
            for (const auto& [parcel_id, value] : entries) {
                if (parcel_id == id) {
                    found = &value;
                }
            }
            return found;
        };
    };
    const auto number_of = last_of(input.dzialki_map);
    const auto boundary_of = last_of(input.parcel_boundaries);
    for (const Value& id : lista_id_dzialek.elements()) {
        const std::string* numer = number_of(id);
        // A chosen id without a number is left out without a message, as is one without a boundary
        // below. The dialog may therefore show fewer outlines than there are ids.
        if (numer == nullptr || numer->empty()) {
            continue;
        }
        const std::vector<std::size_t>* indices = boundary_of(id);
        if (indices == nullptr) {
            continue;
        }
        Value positions = Value::list();
        for (const std::size_t index : *indices) {
            positions.push_back(Value(static_cast<std::int64_t>(index)));
        }
        outlines.push_back(
            Value::map({{"nazwa", Value(*numer)}, {"indices", std::move(positions)}}));
    }
    return outlines;
}

// A missing list and a null one both count as 0, so a previous mapping without its point lists
// fits only an input that is empty too.
std::size_t length_of(const Value& record, const char* key) {
    const Value* value = record.find(key);
    return value == nullptr || value->is_none() ? 0 : value->size();
}

/// The events the dialog starts from: the pairs of a fitting previous
/// mapping, else the automatic events.
Value starting_events(const Value& wstepne, bool is_divided, const MappingInput& input,
                      const Value& punkty, const Value& automatic) {
    // Covers the absent mapping, which the caller passes as an empty Value. The kind check comes
    // after it, so only a value with content can be refused.
    if (!py::truthy(wstepne)) {
        return automatic;
    }
    if (!wstepne.is_map()) {
        throw TypeError("Wstepne mapowanie punktow nie jest slownikiem (" +
                        py::rodzaj_wartosci(wstepne) + ").");
    }
    // The dialog pairs the points from before a division when there is one, so the events over
    // that same list must be taken.
    const Value previous_events =
        wstepne.get_or(is_divided ? "wydarzenia_wzde_punktow" : "wydarzenia", Value::list());
    if (!py::truthy(previous_events)) {
        return automatic;
    }
    // Events name points by position, so they can be reused only on lists of the same lengths.
    // With 12 base and 15 new points stored and 12 and 16 now, the automatic events are used and a
    // warning is written.
    const std::size_t bases = length_of(wstepne, "unique_base_points");
    const std::size_t news = length_of(wstepne, is_divided ? "wzde_new_points" : "all_new_points");
    if (bases != input.unique_base_points.size() || news != punkty.size()) {
        console::warning(
            "[MAPOWANIE] Wstepne mapowanie niekompatybilne (baz: " + std::to_string(bases) +
            " vs " + std::to_string(input.unique_base_points.size()) +
            ", nowych: " + std::to_string(news) + " vs " + std::to_string(punkty.size()) +
            "), uzywam auto-dopasowania");
        return automatic;
    }
    Value pairs = Value::list();
    for (const Value& event : previous_events.elements()) {
        if (!event.is_map()) {
            continue;
        }
        const Value* idx_baz = event.find("idx_baz");
        const Value* idx_now = event.find("idx_now");
        // Only pairs are carried over. An event with `idx_baz` 3 and `idx_now` 5 gives (3, 5), and
        // one that has just one of the keys gives nothing.
        if (idx_baz != nullptr && idx_now != nullptr) {
            pairs.push_back(Value::tuple({*idx_baz, *idx_now}));
        }
    }
    // The events are built anew from the pairs and the present points, so the kinds stored in the
    // previous mapping are not taken over.
    Value events = detail::wydarzenia_z_par_punktow(input.unique_base_points, punkty, pairs);
    console::progress("[MAPOWANIE] Wczytano wstepne mapowanie: " + std::to_string(events.size()) +
                      " wydarzen");
    return events;
}

} // namespace

Value policz_wydarzenia(const Value& wydarzenia) {
    Value counts = Value::map();
    // Every counted kind starts at zero, so the look-ups in count_of() find an entry even when
    // there are no events.
    for (const char* typ : COUNTED_TYPES) {
        counts.set(typ, Value(0));
    }
    for (const Value& event : wydarzenia.elements()) {
        const Value* typ = event.is_map() ? event.find("typ") : nullptr;
        // An event that is no record is reported in the same way as one without `typ`. An event
        // whose `typ` is unknown or no text is only left uncounted.
        if (typ == nullptr) {
            throw KeyError("'typ'");
        }
        if (typ->is_str() && counts.contains(typ->as_str())) {
            counts.set(typ->as_str(), Value(counts[typ->as_str()].as_int() + 1));
        }
    }
    return counts;
}

// Gathers the points, matches them without a dialog and returns the finished record. The steps
// depend on their order: attributes are filled in before the final matching, and the field list is
// judged before the record is made, so a refusal leaves the caller with an exception and no
// record.
PointMappingRecord wykonaj_automatyczne_mapowanie_punktow(const Value& projekt_id,
                                                          const Value& lista_id_dzialek,
                                                          const std::string& zrodlo_danych,
                                                          bool tryb_podzialu) {
    // The sources' check and the signature read each file for its
    // fingerprint once.
    const FingerprintRun fingerprints;
    MappingInput input = detail::zbierz_punkty_do_mapowania(projekt_id, lista_id_dzialek,
                                                            Value(zrodlo_danych), tryb_podzialu);

    console::progress("");
    console::progress("[AUTO-MAPOWANIE] Faza 2: Matching hybrydowy (ID + koordynaty)");
    console::progress("  Bazowe: " + std::to_string(input.unique_base_points.size()) +
                      ", Nowe: " + std::to_string(input.all_new_points.size()));
    Value wydarzenia =
        detail::dopasuj_punkty_automatycznie(input.unique_base_points, input.all_new_points);
    // The first matching supplies the pairs needed to fill in the attributes. As the new points
    // may have changed by then, they are matched a second time so that the events describe them as
    // they are stored.
    if (keep_register_attributes(input, wydarzenia)) {
        wydarzenia =
            detail::dopasuj_punkty_automatycznie(input.unique_base_points, input.all_new_points);
    }
    // Outside a division both event lists of the record are the same.
    Value wydarzenia_wzde = wydarzenia;
    if (divided(input)) {
        // A division needs two matchings of the same base points: one with the points before it,
        // for the `wzde` events, and one with all new points. The second is then marked with the
        // help of the earlier points, which is where the separate "new_podzialowy" count comes
        // from.
        wydarzenia_wzde = detail::dopasuj_punkty_automatycznie(input.unique_base_points,
                                                               input.punkty_przed_podzialem);
        wydarzenia = detail::oznacz_punkty_podzialowe(wydarzenia, input.all_new_points,
                                                      input.punkty_przed_podzialem);
    }
    // Must see the events over `all_new_points`, not the `wzde` ones, because the check works with
    // that list.
    refuse_unpaired_field_list(input, wydarzenia);
    const Value counts = policz_wydarzenia(wydarzenia);
    console::progress("[AUTO-MAPOWANIE] Wynik: " + count_of(counts, ZDARZENIE_MATCH) + " match, " +
                      count_of(counts, ZDARZENIE_MODIFIED) + " modified, " +
                      count_of(counts, ZDARZENIE_DELETED) + " deleted, " +
                      count_of(counts, ZDARZENIE_NEW) + " new, " +
                      count_of(counts, ZDARZENIE_NEW_PODZIALOWY) + " new_podzialowy");

    PointMappingRecord record =
        record_of(input, pairing_points(input), lista_id_dzialek, zrodlo_danych);
    // Both lists are moved away here, so any further use of the events has to come before this
    // line.
    record.wydarzenia = std::move(wydarzenia);
    record.wydarzenia_wzde_punktow = std::move(wydarzenia_wzde);
    record.source_signature =
        signature_now(projekt_id, lista_id_dzialek, zrodlo_danych, input.tryb_podzialu);
    record.data_mapowania = data_mapowania_teraz();
    // Only this run sets the flag; the run with the dialog leaves it as constructed.
    record.tryb_automatyczny = true;
    return record;
}

// The automatic events, or a fitting previous mapping, are only a starting point here: what the
// dialog returns decides the pairs. An empty result means that the dialog was not accepted, while
// errors in the sources or in the previous mapping are thrown.
std::optional<PointMappingRecord>
wykonaj_mapowanie_punktow(const Value& projekt_id, const Value& lista_id_dzialek,
                          const std::string& zrodlo_danych, bool tryb_podzialu,
                          const std::optional<Value>& wstepne_mapowanie, bool pary_automatyczne) {
    // The sources' check and the signature read each file for its
    // fingerprint once.
    const FingerprintRun fingerprints;
    const ppw::BoundManualDialog dialog_class = ppw::bind_manual_dialog();
    // Const because `pairing` points into it for the rest of the run. Later changes to the points
    // go into a copy.
    const MappingInput input = detail::zbierz_punkty_do_mapowania(
        projekt_id, lista_id_dzialek, Value(zrodlo_danych), tryb_podzialu);
    const bool is_divided = divided(input);
    const PairingPoints pairing = pairing_points(input);

    // Made even when a previous mapping is given, since starting_events() falls back on it if that
    // mapping is empty or does not fit.
    const Value automatic =
        detail::dopasuj_punkty_automatycznie(input.unique_base_points, pairing.punkty);
    const Value auto_counts = policz_wydarzenia(automatic);
    console::progress("[MAPOWANIE] Auto-dopasowanie: " + count_of(auto_counts, ZDARZENIE_MATCH) +
                      " match, " + count_of(auto_counts, ZDARZENIE_MODIFIED) + " modified, " +
                      count_of(auto_counts, ZDARZENIE_DELETED) + " deleted, " +
                      count_of(auto_counts, ZDARZENIE_NEW) + " new");

    ppw::ManualDialogArgs args;
    // The dialog gets the same two lists that the events were made over, so the positions in the
    // starting events and in those it returns refer to them.
    args.punkty_bazowe = input.unique_base_points;
    args.punkty_nowe = pairing.punkty;
    args.obwodnice = parcel_outlines(input, lista_id_dzialek);
    args.wydarzenia_wstepne = starting_events(wstepne_mapowanie.value_or(Value()), is_divided,
                                              input, pairing.punkty, automatic);

    const std::unique_ptr<ppw::DialogMapowaniePunktowManual> dialog =
        dialog_class.DialogMapowaniePunktowManual(args);
    // Any result other than acceptance ends the run before a record is built or a signature is
    // taken.
    if (dialog->exec() != dialog_class.accepted) {
        return std::nullopt;
    }
    Value dialog_events = dialog->get_mapowanie();
    console::progress("[MAPOWANIE] Finalne wydarzenia z dialogu: " +
                      std::to_string(dialog_events.size()));

    // Filling in attributes needs an input that may change, so it works on a copy and leaves
    // `input` and the pointers in `pairing` as they were.
    MappingInput kept = input;
    const bool attributes_kept = keep_register_attributes(kept, dialog_events);
    if (attributes_kept) {
        // The dialog judged the pairs on the field list as it reads; what it
        // leaves open is the register's now.
        compare_pairs_again(dialog_events, kept.unique_base_points, kept.all_new_points);
    }
    // After a change the pairing is taken from `kept`, so that `wzde_new_points` shows the
    // filled-in attributes just as `all_new_points` does. Otherwise the first pairing still holds.
    PointMappingRecord record = record_of(kept, attributes_kept ? pairing_points(kept) : pairing,
                                          lista_id_dzialek, zrodlo_danych);
    if (is_divided) {
        // In a division the dialog's positions refer to the points from before it, so its events
        // can only be the `wzde` ones. The events over all new points come from an automatic
        // matching, and the user's pairs do not enter it.
        const Value after =
            detail::dopasuj_punkty_automatycznie(input.unique_base_points, input.all_new_points);
        record.wydarzenia = detail::oznacz_punkty_podzialowe(after, input.all_new_points,
                                                             input.punkty_przed_podzialem);
        record.wydarzenia_wzde_punktow = std::move(dialog_events);
    } else {
        // The first assignment must not move, because the next line still needs the events.
        // Swapping the two lines would store an emptied list here.
        record.wydarzenia = dialog_events;
        record.wydarzenia_wzde_punktow = std::move(dialog_events);
    }
    // The check for an unpaired field list runs only when the caller says that the pairs are
    // automatic. It looks at the events as they stand after the dialog, so pairs added there
    // count.
    if (pary_automatyczne) {
        refuse_unpaired_field_list(input, record.wydarzenia);
    }
    record.source_signature =
        signature_now(projekt_id, lista_id_dzialek, zrodlo_danych, input.tryb_podzialu);
    record.data_mapowania = data_mapowania_teraz();
    return record;
}

} // namespace kal::dossier_core
