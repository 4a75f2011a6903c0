// The anchors at which a rotated label fits wholly inside a convex polygon.
// For each rotation the region the footprint's centre may take is a large
// rectangle cut by one inward-shifted half-plane per polygon edge; a fixed
// set of points of that region is proposed and each point whose footprint
// the polygon covers becomes a candidate.

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;

/// A side value at least this small still counts as inside.
constexpr double INSIDE_TOLERANCE = -1e-12;
/// Side values closer than this cannot place an intersection.
constexpr double SIDE_DIFFERENCE_FLOOR = 1e-18;
/// Candidate keys compare anchors and rotations in millionths.
constexpr double KEY_SCALE = 1000000.0;

/// The convex polygon a label must lie in, examined once per call.
struct PreparedPolygon {
    std::vector<Coord> vertices; // counter-clockwise, first not repeated
    kal::geom::Bounds bounds;
    Coord centroid;
};

std::optional<PreparedPolygon> prepare_polygon(const Geometry& polygon) {
    try {
        const double excess = polygon.convex_hull().difference(polygon).area();
        if (excess > std::max(polygon.area() * 1e-9, CLIP_TOLERANCES.min_area)) {
            return std::nullopt;
        }
        const std::vector<Coord> ring = polygon.exterior_ring_coords();
        if (ring.size() < 4) { // fewer than three vertices besides the closing one
            return std::nullopt;
        }
        PreparedPolygon prepared;
        prepared.vertices.assign(ring.begin(), ring.end() - 1);
        if (!kal::geom::is_ccw(ring)) {
            std::reverse(prepared.vertices.begin(), prepared.vertices.end());
        }
        prepared.bounds = polygon.bounds();
        const std::vector<Coord> centre = polygon.centroid().coords();
        if (centre.empty()) {
            return std::nullopt;
        }
        prepared.centroid = centre.front();
        return prepared;
    } catch (const kal::GeometryError&) {
        // Not prepared, as a polygon that is not convex: the polygon gets no local candidates.
        return std::nullopt;
    }
}

Coord point_of(const Geometry& point) {
    const std::vector<Coord> coords = point.coords();
    if (coords.empty()) {
        throw kal::GeometryError("empty point");
    }
    return coords.front();
}

/// The candidates of one rotation, appended in the order of the proposed centres.
void append_rotation_candidates(const Geometry& polygon, const PreparedPolygon& prepared,
                                const std::string& text, double text_height, double theta,
                                double margin_s, std::set<std::tuple<double, double, double>>& seen,
                                std::vector<LocalLabelCandidate>& candidates) {
    const kal::geom::Bounds upright = label_footprint(0.0, 0.0, text, text_height, {0.0}).bounds();
    const double hw = (upright.maxx - upright.minx) / 2.0;
    const double hh = (upright.maxy - upright.miny) / 2.0;
    const double radians = theta * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);

    const kal::geom::Bounds& b = prepared.bounds;
    std::vector<Coord> region{{b.minx - margin_s, b.miny - margin_s},
                              {b.maxx + margin_s, b.miny - margin_s},
                              {b.maxx + margin_s, b.maxy + margin_s},
                              {b.minx - margin_s, b.maxy + margin_s}};
    const std::vector<Coord>& vertices = prepared.vertices;
    for (std::size_t i = 0; i < vertices.size() && !region.empty(); ++i) {
        const Coord& start = vertices[i];
        const Coord& end = vertices[(i + 1) % vertices.size()];
        const double dx = end.x - start.x;
        const double dy = end.y - start.y;
        const double margin = hw * std::fabs(dx * s - dy * c) + hh * std::fabs(dx * c + dy * s);
        region = clip_convex_centre_region_half_plane(region, dx, dy, start.x, start.y, margin);
    }
    if (region.empty()) {
        return;
    }
    const Geometry region_polygon =
        kal::geom::polygon(region); // fewer than three points: no region
    if (region_polygon.is_empty()) {
        return;
    }

    std::vector<Coord> centres{point_of(region_polygon.centroid()),
                               point_of(region_polygon.point_on_surface())};
    const Coord& towards = prepared.centroid;
    for (std::size_t i = 0; i < region.size(); ++i) {
        const Coord& p = region[i];
        const Coord& q = region[(i + 1) % region.size()];
        centres.push_back(p);
        centres.push_back({(p.x + q.x) / 2.0, (p.y + q.y) / 2.0});
        centres.push_back({p.x + 1e-6 * (towards.x - p.x), p.y + 1e-6 * (towards.y - p.y)});
        centres.push_back({p.x + 0.001 * (towards.x - p.x), p.y + 0.001 * (towards.y - p.y)});
    }

    // The centre of the turned footprint relative to its insertion point.
    const Coord offset = point_of(label_footprint(0.0, 0.0, text, text_height, {theta}).centroid());
    for (const Coord& centre : centres) {
        const Coord anchor{centre.x - offset.x, centre.y - offset.y};
        Geometry footprint = label_footprint(anchor.x, anchor.y, text, text_height, {theta});
        if (!polygon.covers(footprint)) {
            continue;
        }
        const auto key = std::make_tuple(kal::py::round_half_even(anchor.x * KEY_SCALE),
                                         kal::py::round_half_even(anchor.y * KEY_SCALE),
                                         kal::py::round_half_even(theta * KEY_SCALE));
        if (!seen.insert(key).second) {
            continue;
        }
        candidates.push_back(
            LocalLabelCandidate{{anchor.x, anchor.y}, theta, text_height, std::move(footprint)});
    }
}

} // namespace

