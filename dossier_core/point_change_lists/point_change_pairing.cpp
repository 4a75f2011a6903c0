// The pairing of the boundary-point change list of one parcel: its base
// points with its new points, by ready events or in the manual pairing
// dialog (in division mode starting from the division matching over the new
// points it links), every pair compared once more, the changed and new
// points checked for missing register data, and the rows of the list.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/division_matching.hpp"
#include "dossier_core/point_change_lists/detail/internal.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace pw = kal::host::point_pairing_window;

/// The point at an event's index (a negative one counting from the end);
/// IndexError when it addresses no point of the list.
const Value& point_at(const Value& points, const Value& index) { return points[py::py_int(index)]; }

std::string text_of(const Value& value) { return py::py_str(value); }

/// "  [BAZOWY 0] id=..., spd='...', isd='...', stb='...'" of a list's first point.
void first_point_line(std::string_view label, const Value& points) {
    if (points.empty()) {
        return;
    }
    const Value& first = points.at(0);
    console::progress("  [" + std::string(label) + " 0] id=" + text_of(first.get_or("id")) +
                      ", spd='" + text_of(first.get_or("spd")) + "', isd='" +
                      text_of(first.get_or("isd")) + "', stb='" + text_of(first.get_or("stb")) +
                      "'");
}

/// The division matching over the two sequences, with the new points cut
/// down to those its events link (in ascending old position) and the events
/// made to address the cut-down list.  Returns (events, cut-down list);
/// `zapisy`, the field records of the new points in their order, is cut
/// down alike, so that each record stays with its point.
std::pair<Value, Value> division_preliminary(const Value& base_sequence, const Value& new_sequence,
                                             Value& zapisy) {
    const Value events = dopasuj_punkty_podzial(base_sequence, new_sequence);
    std::set<std::int64_t> relevantne_idx;
    for (const Value& event : events.elements()) {
        if (const Value* idx = event.find("idx_now")) {
            relevantne_idx.insert(py::py_int(*idx));
        }
    }
    std::map<std::int64_t, std::int64_t> stary_na_nowy;
    Value punkty_now_filtrowane = Value::list();
    Value zapisy_filtrowane = Value::list();
    for (const std::int64_t stary : relevantne_idx) {
        stary_na_nowy.emplace(stary, static_cast<std::int64_t>(punkty_now_filtrowane.size()));
        punkty_now_filtrowane.push_back(new_sequence[stary]);
        if (zapisy.is_sequence() && stary >= 0 && static_cast<std::size_t>(stary) < zapisy.size()) {
            zapisy_filtrowane.push_back(zapisy[stary]);
        }
    }
    if (zapisy.is_sequence()) {
        zapisy = std::move(zapisy_filtrowane);
    }
    Value wydarzenia_remapped = Value::list();
    for (const Value& event : events.elements()) {
        Value copy = event;
        if (const Value* idx = event.find("idx_now")) {
            copy.set("idx_now", Value(stary_na_nowy.at(py::py_int(*idx))));
        }
        wydarzenia_remapped.push_back(std::move(copy));
    }
    console::progress("[PODZIAL] Filtracja: " + std::to_string(new_sequence.size()) + " -> " +
                      std::to_string(punkty_now_filtrowane.size()) +
                      " punktów nowych (tylko powiązane)");
    return {std::move(wydarzenia_remapped), std::move(punkty_now_filtrowane)};
}

