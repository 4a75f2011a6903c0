#pragma once

// The passages of the technical report that come from the project and the
// surveyor's answers: the summary lines of the change lists made for the
// project, and the description of works written into its cell of the
// template table.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core::detail {

/// `add_text_8pt`: appends to `paragraph` a run whose only property is the
/// font size 8 pt (w:sz 16) holding `text` (line breaks as w:br, tabs as
/// w:tab, the rest as text; characters XML 1.0 forbids left out, as
/// bez_znakow_niedozwolonych() does).  Returns the run.
docx::Run add_text_8pt(const docx::Paragraph& paragraph, std::string_view text);

/// The texts of a row's cells, one per grid position (a spanned cell at
/// each position it covers), joined by blanks.
std::string tekst_wiersza_tabeli(const docx::Row& row);

/// `_zbuduj_tekst_wykazow`: one line per change list of the project (all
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
std::string
zbuduj_tekst_wykazow(host::database::DbSession& session, const Value& projekt_id,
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
