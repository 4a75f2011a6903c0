#pragma once

// The technical report: its fixed texts, the generator (a host entry
// point) and the passages that come from the project and the surveyor's
// answers, each in its section below.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"

// === report texts ============================================================
//
// The fixed texts of the technical report that the module offers the host.

namespace kal::dossier_core {

/// The general sentence of the control measurement.
inline constexpr std::string_view ZDANIE_OGOLNE_POMIARU_KONTROLNEGO =
    "Pomiar kontrolny wykonano na jednoznacznie zidentyfikowanym punkcie szczegółu terenowego I "
    "grupy o znanych "
    "współrzędnych, znajdującym się w odległości nie większej niż 7 km od punktów będących "
    "przedmiotem pomiaru. "
    "Wyniki pomiaru kontrolnego spełniły warunki: dx \u2264 0,12 m i dy \u2264 0,12 m oraz dh "
    "\u2264 0,09 m.";

/// The filler of a report field without a value (12 full stops).
inline constexpr std::string_view SPRAWOZDANIE_PUSTE_POLE = "............";

/// The question offered to the host when the work goal needs a design map
/// and the documentation has no comparison map.
inline constexpr std::string_view PYTANIE_MDCP_BEZ_ZMIAN =
    "Cel pracy obejmuje mapę do celów projektowych, a w OPERAT-cie nie ma mapy porównania z "
    "terenem.\n\n"
    "Jeśli pomiar wykazał zmiany - wybierz \u201eNie\u201d, skartuj zmiany w BG i wygeneruj mapę "
    "porównania.\n\n"
    "Jeśli zmian nie ma, operat MDCP bez zmian składa się z okładki i sprawozdania. Wygenerować "
    "sprawozdanie bez "
    "mapy porównania (ze zdaniem o braku zmian)?";

} // namespace kal::dossier_core

// === technical report ========================================================
//
// The technical report of a survey ("sprawozdanie"): the template
// "sprawozdanie_techniczne.docx" filled with the project's data, its
// alternative lines in table cells resolved, the description of works and
// the names of other persons written in, returned as docx bytes.

