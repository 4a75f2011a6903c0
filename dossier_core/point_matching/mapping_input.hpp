#pragma once

// The input of a point mapping run: the one normalised record of a
// boundary point, and the base and new points of the chosen parcels, each
// in its section below.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/records.hpp"

// === mapping point ===========================================================
//
// The MappingPoint: the one normalised record of a boundary point in a point
// mapping, a flat record of texts plus the flag `w_gml`, in three forms: of
// the GML parcel data (13 keys), of the parcel's stored points (the base
// form, 10 keys), of the field point list (11 keys).  Readers look keys up
// with a default and never assume `w_gml`, `zrd` or `bpp`.

namespace kal::dossier_core {

/// `czy_cache_punktow_wymaga_odswiezenia`: whether a point of the cached GML
/// parcel lists of the project (`gml_stan_nowy_data`, then
/// `gml_przed_podzialem_data`, then `gml_cache_json`) lacks the key `zrd`, so
/// that the data must be loaded again.  Damaged JSON, other kinds and
/// elements that are no records are passed over; it only reads.
bool czy_cache_punktow_wymaga_odswiezenia(const RecordRef& projekt);

/// The text form of a stored coordinate: a text unchanged, a number in its
/// shortest decimal form (512, 512.0, 512.12).
std::string coordinate_text(const Value& value);

/// The base form of a point stored in `punkty_graniczne_json` of a parcel
/// row: `full_id`, `id` and `id_punktu` (both from `id_punktu`),
/// `nr_w_operacie` (from `nr`), `x`, `y` as texts, `spd`, `isd`, `stb`,
/// `operat` ("-" when absent).  kal::TypeError for an element that is no
/// record.
Value base_mapping_point(const Value& stored);

/// The field-list form of a point of the field point list: `id` gives
/// `full_id`, `id` and `id_punktu`; `nr_w_operacie` (else `id`); `spd` and
/// `isd` "1", `stb` "2" when absent; `operat` when absent `numer_zgloszenia`,
/// or "-" when that is empty; `w_gml` true.  kal::TypeError for an element
/// that is no record.
Value field_list_mapping_point(const Value& txt_point, const Value& numer_zgloszenia);

/// A field-list point paired with a base point: the field list carries the
/// number and the coordinates, the register attributes stay the base
/// point's.  `spd`, `isd` and `stb` that the field record `zapis` lacks or
/// holds as an empty text or "-" become the base point's; an `operat` it so
/// leaves open becomes the base point's when `x` and `y` did not change
/// (within POINT_COORDINATE_CHANGE_TOLERANCE), else `numer_zgloszenia` (the
/// base point's when that is empty).  `nowy` is changed in place; anything
/// that is no record is left alone.
void field_point_with_base_attributes(Value& nowy, const Value& zapis, const Value& bazowy,
                                      const Value& numer_zgloszenia);

/// field_point_with_base_attributes for the pair of every event that has
/// both `idx_baz` and `idx_now`: `zapisy` holds the field record of each new
/// point, in the order of `nowe`; a position either list lacks is passed
/// over (the comparison that follows reports a bad index).
void field_points_with_base_attributes(const Value& wydarzenia, const Value& bazowe, Value& nowe,
                                       const Value& zapisy, const Value& numer_zgloszenia);

/// Every event with both `idx_baz` and `idx_now` takes the verdict of the
/// point comparison of its pair (`typ`, and `zmienione_atrybuty` where
/// anything differs), whatever the dialog or a pairs file said of it: so
/// the attributes a field list left open, once its points keep the base
/// point's, are no change.  An index that addresses no point (a negative
/// one counts from the end) is an IndexError.
void compare_pairs_again(Value& wydarzenia, const Value& bazowe, const Value& nowe);

namespace detail {

/// One parcel of a pairing over the field list: its number and the
/// positions, in the base list the events' `idx_baz` address, of its base
/// points.
struct FieldListParcel {
    std::string numer;
    std::vector<std::size_t> bazowe;
};

/// The check of the pairs the program made itself over a field list that
/// holds points: a parcel that has base points of which no event (one with
/// both `idx_baz` and `idx_now`) pairs any would have every point deleted.
/// Returns the refusal, one sentence per such parcel in the order given and
/// separated by line feeds, or nothing; with nothing, a warning on standard
/// error names each base point of the parcels that a "deleted" event leaves
/// without its field point.
std::optional<std::string> field_list_refusal(const std::vector<FieldListParcel>& dzialki,
                                              const Value& punkty_bazowe, const Value& wydarzenia);

/// `punkt_do_mapowania`: the GML form of a boundary-point record of the GML
/// parcel data; `nr` wins over `nr_w_operacie` and `id_punktu` over `id` by
/// the presence of the key, not by its value.  `numer_operatu` does not change
/// the result.  The record is not changed; kal::TypeError for a value that
/// is no record.
Value punkt_do_mapowania(const Value& pkt, const Value& numer_operatu = Value("-"));

} // namespace detail

} // namespace kal::dossier_core

