// The upright form of a text angle and the ordered lists of angles at which
// a label may be tried inside a polygon.  The order of each list is the
// order in which callers try the angles.

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <utility>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;

/// The remainder of x by 180 with the sign of 180, in [0, 180]; as with the
/// floored remainder of floating numbers, a tiny negative x rounds up to 180.
double floored_mod_180(double x) {
    double m = std::fmod(x, 180.0);
    if (m != 0.0 && m < 0.0) {
        m += 180.0;
    }
    return m == 0.0 ? 0.0 : m; // no negative zero
}

double degrees(double dy, double dx) { return std::atan2(dy, dx) * 180.0 / std::numbers::pi; }

} // namespace

void detail::append_text_direction(std::vector<double>& angles, double angle) {
    for (const double kept : angles) {
        if (std::fabs(floored_mod_180(kept - angle + 90.0) - 90.0) <= 1e-07) {
            return;
        }
    }
    angles.push_back(angle);
}

double upright_text_rotation(double angle) {
    const double n = floored_mod_180(angle + 90.0) - 90.0;
    if (std::fabs(n + 90.0) <= 1e-09) {
        return 90.0;
    }
    if (std::fabs(n) <= 1e-09) {
        return 0.0;
    }
    return n;
}

std::vector<double>
klasouzytek_rotation_candidates(const kal::geom::Geometry& polygon,
                                const KlasouzytekRotationCandidatesOptions& options) {
    std::vector<double> working{0.0};
    try {
        const std::vector<Coord> ring = polygon.minimum_rotated_rectangle().exterior_ring_coords();
        std::vector<std::pair<double, double>> edges; // (length, angle)
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const double dx = ring[i + 1].x - ring[i].x;
            const double dy = ring[i + 1].y - ring[i].y;
            const double length = std::hypot(dx, dy);
            if (length > CLIP_TOLERANCES.min_length) {
                edges.emplace_back(length, degrees(dy, dx));
            }
        }
        // Longest first; equal lengths keep ring order.
        std::stable_sort(edges.begin(), edges.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& edge : edges) {
            working.push_back(upright_text_rotation(edge.second));
        }
    } catch (const std::exception&) {
        // no rectangle: the list keeps what it holds
    }
    if (options.include_angle_grid) {
        for (int angle = -85; angle <= 90; angle += 5) {
            working.push_back(static_cast<double>(angle));
        }
    }
    std::vector<double> result;
    for (const double angle : working) {
        detail::append_text_direction(result, angle);
    }
    return result;
}

std::vector<double> polygon_edge_rotation_candidates(const kal::geom::Geometry& polygon) {
    std::vector<Coord> ring;
    try {
        ring = polygon.exterior_ring_coords();
    } catch (const std::exception&) {
        // No exterior ring: the polygon offers no edge rotations.
        return {};
    }
    std::vector<double> result;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double dx = ring[i + 1].x - ring[i].x;
        const double dy = ring[i + 1].y - ring[i].y;
        if (std::hypot(dx, dy) <= CLIP_TOLERANCES.min_length) {
            continue;
        }
        detail::append_text_direction(result, upright_text_rotation(degrees(dy, dx)));
    }
    return result;
}

bool label_footprint_in_geometry(const Entity& label, const kal::geom::Geometry* geometry) {
    if (label.points.empty() || geometry == nullptr) {
        return false;
    }
    try {
        if (geometry->is_empty()) {
            return false;
        }
        const kal::geom::Geometry footprint =
            label_footprint(label.points.front().first, label.points.front().second,
                            label.text_content, label.text_height, {label.text_rotation});
        return geometry->buffer(CLIP_TOLERANCES.relation_buffer).covers(footprint);
    } catch (const std::exception&) {
        // Cover not decided: the footprint counts as not in the geometry.
        return false;
    }
}

} // namespace kal::sketchboard::window_cutter