namespace kal::dossier_core {

/// The file name of the report template in SZABLONY_DIR.
inline constexpr const char* SZABLON_SPRAWOZDANIA = "sprawozdanie_techniczne.docx";

/// `generuj_sprawozdanie_techniczne`: the bytes of the technical report of
/// project `projekt_id` filled from the report data `dane_sprawozdania` (a
/// text-keyed map; "typ_pomiaru" and "pliki_bazy" are required, KeyError
/// naming the key).  The report warnings are emptied first and collected as
/// the report is made; the host takes them with
/// pobierz_ostrzezenia_sprawozdania(), after a failed call too.  Errors in
/// their order: the completion date (ValueError), the template
/// (FileNotFoundError "Nie znaleziono szablonu sprawozdania: <path>"), the
/// project (ValueError "Nie znaleziono projektu o ID <id>"), the comparison
/// map (BrakMapyPorownaniaDlaMdcpError), the missing keys; the database
/// session is closed on every exit.  Subject parcels and documents are read
/// in `id` order.  The data enter the document only as run text: characters
/// that XML 1.0 does not allow are left out.
std::string generuj_sprawozdanie_techniczne(const Value& projekt_id,
                                            const Value& dane_sprawozdania);

namespace detail {

/// The cell placeholder that the names of the loaded files replace.
inline constexpr std::string_view NAZWY_PLIKOW_BAZY =
    "{NAZWY PLIKÓW GML/ TXT /KCD załadowanych do programu}";

/// Whether `typ` is a change-list document type ("wzde_dzialka",
/// "wzde_budynek", "wzde_punkt").
bool typ_wykazu_zmian(std::string_view typ);

/// The text form of a value as the report prints it: "" for a value that
/// counts as false, else the text or the number as Python prints it.
std::string tekst_wartosci(const Value& value);

/// A key of the report data and its value as the report data's JSON file
/// writes them ("pliki_bazy":"a.gml"), for the messages on a value of the
/// wrong kind.
std::string klucz_i_wartosc(std::string_view key, const Value& value);

/// The items of the list under `key` of the report data (`value`, absent
/// giving none); ValueError "Dane sprawozdania: <what> <key and value> ..."
/// when it is no list, or, with `maps`, when an item is no JSON object.
ValueList lista_danych_sprawozdania(const Value& value, std::string_view key, std::string_view what,
                                    bool maps);

/// The 24 placeholders of the report, in their order: the project's fields
/// (the empty text for an absent or empty one), the subject-parcel text,
/// the document date, the precinct name and the notification date.
Value zmienne_sprawozdania(const RecordRef& projekt, const std::string& dzialki_przedmiotowe,
                           const std::string& data_dokumentu, const std::string& obreb,
                           const std::string& data_zgloszenia);

/// The notification date: the trimmed text of `data_rozpoczecia`, else the
/// project's `zgl_data` as "%d.%m.%Y", else "".
std::string data_zgloszenia(const Value& data_rozpoczecia, const RecordRef& projekt);

/// `zamien_zmienne_8pt`: the placeholders of `zmienne` replaced in the whole
/// text of the paragraph (a placeholder split over runs included), each key
/// in map order, every occurrence; a changed paragraph keeps only its
/// properties and gets one 8 pt run with the new text, an unchanged one is
/// left exactly as it was.
void zamien_zmienne_8pt(const docx::Paragraph& paragraph, const Value& zmienne);

/// The paragraph cleared (all but w:pPr removed).
void wyczysc_akapit(const docx::Paragraph& paragraph);

/// The texts the cell rules put in.
struct TekstyKomorek {
    /// The control-measurement sentence.
    std::string zdanie_kontrolne;
    /// The names of the loaded files, one a line.
    std::string pliki_bazy;
};

/// The cell rules of one cell paragraph: the placeholders filled; then, when
/// the unfilled text held "{", the first rule that the filled text meets:
/// the control-point variant becomes the control sentence (plain run), the
/// other variant, a "LUB" separator (without "Pomiar") and the template's own
/// change-list lines are emptied, and the file-list placeholder gives the
/// rest of the text and the file names as 8 pt runs.
void zastosuj_reguly_komorki(const docx::Paragraph& paragraph, const Value& zmienne,
                             const TekstyKomorek& teksty);

/// The cell pass: every paragraph of every cell of every row of every body
/// table, the cells taken per grid column (a spanned or merged cell once for
/// each column it stands at).
void wypelnij_komorki(const docx::Document& doc, const Value& zmienne, const TekstyKomorek& teksty);

/// Other persons: in every row of every body table whose cell texts joined
/// by a blank, lower-cased, hold "imiona i nazwiska innych osób", the first
/// cell whose trimmed text is empty gets `inne_osoby` as its text.
void wpisz_inne_osoby(const docx::Document& doc, const Value& inne_osoby);

/// The documents the report works with: the stored ones, or, when
/// `dokumenty_podgladu` is a non-empty list, the stored documents that are
/// no change list followed by a detached record for each announced change
/// list (its type, its name or "", no category, its metadata as JSON or
/// "{}").  Entries of other types are dropped.  ValueError naming the key
/// when the preview is no list of JSON objects.
std::vector<std::shared_ptr<kal::host::database::OperatDokument>> dokumenty_sprawozdania(
    const std::vector<std::shared_ptr<kal::host::database::OperatDokument>>& zapisane,
    const Value& dokumenty_podgladu);

/// The text without the characters that XML 1.0 does not allow (C0 controls
/// other than tab, line feed and carriage return, U+FFFE, U+FFFF) and
/// without bytes that are no UTF-8.
std::string bez_znakow_niedozwolonych(std::string_view text);

/// Every text of the main part cleared of those characters.
void usun_znaki_niedozwolone(const docx::Document& doc);

/// What the description of works of one table is given.
struct OpisPracSprawozdania {
    const docx::Table& tabela;
    const Value& dane_sprawozdania;
    /// The text of "opis_prac", trimmed.
    const std::string& opis_prac;
    const std::string& zdanie_kontrolne;
    /// The detail record of the control sentence, or null.
    const Value& rekord_szczegolu;
    const std::string& tekst_wykazow;
    /// Whether the documents hold a comparison map.
    bool ma_mape_porownania;
    bool bez_zmian;
    const kal::host::database::Projekt& projekt;
    std::vector<std::string>& ostrzezenia;
};

using DokumentySprawozdania = std::vector<std::shared_ptr<kal::host::database::OperatDokument>>;
using DzialkiSprawozdania = std::vector<std::shared_ptr<kal::host::database::Dzialka>>;

/// The steps of the report that other parts of the module make, so that a
/// test can watch what the generator hands them.
struct KrokiSprawozdania {
    /// The comparison-map check: whether the documents hold a map, or
    /// BrakMapyPorownaniaDlaMdcpError.
    std::function<bool(const kal::host::database::Projekt&, const DokumentySprawozdania&,
                       bool bez_zmian)>
        mapa_porownania;
    /// The change-list passage.
    std::function<std::string(kal::host::database::DbSession&, const Value& projekt_id,
                              const DokumentySprawozdania&, const DzialkiSprawozdania&)>
        tekst_wykazow;
    /// The control sentence on a control point (number, without H).
    std::function<std::string(const Value& nr_punktu_osnowy, bool bez_h)> zdanie_osnowy;
    /// The control sentence on a detail or a boundary point and its record.
    std::function<std::pair<std::string, Value>(const Value& dane,
                                                std::vector<std::string>& ostrzezenia)>
        zdanie_szczegolu;
    /// The description of works of one table.
    std::function<void(const OpisPracSprawozdania&)> opis_prac;
    /// The boundary-point accuracy sentence (the number of subject parcels).
    std::function<bool(const docx::Document&, std::int64_t liczba_przedmiotowych)> zdanie_mdcp;
};

/// generuj_sprawozdanie_techniczne() with the given steps.
std::string generuj_sprawozdanie(const Value& projekt_id, const Value& dane_sprawozdania,
                                 const KrokiSprawozdania& kroki);

} // namespace detail

} // namespace kal::dossier_core

