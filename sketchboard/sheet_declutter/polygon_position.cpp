// A free label position inside a polygon, and the direction of a polygon's
// longest edge.

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "common/geom/index.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;

using Position = std::tuple<double, double, bool>;

kal::geom::Geometry footprint_at(double x, double y, const std::string& text, double text_height,
                                 double rotation) {
    return bound().cutter.label_footprint(x, y, text, text_height, rotation);
}

/// The grid search over the polygon's bounds: rows bottom to top, points
/// left to right, the best candidate the one farthest from the boundary
/// (the earlier one on a tie), a fitting one replacing a non-fitting one
/// only when it lies farther out still.
///
/// Every grid point inside the polygon has its footprint built, in visiting
/// order, as a failure to build one ends the search wherever it happens.
/// Beyond that each point does only the work that can still change the
/// answer: a point that collides is never a candidate, and a point no
/// farther from the boundary than the best one cannot replace it, so the
/// boundary distance is read before the footprint test, and, once a fitting
/// point is held (when nothing else can be recorded any more), before the
/// collision query too; points too near the edges of the bounds to lie
/// farther out than the best go no further than their footprint.  A failure
/// ends the search and keeps what it found so far.
std::optional<Position> grid_search(const Geometry& polygon, const std::string& text,
                                    double text_height, double rotation,
                                    LabelCollisionIndex& collision_index) {
    std::optional<Position> best;
    double best_distance = -1.0;
    bool best_fits = false;
    try {
        const kal::geom::Prepared prepared(polygon);
        const Geometry boundary = polygon.boundary();
        const kal::geom::Bounds bounds = polygon.bounds();
        const double step = std::max(1.5 * text_height, 0.5);
        // A point inside the polygon lies no farther from its boundary than
        // from the edges of its bounds, so a point nearer to those edges than
        // the best distance (by more than any rounding of the distances)
        // cannot be recorded.
        const double slack =
            1e-9 * (1.0 + std::max({std::fabs(bounds.minx), std::fabs(bounds.maxx),
                                    std::fabs(bounds.miny), std::fabs(bounds.maxy)}));
        for (double y = bounds.miny + step / 2.0; y < bounds.maxy; y += step) {
            const double row_reach = std::min(y - bounds.miny, bounds.maxy - y);
            for (double x = bounds.minx + step / 2.0; x < bounds.maxx; x += step) {
                const Geometry point = kal::geom::point(x, y);
                if (!prepared.contains(point)) {
                    continue;
                }
                const Geometry footprint = footprint_at(x, y, text, text_height, rotation);
                if (std::min({row_reach, x - bounds.minx, bounds.maxx - x}) <
                    best_distance - slack) {
                    continue;
                }
                std::optional<double> distance;
                if (best_fits) {
                    distance = boundary.distance(point);
                    if (!(*distance > best_distance)) {
                        continue;
                    }
                }
                if (collision_index.has_footprint_collision(footprint)) {
                    continue;
                }
                if (!distance) {
                    distance = boundary.distance(point);
                    if (!(*distance > best_distance)) {
                        continue;
                    }
                }
                bool fits = false;
                try {
                    fits = prepared.contains(footprint);
                } catch (const std::exception&) {
                    // A footprint that cannot be tested counts as not fitting.
                    fits = false;
                }
                if (fits || !best_fits) {
                    best = Position{x, y, fits};
                    best_distance = *distance;
                    best_fits = fits;
                }
            }
        }
    } catch (const std::exception&) {
        // the search ends here; what it found stands
    }
    return best;
}

} // namespace

bool footprint_fits_in_polygon(double x, double y, const std::string& text, double text_height,
                               double rotation, const Geometry& polygon) {
    const Geometry footprint = footprint_at(x, y, text, text_height, rotation);
    try {
        return polygon.contains(footprint);
    } catch (const std::exception&) {
        // A footprint that cannot be tested counts as not fitting.
        return false;
    }
}

std::optional<std::tuple<double, double, bool>>
find_label_pos_in_polygon(const Geometry& polygon, const std::string& text, double text_height,
                          double rotation, LabelCollisionIndex& collision_index) {
    try {
        const Coord at = polygon.point_on_surface().coords().at(0);
        if (footprint_fits_in_polygon(at.x, at.y, text, text_height, rotation, polygon) &&
            !collision_index.has_collision(at.x, at.y, text, text_height, {rotation, {}})) {
            return Position{at.x, at.y, true};
        }
    } catch (const std::exception&) {
        // on to the centroid
    }
    try {
        const Geometry centroid = polygon.centroid();
        if (polygon.contains(centroid)) {
            const Coord at = centroid.coords().at(0);
            if (footprint_fits_in_polygon(at.x, at.y, text, text_height, rotation, polygon) &&
                !collision_index.has_collision(at.x, at.y, text, text_height, {rotation, {}})) {
                return Position{at.x, at.y, true};
            }
        }
    } catch (const std::exception&) {
        // on to the grid
    }
    if (std::optional<Position> best =
            grid_search(polygon, text, text_height, rotation, collision_index)) {
        return best;
    }
    try {
        const Coord at = polygon.point_on_surface().coords().at(0);
        return Position{
            at.x, at.y,
            footprint_fits_in_polygon(at.x, at.y, text, text_height, rotation, polygon)};
    } catch (const std::exception&) {
        // No point on the surface: the polygon has no label position.
        return std::nullopt;
    }
}

double longest_edge_angle(const Geometry& poly) {
    const std::vector<Coord> ring = poly.exterior_ring_coords();
    double longest = 0.0;
    double angle = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double dx = ring[i + 1].x - ring[i].x;
        const double dy = ring[i + 1].y - ring[i].y;
        const double length = std::hypot(dx, dy);
        if (length > longest) {
            longest = length;
            angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
        }
    }
    if (angle > 90.0) {
        angle -= 180.0;
    } else if (angle < -90.0) {
        angle += 180.0;
    }
    return angle;
}

} // namespace kal::sketchboard::sheet_declutter::detail
