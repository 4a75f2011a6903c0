// The bands of linear objects: walls, curbs, walls of masonry and screens
// along straight axes, the same edges with their marks bent onto the arcs
// of a curved axis, and the screen's row of triangles.

#include <algorithm>
#include <cmath>

#include "common/core/plugin.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace av = kal::host::arc_vertices;

// An empty list counts as straight. The comparison is exact, so even a bulge of 1e-12 sends the
// whole axis down the curved path.
bool has_arcs(const Bulges& bulges) {
    return std::any_of(bulges.begin(), bulges.end(), [](double b) { return b != 0.0; });
}

} // namespace

// The edges go into the list first and the triangles after them; curved_band_decorations relies on
// that order when it removes the leading entity. Fewer than two points give an empty list.
EntityList generate_otky_screen(const GmlFileImporter& importer, const Points& dxf_points,
                                const std::string& layer, int color_aci, bool open_ends,
                                bool is_closed) {
    EntityList out;
    const std::size_t n = dxf_points.size();
    if (n < 2) {
        return out;
    }
    const double hw = importer._scale_500(0.25);
    const double b = importer._scale_500(1.5);
    const double spacing = importer._scale_500(10.0);
    const double hb = b / 2.0;
    out = band_edge_polylines(compute_otdn_band(dxf_points, hw, is_closed), layer, color_aci,
                              is_closed, open_ends);
    const std::size_t segments = is_closed ? n : n - 1;
    // Axis length over spacing estimates the number of triangles. Past the importer's bound the
    // screen keeps its edges and gets no triangles.
    if (!importer._marks_within_bound(marked_length(dxf_points, is_closed) / spacing)) {
        return out;
    }
    for (std::size_t i = 0; i < segments; ++i) {
        const PointXY& a = dxf_points[i];
        const PointXY& e = dxf_points[(i + 1) % n];
        const double dx = e.first - a.first;
        const double dy = e.second - a.second;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length < 0.01) {
            continue;
        }
        const double ux = dx / length;
        const double uy = dy / length;
        const double nx = -uy;
        const double ny = ux;
        // The stations start afresh in each segment, half a spacing in. If _scale_500 gave back
        // its argument, a segment 22 long would get triangles at 5 and 15.
        for (double t = spacing * 0.5; t < length; t += spacing) {
            // The base must fit within its segment, give or take 0.01. With the same figures hb is
            // 0.75, so in a segment 5.5 long the triangle at 5 would end its base at 5.75, past
            // 5.51, and is left out.
            if (t - hb < -0.01 || t + hb > length + 0.01) {
                continue;
            }
            EntityPtr triangle = new_entity("LWPOLYLINE", layer, color_aci);
            // The base lies on the edge at the minus side of the normal and the apex on the other
            // edge, so reversing the axis points turns the triangles round.
            triangle->points = {
                {a.first + (t - hb) * ux - hw * nx, a.second + (t - hb) * uy - hw * ny},
                {a.first + (t + hb) * ux - hw * nx, a.second + (t + hb) * uy - hw * ny},
                {a.first + t * ux + hw * nx, a.second + t * uy + hw * ny}};
            triangle->is_closed = true;
            triangle->lineweight = 18;
            triangle->is_decoration = true;
            out.push_back(triangle);
        }
    }
    return out;
}

