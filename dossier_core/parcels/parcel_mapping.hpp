#pragma once

// Spatial mapping of old to new parcels by overlap (a host entry point).

#include <memory>

#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// The type tag under which a `Dzialka` row travels in a parcel list.
inline constexpr const char* DZIALKA_VALUE_TAG = "Dzialka";

/// A `Dzialka` row as an item of a parcel list (beside parcel records).
Value dzialka_value(std::shared_ptr<kal::host::database::Dzialka> row);

/// `wykryj_mapowanie_dzialek_przestrzennie`: the ParcelMapping of two parcel
/// lists (records or `Dzialka` rows; null counts as empty): old mapping
/// key -> the keys of the new parcels whose polygons overlap it by strictly
/// more than `min_overlap_area_m2` (m2; unreadable -> 0.01, negative or NaN
/// -> 0), in the order of the new list.  A parcel's key is its mapping
/// number; where parcels of the two lists carry one number under different
/// full identifiers (`id_full`, `identyfikator_pelny`: the same number in
/// several precincts), the key of each of them that has a full identifier is
/// that identifier, so parcels of different precincts never share a key.
/// Errors of shape_builders and of reading a parcel reach the caller.
Value wykryj_mapowanie_dzialek_przestrzennie(const Value& dzialki_stare, const Value& dzialki_nowe,
                                              const Value& min_overlap_area_m2 = Value(0.01));

} // namespace kal::dossier_core