std::vector<kal::geom::Coord>
clip_convex_centre_region_half_plane(const std::vector<kal::geom::Coord>& vertices, double edge_dx,
                                     double edge_dy, double edge_x, double edge_y, double margin) {
    std::vector<Coord> output;
    if (vertices.empty()) {
        return output;
    }
    const auto side = [&](const Coord& point) {
        return edge_dx * (point.y - edge_y) - edge_dy * (point.x - edge_x) - margin;
    };
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Coord& current = vertices[i];
        const Coord& next = vertices[(i + 1) % vertices.size()];
        const double s_c = side(current);
        const double s_n = side(next);
        const bool current_inside = s_c >= INSIDE_TOLERANCE;
        const bool next_inside = s_n >= INSIDE_TOLERANCE;
        if (current_inside) {
            output.push_back(current);
        }
        if (current_inside == next_inside) {
            continue;
        }
        const double d = s_c - s_n;
        if (std::fabs(d) <= SIDE_DIFFERENCE_FLOOR) {
            continue;
        }
        const double t = s_c / d;
        output.push_back(
            {current.x + t * (next.x - current.x), current.y + t * (next.y - current.y)});
    }
    return output;
}

std::vector<LocalLabelCandidate>
local_contained_label_candidates(const kal::geom::Geometry* polygon, const std::string& text,
                                 double text_height, const std::vector<double>& rotations) {
    std::vector<LocalLabelCandidate> candidates;
    if (polygon == nullptr || polygon->is_empty() ||
        polygon->type_id() != kal::geom::GeometryType::Polygon ||
        !polygon->interior_rings_coords().empty()) {
        return candidates;
    }
    const std::optional<PreparedPolygon> prepared = prepare_polygon(*polygon);
    if (!prepared) {
        return candidates;
    }
    const kal::geom::Bounds& b = prepared->bounds;
    const double margin_s = std::max({b.maxx - b.minx, b.maxy - b.miny, 1.0}) + 1.0;
    std::set<std::tuple<double, double, double>> seen; // shared by all rotations
    for (const double theta : rotations) {
        try {
            append_rotation_candidates(*polygon, *prepared, text, text_height, theta, margin_s,
                                       seen, candidates);
        } catch (const std::exception&) {
            // this rotation ends here; what it found stays
        }
    }
    return candidates;
}

} // namespace kal::sketchboard::window_cutter
