// The wall band: its edges and the pairs of inclined hatches between them.

#include <cmath>
#include <numbers>
#include <optional>

#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

// Meets two lines given as a point and a direction; s counts in multiples of d1, which need not be
// of unit length. Parallel directions give nothing.
std::optional<PointXY> line_line_intersect(const PointXY& o1, const PointXY& d1, const PointXY& o2,
                                           const PointXY& d2) {
    const double cross = d1.first * d2.second - d1.second * d2.first;
    if (std::abs(cross) < 1e-12) {
        return std::nullopt;
    }
    const double s =
        ((o2.first - o1.first) * d2.second - (o2.second - o1.second) * d2.first) / cross;
    return PointXY{o1.first + s * d1.first, o1.second + s * d1.second};
}

// Places pairs of slanted hatches along the segments, at 60 degrees to them. Without hw the half
// height comes from _scale_500. Edge points that match the axis vertex for vertex let the hatches
// end on the real band edges.
EntityList generate_otdn_hatches(const GmlFileImporter& importer, const Points& dxf_points,
                                 const std::string& layer, int color_aci, bool is_closed,
                                 std::optional<double> hw, const Points& left_pts,
                                 const Points& right_pts) {
    EntityList out;
    const double half = hw ? *hw : importer._scale_500(0.25);
    const double period = importer._scale_500(5.0);
    const double gap = importer._scale_500(0.5);
    const double shift = half / std::tan(60.0 * std::numbers::pi / 180.0);
    const std::size_t n = dxf_points.size();
    // An empty line returns here, before n - 1 could wrap for an open one.
    if (n == 0) {
        return out;
    }
    const std::size_t segments = is_closed ? n : n - 1;
    // Two hatches per period give the expected count, which is checked before any entity is made.
    if (!importer._marks_within_bound(2.0 * marked_length(dxf_points, is_closed) / period)) {
        return out;
    }
    const bool clip =
        !left_pts.empty() && !right_pts.empty() && left_pts.size() == n && right_pts.size() == n;
    const auto distance = [](const PointXY& a, const PointXY& b) {
        return std::hypot(a.first - b.first, a.second - b.second);
    };
    for (std::size_t i = 0; i < segments; ++i) {
        const PointXY& p1 = dxf_points[i];
        const PointXY& p2 = dxf_points[(i + 1) % n];
        const double length = distance(p1, p2);
        if (length < 0.01) {
            continue;
        }
        const double ux = (p2.first - p1.first) / length;
        const double uy = (p2.second - p1.second) / length;
        const double vx = -uy;
        const double vy = ux;
        PointXY left_o;
        PointXY left_d;
        PointXY right_o;
        PointXY right_d;
        if (clip) {
            const std::size_t j = (i + 1) % n;
            left_o = left_pts[i];
            left_d = {left_pts[j].first - left_o.first, left_pts[j].second - left_o.second};
            right_o = right_pts[i];
            right_d = {right_pts[j].first - right_o.first, right_pts[j].second - right_o.second};
        }
        // Pairs start half a period into a segment, and the spacing begins anew at each vertex.
        // With period 5, gap 0.5 and length 12 the hatches sit at 2.5, 3.0, 7.5 and 8.0.
        for (double t = period * 0.5; t < length; t += period) {
            for (int k = 0; k < 2; ++k) {
                const double s = t + k * gap;
                // A hatch reaches shift to both sides of its centre, so one that would run past a
                // segment end by more than 0.01 is left out.
                if (s - shift < -0.01 || s + shift > length + 0.01) {
                    continue;
                }
                const PointXY c{p1.first + s * ux, p1.second + s * uy};
                // Half of the hatch vector, leaning forward towards the left edge: with half at
                // 0.25 the shift along the line is about 0.144.
                const PointXY h{shift * ux + half * vx, shift * uy + half * vy};
                PointXY a{c.first - h.first, c.second - h.second};
                PointXY b{c.first + h.first, c.second + h.second};
                if (clip) {
                    // h points to the left edge, so b is sought there and a, with h reversed, on
                    // the right edge.
                    const auto b2 = line_line_intersect(c, h, left_o, left_d);
                    const auto a2 = line_line_intersect(c, {-h.first, -h.second}, right_o, right_d);
                    // An unclipped half hatch is about 1.15 times half long. Hits at 3.5 times
                    // half or beyond, as nearly parallel edges give, are refused, and then both
                    // ends keep their unclipped places.
                    if (a2 && b2 && distance(c, *a2) < 3.5 * half &&
                        distance(c, *b2) < 3.5 * half) {
                        a = *a2;
                        b = *b2;
                    }
                }
                EntityPtr hatch = new_entity("LINE", layer, color_aci);
                hatch->points = {a, b};
                hatch->lineweight = 18;
                hatch->is_decoration = true;
                out.push_back(hatch);
            }
        }
    }
    return out;
}

EntityList generate_otdn_wall(const GmlFileImporter& importer, const Points& dxf_points,
                              const std::string& layer, int color_aci, bool is_closed,
                              bool open_ends) {
    if (dxf_points.size() < 2) {
        return {};
    }
    const double hw = importer._scale_500(0.25);
    const BandEdges edges = compute_otdn_band(dxf_points, hw, is_closed);
    EntityList out = band_edge_polylines(edges, layer, color_aci, is_closed, open_ends);
    // With nullopt the hatches take the same half width as the band, since both come from
    // _scale_500(0.25); the computed edges serve as clip lines.
    append(out, generate_otdn_hatches(importer, dxf_points, layer, color_aci, is_closed,
                                      std::nullopt, edges.left, edges.right));
    return out;
}

} // namespace kal::sketchboard::feature_bridge::detail
