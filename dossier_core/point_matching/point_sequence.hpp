#pragma once

// Matching the boundary points of one parcel in two states by their order
// along the boundary (a host entry point).

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"

namespace kal::dossier_core {

/// `dopasuj_punkty_po_sekwencji`: events ("match", "modified", "deleted",
/// "new") pairing `punkty_bazowe` with `punkty_nowe`, both read as closed
/// rings.  The anchor is the first coordinate-equal pair (lowest base, then
/// lowest new position; within `tolerance_coords`, inclusive); a second
/// common pair decides whether the new ring runs the other way (strictly
/// nearer backwards); the rings are then walked from the anchor, where a
/// disagreement looks up to `lookahead` points ahead on both sides (an
/// insertion wins a tie), else counts as one deleted and one new point.
/// Positions refer to the caller's lists; events stand in walk order.  With
/// `check_attrs` a coordinate-equal pair is "modified" when the point
/// comparison reports changed attributes.  Console lines "[DOPASOWANIE] ...".
/// kal::TypeError when a list is no list; a failure of the point comparison
/// reaches the caller.
Value dopasuj_punkty_po_sekwencji(const Value& punkty_bazowe, const Value& punkty_nowe,
                                  const DopasujPunktyPoSekwencjiOptions& options = {});

namespace detail {

/// `punkty_rowne_coords`: both points have `x` and `y` converting to numbers
/// and lie at most `tolerance` apart.  Never raises.
bool punkty_rowne_coords(const Value& p1, const Value& p2, double tolerance);

} // namespace detail

} // namespace kal::dossier_core
