#pragma once

// The reach of a coordinate the readers take: register and entity files put
// every place the registers map within a few thousand kilometres of the
// origin of its frame, so a position beyond 10^9 m (a mistyped exponent, a
// unit mixed up) or one that is not finite is refused where it is read,
// before any drawing, measuring or text is made of it.

#include <cmath>

namespace kal {

/// The farthest a position may lie from the origin, in metres.
inline constexpr double MAX_COORDINATE_REACH = 1e9;

/// Whether (x, y) is finite and at most MAX_COORDINATE_REACH from the origin.
inline bool within_coordinate_reach(double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && std::hypot(x, y) <= MAX_COORDINATE_REACH;
}

} // namespace kal
