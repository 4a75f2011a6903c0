// The lists of changes of parcel data made from the drawing editor's change
// records: one parcel before and after the change, with its land uses side
// by side and a closing SUMA row, and a divided parcel followed by its child
// parcels.  Both fill the parcel change-list template's first table; the
// texts of the records reach the document only as text of w:t elements,
// cleared of the characters XML 1.0 does not allow.

#include "dossier_core/drawing_lists/drawing_parcel_change_list.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/decimal.hpp"
#include "common/value/fields.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/docx/change_cells.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/drawing_lists/detail/internal.hpp"
#include "dossier_core/drawing_lists/drawing_building_formatters.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/landuse/landuse_texts.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

constexpr std::size_t LICZBA_KOMOREK = 11;
/// The table's indent: one centimetre to the left of the margin.
constexpr std::int64_t WCIECIE_TABELI_TWIPS = -567;

using Wiersz = std::array<std::string, LICZBA_KOMOREK>;
using KrotkiNumer = std::function<std::string(const Value&)>;

/// A field of a record or an attribute map; null when it is not a map or
/// lacks the key.
Value pole(const Value& mapa, std::string_view klucz) {
    return mapa.is_map() ? mapa.get_or(klucz) : Value();
}

/// A map field of a record; an empty map when it is missing or no map.
Value mapa_pola(const Value& rekord, std::string_view klucz) {
    Value value = pole(rekord, klucz);
    return value.is_map() ? value : Value::map();
}

/// The text form of a value: the text itself, a number in its decimal form;
/// "" for a value that counts as false.
std::string tekst(const Value& value) { return py::text_or_empty(value); }

/// A list argument: null or an empty value gives an empty list.
Value lista(const Value& value, std::string_view co) {
    if (!py::truthy(value)) {
        return Value::list();
    }
    if (!value.is_sequence()) {
        throw TypeError(std::string(co) + " musi być listą, a jest: " + py::rodzaj_wartosci(value));
    }
    return value;
}

/// A number of the record (an area in hectares): a number, or a text that
/// reads as one; nothing for a missing field or anything else.
std::optional<double> liczba(const Value& value) {
    if (value.is_bool() || value.is_none()) {
        return std::nullopt;
    }
    return py::float_or_none(value);
}

/// The accuracy code of an attribute map: "dokladnosc_reprezentacji_pola",
/// or "dokladnoscReprezentacjiPola" when the first is empty; null when both are.
Value kod_dokladnosci(const Value& attrs) {
    Value kod = pole(attrs, "dokladnosc_reprezentacji_pola");
    if (!py::truthy(kod)) {
        kod = pole(attrs, "dokladnoscReprezentacjiPola");
    }
    return py::truthy(kod) ? kod : Value();
}

int precyzja(const Value& pow_raw, const Value& kod) {
    PrecyzjaPowierzchniDzialkiOptions options;
    options.dokladnosc_reprezentacji_pola = kod;
    return precyzja_powierzchni_dzialki(pow_raw, options);
}

std::string powierzchnia(const Value& area, int miejsca) {
    return tekst(formatuj_powierzchnie(area, Value(miejsca)));
}

/// The area cell of a land-use row: its "powierzchnia_ha" with the parcel's
/// decimals; "" when that value is missing, empty or zero.
std::string powierzchnia_klasouzytku(const Value& wiersz, int miejsca) {
    const Value area = pole(wiersz, "powierzchnia_ha");
    return py::truthy(area) ? powierzchnia(area, miejsca) : std::string();
}

/// The sum of the "powierzchnia_ha" of the rows: a missing, empty or zero
/// value counts 0; ValueError for one that is no number.
double suma_powierzchni(const Value& wiersze, std::string_view stan) {
    double suma = 0.0;
    for (const Value& wiersz : wiersze.elements()) {
        const Value area = pole(wiersz, "powierzchnia_ha");
        if (!py::truthy(area)) {
            continue;
        }
        // The reader the rows' check takes them with ("0,5" as 0.5).
        const std::optional<dec::Decimal> number = fields::exact_number(area);
        if (!number) {
            throw ValueError("Powierzchnia klasoużytku stanu " + std::string(stan) +
                             " nie jest liczbą: " + py::py_repr(area) +
                             " (podaj hektary, np. 0.1600).");
        }
        suma += number->to_double();
    }
    return suma;
}

