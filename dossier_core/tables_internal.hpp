#pragma once

// The module's constant tables shared among its own sources.  Sets are
// sorted arrays searched by the helpers below; tuples keep their order.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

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
