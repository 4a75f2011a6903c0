#pragma once

// One boundary point, or one pair of points, as the matchers and the lists of
// boundary points look at them: attribute texts, presence in the result GML,
// the comparison of a base point with a new point.  Nothing here keeps state
// or changes the records given.

#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// The result of the point comparison: the change type ("match", "modified"
/// or "new"), the changed attribute names and the missing attribute names, in
/// the order of the attribute lists.
struct PointComparison {
    std::string typ;
    std::vector<std::string> zmienione_atrybuty;
    std::vector<std::string> brakujace_atrybuty;
};

/// A coordinate of a pair counts as changed beyond this difference (0.005 m
/// plus 1e-9 m): exactly 0.005 m is no change.
inline constexpr double POINT_COORDINATE_CHANGE_TOLERANCE = 0.005 + 1e-9;
/// Two stored coordinates are equal when they differ by less than this.
inline constexpr double SAME_COORD_EPSILON = 1e-9;

namespace detail {

/// `_wartosc_atrybutu_punktu`: the value as text without surrounding white
/// space (numbers in their shortest decimal form); an absent value, an empty
/// text and a lone "-" give the empty text.
std::string wartosc_atrybutu_punktu(const Value& value);

/// `_punkt_obecny_w_gml`: the truth of `w_gml` when the record has that key,
/// else whether `full_id` or, that being empty, `id_punktu` holds a text.
bool punkt_obecny_w_gml(const Value& pkt);

/// `_porownaj_punkt_wzde`: the base point (null: none; an empty record counts
/// as present) compared with the new point.  A point in GML compares
/// `nr_w_operacie` (read from `nr` where the record lacks it), `x`, `y`,
/// `spd`, `isd`, `stb`, `operat`; another point only `x` and `y`, and when
/// either moved both are reported.  Coordinates that both read as numbers
/// differ beyond POINT_COORDINATE_CHANGE_TOLERANCE, others as texts.  Missing
/// attributes (`spd`, `isd`, `stb`, `operat` empty in the new point) only for
/// a changed or new point in GML.  kal::TypeError when `pkt_now` is no record.
PointComparison porownaj_punkt_wzde(const Value* pkt_baz, const Value& pkt_now);

/// `_same_coord`: both values read as numbers and differ by less than
/// SAME_COORD_EPSILON; false when either is absent or no number.
bool same_coord(const Value& old_value, const Value& new_value);

/// `_punkt_istniejacy_do_wykazu_egib`: the record standing for a matched
/// point in the EGiB coordinate list: `pkt_now` itself when there is no base
/// point or the new point is in GML, else a copy of the base point with the
/// new point's `x` and `y` where the new record has them.
Value punkt_istniejacy_do_wykazu_egib(const Value& pkt_now, const Value* pkt_baz);

} // namespace detail

} // namespace kal::dossier_core
