#pragma once

// What the data preparation offers the module's other folders: the
// constant tables, the generation's warning lists, parcel and building
// identifiers, file extensions, the layout of the boundary-point table,
// the location of a project or parcel and the value formatters of the
// placeholders, each in its section below.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"
#include "host/teryt/teryt.hpp"

// === tables ==================================================================
//
// The module's constant tables shared among its own sources.  Sets are
// sorted arrays searched by the helpers below; tuples keep their order.

namespace kal::dossier_core::detail {

// --- templates and placeholders ---------------------------------------------

/// `_KLUCZE_DATY_ZAKONCZENIA`
inline constexpr std::array<std::string_view, 6> KLUCZE_DATY_ZAKONCZENIA = {
    "{DATA_ZAKONCZENIA_PRAC}", "{DATA_DZIS}", "{DATA_DZISIEJSZA}", "{data_dzisiejsza}", "{{data_dzisiejsza}}",
    "{{ data_dzisiejsza }}"};

// --- document storage and catalogue -----------------------------------------

/// `_KNOWN_DOCUMENT_EXTENSIONS` (a set)
inline constexpr std::array<std::string_view, 7> KNOWN_DOCUMENT_EXTENSIONS = {".doc",  ".docx", ".pdf", ".xls",
                                                                              ".xlsx", ".xlsm", ".ods"};
/// `_PDF_DOCUMENT_TYPES` (a set)
inline constexpr std::array<std::string_view, 5> PDF_DOCUMENT_TYPES = {"mapa_porownania", "szkic_polowy", "szkic_egib",
                                                                       "operat_pdf", "mapa_wynikowa"};
/// `_MAX_METADATA_JSON_PATH_LOOKUP_BYTES`
inline constexpr std::int64_t MAX_METADATA_JSON_PATH_LOOKUP_BYTES = 1048576;
/// `_OPERAT_CUSTOM_CATEGORY_METADATA_KEY`
inline constexpr std::string_view OPERAT_CUSTOM_CATEGORY_METADATA_KEY = "nazwa_kategorii_operatu";
/// `_DEFAULT_KATEGORIA_OPERATU_BY_TYP`
inline constexpr std::array<std::pair<std::string_view, int>, 5> DEFAULT_KATEGORIA_OPERATU_BY_TYP = {{
    {"okladka", 1}, {"sprawozdanie", 3}, {"mapa_porownania", 5}, {"szkic_polowy", 7}, {"szkic_egib", 7}}};
/// `_TYPY_DOKUMENTOW_Z_TOKENAMI`
inline constexpr std::array<std::string_view, 12> TYPY_DOKUMENTOW_Z_TOKENAMI = {
    "mapa_porownania", "szkic_polowy", "szkic_egib",  "szkic_graniczny", "wykaz_gruntowy", "wykaz_szczegolow",
    "wykaz_punktow_egib", "wzde_dzialka", "wzde_budynek", "wzde_punkt",  "sprawozdanie",   "okladka"};

// --- boundary-point change list table ---------------------------------------

/// `_WZDE_POINTS_COLUMN_WIDTHS_MM`, in grid-column order.
inline constexpr std::array<int, 18> WZDE_POINTS_COLUMN_WIDTHS_MM = {7,  25, 13, 15, 20, 20, 9, 9, 9,
                                                                     27, 13, 15, 20, 20, 9,  9, 9, 27};
/// `_WZDE_POINTS_NOWRAP_COLUMNS`: zero-based cell indexes of a data row.
inline constexpr std::array<int, 6> WZDE_POINTS_NOWRAP_COLUMNS = {4, 5, 9, 12, 13, 17};

// --- land-use recalculation of state-new parcels ----------------------------

/// `_CLASSIFIED_OFU_CODES` (a set, lower case)
inline constexpr std::array<std::string_view, 9> CLASSIFIED_OFU_CODES = {"r",  "s",  "lzr", "br", "wsr",
                                                                         "ps", "ls", "lz",  "ł"};
/// `_MIN_CONTOUR_COVERAGE`: a parcel covered strictly below this is left unchanged.
inline constexpr double MIN_CONTOUR_COVERAGE = 0.5;
/// `_MAX_CONTOUR_COVERAGE`: a parcel covered strictly above this is left unchanged.
inline constexpr double MAX_CONTOUR_COVERAGE = 1.1;
/// `_POW_DIFF_TOLERANCE_M2`: the bound itself included.
inline constexpr double POW_DIFF_TOLERANCE_M2 = 1.0;
/// `_BORDER_CHANGE_TOLERANCE_M2`: a border changed strictly above this.
inline constexpr double BORDER_CHANGE_TOLERANCE_M2 = 0.05;

// --- boundary-point matching and point mapping ------------------------------

/// `_OPERAT_GML_SOURCE_SHA256`
inline constexpr std::string_view OPERAT_GML_SOURCE_SHA256 = "_operat_source_sha256";
/// `_WERSJA_MAPOWANIA_PUNKTOW`
inline constexpr int WERSJA_MAPOWANIA_PUNKTOW = 2;

// --- coordinate lists of EGiB boundary points -------------------------------

/// `_WYKAZ_EGIB_TITLE`
inline constexpr std::string_view WYKAZ_EGIB_TITLE =
    "Wykaz współrzędnych punktów granicznych przyjętych do obliczenia pól powierzchni działek ewidencyjnych";
/// `_WYKAZ_EGIB_SECTION_A_SUFFIX`: a no-break space, then the words.
inline constexpr std::string_view WYKAZ_EGIB_SECTION_A_SUFFIX =
    "\u00a0pozyskanych z zasobu i niepodlegających modyfikacji";
/// `_WYKAZ_EGIB_EMPTY_TEXT`
inline constexpr std::string_view WYKAZ_EGIB_EMPTY_TEXT = "Brak punktów do wykazania.";

// --- look-ups ---------------------------------------------------------------

template <std::size_t N>
constexpr bool contains(const std::array<std::string_view, N>& set, std::string_view text) {
    for (const auto item : set) {
        if (item == text) {
            return true;
        }
    }
    return false;
}

/// The default category of a document type, or 0 (none).
constexpr int default_kategoria_operatu(std::string_view typ_dokumentu) {
    for (const auto& [typ, kategoria] : DEFAULT_KATEGORIA_OPERATU_BY_TYP) {
        if (typ == typ_dokumentu) {
            return kategoria;
        }
    }
    return 0;
}

} // namespace kal::dossier_core::detail

