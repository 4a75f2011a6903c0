#pragma once

// The point mapping runs (automatic, and corrected in the host's pairing
// dialog) and the record they hand back, each in its section below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

// === point mapping record ====================================================
//
// The point mapping record: what a point mapping run hands back and the host
// keeps as JSON text in the project's `mapowanie_punktow_json`.  It holds only
// texts, numbers, booleans, lists and maps, so that its JSON text reads back
// into the same record.

namespace kal::dossier_core {

/// The record of one mapping run, with its keys in their stored order.
struct PointMappingRecord {
    /// `WERSJA_MAPOWANIA_PUNKTOW` (2).
    std::int64_t wersja_mapowania;
    /// The ids of the chosen parcel rows exactly as the caller passed them.
    Value lista_id_dzialek = Value::list();
    /// The source of the new state exactly as the caller passed it.
    std::string zrodlo_danych = "gml";
    /// The division mode in effect.
    bool tryb_podzialu = false;
    /// The new state came from the GML before the division.
    bool tylko_gml_przed_podzialem = false;
    /// Events over `unique_base_points` and `all_new_points`.
    Value wydarzenia = Value::list();
    /// Events over `unique_base_points` and `wzde_new_points`.
    Value wydarzenia_wzde_punktow = Value::list();
    Value unique_base_points = Value::list();
    Value all_new_points = Value::list();
    Value wzde_new_points = Value::list();
    /// Position (as text) of a new point to the list of its parcel numbers.
    Value new_point_parcel_nrs = Value::map();
    /// Parcel number to its boundary vertices [x, y] in ring order.
    Value new_parcel_boundary_order = Value::map();
    Value wzde_point_parcel_nrs = Value::map();
    Value wzde_parcel_boundary_order = Value::map();
    std::string source_signature;
    /// Local time of the run, "%Y-%m-%d %H:%M:%S".
    std::string data_mapowania;
    /// True in records of the automatic run; absent in those of the run with
    /// manual pairing; false once manual pairs were carried into the record.
    std::optional<bool> tryb_automatyczny;

    PointMappingRecord();

    /// The record as a map: 16 keys in their order, and `tryb_automatyczny`
    /// last when it is set.  The lists and maps are taken over unchanged.
    Value to_value() const;
    /// The record of a stored map.  ValueError "Zapisane mapowanie punktow jest
    /// uszkodzone: ..." when a key is missing or holds a value of another kind.
    static PointMappingRecord from_value(const Value& record);
    /// The JSON text the host stores (non-ASCII letters written as themselves).
    std::string to_json() const;
    /// The record of a stored JSON text; JsonDecodeError for a broken text,
    /// then as from_value().
    static PointMappingRecord from_json(std::string_view text);
};

/// A point-to-parcel map made ready for the record: every key in its text
/// form, every collection of parcel numbers (set, tuple or list) a list of the
/// same members in their order.  A map keeps its keys; a list is keyed by its
/// positions ("0", "1", ...).
Value powiazania_punktow_do_zapisu(const Value& point_parcels);

/// A boundary-order map made ready for the record: the keys unchanged, every
/// value a list in the same order whose vertices (pairs or lists) are new
/// two-element lists of the same two values.
Value kolejnosc_granic_do_zapisu(const Value& boundary_order);

/// The point-to-parcel sets of the mapping input (by point position) made
/// ready for the record: keys "0", "1", ..., each set a list.
Value powiazania_punktow_do_zapisu(const std::vector<Value>& point_parcels);

/// The boundary orders of the mapping input made ready for the record: each
/// parcel number, in order, to its vertices as [x, y] lists.
Value kolejnosc_granic_do_zapisu(
    const std::vector<std::pair<std::string, std::vector<CoordinateKey>>>& boundary_order);

/// The local date and time now, as `data_mapowania` holds it.
std::string data_mapowania_teraz();

} // namespace kal::dossier_core

// === point mapping runs ======================================================
//
// The two point mapping runs: the automatic one, and the one in which the
// surveyor corrects the pairing in the host's pairing dialog.  Both collect
// the mapping input of the chosen parcels, pair the points, stamp the result
// with the signature of its sources and return the point mapping record; they
// store nothing (the host keeps the record in `mapowanie_punktow_json`).

namespace kal::dossier_core {

/// `wykonaj_automatyczne_mapowanie_punktow`: the record of the automatic
/// matching of the base points of the chosen parcels against the new points
/// of `zrodlo_danych` ("gml" or "txt"), with `tryb_automatyczny` true.  The
/// division mode in effect is the one the mapping input decides; in a divided
/// mapping (that mode, and points before the division) the events for the
/// change list pair the base points with the points before the division and
/// the main events carry the "new_podzialowy" marks.  Over a field list that
/// holds points, ValueError (detail::field_list_refusal) for chosen parcels
/// with base points none of which it pairs.  Errors of the input
/// collection, the matching and the signature reach the caller unchanged.
PointMappingRecord wykonaj_automatyczne_mapowanie_punktow(const Value& projekt_id,
                                                          const Value& lista_id_dzialek,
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
/// `pary_automatyczne`: the dialog accepts the pairs the program proposes,
/// so that over a field list the refusal of the automatic run holds too.
std::optional<PointMappingRecord>
wykonaj_mapowanie_punktow(const Value& projekt_id, const Value& lista_id_dzialek,
                          const std::string& zrodlo_danych = "gml", bool tryb_podzialu = false,
                          const std::optional<Value>& wstepne_mapowanie = std::nullopt,
                          bool pary_automatyczne = false);

/// Counts of the events by `typ`, as the runs print them: "match",
/// "modified", "deleted", "new", "new_podzialowy", in this order (a map).
/// KeyError naming `typ` for an event without it.
Value policz_wydarzenia(const Value& wydarzenia);

} // namespace kal::dossier_core
