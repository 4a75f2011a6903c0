#pragma once

// The folder's entry header; public through dossier_core.hpp, which includes it.
//
// The coordinate lists of the survey documentation, built as docx without a
// template: the detail-point list and the EGiB boundary-point lists.  They
// share one frame (an A4 portrait page from the blank base document, the
// notification number on the right in red, a centred bold title, the body,
// the date line and the signature block in 8 pt), one table of EGiB points,
// and the keys by which the EGiB collectors tell two list points apart.
//
// Every function runs on the caller's thread; the generators open their own
// database session and write nothing to the database.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

// --- the frame ---------------------------------------------------------------

/// The blank base document in SZABLONY_DIR: one body section, no paragraph,
/// a style sheet with the table style "Table Grid".
inline constexpr const char* SZABLON_WYKAZU_WSPOLRZEDNYCH = "wykaz_wspolrzednych.docx";

/// Page and margins of the frame, in twentieths of a point (8.27 in by
/// 11.69 in, margins of 2 cm).
inline constexpr long WYKAZ_PAGE_WIDTH_TWIPS = 11909;
inline constexpr long WYKAZ_PAGE_HEIGHT_TWIPS = 16834;
inline constexpr long WYKAZ_MARGIN_TWIPS = 1134;
/// The size of the date line and signature runs, in half-points (8 pt).
inline constexpr int WYKAZ_FOOTER_SIZE_HALF_POINTS = 16;
/// The colour of the header run.
inline constexpr const char* WYKAZ_HEADER_COLOR = "FF3333";

/// How the signature block is spaced.
enum class UkladStopkiWykazu {
    /// An empty paragraph before the date line, before "GEODETA UPRAWNIONY"
    /// and before the contractor name; no paragraph spacing.
    puste_akapity,
    /// None of those empty paragraphs: 6 pt before the date line, before
    /// "GEODETA UPRAWNIONY" and before the contractor name, 0 pt after every
    /// footer paragraph, and keep-with-next on "GEODETA UPRAWNIONY" and the
    /// contractor name.
    odstepy,
};

/// A new document from the blank base document.  FileNotFoundError
/// "Brak szablonu: <path>" when the base document is missing; the errors of
/// reading it pass unchanged.
docx::Document nowy_dokument_wykazu();

/// The top of the frame on a new document: the page set-up of its section,
/// the header paragraph (right, one bold run of `numer_zgloszenia` in
/// FF3333, empty when the field is null or empty) and the title paragraph
/// (centred, one bold run of `tytul`).
void rozpocznij_ramke_wykazu(const docx::Document& doc, const RecordRef& projekt,
                             std::string_view tytul);

/// The bottom of the frame after the body: the date line "dn. <date> r."
/// (data_dokumentu(), called once, here), "GEODETA UPRAWNIONY", the manager
/// line "<zgl_kierownik> Nr upr.: <kierownik_nr_upr>", the contractor name
/// and the address line "<zgl_wykonawca_adres> NIP: <zgl_wykonawca_id>",
/// every run 8 pt and not bold, spaced as `uklad` says.
void zakoncz_ramke_wykazu(const docx::Document& doc, const RecordRef& projekt,
                          UkladStopkiWykazu uklad = UkladStopkiWykazu::puste_akapity);

/// Appends an empty paragraph (no properties, no run) at the end of the body.
docx::Paragraph dodaj_pusty_akapit_wykazu(const docx::Document& doc);

/// Appends a paragraph of one run holding `tekst`, bold when `pogrubiony`.
docx::Paragraph dodaj_akapit_wykazu(const docx::Document& doc, std::string_view tekst,
                                    bool pogrubiony);

/// Appends a table of style "Table Grid" whose one row holds the headers,
/// each cell one paragraph of one bold run.  No widths of its own: the
/// columns share the text width of the page equally.
docx::Table dodaj_tabele_wykazu(const docx::Document& doc,
                                const std::vector<std::string>& naglowki);

/// Appends a data row to a table made by dodaj_tabele_wykazu(): one cell per
/// column, each one paragraph of one plain run of its text.  `komorki` has
/// as many texts as the table has columns.
void dodaj_wiersz_wykazu(const docx::Table& tabela, const std::vector<std::string>& komorki);

// --- the detail-point list ---------------------------------------------------

/// The title of the detail-point list.
inline constexpr const char* WYKAZ_SZCZEGOLOW_TITLE =
    "Wykaz współrzędnych punktów szczegółów terenowych";

