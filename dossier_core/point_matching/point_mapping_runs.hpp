#pragma once

// The two point mapping runs: the automatic one, and the one in which the
// surveyor corrects the pairing in the host's pairing dialog.  Both collect
// the mapping input of the chosen parcels, pair the points, stamp the result
// with the signature of its sources and return the point mapping record; they
// store nothing (the host keeps the record in `mapowanie_punktow_json`).

#include <optional>
#include <string>

#include "common/value/value.hpp"
#include "dossier_core/point_matching/point_mapping_record.hpp"

namespace kal::dossier_core {

/// `wykonaj_automatyczne_mapowanie_punktow`: the record of the automatic
/// matching of the base points of the chosen parcels against the new points
/// of `zrodlo_danych` ("gml" or "txt"), with `tryb_automatyczny` true.  The
/// division mode in effect is the one the mapping input decides; in a divided
/// mapping (that mode, and points before the division) the events for the
/// change list pair the base points with the points before the division and
/// the main events carry the "new_podzialowy" marks.  Errors of the input
/// collection, the matching and the signature reach the caller unchanged.
PointMappingRecord wykonaj_automatyczne_mapowanie_punktow(const Value& projekt_id, const Value& lista_id_dzialek,
                                                          const std::string& zrodlo_danych = "gml",
                                                          bool tryb_podzialu = false);

/// `wykonaj_mapowanie_punktow`: the record of the pairs the user accepts in
/// the pairing dialog (`point_pairing_window.DialogMapowaniePunktowManual`),
/// without `tryb_automatyczny`; nothing when the dialog is closed without
/// acceptance.  The dialog starts from the automatic events, or from the pairs
/// of `wstepne_mapowanie` (a stored record) when its base and new point counts
/// equal the current ones ("niekompatybilne" on the console otherwise).  The
/// dialog class and Qt are bound first: ImportError before any other work when
/// either is missing.  ValueError "Niepoprawne pary mapowania punktow" for a
/// fitting previous mapping with bad pairs (no dialog shown).
std::optional<PointMappingRecord> wykonaj_mapowanie_punktow(const Value& projekt_id, const Value& lista_id_dzialek,
                                                            const std::string& zrodlo_danych = "gml",
                                                            bool tryb_podzialu = false,
                                                            const std::optional<Value>& wstepne_mapowanie = std::nullopt);

/// Counts of the events by `typ`, as the runs print them: "match",
/// "modified", "deleted", "new", "new_podzialowy", in this order (a map).
/// KeyError naming `typ` for an event without it.
Value policz_wydarzenia(const Value& wydarzenia);

} // namespace kal::dossier_core