// === state ===================================================================
//
// The module state shared among dossier_core's own sources.  Process-wide
// and unguarded: the host calls the module from one thread.

namespace kal::dossier_core::detail {

struct ModuleState {
    /// `_ostrzezenia_wzde_budynku`: accumulates until the host reads it.
    std::vector<std::string> ostrzezenia_wzde_budynku;
    /// `_ostrzezenia_sprawozdania`: emptied when a report starts.
    std::vector<std::string> ostrzezenia_sprawozdania;
    /// `_dzialki_wzde_budynku`: key of a building change to the list of its
    /// parcel identifiers; each entry is read once.
    std::map<std::string, Value> dzialki_wzde_budynku;
    /// What the technical report reads of the last building change list made
    /// from a building choice; null before one and after a failed one.
    Value metadane_wzde_budynku;

    void reset_for_tests();
};

/// The one state of the module.
ModuleState& module_state();

/// Takes (removes) the parcels stored for a building change; an empty list
/// when there is none.
Value take_dzialki_wzde_budynku(const std::string& klucz);

/// The name of the context-local document date ("operat_data_dokumentu").
inline constexpr const char* DATA_DOKUMENTU_NAME = "operat_data_dokumentu";

} // namespace kal::dossier_core::detail

// === identifiers =============================================================
//
// Parcel and building identifiers, shared among dossier_core's own sources.
// The leading underscore of each name is dropped here (`_parcel_matches_reference`
// is detail::parcel_matches_reference, and so on).