/// The template of both lists: "wzde_dzialki_nowy.docx", else "wzde_dzialki.docx".
std::filesystem::path szablon_wykazu_dzialek() {
    const std::filesystem::path dir = SZABLONY_DIR();
    std::error_code ec;
    const std::filesystem::path nowy = dir / "wzde_dzialki_nowy.docx";
    if (std::filesystem::exists(nowy, ec)) {
        return nowy;
    }
    const std::filesystem::path stary = dir / "wzde_dzialki.docx";
    if (std::filesystem::exists(stary, ec)) {
        return stary;
    }
    throw FileNotFoundError("Brak szablonu: " + stary.string());
}

/// The template filled with the project's placeholders and the location of
/// `identyfikatory`, its first table indented.
struct DokumentWykazu {
    docx::Document dokument;
    docx::Table tabela;
};

DokumentWykazu przygotuj_dokument(db::DbSession& sesja, const Value& projekt_id,
                                  const std::filesystem::path& szablon,
                                  const ValueList& identyfikatory) {
    const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, sesja);
    const PlaceholderMap zmienne = uzupelnij_zmienne_lokalizacji_wzde(
        mapuj_zmienne_projektu(RecordRef(*projekt)), RecordRef(*projekt), identyfikatory);
    docx::Document dokument =
        docx::Document::open(kal::fs::read_file_bytes(szablon), szablon.string());
    zastap_zmienne_w_docx(dokument, zmienne);
    const std::vector<docx::Table> tabele = dokument.tables();
    if (tabele.empty()) {
        throw ValueError("Szablon nie zawiera tabeli");
    }
    const docx::Table tabela = tabele.front();
    ustaw_wciecie_tabeli(tabela.element(), WCIECIE_TABELI_TWIPS);
    return {std::move(dokument), tabela};
}

/// `krotki_numer` of operat.ledger_change_outline, bound by name now.
KrotkiNumer zwiaz_krotki_numer() {
    namespace lco = kal::operat::ledger_change_outline;
    const auto api = kal::plugin::require_module<lco::ModuleApi>(lco::MODULE_NAME);
    kal::plugin::require_function(api->krotki_numer, "krotki_numer", lco::MODULE_NAME);
    return api->krotki_numer;
}

/// One state of the parcel: its short number, full identifier, decimals
/// and area text.
struct StanDzialki {
    std::string numer;
    std::string id_pelny;
    int precyzja = 2;
    std::string powierzchnia;
};

StanDzialki stan_dzialki(const Value& attrs, const Value& numer_rekordu,
                         const Value& powierzchnia_rekordu, const KrotkiNumer& krotki_numer) {
    StanDzialki stan;
    Value numer = pole(attrs, "numer_dzialki");
    if (!py::truthy(numer)) {
        numer = pole(attrs, "identyfikator_dzialki");
    }
    if (!py::truthy(numer)) {
        numer = numer_rekordu;
    }
    stan.numer = krotki_numer(Value(tekst(numer)));
    stan.id_pelny = tekst(pole(attrs, "identyfikator_dzialki"));
    Value pow_raw = pole(attrs, "pole_ewidencyjne");
    if (!py::truthy(pow_raw)) {
        const std::optional<double> area = liczba(powierzchnia_rekordu);
        pow_raw = area && *area > 0.0 ? Value(py::fixed(*area, 4)) : Value("");
    }
    stan.precyzja = precyzja(pow_raw, kod_dokladnosci(attrs));
    stan.powierzchnia = py::truthy(pow_raw) ? powierzchnia(pow_raw, stan.precyzja) : std::string();
    return stan;
}

/// The number the list names its parcel by: the old state's, the new
/// state's for a new parcel or an old state without a number.
const std::string& numer_wykazu(const StanDzialki& stary, const StanDzialki& nowy, bool is_new) {
    return stary.numer.empty() || is_new ? nowy.numer : stary.numer;
}

/// A merge section [start row, row count, [cells...]].
Value sekcja(std::size_t start, std::size_t count, std::initializer_list<int> cells) {
    Value columns = Value::list();
    for (int cell : cells) {
        columns.push_back(Value(cell));
    }
    return Value::list({Value(static_cast<std::int64_t>(start)),
                        Value(static_cast<std::int64_t>(count)), columns});
}

/// The texts of a row's cells joined without separator.
std::string tekst_wiersza(const docx::Row& row) {
    std::string out;
    for (const docx::Cell& cell : row.cells_in_order()) {
        out += cell.text();
    }
    return out;
}

/// The index of the footer row, the first row holding "Sporz"; the number of
/// rows when none does.
std::size_t indeks_stopki(const std::vector<docx::Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (tekst_wiersza(rows[i]).find("Sporz") != std::string::npos) {
            return i;
        }
    }
    return rows.size();
}

