#pragma once

// The catalogue of a project's documents: the list shown to the user, the
// operat categories with their custom names, importing outside files, and
// the saved order of the documents in the assembled operat PDF.  Each entry
// point opens and commits its own database sessions and never reads a
// content column unless it says so.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core {

// --- list and categories ---------------------------------------------------

/// One document of the list, the row's values as stored (a null column is a
/// null value).
struct DocumentListRecord {
    std::int64_t id = 0;
    Value typ_dokumentu;
    Value nazwa;
    /// A date-time or null.
    Value data_utworzenia;
    Value data_modyfikacji;
    /// An integer or null.
    Value kategoria_operatu;
    Value storage_type;
    Value plik_path;
};

/// The metadata key of the custom name of category 20.
inline constexpr const char* OPERAT_CUSTOM_CATEGORY_METADATA_KEY = "nazwa_kategorii_operatu";

/// The documents of the project, newest `data_utworzenia` first; empty for a
/// project without rows or without a row of its own.  Reads the eight listed
/// columns only.
std::vector<DocumentListRecord> pobierz_dokumenty_projektu(const Value& projekt_id);

/// Document id -> custom category name, for the project's rows in category
/// 20 that carry a non-empty name ("nazwa_kategorii_operatu", else
/// "nazwa_inne").  A row with damaged metadata is logged and left out.
std::map<std::int64_t, std::string> pobierz_wlasne_nazwy_kategorii_operatu(const Value& projekt_id);

/// Sets the category `kategoria` (1 or 3..21, an integer or its text; null
/// clears it) on every listed document, and for category 20 the custom name
/// `nazwa_inne`.  Identifiers that are no integers are skipped, repeats
/// counted once.  The number of rows updated.  ValueError: a refused
/// category, category 20 without a name, identifiers without a row
/// ("Nie znaleziono dokumentow: 12, 15."), damaged metadata of a row; then
/// no row changes.
std::int64_t ustaw_kategorie_dokumentow_operatu(const Value& dokument_ids, const Value& kategoria,
                                                const Value& nazwa_inne = Value(""));

// --- importing outside files -----------------------------------------------

/// What `importuj_plik_zewnetrzny_do_operatu` gives: the new row, where its bytes went, its
/// category and its place in the saved order.
struct ExternalImportResult {
    std::int64_t dokument_id = 0;
    std::string nazwa;
    /// Null when the bytes went into the row.
    Value plik_path;
    /// "file" or "blob".
    std::string storage_type;
    std::string rozszerzenie;
    std::int64_t rozmiar_bytes = 0;
    /// The argument as passed.
    Value kategoria_operatu;
    /// The place in the saved order counted from 1; null without `po_dokumencie_id`.
    Value pozycja_w_kolejnosci;
};

/// Imports the file at `filepath` as a document of type "zewnetrzny": a copy
/// in OPERAT/importowane of the project folder (or its bytes in the row when
/// the project has no usable folder), then its category and its place after
/// `po_dokumencie_id` in the saved order.  When the row, category or order
/// step fails, the row and the copy are taken away again and the error
/// reaches the caller.  FileNotFoundError for a missing source,
/// ProjectDocumentStorageError for a missing project or refused folder.
ExternalImportResult importuj_plik_zewnetrzny_do_operatu(
    const Value& projekt_id, const std::filesystem::path& filepath, const Value& nazwa = Value(),
    const Value& kategoria_operatu = Value(), const Value& nazwa_inne = Value(""),
    const Value& metadane = Value(), const Value& po_dokumencie_id = Value());

// --- order of the assembled operat -----------------------------------------

/// Puts document `dokument_id` right after `po_dokumencie_id` in the saved
/// order of the project's latest "operat_pdf" and saves it.  The position of
/// the placed document counted from 1; nothing when nothing was placed (no
/// such row, no saved order, the anchor not in it).  TypeError/ValueError for
/// identifiers that are no integers (before the database is opened);
/// ValueError "Nie znaleziono dokumentu ID=N." for a document without a row.
std::optional<std::int64_t> wstaw_dokument_do_kolejnosci_operatu(const Value& projekt_id,
                                                                 const Value& dokument_id,
                                                                 const Value& po_dokumencie_id);

/// The result of a reorder.
struct OperatOrderChange {
    std::int64_t operat_pdf_id = 0;
    /// Ids of the saved order before and after (null for an entry without a usable id).
    std::vector<std::optional<std::int64_t>> przed;
    std::vector<std::optional<std::int64_t>> po;
    bool zmieniono = false;
};

/// Puts the listed documents, in the order given, into the places they hold
/// together in the saved order; no other document moves.  Writes only when
/// `zapisz` and the order changed.  ValueError: fewer than two ids, a
/// repeated id, no saved order, ids not in it.
OperatOrderChange ustaw_kolejnosc_dokumentow_operatu(const Value& projekt_id,
                                                     const Value& dokument_ids, bool zapisz = true);

} // namespace kal::dossier_core
