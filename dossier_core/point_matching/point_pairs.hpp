#pragma once

// Event lists of a point mapping from pairs chosen by hand: the events of a
// list of (base index, new index) pairs, and the carrying of the pairs of an
// older manual mapping into a freshly computed mapping record.

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// `_wydarzenia_z_par_punktow`: one "match" or "modified" event per pair (in
/// pair order, compared by the point comparison), then "deleted" for every
/// unpaired base index and "new" for every unpaired new index, ascending.
/// ValueError "Niepoprawne pary mapowania punktow" when an index is no whole
/// number (1.0, a text or a bool), lies outside its list, or repeats an
/// index of an earlier pair; kal::TypeError for a pair that is not a
/// sequence of exactly two elements.  Nothing is returned then.
Value wydarzenia_z_par_punktow(const Value& punkty_baz, const Value& punkty_now, const Value& pary);

/// `_przenies_reczne_pary_mapowania`: carries the pairs of the older record
/// `stare` into `nowe`, list by list (`wydarzenia`, then
/// `wydarzenia_wzde_punktow`), when both records hold the same base points and
/// the same new points at the same places; the "new_podzialowy" marks of
/// `nowe` are kept.  True at once for an older automatic record (nothing
/// changes); false, with `nowe` unchanged, when the point lists differ or a
/// rebuild meets a bad pair or a value of the wrong kind; true after both
/// lists passed, with both event lists of `nowe` replaced and its
/// `tryb_automatyczny` false.  kal::TypeError for a point that is no record.
bool przenies_reczne_pary_mapowania(const Value& stare, Value& nowe);

} // namespace kal::dossier_core::detail