/// Adds one row, at the table's end or right before the row `przed`, and
/// returns its first eleven cells; IndexError when the table's grid gives
/// fewer.
std::vector<docx::Cell> dopisz_wiersz(const docx::Table& tabela,
                                      const std::optional<xml::Element>& przed = std::nullopt) {
    docx::Row row = tabela.add_row();
    if (przed) {
        row = docx::Row(xml::insert_before(*przed, row.element()));
    }
    std::vector<docx::Cell> cells = row.cells_in_order();
    if (cells.size() < LICZBA_KOMOREK) {
        throw IndexError("Tabela szablonu ma " + std::to_string(cells.size()) +
                         " kolumn, a wiersz wykazu zmian wymaga 11 komórek");
    }
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(LICZBA_KOMOREK), cells.end());
    return cells;
}

/// The plain form of a row at the table's end: each of its eleven cells one
/// paragraph with one 8 pt run holding the text.
void dopisz_wiersz_8pt(const docx::Table& tabela, const Wiersz& teksty) {
    const std::vector<docx::Cell> cells = dopisz_wiersz(tabela);
    for (std::size_t j = 0; j < LICZBA_KOMOREK; ++j) {
        const xml::Element tc = cells[j].element();
        for (const xml::Element& child : tc.children()) {
            if (!child.is(docx::W_NS, "tcPr")) {
                xml::remove(child);
            }
        }
        add_text_8pt(docx::Paragraph(xml::make_child(tc, docx::qn("w:p"))), teksty[j]);
    }
}

/// The field each cell of a data row shows, as a dropped character names it.
const std::array<const char*, LICZBA_KOMOREK>& pola_komorek() {
    static const std::array<const char*, LICZBA_KOMOREK> pola = [] {
        std::array<const char*, LICZBA_KOMOREK> out{};
        out.fill("komórka wykazu");
        out[2] = "numer i identyfikator działki (stan dotychczasowy)";
        out[3] = "powierzchnia (stan dotychczasowy)";
        out[4] = "klasoużytek (stan dotychczasowy)";
        out[5] = "powierzchnia klasoużytku (stan dotychczasowy)";
        out[6] = "numer i identyfikator działki (stan nowy)";
        out[7] = "powierzchnia (stan nowy)";
        out[8] = "klasoużytek (stan nowy)";
        out[9] = "powierzchnia klasoużytku (stan nowy)";
        return out;
    }();
    return pola;
}

/// The row's texts as the document holds them: a character that no document
/// may hold is dropped and told, naming the parcel (`dzialka`) and the field.
void teksty_do_dokumentu(Wiersz& wiersz, const std::string& dzialka) {
    const std::string rekord = "działka " + bez_znakow_niedozwolonych(dzialka);
    for (std::size_t c = 0; c < LICZBA_KOMOREK; ++c) {
        wiersz[c] = tekst_do_dokumentu(wiersz[c], rekord + ", pole " + pola_komorek()[c]);
    }
}

/// The rows as copies of the model row, each inserted right before the
/// footer row.  All or none: when one fails, the copies already inserted are
/// taken out again and the error is passed on.
void wstaw_kopie_wierszy(const docx::Table& tabela, std::size_t stopka_idx,
                         const std::vector<Wiersz>& wiersze, const MapaScalania& merge_map,
                         const PoWstawieniuKopiiWiersza& po_wstawieniu) {
    std::vector<xml::Element> wstawione;
    try {
        const std::vector<docx::Row> rows = tabela.rows();
        if (stopka_idx >= rows.size()) {
            throw IndexError("Brak wiersza stopki (\"Sporz\") w tabeli szablonu");
        }
        const xml::Element stopka_tr = rows[stopka_idx].element();
        const std::size_t szablon_row_idx = stopka_idx == 0 ? 0 : stopka_idx - 1;
        for (std::size_t r = 0; r < wiersze.size(); ++r) {
            const std::vector<docx::Row> aktualne = tabela.rows();
            if (szablon_row_idx >= aktualne.size()) {
                throw IndexError("Brak wiersza wzorcowego " + std::to_string(szablon_row_idx) +
                                 " w tabeli szablonu");
            }
            const xml::Element nowy_tr =
                xml::insert_before(stopka_tr, xml::deep_copy(aktualne[szablon_row_idx].element()));
            wstawione.push_back(nowy_tr);
            std::size_t c = 0;
            for (const xml::Element& tc : nowy_tr.iter_descendants()) {
                if (c >= LICZBA_KOMOREK) {
                    break;
                }
                if (!tc.is(docx::W_NS, "tc")) {
                    continue;
                }
                const auto state =
                    merge_map.find({static_cast<std::int64_t>(r), static_cast<std::int64_t>(c)});
                wzde_wypelnij_komorke_xml(
                    tc, Value(bez_znakow_niedozwolonych(wiersze[r][c])),
                    state == merge_map.end() ? std::optional<std::string>() : state->second, true);
                ++c;
            }
            if (po_wstawieniu) {
                po_wstawieniu(r);
            }
        }
    } catch (...) {
        for (const xml::Element& tr : wstawione) {
            xml::remove(tr);
        }
        throw;
    }
}

