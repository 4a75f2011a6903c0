#pragma once

// Boundary points as the lists look at them: their attributes and the
// comparison of two, and the changed or new points that lack their
// register attributes, each in its section below.

#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"

// === point attributes ========================================================
//
// One boundary point, or one pair of points, as the matchers and the lists of
// boundary points look at them: attribute texts, presence in the result GML,
// the comparison of a base point with a new point.  Nothing here keeps state
// or changes the records given.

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

/// `wartosc_atrybutu_punktu`: the value as text without surrounding white
/// space (numbers in their shortest decimal form); an absent value, an empty
/// text and a lone "-" give the empty text.
std::string wartosc_atrybutu_punktu(const Value& value);

/// `punkt_obecny_w_gml`: the truth of `w_gml` when the record has that key,
/// else whether `full_id` or, that being empty, `id_punktu` holds a text.
bool punkt_obecny_w_gml(const Value& pkt);

/// `porownaj_punkt_wzde`: the base point (null: none; an empty record counts
/// as present) compared with the new point.  A point in GML compares
/// `nr_w_operacie` (read from `nr` where the record lacks it), `x`, `y`,
/// `spd`, `isd`, `stb`, `operat`; another point only `x` and `y`, and when
/// either moved both are reported.  Coordinates that both read as numbers
/// differ beyond POINT_COORDINATE_CHANGE_TOLERANCE, others as texts.  Missing
/// attributes (`spd`, `isd`, `stb`, `operat` empty in the new point) only for
/// a changed or new point in GML.  kal::TypeError when `pkt_now` is no record.
PointComparison porownaj_punkt_wzde(const Value* pkt_baz, const Value& pkt_now);

/// `same_coord`: both values read as numbers and differ by less than
/// SAME_COORD_EPSILON; false when either is absent or no number.
bool same_coord(const Value& old_value, const Value& new_value);

/// `punkt_istniejacy_do_wykazu_egib`: the record standing for a matched
/// point in the EGiB coordinate list: `pkt_now` itself when there is no base
/// point or the new point is in GML, else a copy of the base point with the
/// new point's `x` and `y` where the new record has them.
Value punkt_istniejacy_do_wykazu_egib(const Value& pkt_now, const Value* pkt_baz);

} // namespace detail

} // namespace kal::dossier_core

// === point attribute errors ==================================================
//
// Changed and new points of a mapping whose new state is the result GML that
// lack their register attributes, or stand in no register object of the GML:
// collected per parcel and point, and shown to the user, who may stop the
// generation.

namespace kal::dossier_core {

/// `bledy_atrybutow_punktow_wzde`: the findings (maps of `dzialka`, `punkt`,
/// `braki`, `blad_geometrii`) of the changed and new points of the mapping
/// record, one per parcel and point, parcels in text order ("-" for a point
/// without parcel numbers).  Only a mapping of the source "gml" (any letter
/// case) is examined.  With `dzialki_punkty` (parcel number to its stored
/// base points) a point is listed under those parcels it belongs to, by
/// number, by `mapowanie_dzialek` (old number to new numbers) or by the place
/// of its base point.  An index outside its list fails with IndexError.
Value bledy_atrybutow_punktow_wzde(const Value& mapowanie, const Value& dzialki_punkty = Value(),
                                   const Value& mapowanie_dzialek = Value());

/// `pokaz_bledy_atrybutow_punktow_wzde`: true at once for no findings;
/// otherwise the findings in a modal warning box of the message boxes
/// (`qt.message_boxes`).  During generation the box offers "Przerwij" (the
/// default and escape button) and "Generuj mimo to": true exactly when the
/// latter was clicked; otherwise it only informs and gives false.
/// ValueError "Bledy danych w GML wynikowym: punkty zmienione/nowe bez
/// atrybutow" when there is no Qt application (no message boxes at all, or
/// boxes without an application); a finding without one of its keys fails
/// with KeyError.
bool pokaz_bledy_atrybutow_punktow_wzde(const Value& bledy,
                                        const PokazBledyAtrybutowPunktowWzdeOptions& options = {});

} // namespace kal::dossier_core
