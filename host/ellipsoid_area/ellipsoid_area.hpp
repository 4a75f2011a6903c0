#pragma once

// Stand-in of the host's module `ellipsoid_area`: the parcel area corrected
// from the map projection to the ellipsoid.
//
// Reference rule of this stand-in (the host owns the real one): the points
// are given in geodetic axes ("x" northing, "y" easting).  The system is
// told by the easting of the first point: 5 000 000 to 9 000 000 is PL-2000
// (zone = the millions digit, scale 0.999923, false easting zone * 1 000 000
// + 500 000), 100 000 to 900 000 with a northing of 100 000 to 900 000 is PL-1992
// (scale 0.9993, false easting 500 000); anything else is a value error.
// The grid scale of a point is m0 * (1 + u^2 / (2 R^2) + u^4 / (24 R^4)),
// with u = (easting - false easting) / m0 and R = 6 381 000 m; the corrected
// area is the planar area divided by the square of the mean scale over the
// points.  The result is a map of "P" (the area in m2), "skala" (the mean
// scale) and "uklad" ("PL-2000 strefa N" or "PL-1992").

#include <functional>
#include <memory>

#include "common/value/value.hpp"

namespace kal::host::ellipsoid_area {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "ellipsoid_area";

/// `oblicz_skorygowana_powierzchnia`: the area `planar_m2` of the outline
/// `points` (a list of maps with "x" and "y") corrected to the ellipsoid: a
/// map of "P", "skala" and "uklad" (see above).  kal::ValueError for points outside
/// PL-2000 and PL-1992, an empty list, or a coordinate that is no number.
Value oblicz_skorygowana_powierzchnia(double planar_m2, const Value& points);

/// How the stand-in fails, for the callers' tests: not at all, with a value
/// error, or with another error (a runtime error).
enum class Failure { none, value_error, other_error, type_error };

/// Sets the failure of every later call (tests); Failure::none restores.
void set_failure_for_tests(Failure failure) noexcept;

/// The module's operations as the registry hands them out.
struct Api {
    std::function<Value(double, const Value&)> oblicz_skorygowana_powierzchnia =
        ellipsoid_area::oblicz_skorygowana_powierzchnia;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::ellipsoid_area
