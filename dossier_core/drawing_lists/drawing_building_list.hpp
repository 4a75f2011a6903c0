#pragma once

// The list of changes of building data made from a drawing change record
// (host entry points): the document of one building change, the metadata
// the host keeps with it, and the outline warnings it leaves for the host.

#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/drawing_lists/drawing_change_record.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::dossier_core {

/// `generuj_wzde_budynku_z_encji`: the bytes of "wzde_budynku_NOWY.docx" of
/// SZABLONY_DIR with the project's placeholders (completed with the
/// location of its parcels) and twelve rows appended to its first table:
/// number, label, the state before and the state after the change.
///
/// The states come from the record's attribute maps and outlines ("new"
/// and a modified building with the option "nieujawniony" blank the state
/// before, "deleted" the state after); the option "identyfikator" names how
/// the identifier after the change is shown (operat.building_sheet_choices,
/// bound when a mode other than "zostaw" applies).  The parcels under the
/// building come from the attributes, the drawing's parcel entities, the
/// project's cached parcel lists and, when these give none, its `Dzialka`
/// rows; they are kept for metadane_wzde_budynku under the change's key.
/// The outline after the change is written as the numbers of the surveyed
/// points (TXT_PUNKTY circles of the drawing, else the project's stored
/// field points) on its vertices; vertices without one, and a change
/// without any surveyed point, leave warnings for
/// pobierz_ostrzezenia_wzde_budynku.  Values enter the document as text
/// only, without the characters XML 1.0 forbids.
///
/// FileNotFoundError "Brak szablonu: <path>" before the database is
/// opened; ValueError "Nie znaleziono projektu o ID <id>", "Szablon nie
/// zawiera tabeli"; TypeError when an attribute map that is read is absent;
/// other failures pass unchanged.  The session is closed on every path.
std::string
generuj_wzde_budynku_z_encji(const Value& projekt_id, const DrawingChangeRecord& zmiana,
                             const std::vector<kal::host::sheet_items::EntityPtr>& entities = {},
                             const Value& opcje = Value());

/// `metadane_wzde_budynku`: the metadata of a building change list.  The
/// parcels stored for the change by generuj_wzde_budynku_z_encji (taken
/// out), else those the attributes name (the old ones for a deleted
/// building), else those under the outline among `entities`:
/// "dzialka_numer" (the first parcel's part after its last "."),
/// "dzialki_budynku" (all of them) and, for status "new", "typ" "nowy".
/// With options marking the building undisclosed ("nieujawniony" true) and
/// status "modified": "wzde_stan" "nieujawniony" and "wzde_identyfikator"
/// (the option "identyfikator", "brak" when it is not set).  Never fails
/// on geometry.
Value metadane_wzde_budynku(const DrawingChangeRecord& zmiana,
                            const std::vector<kal::host::sheet_items::EntityPtr>& entities = {},
                            const Value& opcje = Value());

} // namespace kal::dossier_core
