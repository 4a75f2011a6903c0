#pragma once

// The cover page and the table of contents of the survey documentation:
// their templates filled with the project's placeholders, the cover forced
// to A4 portrait and able to print the completion date of the work in place
// of the document date.

#include <string>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"

namespace kal::dossier_core {

/// `generuj_okladke`: the bytes of the cover page "okladka.docx" of
/// SZABLONY_DIR filled for project `projekt_id`.  `data_zakonczenia` (a
/// date, a date-time or a text; null or blank: none) is read first (its
/// ValueError before anything else); then the template must exist
/// (FileNotFoundError "Brak szablonu: <path>", before the database is
/// opened); the project is read in a session of its own, closed on every
/// path (ValueError "Nie znaleziono projektu o ID <id>"), its placeholders
/// made on the strict location road (a location the register does not
/// confirm ends the call), the completion date put into the six date keys,
/// every section set to A4 portrait, and the placeholders replaced.
std::string generuj_okladke(const Value& projekt_id, const Value& data_zakonczenia = Value());

/// `generuj_spis_tresci`: the bytes of "spis_tresci.docx" filled for
/// project `projekt_id`, as generuj_okladke() without the completion date
/// and with the template's own page format.  The rows of its first table
/// below the header name the documents the project's catalogue holds for
/// the operat (all but the assembled "operat_pdf"), each row once: those of
/// the saved operat order in it, then the rest in the order they were
/// saved, and the contents themselves where the catalogue holds them, else
/// last; each row a copy of the template's first one with its number and
/// the document's kind title with its subject in parentheses where the kind
/// has one (the parcel of a boundary-point or drawing parcel list, the
/// building of a building list, the group of a land-change workbook), an
/// imported file's own file name, another type's stored name; the page
/// column as the template has it.  With no document the template's rows
/// stay and a console warning says the catalogue is empty.
std::string generuj_spis_tresci(const Value& projekt_id);

namespace detail {

/// `ustaw_format_okladki_a4`: every section portrait (no w:orient),
/// 210 x 297 mm.  Margins, headers, footers and columns stay.
void ustaw_format_okladki_a4(const docx::Document& doc);

/// `podstaw_date_zakonczenia`: a copy of the map with each key of
/// KLUCZE_DATY_ZAKONCZENIA (preparation/tables.hpp) set to the date (a key
/// missing is added at the end).  The map given is not changed.
Value podstaw_date_zakonczenia(const Value& zmienne, const Value& data_zakonczenia);

} // namespace detail

} // namespace kal::dossier_core
