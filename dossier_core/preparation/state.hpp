#pragma once

// What the module offers the host besides its entry points: its public
// constants, its two error kinds, and its state (the document date of
// the current generation and the warning lists the host reads), each in
// its section below.

#include <filesystem>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"

// === tables ==================================================================
//
// The module's public constants.

namespace kal::dossier_core {

/// The folder of the document templates: the module's folder, then
/// "szablony", then "operat".  Computed when the module loads; its existence
/// is not tested (each generator tests its template).
const std::filesystem::path& SZABLONY_DIR();

/// The tolerance (metres) with which the building change lists match the
/// building outline to surveyed points.
inline constexpr double TOLERANCJA_KONTURU_WZDE_M = 0.01;

} // namespace kal::dossier_core

// === errors ==================================================================
//
// The module's two error kinds, offered under the module's namespace.  Both
// carry only the message that the raising code supplies.

namespace kal::dossier_core {

/// A document cannot be written: the project, its folder or its storage mode
/// does not allow it (a run-time error).
using kal::ProjectDocumentStorageError;

/// The work goal needs a design map, the documentation has no comparison map
/// and the caller did not state that the survey found no changes (an
/// invalid-value error).
using kal::BrakMapyPorownaniaDlaMdcpError;

} // namespace kal::dossier_core

// === state ===================================================================
//
// The module's state: the document date of the current generation (per
// thread) and the two warning lists the host reads.

namespace kal::dossier_core {

/// Scope that sets the document date for its lifetime (the name is the
/// module's own).  The date is the text form of `tekst` without surrounding
/// white space (absent or empty: the empty text); the earlier date returns
/// when the scope ends, by an error too.  Scopes nest; each thread has its own
/// date.
class ustaw_date_dokumentu {
public:
    explicit ustaw_date_dokumentu(const Value& tekst);
    ~ustaw_date_dokumentu();
    ustaw_date_dokumentu(const ustaw_date_dokumentu&) = delete;
    ustaw_date_dokumentu& operator=(const ustaw_date_dokumentu&) = delete;
    ustaw_date_dokumentu(ustaw_date_dokumentu&&) = delete;
    ustaw_date_dokumentu& operator=(ustaw_date_dokumentu&&) = delete;

private:
    std::string m_previous;
};

/// The document date of the current scope, or today's date as "%d.%m.%Y"
/// when none is set.
std::string data_dokumentu();

/// The warnings of the last technical report, in order; empties the list.
std::vector<std::string> pobierz_ostrzezenia_sprawozdania();

/// The building-outline warnings of every generation since the last call,
/// in order; empties the list.
std::vector<std::string> pobierz_ostrzezenia_wzde_budynku();

/// What the technical report reads of the last building change list made
/// from a building choice, to be stored with it: "typ" (the choice's), for
/// "baza" "budynki_id" (the choice's "id" in a list), for "nowy" "budynki_id_str"
/// (the id of its record of the new-state list) and "identyfikator_budynku",
/// for "usuniety" and "deleted" "identyfikator_budynku" (row 6's old state);
/// for "nowy", "usuniety" and "deleted" "dzialki_budynku" (the parcels of
/// row 5 of the state that names the building) where it names any;
/// null when the last list failed or was taken already.  Empties it.
Value pobierz_metadane_wzde_budynku();

} // namespace kal::dossier_core
