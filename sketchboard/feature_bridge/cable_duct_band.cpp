// The cable duct: a narrow band about its axis with strokes across it at a
// fixed step, both following the arcs of a curved axis.

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/core/plugin.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

// The axis is treated as open throughout. Its edges are offset from chords, while the strokes of a
// curved axis are placed from the route itself and so stand square to the arc.
EntityList generate_sukl_decoration(const GmlFileImporter& importer, const Points& source_points,
                                    const std::string& layer, int color_aci, bool open_ends,
                                    const Bulges& bulges) {
    namespace av = kal::host::arc_vertices;
    EntityList out;
    if (source_points.size() < 2) {
        return out;
    }
    // Stays empty for a straight axis; whether it holds a path decides below between chord and arc
    // measurements.
    std::optional<av::PolylineArcPath> route;
    if (std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0.0; })) {
        route =
            kal::plugin::require_module<av::Api>(av::MODULE_NAME)->make_path(source_points, bulges);
    }
    const Points points =
        route ? av::expanded_polyline_points(source_points, bulges, false, 0.0001) : source_points;
    const double hw = importer._scale_500(0.25);
    const double step = importer._scale_500(0.35);
    BandEdges edges = compute_otdn_band(points, hw, false);
    if (route && !edges.left.empty() && !edges.right.empty()) {
        GmlFileImporter::_exact_offset_ends(source_points, bulges, hw, edges.left, edges.right);
    }
    out = band_edge_polylines(edges, layer, color_aci, false, open_ends);

    std::vector<double> seg_lengths;
    std::vector<double> cum_lengths = {0.0};
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        seg_lengths.push_back(std::hypot(points[i + 1].first - points[i].first,
                                         points[i + 1].second - points[i].second));
        cum_lengths.push_back(cum_lengths.back() + seg_lengths.back());
    }
    // On a curved axis this is the arc length, a little more than the sum of the chords. Stations
    // past that sum stay with the last chord, because the cursor stops there.
    const double total_len = route ? route->length() : cum_lengths.back();
    if (total_len < step || seg_lengths.empty() ||
        !importer._marks_within_bound(total_len / step)) {
        return out;
    }
    // Positions only grow, so the chord that holds each, and the arc segment
    // of the route, are found by cursors moving forward.
    std::size_t seg_idx = 0;
    av::PathCursor arc_cursor;
    // Neither end of the duct gets a stroke. With a step of 0.35 and a length of 1.05 the strokes
    // stand at 0.35 and 0.70; the next station, 1.05, is past the limit of 1.04.
    for (double d = step; d < total_len - 0.01; d += step) {
        // A station on a vertex stays with the earlier chord. With cumulative lengths 0, 0.7 and
        // 2, the station 0.7 gives t = 1 on the first chord, and 1.05 lies 0.35 along the second.
        while (seg_idx + 1 < seg_lengths.size() && cum_lengths[seg_idx + 1] < d - 1e-9) {
            ++seg_idx;
        }
        const double local_d = d - cum_lengths[seg_idx];
        const double sl = seg_lengths[seg_idx];
        // Passing over very short chords keeps the divisions by sl away from zero.
        if (sl < 0.01) {
            continue;
        }
        const PointXY& a = points[seg_idx];
        const PointXY& b = points[seg_idx + 1];
        const double t = local_d / sl;
        PointXY c{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
        PointXY n{-(b.second - a.second) / sl, (b.first - a.first) / sl};
        if (route) {
            const auto [point, tangent] = route->point_tangent(d, arc_cursor);
            c = point;
            n = {-tangent.second, tangent.first};
        }
        EntityPtr stroke = new_entity("LWPOLYLINE", layer, color_aci);
        stroke->points = {{c.first + hw * n.first, c.second + hw * n.second},
                          {c.first - hw * n.first, c.second - hw * n.second}};
        stroke->is_closed = false;
        stroke->lineweight = 18;
        out.push_back(stroke);
    }
    return out;
}

} // namespace kal::sketchboard::feature_bridge::detail