/// The events of the manual pairing dialog; in division mode `punkty_nowe`
/// becomes the cut-down list the dialog was shown, and `zapisy` the field
/// records of its points.
Value dialog_events(const WzdePairingInput& input, const Value& punkty_bazowe, Value& punkty_nowe,
                    Value& zapisy) {
    console::progress("\n[WZDE PUNKTY] Dopasowanie punktów dla działki " +
                      text_of(input.dzialka.get_or("numer_dzialki")));
    console::progress("  - Punktów bazowych: " + std::to_string(punkty_bazowe.size()));
    console::progress("  - Punktów nowych: " + std::to_string(punkty_nowe.size()));
    console::progress(std::string("  - Tryb podziału: ") +
                      (input.tryb_podzialu ? "True" : "False"));
    first_point_line("BAZOWY", punkty_bazowe);
    first_point_line("NOWY", punkty_nowe);

    const pw::BoundManualDialog bound_dialog = pw::bind_manual_dialog();
    pw::ManualDialogArgs args;
    args.punkty_bazowe = wzde_open_sequence(punkty_bazowe);
    const Value new_sequence = wzde_open_sequence(punkty_nowe);
    if (input.tryb_podzialu) {
        auto [wydarzenia_remapped, punkty_now_filtrowane] =
            division_preliminary(args.punkty_bazowe, new_sequence, zapisy);
        punkty_nowe = punkty_now_filtrowane;
        args.punkty_nowe = std::move(punkty_now_filtrowane);
        args.wydarzenia_wstepne = std::move(wydarzenia_remapped);
        args.tryb_podzialu = true;
    } else {
        args.punkty_nowe = new_sequence;
    }
    const std::unique_ptr<pw::DialogMapowaniePunktowManual> dialog =
        bound_dialog.DialogMapowaniePunktowManual(args);
    if (dialog->exec() != bound_dialog.accepted) {
        throw ValueError("Anulowano mapowanie punktów");
    }
    return dialog->get_mapowanie();
}

