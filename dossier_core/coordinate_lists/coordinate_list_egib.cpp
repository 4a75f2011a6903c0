// The EGiB boundary-point lists: the table of one category of points, the
// title and sections a, b, c, and the list made from a stored boundary-point
// change list of the project.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/coordinate_lists/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/technical_report/report_database.hpp"

namespace kal::dossier_core {

namespace db = kal::host::database;

namespace {

// Column order of the table; dodaj_tabele_punktow_egib pushes its seven cells in exactly this
// order, so a change here needs one there.
const std::vector<std::string>& egib_headers() {
    static const std::vector<std::string> headers = {"Numer", "Ozn", "X", "Y", "SPD", "ISD", "STB"};
    return headers;
}

/// The first of the keys that the point has (by presence, whatever its value).
const Value* first_present(const Value& pkt, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (const Value* value = pkt.find(name)) {
            return value;
        }
    }
    return nullptr;
}

/// A member of the metadata, `fallback` when absent or null.
Value member_or(const Value& record, std::string_view name, Value fallback) {
    const Value* value = record.find(name);
    // Null counts as absent, so metadata with a list set to null passes the later type checks as
    // an empty list.
    return value == nullptr || value->is_none() ? fallback : *value;
}

/// An event index usable on a list of `size`: a whole number (not a bool)
/// from 0 to size - 1.
std::optional<std::size_t> usable_index(const Value* value, std::size_t size) {
    // Big integers are turned away before as_int, as they need not fit in 64 bits.
    if (value == nullptr || !value->is_int() || value->is_big_int()) {
        return std::nullopt;
    }
    const std::int64_t index = value->as_int();
    // The sign is tested first, since a negative index cast to unsigned would become a huge
    // number. For a list of 3 the accepted values are 0, 1 and 2.
    if (index < 0 || static_cast<std::uint64_t>(index) >= size) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index);
}

/// The parcel numbers a point may belong to: those of the project's
/// parcels, then the old and new numbers of its parcel mapping (a mapping
/// that cannot be read adds what came before the fault).
ValueSet allowed_parcel_numbers(const db::Projekt& projekt) {
    ValueSet allowed;
    for (const std::shared_ptr<db::Dzialka>& dzialka : projekt.dzialki()) {
        const Value numer = RecordRef(*dzialka).get_or("numer_dzialki");
        if (py::truthy(numer)) {
            allowed.add(numer);
        }
    }
    const Value mapping_text = RecordRef(projekt).get_or("mapowanie_dzialek_json");
    // No mapping text is an ordinary case: the numbers of the project's own parcels are enough.
    if (!mapping_text.is_str() || mapping_text.as_str().empty()) {
        return allowed;
    }
    try {
        const Value mapping = json::parse(mapping_text.as_str());
        // A key in full-identifier form allows the number it names as well:
        // the points know their parcels by number.
        for (const auto& [stary, nowe] : mapping.as_map()) {
            // Both forms are added, the key as written and the number taken from it, so a point
            // matches whichever way its parcel is recorded.
            allowed.add(Value(stary));
            allowed.add(Value(detail::mapping_key_number(stary)));
            if (!nowe.is_list()) {
                // Ends the whole loop, not just this entry: the old number is already added, while
                // entries after it are not read.
                break;
            }
            for (const Value& nowy : nowe.elements()) {
                allowed.add(nowy);
                if (nowy.is_str()) {
                    allowed.add(Value(detail::mapping_key_number(nowy.as_str())));
                }
            }
        }
    } catch (const kal::Error&) {
        // An unreadable parcel mapping only narrows the filter.
    }
    return allowed;
}

std::string set_repr(const ValueSet& set) { return py::py_repr(Value(set)); }

} // namespace