namespace kal::dossier_core::detail {

/// `_is_generated_building_identifier`: empty, "-", NOWY, NEW, a BUDYNEK_ /
/// NOWY_ / AUTO_ prefix, 32 hexadecimal digits or a bare 8-4-4-4-12 UUID
/// (letter case ignored throughout).
bool is_generated_building_identifier(const Value& value);

/// `_display_building_identifier`: "-" for a generated identifier, else the
/// trimmed text.
std::string display_building_identifier(const Value& value);

/// `_parcel_full_identifier`: the first set value of id_full,
/// identyfikator_dzialki, identyfikator, nr, as stored; "" (a text) when none
/// is set or the value is not a map.
Value parcel_full_identifier(const Value& parcel);

/// `_parcel_short_identifier`: the part after the last "." of the trimmed text.
std::string parcel_short_identifier(const Value& value);

/// `_prefer_full_parcel_identifiers`: the distinct trimmed texts in order,
/// without a bare number that a full identifier of the list ends in.
std::vector<std::string> prefer_full_parcel_identifiers(const Value& values);

/// `_parcel_matches_reference`: whether the reference names a candidate of
/// the record (gml_id, _gml_id, id_full, identyfikator_dzialki,
/// identyfikator, nr; leading "#" removed), by holds_identifier_segment.
bool parcel_matches_reference(const Value& parcel, const Value& ref);

/// Whether `ref` names `candidate`: it is the whole candidate, the candidate
/// without the version suffix of a versioned gml:id ("_2020-05-01T10:00:00"),
/// or a whole trailing part of that beginning after ".", "_" or "#" (the
/// parcel number, the full identifier inside a gml:id).  A district or
/// precinct part ("5", "0012" of "061304_5.0012.811") names nothing.
bool holds_identifier_segment(const std::string& candidate, const std::string& ref);

/// The text form used by these rules: "" for an unset value, else its text,
/// trimmed.
std::string identifier_text(const Value& value);

} // namespace kal::dossier_core::detail

// === extensions ==============================================================
//
// The extensions of document files: one canonical form (empty, or lower
// case with a leading "."), the extension of a document from its file name
// and type, and a path given the wanted extension.  Pure functions.

namespace kal::dossier_core::detail {

/// `_normalize_document_extension`: the text of `extension` (a false value
/// counts as empty) trimmed and lower-cased, else the same of `fallback`;
/// a "." in front unless empty or already there.
std::string normalize_document_extension(const Value& extension, const Value& fallback = Value(".docx"));

/// `_extension_for_document_filename`: the file name's own known extension,
/// else ".pdf" for the PDF document types and ".docx" for the rest.  Never
/// empty; `filename` may be absent.
std::string extension_for_document_filename(const Value& filename, const Value& typ_dokumentu);

/// `_dopasuj_rozszerzenie_pliku`: `path` with the extension `ext`.  An empty
/// `ext`, or a suffix equal to it, leaves the path as it is; a known document
/// suffix is replaced; any other name gains the extension.  TypeError when
/// `path` is not a text.
std::filesystem::path dopasuj_rozszerzenie_pliku(const Value& path, const Value& ext);

/// The suffix of a path's name: from its last "." to the end, unless that
/// dot is the first or the last character of the name (then "").
std::string path_suffix(const std::filesystem::path& path);

} // namespace kal::dossier_core::detail

// === points layout ===========================================================
//
// The layout of the boundary-point change list: A4 landscape sections, the
// 18-column grid of its points table with fixed widths, and no-wrap cells in
// the rows of points.  Shared among dossier_core's own sources.

