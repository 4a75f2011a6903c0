#pragma once

// Point lists, polygons and the mapping number of parcels, shared among
// dossier_core's own sources (leading underscores dropped: `_xy_points` is
// detail::xy_points).

#include <optional>
#include <string>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// `_xy_points`: the (x, y) pairs of a stored point list, in order; items
/// that are no map with x and y, no sequence of two, or whose coordinates do
/// not convert (null, decimal comma, other text) are left out.
std::vector<geom::Coord> xy_points(const Value& points);

/// `_polygon_from_points`: shape_builders' polygon_from_points of both
/// arguments, unchanged.
std::optional<geom::Geometry> polygon_from_points(const Value& points, const Value& interiors = Value());

/// `_parcel_points_from_dict`: the first set one of `_points`, `points`,
/// `border_points`, `geometria`, as stored; an empty list otherwise.
Value parcel_points_from_dict(const Value& parcel);

/// `_parcel_number_for_mapping`: nr, numer_dzialki or the short identifier
/// of the full identifier of a record; numer_dzialki of a `Dzialka` row;
/// trimmed, possibly empty.
std::string parcel_number_for_mapping(const Value& parcel);

/// `_parcel_polygon_for_mapping`: parcel_dict_to_polygon of a record,
/// db_parcel_to_polygon of anything else.
std::optional<geom::Geometry> parcel_polygon_for_mapping(const Value& parcel);

/// `_oblicz_powierzchnie_z_punktow`: the area in hectares of the ring of a
/// point list (shoelace; a repeated closing point dropped; 0.0 below three).
double oblicz_powierzchnie_z_punktow(const Value& points);

} // namespace kal::dossier_core::detail