namespace detail {

std::pair<std::string, std::string> numer_i_oznaczenie_wykazu_egib(const Value& pkt) {
    // The two columns draw on overlapping keys. A point with `id` 7 and `nr_w_operacie` 12 shows 7
    // and 12; one with only `nr_w_operacie` 12 shows 12 in both columns. Because presence decides,
    // a null `id` gives an empty number even when `numer` is filled.
    return {tekst_komorki_wykazu(first_present(pkt, {"id", "numer", "nr_w_operacie"})),
            tekst_komorki_wykazu(first_present(pkt, {"nr_w_operacie", "nr"}))};
}

void dodaj_tabele_punktow_egib(const docx::Document& doc, const Value& punkty) {
    // Leaves the document untouched, so no table with headers alone appears.
    if (punkty.is_none() || punkty.empty()) {
        return;
    }
    const docx::Table tabela = dodaj_tabele_wykazu(doc, egib_headers());
    std::vector<std::string> komorki;
    for (const Value& pkt : punkty.elements()) {
        // A wrong record stops the whole list with an error rather than being skipped, so a point
        // cannot go missing unnoticed.
        if (!pkt.is_map()) {
            throw TypeError("Punkt wykazu EGiB nie jest rekordem (" + py::rodzaj_wartosci(pkt) +
                            ")");
        }
        komorki.clear();
        auto [numer, oznaczenie] = numer_i_oznaczenie_wykazu_egib(pkt);
        komorki.push_back(std::move(numer));
        komorki.push_back(std::move(oznaczenie));
        // Coordinates go through number formatting, with the stored text as fallback, while the
        // attributes below are printed as they are. A missing member gives an empty cell, which
        // keeps the row at seven cells.
        komorki.push_back(wspolrzedna_komorki_wykazu(pkt.find("x")));
        komorki.push_back(wspolrzedna_komorki_wykazu(pkt.find("y")));
        for (const char* name : {"spd", "isd", "stb"}) {
            komorki.push_back(tekst_komorki_wykazu(pkt.find(name)));
        }
        dodaj_wiersz_wykazu(tabela, komorki);
    }
}

// Section a has no heading paragraph of its own; its heading is this suffix of the title. The flag
// must therefore agree with the list later passed to dodaj_sekcje_wykazu_egib.
std::string tytul_wykazu_egib(bool punkty_a_niepuste) {
    std::string tytul = WYKAZ_EGIB_TITLE;
    if (punkty_a_niepuste) {
        tytul += WYKAZ_EGIB_SECTION_A_SUFFIX;
    }
    return tytul;
}

void dodaj_sekcje_wykazu_egib(const docx::Document& doc, const Value& punkty_a,
                              const Value& punkty_b, const Value& punkty_c) {
    // Null and an empty list both mean that the section is left out, heading included.
    auto has_points = [](const Value& list) { return !list.is_none() && !list.empty(); };
    if (has_points(punkty_a)) {
        dodaj_pusty_akapit_wykazu(doc);
        dodaj_tabele_punktow_egib(doc, punkty_a);
    }
    if (has_points(punkty_b)) {
        // The order is fixed: a blank paragraph to part the section from what precedes it, the
        // heading, then the table.
        dodaj_pusty_akapit_wykazu(doc);
        dodaj_akapit_wykazu(doc, WYKAZ_EGIB_SECTION_B_HEADING, true);
        dodaj_tabele_punktow_egib(doc, punkty_b);
    }
    if (has_points(punkty_c)) {
        dodaj_pusty_akapit_wykazu(doc);
        dodaj_akapit_wykazu(doc, WYKAZ_EGIB_SECTION_C_HEADING, true);
        dodaj_tabele_punktow_egib(doc, punkty_c);
    }
    // With no points at all the document still says so in words, instead of ending up as an empty
    // frame.
    if (!has_points(punkty_a) && !has_points(punkty_b) && !has_points(punkty_c)) {
        dodaj_pusty_akapit_wykazu(doc);
        dodaj_akapit_wykazu(doc, WYKAZ_EGIB_EMPTY_TEXT, false);
    }
}

} // namespace detail