/// `generuj_wykaz_wspolrzednych_szczegolow`: the detail-point list of
/// project `projekt_id` as docx bytes, from `punkty_terenowe` (a list of
/// point records), or from the project's stored field list when it is null.
/// ValueError "Nie znaleziono projektu o ID <id>"; "Brak wgranych
/// współrzędnych terenowych (TXT)!\nUżyj przycisku 'Wgraj współrzędne
/// terenowe (txt)'" when null is passed and nothing is stored; "Błąd
/// parsowania danych terenowych: <detail>" for a stored text that is no JSON;
/// "Brak punktów terenowych do wyeksportowania!" for an empty list; a
/// ValueError for a list that is no list of records.
std::string generuj_wykaz_wspolrzednych_szczegolow(const Value& projekt_id,
                                                   const Value& punkty_terenowe = {});

namespace detail {

/// `formatuj_wsp_wykazu`: the coordinate text of `value` by the host's
/// format_coordinate (given the value unchanged) with `precision`
/// decimals, once its text (trimmed, commas read as points) reads as a
/// number.  ValueError when it does not (null and the empty text too); the
/// errors of the formatter pass unchanged.
std::string formatuj_wsp_wykazu(const Value& value, int precision = 2);

/// `wartosc_wykazu_do_klucza`: the merge key text of a value: "" for a
/// blank value (null, "", zero, false); else the trimmed text with commas
/// as points, formatted with 2 decimals when it reads as a number (the text
/// itself when the formatter refuses it).
std::string wartosc_wykazu_do_klucza(const Value& value);

/// `scal_punkty_wykazu_szczegolow`: copies of the records with repeated
/// points (the same stripped number and the same coordinate keys) merged:
/// a height only one of them has survives and their codes are united and
/// sorted by their upper-case form.  Null or empty gives an empty list;
/// the records themselves are not changed.  ValueError for an entry that
/// is no record (a blank entry counts as an empty record).
Value scal_punkty_wykazu_szczegolow(const Value& punkty_terenowe);

/// The text of a cell: the empty text for an absent or null value, else
/// the value's text form.
std::string tekst_komorki_wykazu(const Value* value);

/// The text of a coordinate cell: the empty text for an absent or null
/// value, else formatuj_wsp_wykazu() of it, or its text form when that
/// fails.
std::string wspolrzedna_komorki_wykazu(const Value* value);

} // namespace detail

// --- the EGiB point table and lists ------------------------------------------

/// `WYKAZ_EGIB_TITLE`, `WYKAZ_EGIB_SECTION_A_SUFFIX` (it begins with a
/// no-break space), `WYKAZ_EGIB_EMPTY_TEXT` and the headings of lists b and c.
inline constexpr const char* WYKAZ_EGIB_TITLE =
    "Wykaz współrzędnych punktów granicznych przyjętych do obliczenia pól powierzchni działek "
    "ewidencyjnych";
inline constexpr const char* WYKAZ_EGIB_SECTION_A_SUFFIX =
    "\u00a0pozyskanych z zasobu i niepodlegających modyfikacji";
inline constexpr const char* WYKAZ_EGIB_EMPTY_TEXT = "Brak punktów do wykazania.";
inline constexpr const char* WYKAZ_EGIB_SECTION_B_HEADING =
    "pozyskanych z zasobu i zmodyfikowanych w ramach realizacji prac geodezyjnych";
inline constexpr const char* WYKAZ_EGIB_SECTION_C_HEADING =
    "projektowanych i nowo utworzonych w ramach realizacji prac geodezyjnych";
/// The document type of a stored boundary-point change list.
inline constexpr const char* TYP_DOKUMENTU_WZDE_PUNKT = "wzde_punkt";

/// `generuj_wykaz_wspolrzednych_punktow_egib`: the EGiB boundary-point list
/// of project `projekt_id` from its stored change list `wzde_dokument_id`
/// (an `OperatDokument` of that project), as docx bytes: "match" events in
/// list a, "modified" in b, "new" in c, in stored order, points outside the
/// project's parcels left out when the metadata records the points' parcels.
/// ValueError "Nie znaleziono projektu o ID <id>"; "Nie znaleziono dokumentu
/// WZDE o ID <id>" (a document of another project too); "Wybrany dokument
/// nie jest WZDE punktow (typ: <typ>)"; "Brak danych o mapowaniu punktow w
/// WZDE!\n\nWZDE punktow musi byc wygenerowane ponownie - starsza wersja nie
/// zapisywala metadanych mapowania." for metadata without events;
/// IndexError for a "match" event whose `idx_baz` lies outside the base
/// points; TypeError for metadata or events of the wrong shape.
std::string generuj_wykaz_wspolrzednych_punktow_egib(const Value& projekt_id,
                                                     const Value& wzde_dokument_id);

