#pragma once

// The folder's entry header; public through dossier_core.hpp, which includes it.
//
// The boundary-point change list of one parcel: the rows the pairing
// gives, the document step that writes them, and the host entry point,
// each in its section below.

#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/preparation/records.hpp"

// === point change rows =======================================================
//
// The rows of the boundary-point change list of one parcel, as the pairing
// of its base points with its new points gives them, and what the pairing
// hands to the document that writes them: the rows, the final events and
// the two point lists the events address.
//
// The document step (`zapisz_wzde_punktow`, in its section below)
// takes the rows, the final events, the two lists, the parcel and the source.

namespace kal::dossier_core {

/// One row of the change list, made from one pairing event.
struct WzdePointRow {
    /// The base point; null for a new point.
    Value bazowy;
    /// The new point; null for a deleted point.
    Value nowy;
    /// True only for a modified point.
    bool modified = false;
    /// The changed attribute names of a modified point, empty otherwise.
    std::vector<std::string> zmienione_atrybuty;
    /// Set on rows of deleted points.
    bool is_deleted = false;
    /// Set on rows of new points.
    bool is_new = false;
};

/// The outcome of the pairing of one parcel.
struct WzdePointsPairing {
    /// The rows in event order ("new_podzialowy" and unknown kinds give none).
    std::vector<WzdePointRow> wszystkie_punkty;
    /// The final events: copies after the second comparison, every kind kept.
    Value wydarzenia = Value::list();
    /// The base list whole (a closing point included); `idx_baz` addresses it.
    Value punkty_dzialki_bazowe = Value::list();
    /// The new list (cut down in division mode, the ready points as handed in
    /// otherwise); `idx_now` addresses it.
    Value punkty_nowe_lista = Value::list();
};

/// A change list: the docx bytes and its metadata record
/// (`WzdePointsMetadata`: `mapowanie_punktow`, `punkty_bazowe`,
/// `punkty_nowe`, `dzialka_id`, `dzialka_numer`, `zrodlo_danych`, in this
/// order).
struct WzdePointsDocument {
    std::string bytes;
    Value metadata = Value::map();
};

} // namespace kal::dossier_core

// === point change document ===================================================
//
// The document step of the boundary-point change list of one parcel: one row
// per pairing row appended to the points table of the opened template (the
// base state on the left, the state after the work on the right, what is new
// or changed in red, every run 8 pt), the package saved to bytes, and the
// metadata record the host keeps with the document.

namespace kal::dossier_core {

/// The keys of `WzdePointsMetadata`, in the order the record holds them.
inline constexpr const char* WZDE_POINTS_METADATA_KEYS[] = {"mapowanie_punktow", "punkty_bazowe",
                                                            "punkty_nowe",       "dzialka_id",
                                                            "dzialka_numer",     "zrodlo_danych"};

/// `WzdePointsMetadata`: the final events, the whole base list (a closing
/// point included), the new list the events address, the parcel's `id` and
/// `numer_dzialki` (null when the record lacks them) and the data source as
/// given, the lists themselves rather than copies.
Value wzde_points_metadata(const Value& wydarzenia, const Value& punkty_bazowe,
                           const Value& punkty_nowe, const RecordRef& dzialka,
                           const Value& zrodlo_danych);

/// The last step of `generuj_wzde_punktow`: each row of `wszystkie_punkty`
/// appended, in order, after the rows `tabela` already has (the template's
/// heading rows stay as they are) and laid out as a data row of the points
/// table, with one console line per row; then the document saved to bytes and
/// returned with its `WzdePointsMetadata` (and its debug lines).  `tabela` is
/// the points table of `doc`, laid out beforehand.  Errors of the layout
/// (IndexError for a grid of fewer than 18 columns) and of saving reach the
/// caller unchanged; then nothing is returned.
std::pair<std::string, Value>
zapisz_wzde_punktow(const docx::Document& doc, const docx::Table& tabela,
                    const std::vector<WzdePointRow>& wszystkie_punkty, const Value& wydarzenia,
                    const Value& punkty_bazowe, const Value& punkty_nowe, const RecordRef& dzialka,
                    const Value& zrodlo_danych);

} // namespace kal::dossier_core

// === point change list =======================================================
//
// The boundary-point change list of one parcel (a host entry point): its
// register points before the work paired with its points after the work,
// one table row per pair in the template "wzde_punkty.docx".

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