// Turns the events stored with a boundary-point change list into three lists: a for matched
// points, b for modified ones, c for new ones. Two passes run over the events: the first collects
// the new points that are paired with a register point, the second filters by parcel and sorts
// into the lists. The document is built only once all events have been accepted, so an error
// leaves no half-made result.
std::string generuj_wykaz_wspolrzednych_punktow_egib(const Value& projekt_id,
                                                     const Value& wzde_dokument_id) {
    db::DbSession session(detail::bound().database->engine);
    const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, session);
    // By id and project: a change list of another project never lends its
    // points to this project's list.
    const std::shared_ptr<db::OperatDokument> dokument =
        dokument_projektu(session, wzde_dokument_id, projekt_id);
    if (!dokument) {
        throw ValueError("Nie znaleziono dokumentu WZDE o ID " + py::py_str(wzde_dokument_id));
    }
    const RecordRef dokument_ref(*dokument);
    const Value typ = dokument_ref.get_or("typ_dokumentu");
    // The type is checked before the metadata is read, since only this kind of document is
    // expected to carry point events.
    if (!(typ.is_str() && typ.as_str() == TYP_DOKUMENTU_WZDE_PUNKT)) {
        throw ValueError("Wybrany dokument nie jest WZDE punktow (typ: " + py::py_str(typ) + ")");
    }

    Value meta = Value::map();
    const Value meta_text = dokument_ref.get_or("metadane_json");
    if (meta_text.is_str() && !meta_text.as_str().empty()) {
        try {
            meta = json::parse(meta_text.as_str());
        } catch (const kal::Error&) {
            // Metadata that are not JSON read as none.
            meta = Value::map();
        }
    }
    // Text that is valid JSON but not an object, such as a list, is not forgiven like unreadable
    // text and ends here.
    if (!meta.is_map()) {
        throw TypeError("Metadane dokumentu WZDE nie są obiektem JSON (" +
                        py::rodzaj_wartosci(meta) + ")");
    }
    const Value wydarzenia = member_or(meta, "mapowanie_punktow", Value::list());
    const Value punkty_bazowe = member_or(meta, "punkty_bazowe", Value::list());
    const Value punkty_nowe = member_or(meta, "punkty_nowe", Value::list());
    for (const Value* list : {&wydarzenia, &punkty_bazowe, &punkty_nowe}) {
        if (!list->is_list()) {
            throw TypeError(
                "Metadane dokumentu WZDE mają listę punktów lub zdarzeń innego rodzaju (" +
                py::rodzaj_wartosci(*list) + ")");
        }
    }
    // Missing, null or unreadable metadata also arrive here, as they leave the event list empty.
    if (wydarzenia.empty()) {
        throw ValueError(
            "Brak danych o mapowaniu punktow w WZDE!\n\n"
            "WZDE punktow musi byc wygenerowane ponownie - starsza wersja nie zapisywala "
            "metadanych mapowania.");
    }
    console::progress("[WYKAZ EGIB] Mapowanie: " + std::to_string(wydarzenia.size()) + " zdarzen");
    console::progress("[WYKAZ EGIB] Punkty bazowe: " + std::to_string(punkty_bazowe.size()) +
                      ", nowe: " + std::to_string(punkty_nowe.size()));

    // Parcel numbers by new point; the key is the point's index in `punkty_nowe` written as text,
    // so point 3 is looked up under "3".
    const Value parcel_nrs = member_or(meta, "new_point_parcel_nrs", Value::map());
    if (!parcel_nrs.is_map()) {
        throw TypeError("Metadane dokumentu WZDE mają new_point_parcel_nrs innego rodzaju (" +
                        py::rodzaj_wartosci(parcel_nrs) + ")");
    }
    const ValueSet allowed = allowed_parcel_numbers(*projekt);
    // The filter works only when both sides are known. With no parcel data for the points, or no
    // parcels allowed, every point passes instead of every point being dropped.
    const bool filtr = !parcel_nrs.empty() && !allowed.empty();
    if (filtr) {
        console::progress("[WYKAZ EGIB] Filtr dzialek: " + set_repr(allowed));
    }

    // A new point of the list, a division point as much as one of the work,
    // goes into c once; a point the list pairs with a register point stays in
    // a or b only.
    std::set<std::size_t> sparowane;
    // Needs a pass of its own because events come in any order: if "new" for index 4 stands before
    // "modified" for index 4, a single pass would already have put the point into c.
    for (const Value& zdarzenie : wydarzenia.elements()) {
        // An event that is no map is passed over here and rejected with an error in the second
        // pass.
        const Value rodzaj = zdarzenie.is_map() ? zdarzenie.get_or("typ") : Value();
        if (rodzaj == Value("match") || rodzaj == Value("modified")) {
            if (const std::optional<std::size_t> idx =
                    usable_index(zdarzenie.find("idx_now"), punkty_nowe.size())) {
                sparowane.insert(*idx);
            }
        }
    }
    // Indices already put into c, so that a point named by several events gets one row there.
    std::set<std::size_t> nowe_wykazane;

    Value punkty_a = Value::list();
    Value punkty_b = Value::list();
    Value punkty_c = Value::list();
    std::size_t odfiltrowane = 0;
    for (const Value& zdarzenie : wydarzenia.elements()) {
        if (!zdarzenie.is_map()) {
            throw TypeError("Zdarzenie mapowania w WZDE nie jest obiektem (" +
                            py::rodzaj_wartosci(zdarzenie) + ")");
        }
        const std::optional<std::size_t> idx_now =
            usable_index(zdarzenie.find("idx_now"), punkty_nowe.size());
        if (!idx_now) {
            // Every list row is built from a new point, so an event without a usable index of one
            // has nothing to show and is skipped, not treated as an error.
            continue;
        }
        if (filtr) {
            // Stays empty when the point has no entry or a null one; with the filter on, such a
            // point is dropped.
            ValueSet dzialki_punktu;
            if (const Value* nrs = parcel_nrs.find(std::to_string(*idx_now));
                nrs != nullptr && !nrs->is_none()) {
                if (!nrs->is_sequence()) {
                    throw TypeError("Metadane dokumentu WZDE mają numery działek punktu idx=" +
                                    std::to_string(*idx_now) + " innego rodzaju niż lista (" +
                                    py::rodzaj_wartosci(*nrs) + ")");
                }
                for (const Value& nr : nrs->elements()) {
                    try {
                        dzialki_punktu.add(nr);
                    } catch (const TypeError& error) {
                        throw TypeError("Metadane dokumentu WZDE mają numer działki punktu idx=" +
                                        std::to_string(*idx_now) +
                                        " innego rodzaju niż tekst albo liczba (" +
                                        std::string(error.what()) + ")");
                    }
                }
            }
            bool dozwolony = false;
            // One shared parcel is enough: a point on parcels 10 and 11 passes when only 11 is
            // allowed.
            for (const Value& nr : dzialki_punktu) {
                dozwolony = dozwolony || allowed.contains(nr);
            }
            if (!dozwolony) {
                ++odfiltrowane;
                console::progress(
                    "[WYKAZ EGIB] Odfiltrowano punkt idx=" + std::to_string(*idx_now) +
                    ": parcels=" + set_repr(dzialki_punktu));
                continue;
            }
        }
        const Value typ_zdarzenia = zdarzenie.get_or("typ");
        // A type that is not text becomes empty text and so matches none of the branches below.
        const std::string rodzaj = typ_zdarzenia.is_str() ? typ_zdarzenia.as_str() : std::string();
        const Value& pkt_now = punkty_nowe.at(*idx_now);
        if (rodzaj == "match") {
            const Value* idx_baz = zdarzenie.find("idx_baz");
            // A match without a base index is still listed in a, built from the new point alone.
            if (idx_baz == nullptr || idx_baz->is_none()) {
                punkty_a.push_back(detail::punkt_istniejacy_do_wykazu_egib(pkt_now, nullptr));
                continue;
            }
            const std::optional<std::size_t> baz = usable_index(idx_baz, punkty_bazowe.size());
            // A base index that is given but does not fit the list is an error, in contrast to
            // `idx_now`: the match claims a register point that cannot be found, and going on
            // would list the point without its data.
            if (!baz) {
                throw IndexError("Indeks punktu bazowego " + py::py_repr(*idx_baz) +
                                 " poza listą punktów bazowych WZDE (" +
                                 std::to_string(punkty_bazowe.size()) + " punktów)");
            }
            punkty_a.push_back(
                detail::punkt_istniejacy_do_wykazu_egib(pkt_now, &punkty_bazowe.at(*baz)));
        } else if (rodzaj == "modified") {
            // The row shows the new state of the point; the base record is not consulted.
            punkty_b.push_back(pkt_now);
        } else if ((rodzaj == "new" || rodzaj == "new_podzialowy") &&
                   sparowane.count(*idx_now) == 0 && nowe_wykazane.insert(*idx_now).second) {
            // The conditions run left to right, so an index is marked as listed only if it is
            // unpaired. With "new" and "new_podzialowy" both for index 4, the first insert
            // succeeds and the second returns false, giving one row; if 4 is paired, there is
            // none.
            punkty_c.push_back(pkt_now);
        }
    }
    if (odfiltrowane > 0) {
        console::progress("[WYKAZ EGIB] Odfiltrowano " + std::to_string(odfiltrowane) +
                          " punktow spoza wybranych dzialek");
    }
    console::progress("[WYKAZ EGIB] Kategorie: a=" + std::to_string(punkty_a.size()) + ", b=" +
                      std::to_string(punkty_b.size()) + ", c=" + std::to_string(punkty_c.size()));

    const RecordRef projekt_ref(*projekt);
    const docx::Document doc = nowy_dokument_wykazu();
    // The title depends on whether a has points after filtering, so the frame can only be opened
    // once sorting is finished.
    rozpocznij_ramke_wykazu(doc, projekt_ref, detail::tytul_wykazu_egib(!punkty_a.empty()));
    detail::dodaj_sekcje_wykazu_egib(doc, punkty_a, punkty_b, punkty_c);
    zakoncz_ramke_wykazu(doc, projekt_ref, UkladStopkiWykazu::puste_akapity);
    std::string bytes = doc.save();
    console::progress("[WYKAZ EGIB] Wygenerowano dokument");
    return bytes;
}

} // namespace kal::dossier_core
