#pragma once

// Freshness of the GML data cached in a project: the stored parcel list is
// handed out only while it still carries the SHA-256 stamp of the file it
// names as its source; a list stored before stamps existed is confirmed
// once against the file and stamped.

#include <utility>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

/// `wymagaj_aktualnego_zrodla_gml`: the cached parcel list of the new state
/// (`gml_stan_nowy_data`, source `gml_stan_nowy_path`, "GML stanu nowego")
/// or, with `przed_podzialem`, of the GML before division
/// (`gml_przed_podzialem_data`, `gml_przed_podzialem_path`, "GML przed
/// podzialem"), parsed, in stored order.  ValueError with a sentence for the
/// user when the data are missing, have no source path, are damaged or are
/// no list, when the source file is missing, when the list carries no single
/// stamp under "_operat_source_sha256" and the file does not read to the same
/// parcels ("... nie maja odcisku ..."), or when the file's SHA-256 differs
/// from the stamp.  A list without a stamp that the file confirms is stamped
/// once: the column is committed in a session of its own and set on the
/// project row in memory (the caller's pending changes stay its own).  Errors
/// of reading the file and of that commit pass unchanged.
Value wymagaj_aktualnego_zrodla_gml(const RecordRef& projekt,
                                    const WymagajAktualnegoZrodlaGmlOptions& options = {});

/// `wymagaj_aktualnego_zrodla_wzde_dzialek`: the source of the parcel change
/// list's new state: (the checked list before division, true) when the
/// project holds one, else (the checked new-state list, false).  The chosen
/// list's errors pass; the other list is never tried instead.  ValueError
/// "Brak danych GML dla WZDE dzialek. ..." when it holds neither.
std::pair<Value, bool> wymagaj_aktualnego_zrodla_wzde_dzialek(const RecordRef& projekt);

} // namespace kal::dossier_core
