#pragma once

// The boundary-point change list of one parcel (a host entry point): its
// register points before the work paired with its points after the work,
// one table row per pair in the template "wzde_punkty.docx".

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/point_change_lists/point_change_rows.hpp"

namespace kal::dossier_core {

/// `generuj_wzde_punktow`: the change list of the one parcel of
/// `lista_id_dzialek` (`Dzialka` ids of project `projekt_id`).  Base points
/// from the parcel's `punkty_graniczne_json`, else from the project's
/// `PunktGraniczny` rows naming the parcel; new points from the source of
/// `zrodlo_danych` ("txt", "gml"; in division mode the pool of the division's
/// parcels), or `punkty_nowe_gotowe` with `wydarzenia_gotowe` (a non-null
/// value counts as given, an empty list too: no source is read and no dialog
/// opens, several parcel rows are accepted and the first is used).  Without
/// ready events the points are paired in the host's manual pairing dialog.
/// Every event with both indexes is compared again.  With the "gml" source
/// and without `generuj_mimo_brakow` the changed and new points are checked
/// for missing register data.
///
/// FileNotFoundError "Brak szablonu: " + path before the database is read;
/// ValueError "Nie wybrano żadnych działek", "WZDE punktów można generować
/// tylko dla JEDNEJ działki naraz (...)", "Nie udało się wczytać punktów z
/// TXT: ...", "Szablon nie zawiera wystarczającej liczby tabel", "Anulowano
/// mapowanie punktów", "Przerwano generowanie WZDE: bledy danych w GML
/// wynikowym"; the errors of reading the new state and of the services
/// called reach the caller unchanged; IndexError for an event index outside
/// its list.  Reads only; the session is closed on every path.
WzdePointsDocument generuj_wzde_punktow(const Value& projekt_id, const Value& lista_id_dzialek,
                                        const GenerujWzdePunktowOptions& options = {});

} // namespace kal::dossier_core