/// The events as new records, so that nothing the caller or the dialog
/// holds is changed.  TypeError for an event that is no record.
Value copied_events(const Value& events) {
    if (!events.is_sequence() && !events.is_set()) {
        throw TypeError("Wydarzenia mapowania nie są listą! Typ: " + py::rodzaj_wartosci(events));
    }
    Value copies = Value::list();
    for (const Value& event : events.elements()) {
        if (!event.is_map()) {
            throw TypeError("Wydarzenie mapowania nie jest słownikiem! Typ: " +
                            py::rodzaj_wartosci(event));
        }
        Value copy = Value::map();
        for (const std::string& key : event.keys()) {
            copy.set(key, event[key]);
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

/// The check of missing register data of the changed and new points; the
/// user may stop the generation.
void check_register_data(const Value& wydarzenia, const Value& punkty_bazowe,
                         const Value& punkty_nowe, const Value& numer_dzialki) {
    Value parcel_nrs = Value::map();
    for (const Value& event : wydarzenia.elements()) {
        if (const Value* idx = event.find("idx_now")) {
            parcel_nrs.set(text_of(*idx), Value::list({numer_dzialki}));
        }
    }
    const Value kontrola = Value::map({{"wydarzenia", wydarzenia},
                                       {"unique_base_points", punkty_bazowe},
                                       {"all_new_points", punkty_nowe},
                                       {"new_point_parcel_nrs", std::move(parcel_nrs)}});
    const Value bledy = bledy_atrybutow_punktow_wzde(kontrola);
    if (!pokaz_bledy_atrybutow_punktow_wzde(bledy)) {
        throw ValueError("Przerwano generowanie WZDE: bledy danych w GML wynikowym");
    }
}

void statistics(const Value& wydarzenia) {
    std::map<std::string, std::size_t> counts;
    for (const Value& event : wydarzenia.elements()) {
        const Value& typ = event["typ"];
        if (typ.is_str()) {
            ++counts[typ.as_str()];
        }
    }
    console::progress("\n[WZDE PUNKTY] Statystyki wydarzen z dialogu:");
    console::progress("  - match (dopasowane): " + std::to_string(counts["match"]));
    console::progress("  - modified (zmodyfikowane): " + std::to_string(counts["modified"]));
    console::progress("  - deleted (usuniete): " + std::to_string(counts["deleted"]));
    console::progress("  - new (nowe): " + std::to_string(counts["new"]));
    if (counts["new_podzialowy"] != 0) {
        console::progress("  - new_podzialowy (podzialowe): " +
                          std::to_string(counts["new_podzialowy"]));
    }
}

std::vector<std::string> names_of(const Value& names) {
    std::vector<std::string> out;
    if (names.is_sequence() || names.is_set()) {
        for (const Value& name : names.elements()) {
            out.push_back(text_of(name));
        }
    }
    return out;
}

std::vector<WzdePointRow> rows_of(const Value& wydarzenia, const Value& punkty_bazowe,
                                  const Value& punkty_nowe) {
    std::vector<WzdePointRow> rows;
    for (const Value& event : wydarzenia.elements()) {
        const Value& typ = event["typ"];
        const std::string kind = typ.is_str() ? typ.as_str() : std::string();
        WzdePointRow row;
        if (kind == "match") {
            row.bazowy = point_at(punkty_bazowe, event["idx_baz"]);
            row.nowy = point_at(punkty_nowe, event["idx_now"]);
        } else if (kind == "modified") {
            const Value names = event.get_or("zmienione_atrybuty", Value::list());
            console::progress("  [MODIFIED] Punkt ma zmienione atrybuty: " + text_of(names));
            row.bazowy = point_at(punkty_bazowe, event["idx_baz"]);
            row.nowy = point_at(punkty_nowe, event["idx_now"]);
            row.modified = true;
            row.zmienione_atrybuty = names_of(names);
        } else if (kind == "deleted") {
            row.bazowy = point_at(punkty_bazowe, event["idx_baz"]);
            row.is_deleted = true;
        } else if (kind == "new") {
            row.nowy = point_at(punkty_nowe, event["idx_now"]);
            row.is_new = true;
        } else {
            continue; // division points and other kinds give no row
        }
        rows.push_back(std::move(row));
    }
    console::progress("[WZDE PUNKTY] Ostateczna lista: " + std::to_string(rows.size()) +
                      " punktow");
    return rows;
}

} // namespace

WzdePointsPairing pair_wzde_points(const WzdePairingInput& input, Value punkty_dzialki_bazowe,
                                   Value punkty_nowe_lista) {
    const std::size_t field_points = punkty_nowe_lista.size();
    Value zapisy = input.zapisy_txt;
    const Value events =
        input.wydarzenia_gotowe.is_none()
            ? dialog_events(input, punkty_dzialki_bazowe, punkty_nowe_lista, zapisy)
            : input.wydarzenia_gotowe;
    WzdePointsPairing pairing;
    pairing.wydarzenia = copied_events(events);
    // In every mode a field list keeps the register's attributes it leaves open.
    if (zapisy.is_sequence() && input.wydarzenia_gotowe.is_none()) {
        field_points_with_base_attributes(pairing.wydarzenia, punkty_dzialki_bazowe,
                                          punkty_nowe_lista, zapisy, input.numer_zgloszenia);
    }
    compare_pairs_again(pairing.wydarzenia, punkty_dzialki_bazowe, punkty_nowe_lista);
    if (input.pary_automatyczne && input.wydarzenia_gotowe.is_none() &&
        input.zrodlo_danych == "txt" && field_points > 0) {
        FieldListParcel parcel{text_of(input.dzialka.get_or("numer_dzialki")), {}};
        const std::size_t bases = wzde_open_sequence(punkty_dzialki_bazowe).size();
        for (std::size_t position = 0; position < bases; ++position) {
            parcel.bazowe.push_back(position);
        }
        if (const std::optional<std::string> refusal =
                field_list_refusal({parcel}, punkty_dzialki_bazowe, pairing.wydarzenia)) {
            throw ValueError(*refusal);
        }
    }
    if (input.zrodlo_danych == "gml" && !input.generuj_mimo_brakow) {
        check_register_data(pairing.wydarzenia, punkty_dzialki_bazowe, punkty_nowe_lista,
                            input.dzialka.get_or("numer_dzialki"));
    }
    statistics(pairing.wydarzenia);
    pairing.wszystkie_punkty =
        rows_of(pairing.wydarzenia, punkty_dzialki_bazowe, punkty_nowe_lista);
    pairing.punkty_dzialki_bazowe = std::move(punkty_dzialki_bazowe);
    pairing.punkty_nowe_lista = std::move(punkty_nowe_lista);
    return pairing;
}

} // namespace kal::dossier_core::detail
