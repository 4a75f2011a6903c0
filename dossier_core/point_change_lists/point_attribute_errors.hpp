#pragma once

// Changed and new points of a mapping whose new state is the result GML that
// lack their register attributes, or stand in no register object of the GML:
// collected per parcel and point, and shown to the user, who may stop the
// generation.

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"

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
