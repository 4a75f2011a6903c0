#pragma once

// Small stateless operations over boundary-point records that the host and
// the single-parcel change list call: the coordinate text of a document, the
// same-point test, the anchor pair of two lists, and the filter of points in
// a parcel's area.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"

namespace kal::dossier_core {

/// `formatuj_wspolrzedna`: the coordinate as the documents print it, by the
/// host's `format_coordinate` with `wartosc` exactly as given (blanks and a
/// decimal comma included) and `precision`, once its text (trimmed, commas
/// read as points) reads as a number.  A value that is no number, and a
/// TypeError or ValueError of the formatter, give the plain text of
/// `wartosc`; other errors of the formatter reach the caller.
std::string formatuj_wspolrzedna(const Value& wartosc, const FormatujWspolrzednaOptions& options = {});

/// `punkty_sa_takie_same`: the same non-empty `id` (plain value equality: a
/// text never equals a number), else a distance of at most `tolerance`
/// between (`x`, `y`) of the two points, an absent coordinate read as 0.
/// False when a coordinate does not convert.  kal::TypeError for a point that
/// is no record.
bool punkty_sa_takie_same(const Value& pkt1, const Value& pkt2, const PunktySaTakieSameOptions& options = {});

/// `znajdz_anchor`: the first pair (base position, new position) of the same
/// point, lowest base position first, then lowest new position; nothing
/// when there is none.  kal::TypeError when a list is no list.
std::optional<std::pair<std::size_t, std::size_t>> znajdz_anchor(const Value& punkty_bazowe, const Value& punkty_nowe,
                                                                 const ZnajdzAnchorOptions& options = {});

/// `filtruj_punkty_po_obszarze`: the points of `punkty` inside the bounding
/// box of `punkty_referencyjne` widened by `margines` (bounds inclusive;
/// absent coordinates read as 0), in order, and the console line
/// "[FILTROWANIE] ...".  `punkty` itself, without a line, when the reference
/// list is empty or absent and when anything but one point's coordinates
/// fails.  Never raises.
Value filtruj_punkty_po_obszarze(const Value& punkty, const Value& punkty_referencyjne,
                                 const FiltrujPunktyPoObszarzeOptions& options = {});

} // namespace kal::dossier_core