namespace detail {

/// `dodaj_tabele_punktow_egib`: appends the table of one category: the
/// header "Numer", "Ozn", "X", "Y", "SPD", "ISD", "STB" in bold and one row
/// per point in list order.  Nothing at all for an empty (or null) list.
/// Numer: `id`, else `numer`, else `nr_w_operacie` (by presence of the
/// key); Ozn: `nr_w_operacie`, else `nr`; X and Y as
/// wspolrzedna_komorki_wykazu() (an absent coordinate leaves its cell
/// empty); SPD, ISD, STB as tekst_komorki_wykazu().  TypeError for a point
/// that is no record.
void dodaj_tabele_punktow_egib(const docx::Document& doc, const Value& punkty);

/// The title of an EGiB list: WYKAZ_EGIB_TITLE, followed by
/// WYKAZ_EGIB_SECTION_A_SUFFIX when list a has points.
std::string tytul_wykazu_egib(bool punkty_a_niepuste);

/// The body of an EGiB list: for each non-empty list in the order a, b, c an
/// empty paragraph, for b and c their bold heading, then the list's table;
/// when all three are empty, an empty paragraph and WYKAZ_EGIB_EMPTY_TEXT in
/// a plain run.
void dodaj_sekcje_wykazu_egib(const docx::Document& doc, const Value& punkty_a,
                              const Value& punkty_b, const Value& punkty_c);

} // namespace detail

// --- EGiB list point keys and operat matching --------------------------------

/// The identity of a list point without a readable position: its
/// `full_id`, `id_punktu` and `nr_w_operacie` as stored, null where the
/// point lacks the field; compared by value.
struct IdentityKey {
    Value full_id;
    Value id_punktu;
    Value nr_w_operacie;

    friend bool operator==(const IdentityKey& a, const IdentityKey& b);
};

/// The key by which two list points count as the same point: the position
/// rounded to 0.01 m, or the identity.  A coordinate key never equals an
/// identity key.
using KluczPunktuWykazuEgib = std::variant<CoordinateKey, IdentityKey>;

/// Hash agreeing with the keys' equality; TypeError for an identity key
/// holding a list or a record.
struct KluczPunktuWykazuEgibHash {
    std::size_t operator()(const KluczPunktuWykazuEgib& key) const;
};

namespace detail {

/// `klucz_punktu_wykazu_egib`: the coordinate key of `x` and `y` (an
/// absent field counts as 0; numbers and decimal texts with surrounding
/// blanks read; rounded to 2 decimals, halfway cases of the stored double
/// to even); the identity key when either is null, a text that is no
/// number or a value of another kind.  TypeError for a point that is no
/// record.
KluczPunktuWykazuEgib klucz_punktu_wykazu_egib(const Value& pkt);

/// `scal_unikalne_punkty_wykazu_egib`: the first point of every key, in
/// the order of the lists and of each list's points; a null list counts as
/// empty.  The points themselves go into the result, not copies.  TypeError
/// for a point that is no record.
Value scal_unikalne_punkty_wykazu_egib(const std::vector<Value>& listy_punktow);

/// `normalizuj_id_operatu_wykazu_egib`: a work designation reduced to one
/// comparable text: "6640" + case number + year when the lower-cased text
/// holds 6640, a case number and a four-digit year between non-digits;
/// otherwise the lower-cased text with everything but ASCII digits and
/// letters a-z removed.  The empty text for an empty value (null, "",
/// zero, false, an empty list or record).  Never fails.
std::string normalizuj_id_operatu_wykazu_egib(const Value& wartosc);

/// `punkt_pasuje_do_operatu_wykazu_egib`: true when `numer_operatu` is
/// empty, else when one of `operat`, `nr_w_operacie`,
/// `oznWMaterialeZrodlowym`, `ozn_w_materiale_zrodlowym`,
/// `ozn_materialu_zrodlowego` (null, "" and "-" passed over) normalises to
/// `numer_operatu`, which is compared as given.  Never fails.
bool punkt_pasuje_do_operatu_wykazu_egib(const Value& pkt, std::string_view numer_operatu);

} // namespace detail

} // namespace kal::dossier_core
