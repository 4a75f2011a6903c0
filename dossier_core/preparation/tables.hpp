#pragma once

// The module's constant tables shared among its own sources.  Sets are
// arrays searched by contains().  The table of document types is
// dossier_core/document_types.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dossier_core/document_types.hpp"

namespace kal::dossier_core::detail {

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

// --- templates and placeholders ---------------------------------------------

/// `KLUCZE_DATY_ZAKONCZENIA`: the placeholders that print the completion
/// date on a cover generated with one, in this order.
inline constexpr std::array<std::string_view, 6> KLUCZE_DATY_ZAKONCZENIA = {
    "{DATA_ZAKONCZENIA_PRAC}", "{DATA_DZIS}",         "{DATA_DZISIEJSZA}",
    "{data_dzisiejsza}",       "{{data_dzisiejsza}}", "{{ data_dzisiejsza }}"};

// --- document storage and catalogue -----------------------------------------

/// `KNOWN_DOCUMENT_EXTENSIONS` (a set)
inline constexpr std::array<std::string_view, 7> KNOWN_DOCUMENT_EXTENSIONS = {
    ".doc", ".docx", ".pdf", ".xls", ".xlsx", ".xlsm", ".ods"};
/// The largest "metadane_json", in bytes, that the quick look-up of a document's path reads; a
/// larger one is skipped.
inline constexpr std::int64_t MAX_METADATA_JSON_PATH_LOOKUP_BYTES = 1048576;
/// The metadata key under which a document of category 20 keeps the name of its own category.
inline constexpr std::string_view OPERAT_CUSTOM_CATEGORY_METADATA_KEY = "nazwa_kategorii_operatu";

/// The default category of a document type, or 0 (none): the table's
/// default_document_category().
inline int default_kategoria_operatu(std::string_view typ_dokumentu) {
    return default_document_category(typ_dokumentu);
}

/// `TYPY_DOKUMENTOW_Z_TOKENAMI`: the document types whose file names carry
/// words, in the table's order.
inline const std::vector<std::string_view> TYPY_DOKUMENTOW_Z_TOKENAMI = [] {
    std::vector<std::string_view> types;
    for (const DocumentTypeRow& row : document_types()) {
        if (!row.file_words.empty()) {
            types.push_back(row.typ);
        }
    }
    return types;
}();

// --- land-use recalculation of state-new parcels ----------------------------

/// `CLASSIFIED_OFU_CODES` (a set, lower case)
inline constexpr std::array<std::string_view, 9> CLASSIFIED_OFU_CODES = {
    "r", "s", "lzr", "br", "wsr", "ps", "ls", "lz", "ł"};
/// `MIN_CONTOUR_COVERAGE`: a parcel covered strictly below this is left unchanged.
inline constexpr double MIN_CONTOUR_COVERAGE = 0.5;
/// `MAX_CONTOUR_COVERAGE`: a parcel covered strictly above this is left unchanged.
inline constexpr double MAX_CONTOUR_COVERAGE = 1.1;
/// `POW_DIFF_TOLERANCE_M2`: the bound itself included.
inline constexpr double POW_DIFF_TOLERANCE_M2 = 1.0;
/// `BORDER_CHANGE_TOLERANCE_M2`: a border changed strictly above this.
inline constexpr double BORDER_CHANGE_TOLERANCE_M2 = 0.05;

// --- boundary-point matching and point mapping ------------------------------

/// The key under which each cached GML record keeps the SHA-256 of the source file it came from.
inline constexpr std::string_view OPERAT_GML_SOURCE_SHA256 = "_operat_source_sha256";
/// The version of the point mapping written into its records; a stored mapping of another version
/// is out of date.
inline constexpr int WERSJA_MAPOWANIA_PUNKTOW = 2;

// --- coordinate lists of EGiB boundary points -------------------------------

/// The title of the list of EGiB boundary points (followed by `WYKAZ_EGIB_SECTION_A_SUFFIX` when
/// section A has points).
inline constexpr std::string_view WYKAZ_EGIB_TITLE =
    "Wykaz współrzędnych punktów granicznych przyjętych do obliczenia pól powierzchni działek "
    "ewidencyjnych";
/// `WYKAZ_EGIB_SECTION_A_SUFFIX`: a no-break space, then the words.
inline constexpr std::string_view WYKAZ_EGIB_SECTION_A_SUFFIX =
    "\u00a0pozyskanych z zasobu i niepodlegających modyfikacji";
/// The paragraph of a list of EGiB boundary points with no points in any section.
inline constexpr std::string_view WYKAZ_EGIB_EMPTY_TEXT = "Brak punktów do wykazania.";

} // namespace kal::dossier_core::detail
