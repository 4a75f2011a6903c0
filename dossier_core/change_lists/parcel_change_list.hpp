#pragma once

// The list of changes of parcel data (a host entry point).

#include <string>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// `generuj_wzde_dzialki`: the bytes of the Word document listing, for each
/// relation between the selected `Dzialka` rows (`lista_id_dzialek`, ids of
/// the project `projekt_id`) and the parcels of the project's stored GML
/// that replace them, the old and the new number, identifier, area and land
/// uses, with a closing SUMA row.  Before division the new state is the
/// stored GML before division as it is; after division each parcel takes
/// the rows its new-state entry records where they sum to its area, else
/// rows recalculated from the current land-use contours, asking the area
/// question, and the parcel mapping groups the parcels.  The land-use dialog of the host is
/// shown once per relation.  FileNotFoundError "Brak szablonu: ..." without
/// a template; ValueError (Polish, fixed) for the run's own failures; the
/// errors of the project record, placeholders and source checks unchanged.
std::string generuj_wzde_dzialki(const Value& projekt_id, const Value& lista_id_dzialek);

} // namespace kal::dossier_core