namespace kal::dossier_core::detail {

/// Whole millimetres in twips: mm * 36000 / 635 EMU to the nearest whole
/// number (whole millimetres never fall on a half).
long mm_to_twips(long mm);

/// `_set_table_cell_width`: w:tcW of the cell (created at its schema place)
/// gets w:type "dxa" and w:w the width with its fraction cut off; other
/// attributes stay.  ValueError for a width that is not finite.
void set_table_cell_width(const xml::Element& tc, double width_twips);

/// `_configure_wzde_points_row_widths`: every cell of the row gets the sum of
/// the widths of the grid columns it spans (columns past the 18th count 0).
/// ValueError for a malformed w:gridSpan.
void configure_wzde_points_row_widths(const docx::Row& row);

/// `_configure_wzde_points_data_row`: widths as above, then w:noWrap in the
/// cells of the six no-wrap columns.  IndexError (after the widths are set)
/// for a row with fewer than 18 grid positions.
void configure_wzde_points_data_row(const docx::Row& row);

/// `_configure_wzde_points_document`: every section A4 landscape, the table
/// fixed with exactly 18 grid columns of the set widths, and the widths of
/// every row the table has now (without no-wrap).
void configure_wzde_points_document(const docx::Document& doc, const docx::Table& table);

} // namespace kal::dossier_core::detail

// === location ================================================================
//
// Location identifiers and placeholders of the change lists: the commune,
// cadastral unit and precinct of a project or parcel, by name (asked of the
// host's `teryt`) and by TERYT identifier, written into a copy of a
// placeholder map.  Shared among dossier_core's own sources.

namespace kal::dossier_core::detail {

/// While one is alive on this thread, the parcel columns that a project's
/// placeholders read (identifiers, subject flags, numbers, addresses) are
/// read from the database once per project and reused.  A generator that
/// makes many documents of one project in one call, writing nothing to the
/// database meanwhile, opens one for that call.  Scopes nest: an inner one
/// shares the outer one's reads.
class ProjectParcelReadScope {
public:
    ProjectParcelReadScope();
    ~ProjectParcelReadScope();
    ProjectParcelReadScope(const ProjectParcelReadScope&) = delete;
    ProjectParcelReadScope& operator=(const ProjectParcelReadScope&) = delete;

private:
    bool m_outermost;
};

/// While a ProjectParcelReadScope is open, the value kept under `key` for a
/// project row, made by `compute` the first time it is asked; otherwise (or
/// for a project that is no stored row) `compute()` every time.  A failure
/// of `compute` is kept nowhere.
Value scoped_project_value(const RecordRef& projekt, const std::string& key, const std::function<Value()>& compute);

/// While a ProjectParcelReadScope is open, keeps the project row of a
/// session that stays open as long as the scope, so that the documents made
/// within it take the row from scoped_project_row() instead of reading it
/// again.  A row without an id is not kept; without a scope nothing is.
void keep_scoped_project_row(const std::shared_ptr<host::database::Projekt>& projekt);

/// The row kept in the open scope for the project of this id (a whole
/// number), or null: without a scope, for another project or another id
/// value.
std::shared_ptr<host::database::Projekt> scoped_project_row(const Value& projekt_id);

/// The `czy_przedmiotowa`, `numer_dzialki` and `adres` of the project's
/// parcels, one map per parcel in stored order, read as those columns alone
/// for a `Projekt` row in a session (once per ProjectParcelReadScope);
/// nothing when the project is no row in a session.
std::optional<std::vector<Value>> project_parcel_subject_columns(const RecordRef& projekt);

/// The `identyfikator_pelny` of the project's parcels (`dzialki`: a list in a
/// map, the related rows of a `Projekt` row) in stored order; a parcel
/// without the field gives the empty text.  A missing, null or empty list
/// gives none.
std::vector<Value> project_parcel_identifiers(const RecordRef& projekt);

/// The project as the `teryt` module reads it: its fields, and the
/// `identyfikator_pelny` of its parcels (`dzialki`) in stored order.
host::teryt::ProjectRecord teryt_project_record(const RecordRef& projekt);

/// The host's `identyfikator_lokalizacji_projektu` of the project (its
/// fields and its parcels' identifiers), asked once per project while a
/// ProjectParcelReadScope is open.
Value identyfikator_lokalizacji_projektu(const RecordRef& projekt);

/// `_kod_jednostki_z_wartosci`: `kod_jednostki_z_teryt` of the value, unchanged.
Value kod_jednostki_z_wartosci(const Value& value);
/// `_kod_jednostki_z_projektu`: the unit code of the project's location identifier.
Value kod_jednostki_z_projektu(const RecordRef& projekt);

/// `_identyfikatory_jednostki_i_obrebu`: (cadastral-unit identifier,
/// precinct identifier) of the first candidate that holds a precinct
/// identifier; else, with a project, (its unit code, ""); else ("", "").
std::pair<Value, Value> identyfikatory_jednostki_i_obrebu(const RecordRef& dzialka,
                                                          const std::optional<RecordRef>& projekt = std::nullopt);

/// `_nazwa_gminy_z_projektu` and `_nazwa_jednostki_ewidencyjnej_z_projektu`:
/// `formalna_nazwa_jednostki` of the written unit name, the further values
/// and the project's unit code (short form, or the unit's own name).
Value nazwa_gminy_z_projektu(const RecordRef& projekt, const ValueList& further = {});
Value nazwa_jednostki_ewidencyjnej_z_projektu(const RecordRef& projekt, const ValueList& further = {});

/// `_uzupelnij_zmienne_lokalizacji_wzde`: a copy of `zmienne` (null gives an
/// empty map) with the seven location keys set.  Errors of `teryt` pass.
Value uzupelnij_zmienne_lokalizacji_wzde(const Value& zmienne, const RecordRef& projekt,
                                         const ValueList& further = {});

/// `_mapuj_zmienne_wzde_punktow`: the placeholder map of the boundary-point
/// change list of one parcel.  KeyError (a map) or AttributeError (a row)
/// when the parcel lacks `identyfikator_pelny` or `numer_dzialki`, or the
/// project lacks `zgl_obreb`.
Value mapuj_zmienne_wzde_punktow(const RecordRef& projekt, const RecordRef& dzialka, const Value& zmienne = Value());

/// The designation of the project's 1:500 map sheet from the host's
/// `oblicz_godlo_dla_projektu`; the empty text when `sheet_index` was not
/// there at load.  Errors of the host pass to the caller.
Value map_sheet_designation(const RecordRef& projekt);

} // namespace kal::dossier_core::detail

