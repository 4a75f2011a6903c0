#pragma once

// Stand-in of the host's module `shape_builders`: planar GEOS polygons from
// coordinate records.
//
// Rules of this stand-in (the host owns the real ones): a position is a list
// or tuple of at least two values, or a map with `x` and `y`; numbers and
// numeric texts are read as they stand, first value first (no axis swap, no
// projection), alike in both builders.  A value that is not a number raises
// ValueError (TypeError for other kinds).  A repeated closing position is
// dropped; a shell with fewer than three distinct positions, or one that
// encloses no area, gives no polygon; a hole with fewer than three is left
// out.  An invalid polygon is made valid keeping every part of its area.

#include <functional>
#include <memory>
#include <optional>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::host::shape_builders {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "shape_builders";

/// A polygon from a map of "exterior" (a point list) and "interiors" (a list
/// of point lists); none for anything else or an unusable shell.
std::optional<geom::Geometry> polygon_from_geometry_dict(const Value& structure);

/// A polygon from a sequence of positions and optional holes (null: none);
/// none for a shell of fewer than three positions or one holding a position
/// that is no finite number (a hole like that is left out).
std::optional<geom::Geometry> polygon_from_points(const Value& points,
                                                  const Value& interiors = Value());

/// The polygon of a parcel record (a string-keyed map of a register extract or
/// of a project's stored parcel list): its "geometry" map ("exterior",
/// "interiors") when that has an exterior, else the first set one of "_points",
/// "points", "border_points", "geometria" (a point list, or such a map).  None
/// for a value that is not a map and for a record without a usable outline.
std::optional<geom::Geometry> parcel_dict_to_polygon(const Value& record);

/// The polygon of a `Dzialka` row's stored outline: its column "geometria_json" (a
/// point list, or a map with "exterior" and "interiors"), else its
/// "punkty_graniczne_json" (the boundary points in order).  None when
/// neither holds a usable outline or its JSON does not decode.
std::optional<geom::Geometry> db_parcel_to_polygon(const database::Dzialka& row);

/// The module object registered under MODULE_NAME; a test may blank a member
/// to reproduce a host that lacks the name.
struct Api {
    std::function<std::optional<geom::Geometry>(const Value&)> polygon_from_geometry_dict =
        shape_builders::polygon_from_geometry_dict;
    std::function<std::optional<geom::Geometry>(const Value&, const Value&)> polygon_from_points =
        shape_builders::polygon_from_points;
    std::function<std::optional<geom::Geometry>(const Value&)> parcel_dict_to_polygon =
        shape_builders::parcel_dict_to_polygon;
    std::function<std::optional<geom::Geometry>(const database::Dzialka&)> db_parcel_to_polygon =
        shape_builders::db_parcel_to_polygon;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::shape_builders