/// The number of a parcel of the divided-parcel list: "numer_dzialki" of
/// its new attributes, else the record's "numer", as text.
std::string numer_podzialu(const Value& rekord) {
    const Value attrs = mapa_pola(rekord, "new_attributes");
    const Value numer = pole(attrs, "numer_dzialki");
    return tekst(py::truthy(numer) ? numer : pole(rekord, "numer"));
}

/// The message of a caught exception.
std::string opis_bledu(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "nieznany błąd";
    }
}

} // namespace

std::string generuj_wzde_dzialki_z_encji(const Value& projekt_id, const Value& zmiana,
                                         const Value& klasouzytki_stare,
                                         const Value& klasouzytki_nowe,
                                         const PoWstawieniuKopiiWiersza& po_wstawieniu) {
    // 1-2. Template and land uses; nothing else has happened before.
    const std::filesystem::path szablon = szablon_wykazu_dzialek();
    const Value ku_stare = lista(klasouzytki_stare, "Lista klasoużytków stanu dotychczasowego");
    const Value ku_nowe = lista(klasouzytki_nowe, "Lista klasoużytków stanu nowego");
    const Value old_attrs = mapa_pola(zmiana, "old_attributes");
    const Value new_attrs = mapa_pola(zmiana, "new_attributes");

    // 3-6. Session, project, placeholders, the table and its indent.
    const std::unique_ptr<db::DbSession> sesja = otworz_sesje_bazy();
    DokumentWykazu wykaz =
        przygotuj_dokument(*sesja, projekt_id, szablon,
                           {Value(tekst(pole(old_attrs, "identyfikator_dzialki"))),
                            Value(tekst(pole(new_attrs, "identyfikator_dzialki")))});
    const docx::Table& tabela = wykaz.tabela;

    // 7. The footer row.
    const std::size_t stopka_idx = indeks_stopki(tabela.rows());

    // 8-9. Status and the values of both states.
    const std::string status = tekst(pole(zmiana, "status"));
    const bool is_new = status == "new";
    const bool is_deleted = status == "deleted";
    const KrotkiNumer krotki_numer = zwiaz_krotki_numer();
    const Value numer = pole(zmiana, "numer");
    const StanDzialki stary =
        stan_dzialki(old_attrs, numer, pole(zmiana, "powierzchnia_stara"), krotki_numer);
    const StanDzialki nowy =
        stan_dzialki(new_attrs, numer, pole(zmiana, "powierzchnia_nowa"), krotki_numer);

    // The rows go to the list as they are; a sum at odds with the area is told.
    if (!is_new) {
        ostrzez_suma_klasouzytkow(stary.numer, ku_stare, pole(old_attrs, "pole_ewidencyjne"),
                                  kod_dokladnosci(old_attrs));
    }
    if (!is_deleted) {
        ostrzez_suma_klasouzytkow(nowy.numer, ku_nowe, pole(new_attrs, "pole_ewidencyjne"),
                                  kod_dokladnosci(new_attrs));
    }

    // 10-11. Land-use layout and merge plan.
    const RozkladKlasouzytkow rozklad = wzde_rozloz_klasouzytki(ku_stare, ku_nowe);
    const std::size_t n = rozklad.wiersze.size();
    Value zakresy_scalania = Value::list({sekcja(0, n, {2, 3, 6, 7})});
    for (const ZakresScalenia& zakres : rozklad.dotychczasowy) {
        zakresy_scalania.push_back(sekcja(static_cast<std::size_t>(zakres.start),
                                          static_cast<std::size_t>(zakres.liczba), {4, 5}));
    }
    for (const ZakresScalenia& zakres : rozklad.nowy) {
        zakresy_scalania.push_back(sekcja(static_cast<std::size_t>(zakres.start),
                                          static_cast<std::size_t>(zakres.liczba), {8, 9}));
    }
    const MapaScalania merge_map = wzde_mapa_scalania_pionowego(zakresy_scalania);

    // 12. Data rows.
    std::vector<Wiersz> wiersze_danych;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [ku_stary, ku_nowy] = rozklad.wiersze[i];
        Wiersz wiersz;
        if (i == 0 && !is_new) {
            wiersz[2] = wzde_tekst_numer_i_id(Value(stary.numer), Value(stary.id_pelny));
            wiersz[3] = stary.powierzchnia;
        }
        if (!ku_stary.is_none()) {
            wiersz[4] = formatuj_wiersz_klasouzytkow(ku_stary);
            wiersz[5] = powierzchnia_klasouzytku(ku_stary, stary.precyzja);
        }
        if (i == 0 && !is_deleted) {
            wiersz[6] = wzde_tekst_numer_i_id(Value(nowy.numer), Value(nowy.id_pelny));
            wiersz[7] = nowy.powierzchnia;
        }
        if (!ku_nowy.is_none()) {
            wiersz[8] = formatuj_wiersz_klasouzytkow(ku_nowy);
            wiersz[9] = powierzchnia_klasouzytku(ku_nowy, nowy.precyzja);
        }
        teksty_do_dokumentu(wiersz, numer_wykazu(stary, nowy, is_new));
        wiersze_danych.push_back(std::move(wiersz));
    }

    // 13. The sum row, over the lists as given.
    Wiersz wiersz_suma;
    if (!is_new) {
        wiersz_suma[4] = "SUMA";
        wiersz_suma[5] =
            powierzchnia(Value(suma_powierzchni(ku_stare, "dotychczasowego")), stary.precyzja);
    }
    if (!is_deleted) {
        wiersz_suma[8] = "SUMA";
        wiersz_suma[9] = powierzchnia(Value(suma_powierzchni(ku_nowe, "nowego")), nowy.precyzja);
    }
    wiersze_danych.push_back(std::move(wiersz_suma));

    // 14-15. Copies of the model row above the footer, else the plain rows
    // appended at the end.
    try {
        wstaw_kopie_wierszy(tabela, stopka_idx, wiersze_danych, merge_map, po_wstawieniu);
    } catch (const std::exception&) {
        console::warning("[WZDE DZIALKI] Błąd wstawiania wierszy XML: " +
                         opis_bledu(std::current_exception()));
        for (const Wiersz& wiersz : wiersze_danych) {
            dopisz_wiersz_8pt(tabela, wiersz);
        }
    }

    // 16. The package; the session closes on return.
    return wykaz.dokument.save();
}

} // namespace kal::dossier_core::detail

