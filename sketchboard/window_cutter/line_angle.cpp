// The rotation of text that runs upright along a line.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sketchboard/window_cutter/clipping.hpp"

namespace kal::sketchboard::window_cutter {

// Measures the direction of a line between two points half a unit either side of the given
// fraction of its length, then folds it into the range above -90 up to 90 degrees.
double line_angle_at_point(const kal::geom::Geometry& line, double normalized_dist) {
    const double length = line.length();
    if (length < 0.01) {
        return 0.0;
    }
    const double at = normalized_dist * length;
    const double from = std::max(0.0, at - 0.5);
    const double to = std::min(length, at + 0.5);
    const kal::geom::Coord p1 = line.interpolate(from).coords().at(0);
    const kal::geom::Coord p2 = line.interpolate(to).coords().at(0);
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    if (std::fabs(dx) < 1e-09 && std::fabs(dy) < 1e-09) {
        return 0.0;
    }
    double angle = std::fmod(std::atan2(dy, dx) * 180.0 / std::numbers::pi, 360.0);
    if (angle < 0.0) {
        angle += 360.0;
    }
    // A tiny negative angle plus 360 can round to exactly 360.
    if (angle >= 360.0) {
        angle -= 360.0;
    }
    if (angle > 180.0) {
        angle -= 180.0;
    }
    // So 225 ends as 45, 135 as -45 and 270 as 90.
    if (angle > 90.0) {
        angle -= 180.0;
    }
    return angle;
}

} // namespace kal::sketchboard::window_cutter