// === value formatters ========================================================
//
// Small formatters of the documents: stored areas, the built-up area of a
// building, lists of unique texts and the name of a coordinate system.
// Shared among dossier_core's own sources.

namespace kal::dossier_core::detail {

/// `_is_empty_area_value`: null or "" are empty; otherwise the value is read
/// as a number (its text, "," as "."): empty when at most 0, filled when above
/// 0 or not a number; a text that is no number counts as filled.
bool is_empty_area_value(const Value& value);

/// `_format_building_area_value`: the stored built-up area as printed, or,
/// when it is empty, the area of the outline `points` in whole square metres
/// (ties to even), "-" when that is not above 0.  A number close to a whole
/// one (within 0.0001) prints as the whole number, others with at most two
/// decimals and a decimal point; a value that is no number comes back as its
/// text.
std::string format_building_area_value(const Value& value, const Value& points = Value());

/// `_append_unique_text`: appends to `target` the trimmed texts of `values`
/// (a list, a single text, or an empty element) that are not empty and not
/// yet there, in the order of their first appearance.
void append_unique_text(std::vector<std::string>& target, const Value& values);

/// `_epsg_na_uklad_wspolrzednych`: the name of the coordinate system of an
/// EPSG code (2176-2180), "EPSG:" + the code for others, "" for an empty one.
std::string epsg_na_uklad_wspolrzednych(const Value& epsg_kod);

/// `_safe_float`: the value's text with "," as "." read as a number; 0.0
/// for an absent, empty, zero or unreadable value.  Never fails.  (Also
/// what a written land-use area adds to a sum.)
double safe_float(const Value& val);

} // namespace kal::dossier_core::detail