namespace kal::dossier_core {

std::string numer_dzialki_wynikowej(const Value& rekord) { return detail::numer_podzialu(rekord); }

std::string generuj_wzde_dzialki_z_encji(const Value& projekt_id, const Value& zmiana,
                                         const Value& klasouzytki_stare,
                                         const Value& klasouzytki_nowe) {
    return detail::generuj_wzde_dzialki_z_encji(projekt_id, zmiana, klasouzytki_stare,
                                                klasouzytki_nowe, {});
}

Value metadane_wzde_dzialki_z_encji(const Value& zmiana) {
    using detail::pole;
    const detail::KrotkiNumer krotki_numer = detail::zwiaz_krotki_numer();
    const Value numer = pole(zmiana, "numer");
    const detail::StanDzialki stary = detail::stan_dzialki(
        detail::mapa_pola(zmiana, "old_attributes"), numer, Value(), krotki_numer);
    const detail::StanDzialki nowy = detail::stan_dzialki(
        detail::mapa_pola(zmiana, "new_attributes"), numer, Value(), krotki_numer);
    const std::string& wybrany =
        detail::numer_wykazu(stary, nowy, detail::tekst(pole(zmiana, "status")) == "new");
    return wybrany.empty() ? Value() : Value::map({{"dzialka_numer", Value(wybrany)}});
}

Value metadane_wykazu_zmian_gruntowych_z_encji(const Value& parent_zmiana) {
    const std::string numer = detail::numer_podzialu(parent_zmiana);
    return numer.empty() ? Value() : Value::map({{"dzialka_numer", Value(numer)}});
}

std::string generuj_wykaz_zmian_gruntowych_z_encji(const Value& projekt_id,
                                                   const Value& parent_zmiana,
                                                   const Value& children_zmiany,
                                                   const Value& klasouzytki_parent,
                                                   const Value& klasouzytki_children) {
    using detail::pole;
    // 1-2. Template and land uses.
    const std::filesystem::path szablon = detail::szablon_wykazu_dzialek();
    const Value ku_parent =
        detail::lista(klasouzytki_parent, "Lista klasoużytków działki dzielonej");
    const Value ku_children =
        py::truthy(klasouzytki_children) ? klasouzytki_children : Value::map();
    if (!ku_children.is_map()) {
        throw TypeError(
            "Klasoużytki działek wynikowych muszą być słownikiem numerów działek, a są: " +
            py::rodzaj_wartosci(ku_children));
    }
    const Value dzieci = detail::lista(children_zmiany, "Lista działek wynikowych");

    // 3-8. Session, project, placeholders with every identifier, the table.
    const std::unique_ptr<kal::host::database::DbSession> sesja = otworz_sesje_bazy();
    ValueList identyfikatory{Value(detail::tekst(
        pole(detail::mapa_pola(parent_zmiana, "new_attributes"), "identyfikator_dzialki")))};
    for (const Value& dziecko : dzieci.elements()) {
        identyfikatory.emplace_back(detail::tekst(
            pole(detail::mapa_pola(dziecko, "new_attributes"), "identyfikator_dzialki")));
    }
    detail::DokumentWykazu wykaz =
        detail::przygotuj_dokument(*sesja, projekt_id, szablon, identyfikatory);

    // 9-11. One block of rows per parcel: the divided one in cells 2 to 5,
    // each child in cells 6 to 9; above the footer row, at the end without one.
    const std::vector<docx::Row> rows = wykaz.tabela.rows();
    const std::size_t stopka_idx = detail::indeks_stopki(rows);
    const std::optional<kal::xml::Element> stopka =
        stopka_idx < rows.size() ? std::optional<kal::xml::Element>(rows[stopka_idx].element())
                                 : std::nullopt;
    const auto blok = [&wykaz, &stopka](const Value& rekord, bool dzielona,
                                        const Value& klasouzytki) {
        const Value attrs = detail::mapa_pola(rekord, "new_attributes");
        const std::string numer_text = detail::numer_podzialu(rekord);
        const std::string identyfikator = detail::tekst(pole(attrs, "identyfikator_dzialki"));
        double area = detail::liczba(pole(rekord, "powierzchnia_nowa")).value_or(0.0);
        if (dzielona && !(area > 0.0)) {
            area = detail::liczba(pole(rekord, "powierzchnia_stara")).value_or(0.0);
        }
        Value pow_text = pole(attrs, "pole_ewidencyjne");
        if (!py::truthy(pow_text)) {
            pow_text = Value(py::fixed(area, 4));
        }
        const int miejsca = detail::precyzja(pow_text, detail::kod_dokladnosci(attrs));
        const std::size_t pierwsza = dzielona ? 2 : 6;
        const std::size_t liczba_wierszy = klasouzytki.size() == 0 ? 1 : klasouzytki.size();
        for (std::size_t i = 0; i < liczba_wierszy; ++i) {
            const std::vector<docx::Cell> cells = detail::dopisz_wiersz(wykaz.tabela, stopka);
            detail::Wiersz teksty;
            if (i == 0) {
                teksty[pierwsza] = numer_text + "  " + identyfikator;
                teksty[pierwsza + 1] = detail::powierzchnia(pow_text, miejsca);
            }
            if (i < klasouzytki.size()) {
                const Value& wiersz = klasouzytki.elements()[i];
                teksty[pierwsza + 2] = detail::formatuj_wiersz_klasouzytkow(wiersz);
                teksty[pierwsza + 3] = detail::powierzchnia_klasouzytku(wiersz, miejsca);
            }
            detail::teksty_do_dokumentu(teksty, numer_text);
            for (std::size_t j = 0; j < detail::LICZBA_KOMOREK; ++j) {
                cells[j].set_text(detail::bez_znakow_niedozwolonych(teksty[j]));
            }
        }
    };
    blok(parent_zmiana, true, ku_parent);
    for (const Value& dziecko : dzieci.elements()) {
        const Value* wiersze = ku_children.find(detail::numer_podzialu(dziecko));
        blok(dziecko, false,
             wiersze == nullptr ? Value::list()
                                : detail::lista(*wiersze, "Lista klasoużytków działki wynikowej"));
    }

    // 12. The package; the session closes on return.
    return wykaz.dokument.save();
}

} // namespace kal::dossier_core
