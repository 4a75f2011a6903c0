#pragma once

// The field tables of the JSON inputs the host reads for the documents that
// are not change records of their own kind: each input's fields declared
// once, and every reader of that input checks it through its table.

#include "common/value/fields.hpp"

namespace kal::tools {

/// The land-use rows of `--landuse-old`, `--landuse-new` and
/// `--landuse-parent` (a list of {"ofu", "ozu", "ozk", "powierzchnia_ha"}).
extern const fields::FieldTable LAND_USE_ROWS;

/// The land-use rows of `--landuse-children`: a parcel number to its rows
/// (the reader refuses a number no child record has).
extern const fields::FieldTable LAND_USE_CHILDREN;

/// The answers file of `wzde-dzialki --answers`: the closings of the area
/// questions ("powierzchnia") and of the land-use dialogs ("klasouzytki").
extern const fields::FieldTable WZDE_DZIALKI_ANSWERS;

/// A point of a list of points (`--points`, the categories of
/// `--categories`): "x" and "y" positions, a height "h" or "z" where present,
/// a number under "id" or "numer"; its other keys are the point's own.
extern const fields::FieldTable POINT;
/// The points of `wykaz-szczegolow --points`: a list of POINT.
extern const fields::FieldTable POINTS;
/// The categories of `wykaz-egib --categories`: "punkty_a", "punkty_b" and
/// "punkty_c", each a list of POINT (a list of the three lists is read as
/// this object).
extern const fields::FieldTable EGIB_CATEGORIES;

/// A stored point mapping (`point-mapping --out`, read by `--mapping`): its
/// lists of points and its two lists of events.
extern const fields::FieldTable POINT_MAPPING;

/// Checks a stored point mapping through POINT_MAPPING and then every
/// event's indexes within the point lists it pairs; ValueError naming the
/// file (`where`), the list, the event and the field otherwise.
void check_point_mapping(const Value& mapping, const std::string& where);

} // namespace kal::tools