// === mapping input ===========================================================
//
// The input of a point mapping run: the distinct base points of the chosen
// parcels with the parcels that share them and each parcel's boundary order,
// and the new points of the chosen source (the cached GML data, checked
// against their source files, or the field point list) with their parcel
// numbers and boundary orders.

namespace kal::dossier_core {

/// MappingInput: what the collection hands to the mapping runs.
struct MappingInput {
    /// Base-form MappingPoints, in the order of first appearance.
    Value unique_base_points = Value::list();
    /// Coordinate key -> index in `unique_base_points`.
    std::unordered_map<CoordinateKey, std::size_t, CoordinateKeyHash> coord_to_unique_idx;
    /// For each index of `unique_base_points`: the ids of the parcels whose
    /// stored points hold it, in the order of first appearance, no repeats.
    std::vector<std::vector<Value>> point_parcels;
    /// Parcel id -> indices of its stored points in order, without the
    /// closing repeat; in the order the parcels were collected.
    std::vector<std::pair<Value, std::vector<std::size_t>>> parcel_boundaries;
    /// New points: GML-form MappingPoints, or field-list ones.
    Value all_new_points = Value::list();
    /// GML source: for each index of `all_new_points`, the set of parcel
    /// numbers whose boundary holds it; empty otherwise.
    std::vector<Value> new_point_parcel_nrs;
    /// GML source: parcel number -> coordinate keys of its boundary in ring
    /// order without the closing repeat; empty otherwise.
    std::vector<std::pair<std::string, std::vector<CoordinateKey>>> new_parcel_boundary_order;
    /// Division mode with GML data before the division: its points; else empty.
    Value punkty_przed_podzialem = Value::list();
    std::vector<Value> pre_point_parcel_nrs;
    std::vector<std::pair<std::string, std::vector<CoordinateKey>>> pre_parcel_boundary_order;
    /// Parcel id -> `numer_dzialki` of every chosen row found, in row order.
    std::vector<std::pair<Value, std::string>> dzialki_map;
    /// The division mode decided for this collection.
    bool tryb_podzialu = false;
    /// The project has no state-new GML data and the new points were taken
    /// from the GML data before the division.
    bool tylko_gml_przed_podzialem = false;
    /// Field list source: the field record of each new point, in the order
    /// of `all_new_points`, and the project's survey designation; else empty.
    Value zapisy_txt = Value::list();
    Value numer_zgloszenia;
};

namespace detail {

/// The row id a given parcel id stands for: a whole number (an integer that
/// is neither a truth value nor a big integer, or a float without fraction
/// below 9e18 in size); nothing for a text or anything else.
std::optional<std::int64_t> row_key(const Value& id);

/// `zbierz_punkty_do_mapowania`: the mapping input of the chosen parcel rows
/// of the project, read in a database session of its own (closed on every
/// way out).  The source ("gml" or "txt") is compared lower-cased, so "GML"
/// and "TXT" collect as their lower-case forms; the cached GML data pass the
/// freshness check first.  ValueError "Nie znaleziono projektu o ID ...", the errors of the
/// freshness check, "Nie wybrano zadnych dzialek", the parse errors of stored
/// points, "Dane TXT nie sa lista! Typ: ...", "Brak punktow stanu nowego!
/// Zaladuj GML lub TXT.", in this order.  Prints an account to the console.
MappingInput zbierz_punkty_do_mapowania(const Value& projekt_id, const Value& lista_id_dzialek,
                                        const Value& zrodlo_danych = Value("gml"),
                                        bool tryb_podzialu = false);

} // namespace detail

} // namespace kal::dossier_core
