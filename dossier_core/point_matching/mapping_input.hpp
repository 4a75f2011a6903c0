#pragma once

// The input of a point mapping run: the distinct base points of the chosen
// parcels with the parcels that share them and each parcel's boundary order,
// and the new points of the chosen source (the cached GML data, checked
// against their source files, or the field point list) with their parcel
// numbers and boundary orders.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/point_matching/point_keys.hpp"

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
};

namespace detail {

/// `_zbierz_punkty_do_mapowania`: the mapping input of the chosen parcel rows
/// of the project, read in a database session of its own (closed on every
/// way out).  The source ("gml" or "txt") is compared lower-cased, so "GML"
/// and "TXT" collect as their lower-case forms; the cached GML data pass the
/// freshness check first.  ValueError "Nie znaleziono projektu o ID ...", the errors of the
/// freshness check, "Nie wybrano zadnych dzialek", the parse errors of stored
/// points, "Dane TXT nie sa lista! Typ: ...", "Brak punktow stanu nowego!
/// Zaladuj GML lub TXT.", in this order.  Prints an account to the console.
MappingInput zbierz_punkty_do_mapowania(const Value& projekt_id, const Value& lista_id_dzialek,
                                        const Value& zrodlo_danych = Value("gml"), bool tryb_podzialu = false);

} // namespace detail

} // namespace kal::dossier_core
