#pragma once

// The list of changes of building data (a host entry point).

#include <string>

#include "common/value/value.hpp"
#include "dossier_core/change_lists/building_change_data.hpp"

namespace kal::dossier_core {

/// `generuj_wzde_budynki`: the bytes of the Word document that sets the data
/// of one building before the work beside its data after the work, made
/// from "wzde_budynku_NOWY.docx" in SZABLONY_DIR: the project's placeholders
/// with the location of its parcels, and twelve rows (precinct, its TERYT
/// identifier, street, number, parcels, building identifier, land register,
/// KŚT kind, storeys, built-up area, usable areas, outline) appended to the
/// template's first table.  `budynek_spec` names the building by its kind
/// ("baza", "nowy", "usuniety"/"deleted", "reczny").  FileNotFoundError
/// "Brak szablonu: ..." before the database is touched; ValueError (Polish,
/// fixed) for an unknown kind, a building that is not there, an index out
/// of range and a template without a table; the errors of the project
/// record and placeholders unchanged.  The session is closed on every path.
std::string generuj_wzde_budynki(const Value& projekt_id, const BuildingChangeSpec& budynek_spec);

} // namespace kal::dossier_core
