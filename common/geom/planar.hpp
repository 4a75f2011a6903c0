#pragma once

// Planar predicates and measures on rings of coordinate pairs, without GEOS.

#include <cstddef>
#include <span>
#include <utility>

namespace kal::geom {

/// Whether (x, y) lies inside the ring by the even-odd crossing rule,
/// half-open in y: an edge counts when exactly one of its ends lies above y
/// (yi > y), and then toggles the answer when x lies left of its crossing
/// (x < (xj - xi) * (y - yi) / (yj - yi) + xi; a counted edge is never
/// horizontal, so the division never meets zero).  A point on the boundary
/// is decided by that rule, not treated apart: of an axis-parallel square the
/// left and bottom edges and the bottom-left vertex are inside, the right and
/// top edges and the other vertices outside.  A closing vertex repeating the
/// first adds an edge that never counts, so the ring may come with or without
/// it; an empty ring holds nothing.  The geometry library's predicates decide
/// boundary points otherwise and do not stand in for this.
inline bool point_in_ring(double x, double y, std::span<const std::pair<double, double>> ring) {
    bool inside = false;
    const std::size_t n = ring.size();
    if (n == 0) {
        return false;
    }
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto& [xi, yi] = ring[i];
        const auto& [xj, yj] = ring[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

/// Twice the signed area of the ring by the shoelace sum, positive for a
/// counter-clockwise ring: the terms xi * y(i+1) - x(i+1) * yi for i = 0 .. n-1,
/// the last vertex joined to the first, added in that order from 0.0.  A
/// closing vertex repeating the first adds a zero term; an empty ring gives 0.
inline double doubled_signed_area(std::span<const std::pair<double, double>> ring) {
    double sum = 0.0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [xa, ya] = ring[i];
        const auto& [xb, yb] = ring[(i + 1) % n];
        sum += xa * yb - xb * ya;
    }
    return sum;
}

} // namespace kal::geom