EntityList curved_band_decorations(const GmlFileImporter& importer, const std::string& code,
                                   const Points& points, const Bulges& bulges,
                                   const std::string& layer, int color, bool closed,
                                   bool open_ends) {
    const Points pts = av::expanded_polyline_points(points, bulges, closed, 0.0001);
    const double hw = importer._scale_500(0.25);
    BandEdges edges = compute_otdn_band(pts, hw, closed);
    if (edges.left.empty() || edges.right.empty()) {
        return {};
    }
    // The ends of an open axis took their normals from the first and last chords, which are turned
    // slightly from the arc's own. They are worked over here with the source points and bulges; a
    // closed axis has no ends.
    if (!closed) {
        GmlFileImporter::_exact_offset_ends(points, bulges, hw, edges.left, edges.right);
    }
    std::vector<Points> polylines;
    if (closed || open_ends) {
        polylines = {edges.left, edges.right};
    } else {
        Points outline = edges.left;
        outline.insert(outline.end(), edges.right.rbegin(), edges.right.rend());
        polylines = {outline};
    }
    EntityList out;
    for (const Points& polyline : polylines) {
        EntityPtr e = new_entity("LWPOLYLINE", layer, color);
        e->points = polyline;
        e->lineweight = 18;
        e->is_decoration = true;
        e->linetype = code == "OTWM" ? "GM_DASH_04" : "CONTINUOUS";
        e->is_closed = closed ? true : !open_ends;
        out.push_back(e);
    }
    if (code != "OTDN" && code != "OTKY") {
        return out;
    }
    const std::size_t n = points.size();
    const std::size_t segments = closed ? n : (n == 0 ? 0 : n - 1);
    const auto arcs = kal::plugin::require_module<av::Api>(av::MODULE_NAME);
    for (std::size_t i = 0; i < segments; ++i) {
        const double b = i < bulges.size() ? bulges[i] : 0.0;
        const av::PolylineArcPath path = arcs->make_path({points[i], points[(i + 1) % n]}, {b});
        const double length = path.length();
        // The source segment is laid out flat, so the generators for straight axes can serve it: x
        // is then the distance along the arc and y the offset from it.
        const Points unrolled = {{0.0, 0.0}, {length, 0.0}};
        EntityList marks;
        if (code == "OTDN") {
            marks = generate_otdn_hatches(importer, unrolled, layer, color);
        } else {
            marks = generate_otky_screen(importer, unrolled, layer, color);
            // The curved edges are in the list already, so the flat edge entity that the screen
            // puts first is dropped.
            if (!marks.empty()) {
                marks.erase(marks.begin());
            }
        }
        for (const EntityPtr& mark : marks) {
            for (auto& p : mark->points) {
                // Bending moves the vertices and leaves the sides straight. A vertex at (5, 0.25),
                // where the tangent at distance 5 is (0, 1), lands at the arc point with 0.25
                // taken from its x and its y unchanged.
                const auto [point, tangent] = path.point_tangent(p.first);
                const double v = p.second;
                p = {point.first - v * tangent.second, point.second + v * tangent.first};
            }
            mark->is_decoration = true;
            out.push_back(mark);
        }
    }
    return out;
}

EntityList generate_band_decorations(const GmlFileImporter& importer, const std::string& gml_code,
                                     const Points& dxf_points, const std::string& layer,
                                     int color_aci, bool is_closed, bool open_ends,
                                     const Bulges& bulges) {
    // Arcs are tested first because the straight builders below take no bulges and would cut
    // across the curve.
    if (has_arcs(bulges)) {
        return curved_band_decorations(importer, gml_code, dxf_points, bulges, layer, color_aci,
                                       is_closed, open_ends);
    }
    const double hw = importer._scale_500(0.25);
    EntityList out;
    if (gml_code == "OTDN") {
        out = generate_otdn_wall(importer, dxf_points, layer, color_aci, is_closed, open_ends);
    } else if (gml_code == "OTKR" || gml_code == "OTWM") {
        out = band_edge_polylines(compute_otdn_band(dxf_points, hw, is_closed), layer, color_aci,
                                  is_closed, open_ends, gml_code == "OTWM" ? "GM_DASH_04" : "");
    } else if (gml_code == "OTKY") {
        // A closed screen given without its first point repeated is drawn
        // round: its closing segment gets its edges and triangles too.
        const bool ring =
            is_closed && dxf_points.size() >= 2 && dxf_points.back() != dxf_points.front();
        // The ring test is exact. Points A, B, C, A already list the closing segment and run as an
        // open axis; with A, B, C the screen's modulo adds the segment from C to A.
        out = generate_otky_screen(importer, dxf_points, layer, color_aci, open_ends, ring);
    }
    // band_edge_polylines leaves this flag alone, so the straight edges are marked here.
    for (const EntityPtr& e : out) {
        e->is_decoration = true;
    }
    return out;
}

} // namespace kal::sketchboard::feature_bridge::detail
