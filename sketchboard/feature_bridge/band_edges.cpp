// The two edges of a band along an axis: mitred offsets at the vertices,
// the mitre held to three half-widths at sharp turns.

#include <algorithm>
#include <cmath>
#include <optional>

#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

// From two points up, both edges get one vertex for each axis point, at the same index, since no
// segment is left without a normal. Fewer points give empty edges, which the callers test for.
BandEdges compute_otdn_band(const Points& dxf_points, double hw, bool is_closed) {
    BandEdges edges;
    const std::size_t n = dxf_points.size();
    if (n < 2) {
        return edges;
    }
    const std::size_t s = is_closed ? n : n - 1;
    std::vector<std::optional<PointXY>> normals(s);
    for (std::size_t i = 0; i < s; ++i) {
        const PointXY& a = dxf_points[i];
        const PointXY& b = dxf_points[(i + 1) % n];
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length >= 1e-9) {
            normals[i] = PointXY{-dy / length, dx / length};
        }
    }
    for (std::size_t i = 0; i < s; ++i) {
        if (normals[i]) {
            continue;
        }
        // A segment without length borrows the normal of the next one that has it, wrapping past
        // the end of the list. When all the points coincide there is none to borrow and (0, 1)
        // stands in.
        for (std::size_t j = 1; j < s; ++j) {
            if (normals[(i + j) % s]) {
                normals[i] = normals[(i + j) % s];
                break;
            }
        }
        if (!normals[i]) {
            normals[i] = PointXY{0.0, 1.0};
        }
    }
    edges.left.reserve(n);
    edges.right.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<PointXY> previous;
        std::optional<PointXY> next;
        if (is_closed) {
            previous = normals[(i + s - 1) % s];
            next = normals[i % s];
        } else {
            if (i > 0) {
                previous = normals[i - 1];
            }
            if (i < n - 1) {
                next = normals[i];
            }
        }
        if (!previous && !next) {
            continue;
        }
        PointXY m;
        double d = hw;
        if (!previous || !next) {
            m = previous ? *previous : *next;
        } else {
            const double qx = previous->first + next->first;
            const double qy = previous->second + next->second;
            const double q = std::sqrt(qx * qx + qy * qy);
            // Where the axis doubles back on itself the two normals cancel and have no bisector.
            // The vertex then keeps the incoming normal and the plain half-width, which also
            // avoids dividing by zero.
            if (q < 1e-9) {
                m = *previous;
            } else {
                m = {qx / q, qy / q};
                const double c = previous->first * next->first + previous->second * next->second;
                // (1 + c) / 2 is the squared cosine of half the turn, so hw / sqrt(k) keeps the
                // edge hw away from both segments. A right angle has c = 0, k = 0.5 and d = 1.414
                // hw. At a turn of 150 degrees k is 0.067, and the mitre of 3.86 hw is held to 3
                // hw.
                const double k = std::max(0.05, (1.0 + c) / 2.0);
                d = std::min(3.0 * hw, hw / std::sqrt(k));
            }
        }
        const PointXY& p = dxf_points[i];
        edges.left.emplace_back(p.first + d * m.first, p.second + d * m.second);
        edges.right.emplace_back(p.first - d * m.first, p.second - d * m.second);
    }
    return edges;
}

} // namespace kal::sketchboard::feature_bridge::detail

namespace kal::sketchboard::feature_bridge::detail {

// An empty linetype leaves the entity with whatever new_entity gave it.
EntityList band_edge_polylines(const BandEdges& edges, const std::string& layer, int color,
                               bool is_closed, bool open_ends, const std::string& linetype) {
    EntityList out;
    const auto polyline = [&](const Points& points, bool closed) {
        EntityPtr e = new_entity("LWPOLYLINE", layer, color);
        e->points = points;
        e->is_closed = closed;
        e->lineweight = 18;
        if (!linetype.empty()) {
            e->linetype = linetype;
        }
        out.push_back(e);
    };
    if (is_closed || open_ends) {
        for (const Points* edge : {&edges.left, &edges.right}) {
            if (!edge->empty()) {
                polyline(*edge, is_closed);
            }
        }
        return out;
    }
    if (!edges.left.empty()) {
        // The right edge is reversed so that the outline doesn't cross itself, and the closed flag
        // draws the cap at the start. An axis from (0, 0) to (10, 0) with hw 0.25 gives (0, 0.25),
        // (10, 0.25), (10, -0.25), (0, -0.25).
        Points outline = edges.left;
        outline.insert(outline.end(), edges.right.rbegin(), edges.right.rend());
        polyline(outline, true);
    }
    return out;
}

} // namespace kal::sketchboard::feature_bridge::detail