// === report passages =========================================================
//
// The passages of the technical report that come from the project and the
// surveyor's answers: the summary lines of the change lists made for the
// project, and the description of works written into its cell of the
// template table.

namespace kal::dossier_core::detail {

/// `add_text_8pt`: appends to `paragraph` a run whose only property is the
/// font size 8 pt (w:sz 16) holding `text` (line breaks as w:br, tabs as
/// w:tab, the rest as text; characters XML 1.0 forbids left out, as
/// bez_znakow_niedozwolonych() does).  Returns the run.
docx::Run add_text_8pt(const docx::Paragraph& paragraph, std::string_view text);

/// The texts of a row's cells, one per grid position (a spanned cell at
/// each position it covers), joined by blanks.
std::string tekst_wiersza_tabeli(const docx::Row& row);

/// The identifier of the building a stored building list names, as its
/// line of the report names it (the list's metadata `metadane`, else the
/// project's building row they name); empty where they name none or keep
/// it undisclosed.
std::string identyfikator_budynku_wykazu(host::database::DbSession& session,
                                         const Value& projekt_id, const Value& metadane);

/// `zbuduj_tekst_wykazow`: one line per change list of the project (all
/// boundary-point lists, then all parcel lists, then all building lists,
/// each group in the order of `dokumenty`), joined by single line feeds;
/// the empty text without a change list.
///
/// Of `dokumenty` (stored rows or preview records) "typ_dokumentu",
/// "metadane_json" (JSON text; may be empty or absent) and "nazwa" (may be
/// empty or absent) are read; of `dzialki_przedmiotowe` only the first one's
/// "numer_dzialki" (the fallback of boundary-point and parcel lists).
/// Parcels and buildings are read by id within the project `projekt_id` only;
/// the project row is read once, without its heavy columns, and only when
/// there is a building list.  A building list naming no parcel appends a
/// warning to the report warnings.  Failures of the parcel reads of parcel
/// lists and of the project read reach the caller; a failure while a
/// building list is identified is printed and the line is made of what was
/// found before it.
std::string zbuduj_tekst_wykazow(
    host::database::DbSession& session, const Value& projekt_id,
    const std::vector<std::shared_ptr<host::database::OperatDokument>>& dokumenty,
    const std::vector<std::shared_ptr<host::database::Dzialka>>& dzialki_przedmiotowe);

/// The description step for the table `opis.tabela`: the fourth cell (grid position 3)
/// of the first row whose cells' texts, joined by blanks, contain "Opis
/// przebiegu i wyniki wykonanych prac geodezyjnych" is emptied down to its
/// first paragraph, aligned left, which then receives the passages as 8 pt
/// runs: survey date, technology and equipment, control measurement, the
/// boundary-point controls, the work-profile sentences, the surveyor's own
/// description, the change lists and, without a comparison map, the sentence
/// saying so.  A generated passage whose kind the surveyor's description
/// already holds is left out with a warning.  A table without such a row,
/// or whose row has fewer than four grid positions, is left as it is.
/// Warnings go to `opis.ostrzezenia`; failures of the operations called
/// (the date sentence, equipment, coordinates, the work goal) reach the
/// caller.
void wpisz_opis_prac(const OpisPracSprawozdania& opis);

} // namespace kal::dossier_core::detail
