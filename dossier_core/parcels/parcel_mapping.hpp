#pragma once

// Spatial mapping of old to new parcels by overlap (a host entry point).

#include <memory>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// The type tag under which a `Dzialka` row travels in a parcel list.
inline constexpr const char* DZIALKA_VALUE_TAG = "Dzialka";

/// A `Dzialka` row as an item of a parcel list (beside parcel records).
Value dzialka_value(std::shared_ptr<kal::host::database::Dzialka> row);

/// A polygon of an overlap narrower than this on average (its area divided
/// by half its perimeter, in metres) is a sliver: twice the point tolerance
/// of the automatic point matching, the trace of a re-surveyed boundary
/// point, never a piece of land.
inline constexpr double SLIVER_MEAN_WIDTH_M = 0.02;

/// The overlap of an old and a new parcel as the mapping measures it.
struct ParcelOverlap {
    /// The mapping keys of the old and of the new parcel.
    std::string stara;
    std::string nowa;
    /// The overlap's area (m2) and its mean width: the area divided by half
    /// the perimeter of all its polygons (m).
    double pole_m2 = 0.0;
    double srednia_szerokosc_m = 0.0;
    /// Every polygon of the overlap is a sliver: the pair is not mapped.
    bool tylko_skrawki = false;
};

/// The overlaps of every old parcel with every new parcel above the
/// threshold, as `wykryj_mapowanie_dzialek_przestrzennie` measures them (its
/// polygons, keys and threshold), in the walk order of the old list and,
/// within one old parcel, of the new list.  The commands report from it the
/// pairs the mapping leaves out and those it keeps by a small area.
std::vector<ParcelOverlap> pokrycia_dzialek(const Value& dzialki_stare, const Value& dzialki_nowe,
                                            const Value& min_overlap_area_m2 = Value(0.01));

/// `wykryj_mapowanie_dzialek_przestrzennie`: the ParcelMapping of two parcel
/// lists (records or `Dzialka` rows; null counts as empty): old mapping
/// key -> the keys of the new parcels whose polygons overlap it by strictly
/// more than `min_overlap_area_m2` (m2; unreadable -> 0.01, negative or NaN
/// -> 0), in the order of the new list; a pair whose overlap is slivers
/// alone (ParcelOverlap::tylko_skrawki) is left out whatever its area.  A parcel's key is its
/// mapping number; where parcels of the two lists carry one number under different full identifiers
/// (`id_full`, `identyfikator_pelny`: the same number in several precincts), the key of each of
/// them that has a full identifier is that identifier, so parcels of different precincts never
/// share a key. Errors of shape_builders and of reading a parcel reach the caller.
Value wykryj_mapowanie_dzialek_przestrzennie(const Value& dzialki_stare, const Value& dzialki_nowe,
                                             const Value& min_overlap_area_m2 = Value(0.01));

namespace detail {

/// Whether a polygon of this area (m2) and perimeter (m) is a sliver: its
/// area divided by half its perimeter under SLIVER_MEAN_WIDTH_M.
bool is_sliver(double area, double perimeter);

} // namespace detail

} // namespace kal::dossier_core
