#pragma once

// The automatic core of a point mapping: the distinct boundary points of the
// chosen GML parcels, the matching of base points to new points (identifier
// first, coordinates second) and the marking of points a division created.
// Pure functions: no console, no database, inputs unchanged.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/point_matching/point_keys.hpp"

namespace kal::dossier_core {

/// Coordinate tolerance of the automatic matching (metres, inclusive).
inline constexpr double AUTO_MATCH_TOLERANCE = 0.01;

/// What the collection of GML parcel points gives.
struct GmlParcelPoints {
    /// MappingPoints in the GML form, one per distinct coordinate key, in the
    /// order the keys were first met (the first record at a key supplies it).
    Value punkty = Value::list();
    /// For each point (by index): the set of parcel numbers whose boundary
    /// holds it.
    std::vector<Value> parcele_punktow;
    /// Parcel number -> coordinate keys of its boundary in ring order without
    /// the closing repeat, in the order the numbers were first stored (a
    /// number met again replaces its order in place).
    std::vector<std::pair<std::string, std::vector<CoordinateKey>>> kolejnosc_granic;
};

namespace detail {

/// `_zbierz_punkty_z_dzialek_gml`: the points of the parcels whose trimmed
/// `nr` is in `dozwolone_numery` (a set or list of texts), or that a text of
/// it names as a parcel-mapping key does (a full identifier), merged by
/// coordinate key.  A point whose `x` or `y` is missing or does not convert
/// is left out (never put at 0); records that are no records are skipped.
/// `numer_operatu` goes unchanged to `_punkt_do_mapowania`.
GmlParcelPoints zbierz_punkty_z_dzialek_gml(const Value& parcels, const Value& dozwolone_numery,
                                            const Value& numer_operatu = Value("-"));

/// `_tozsamosc_punktu_mapowania`: the text "name:value" of the first of
/// `id_punktu`, `id`, `full_id` with a non-empty trimmed value; else the
/// tuple ("xy", x, y) rounded to 3 decimals (an absent coordinate is 0); else
/// ("raw", text of x, text of y) as stored.  Keys of different forms never
/// compare equal.
Value tozsamosc_punktu_mapowania(const Value& pkt);

/// `_dopasuj_punkty_automatycznie`: events over `unique_base_points` and
/// `all_new_points`: identifier matches (`full_id`, then `id_punktu`; the
/// first base point of an identifier keeps it) in new-point order, then
/// coordinate matches within AUTO_MATCH_TOLERANCE in new-point order (nine
/// buckets probed dx, then dy, in -0.01, 0, 0.01; ties to the first met),
/// then "deleted" base points, then "new" points.  Failures of the point
/// comparison reach the caller.
Value dopasuj_punkty_automatycznie(const Value& unique_base_points, const Value& all_new_points);

/// `_oznacz_punkty_podzialowe`: copies of the events in which a "new" event
/// whose point's identity key no point before the division has becomes
/// "new_podzialowy"; `wydarzenia` itself when there are no points before the
/// division.
Value oznacz_punkty_podzialowe(const Value& wydarzenia, const Value& all_new_points,
                               const Value& punkty_przed_podzialem);

} // namespace detail

} // namespace kal::dossier_core
