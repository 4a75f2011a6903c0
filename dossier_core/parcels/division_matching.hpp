#pragma once

// Division matching of boundary points: the points of one base parcel
// against the pool of state-new points of the parcels its division produced,
// with the division points found on the base parcel's boundary segments.

#include <utility>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

/// `punkt_na_odcinku`: (whether the point lies on the segment, t), t being
/// the position of its perpendicular foot along the segment (0 at the start,
/// 1 at the end).  On it means 0.01 <= t <= 0.99 and a distance to the foot
/// of at most `tolerancja`; a segment shorter than 1e-5 m gives (false, 0.0).
std::pair<bool, double> punkt_na_odcinku(double px, double py, double sx1, double sy1, double sx2,
                                         double sy2, const PunktNaOdcinkuOptions& options = {});

/// `dopasuj_punkty_podzial`: the mapping events of one base parcel (its
/// points a closed ring in list order) against the pool: one "match",
/// "modified" or "deleted" event per base point in order, each followed by
/// the "new_podzialowy" events of the free pool points on the segment that
/// starts at it, in increasing t.  A base point takes first the free pool
/// point of its `full_id` without the trailing version (detail::StableIdIndex;
/// base points in order, each the first such pool point), the others are
/// found through the nine coordinate keys around a base point (the nearest
/// within `tolerance`, the first met on a tie); the attributes of a pair are compared by
/// `point_pairing_window.get_zmienione_atrybuty`, looked up at each call.
/// Unreadable coordinates are no error.  Console lines tagged
/// "[PODZIAL DOPASOWANIE]".
Value dopasuj_punkty_podzial(const Value& punkty_bazowe, const Value& punkty_nowe_pula,
                             const DopasujPunktyPodzialOptions& options = {});

/// `zbierz_punkty_z_nowego_gml`: the distinct boundary points (by coordinate
/// key, the first one met wins) of the state-new parcels of the project, or
/// only of those whose `nr` is in `numery_dzialek` (a list or set; null or
/// empty: all), in the GML mapping form.  A point without a readable `x` or
/// `y` is skipped and counted.  ValueError "Brak danych GML stanu nowego w
/// projekcie!" without data, "Brak punktów w nowym GML! Sprawdź czy plik
/// GML zawiera dane punktów granicznych." when no point is left.
Value zbierz_punkty_z_nowego_gml(const RecordRef& projekt, const Value& numery_dzialek = Value());

} // namespace kal::dossier_core
