#pragma once

// The lists of changes of parcel data made from the drawing editor's change
// records (host entry points): one parcel with its land uses before and
// after the change, and a parcel divided into child parcels.  Neither keeps
// state between calls nor writes to the database; the caller stores the bytes.

#include <string>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// `generuj_wzde_dzialki_z_encji`: the bytes of the parcel change list of
/// one drawing change record `zmiana` (a map: "status", "numer",
/// "old_attributes", "new_attributes", "powierzchnia_stara",
/// "powierzchnia_nowa"; a missing field counts as empty), with the parcel's
/// land-use rows before and after (`klasouzytki_stare`, `klasouzytki_nowe`;
/// null counts as none; the area of a row is its "powierzchnia_ha").
///
/// "wzde_dzialki_nowy.docx" in SZABLONY_DIR is filled, else
/// "wzde_dzialki.docx"; without either FileNotFoundError "Brak szablonu: "
/// and the path of the second, before the database is opened.  The
/// project's placeholders (with the location of both identifiers) are
/// replaced, the first table is moved 567 twips to the left (an indent
/// already there is replaced) and gets one block of rows: the parcel number
/// and identifier and its area of each state, the land uses of both states
/// side by side merged vertically, and a SUMA row.  The rows are copies of
/// the row above the first row holding "Sporz", inserted before it all or
/// none; when that fails (no such row, for one) a console line tells why
/// and the rows are appended at the table's end as plain 8 pt rows instead.
/// ValueError "Nie znaleziono projektu o ID ..." for an unknown project,
/// "Szablon nie zawiera tabeli" for a template without a table, and one
/// naming the land-use area that is no number when a state's sum is built;
/// IndexError when an appended row has fewer than 11 cells; ImportError when
/// operat.ledger_change_outline (its `krotki_numer`) is not there.  The
/// database session is closed on every path.
std::string generuj_wzde_dzialki_z_encji(const Value& projekt_id, const Value& zmiana,
                                         const Value& klasouzytki_stare = Value(),
                                         const Value& klasouzytki_nowe = Value());

/// What the technical report reads of the list generuj_wzde_dzialki_z_encji()
/// makes of `zmiana`: {"dzialka_numer": the number the list names its parcel
/// by (the old state's; the new state's for a new parcel)}, null when it
/// names none.  ImportError as the list's.
Value metadane_wzde_dzialki_z_encji(const Value& zmiana);

/// What the technical report reads of the list of a division:
/// {"dzialka_numer": the divided parcel's number as the list prints it},
/// null when it has none.
Value metadane_wykazu_zmian_gruntowych_z_encji(const Value& parent_zmiana);

/// `generuj_wykaz_zmian_gruntowych_z_encji`: the bytes of the change list
/// of the parcel of `parent_zmiana` divided into the parcels of
/// `children_zmiany` (a list of change records, in block order).  Of each
/// record only "new_attributes" ("numer_dzialki", "identyfikator_dzialki",
/// "pole_ewidencyjne", the accuracy code), "numer" and "powierzchnia_nowa"
/// are read, and of the divided parcel "powierzchnia_stara" when its new
/// area is not above zero.  `klasouzytki_parent` holds the divided parcel's
/// land-use rows, `klasouzytki_children` maps a child's number to its rows.
/// The same template, placeholders and indent as generuj_wzde_dzialki_z_encji;
/// then rows appended at the table's end: one block for the divided parcel
/// (cells 2 to 5), one per child (cells 6 to 9), one row per land-use row
/// (one when there is none), the number, two spaces and the identifier and
/// the area in the block's first row.  Nothing is merged, aligned or summed.
/// The errors of generuj_wzde_dzialki_z_encji's set-up; IndexError when the
/// table has fewer than 11 grid columns.
std::string generuj_wykaz_zmian_gruntowych_z_encji(const Value& projekt_id,
                                                   const Value& parent_zmiana,
                                                   const Value& children_zmiany,
                                                   const Value& klasouzytki_parent = Value(),
                                                   const Value& klasouzytki_children = Value());

} // namespace kal::dossier_core
