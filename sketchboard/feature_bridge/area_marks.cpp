// Small marks of single area codes: the sport symbols, the corner squares
// of OTDA areas and the centre dot of OTDO areas.

#include "sketchboard/feature_bridge/detail/area_marks.hpp"

#include <cmath>

#include "common/geom/geometry.hpp"
#include "common/geom/planar.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

// Builds small marks from a ring's vertices, with sizes and offsets passed through the importer's
// scale. Sport symbols and the centre dot are placed around the mean of the vertices, while corner
// squares are laid along each edge on the inner side. Rings with fewer than three points give no
// marks. The offsets in the tables are unscaled and relative to the symbol's centre.
const std::vector<PointXY> OTSP_CIRCLE_OFFSETS = {
    {0.0, 0.5}, {1.0, -0.25}, {-1.0, -0.25}, {2.0, 0.5}, {-2.0, 0.5}};
const std::vector<PointXY> OTSZ_CIRCLE_OFFSETS = {{0.0, -0.75}, {-1.0, 0.0}, {1.0, 0.0}};

// Averages the listed vertices, which is not the centroid of the area. A square from (0, 0) to (4,
// 4) gives (2, 2), but with its first corner repeated at the end it gives (1.6, 1.6). The list
// must not be empty, or the division is 0 / 0.
PointXY vertex_mean(const Points& points) {
    double x = 0.0;
    double y = 0.0;
    for (const auto& [px, py] : points) {
        x += px;
        y += py;
    }
    const auto n = static_cast<double>(points.size());
    return {x / n, y / n};
}

EntityList generate_sport_symbol_at(const GmlFileImporter& importer, const std::string& gml_code,
                                    double cx, double cy, const std::string& layer, int color_aci) {
    EntityList out;
    // The code picks a table by pointer, without a copy; any other code leaves null and yields an
    // empty list.
    const std::vector<PointXY>* offsets = gml_code == "OTSP"   ? &OTSP_CIRCLE_OFFSETS
                                          : gml_code == "OTSZ" ? &OTSZ_CIRCLE_OFFSETS
                                                               : nullptr;
    if (offsets == nullptr) {
        return out;
    }
    std::vector<PointXY> scaled;
    for (const auto& [dx, dy] : *offsets) {
        scaled.emplace_back(importer._scale_500(dx), importer._scale_500(dy));
    }
    const double radius = importer._scale_500(0.75);
    for (const auto& [dx, dy] : scaled) {
        EntityPtr c = new_entity("CIRCLE", layer, color_aci);
        c->points = {{cx + dx, cy + dy}};
        c->radius = radius;
        c->fill_color = -1;
        out.push_back(c);
    }
    return out;
}

EntityList generate_sport_fill_circles(const GmlFileImporter& importer, const std::string& gml_code,
                                       const Points& dxf_points, const std::string& layer,
                                       int color_aci) {
    if (dxf_points.size() < 3) {
        return {};
    }
    const auto [cx, cy] = vertex_mean(dxf_points);
    return generate_sport_symbol_at(importer, gml_code, cx, cy, layer, color_aci);
}

EntityList generate_otda_squares(const GmlFileImporter& importer, const Points& dxf_points,
                                 const std::string& layer, int color_aci) {
    EntityList out;
    if (dxf_points.size() < 3) {
        return out;
    }
    const double s = importer._scale_500(0.5);
    Points points = dxf_points;
    // A repeated closing point is dropped so that each remaining index stands for one real edge.
    // The size test keeps a three-point ring from shrinking to two.
    if (points.size() > 3 && std::hypot(points.back().first - points.front().first,
                                        points.back().second - points.front().second) < 0.01) {
        points.pop_back();
    }
    const std::size_t n = points.size();
    const double area = kal::geom::doubled_signed_area(points);
    const bool clockwise = area < 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const PointXY& p = points[i];
        const PointXY& q = points[(i + 1) % n];
        const double dx = q.first - p.first;
        const double dy = q.second - p.second;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Very short edges get no square, which also keeps the division by length away from zero.
        if (length < 0.01) {
            continue;
        }
        const double ux = dx / length;
        const double uy = dy / length;
        // Turns the edge direction a quarter turn towards the interior, which lies left of a
        // counterclockwise ring and right of a clockwise one. For a counterclockwise edge pointing
        // along +x, the result is +y.
        const double mx = clockwise ? uy : -uy;
        const double my = clockwise ? -ux : ux;
        EntityPtr square = new_entity("LWPOLYLINE", layer, color_aci);
        // The path goes inwards from the corner, along the edge direction and back to the edge.
        // With p at (0, 0), an edge along +x and s = 0.5, it visits (0, 0), (0, 0.5), (0.5, 0.5)
        // and (0.5, 0).
        square->points = {p,
                          {p.first + s * mx, p.second + s * my},
                          {p.first + s * ux + s * mx, p.second + s * uy + s * my},
                          {p.first + s * ux, p.second + s * uy}};
        // Left open because the fourth side would lie on the edge of the outline itself.
        square->is_closed = false;
        square->lineweight = 18;
        out.push_back(square);
    }
    return out;
}

EntityList generate_otdo_center_dot(const GmlFileImporter& importer, const Points& dxf_points,
                                    const std::string& layer, int color_aci) {
    if (dxf_points.size() < 3) {
        return {};
    }
    EntityPtr dot = new_entity("CIRCLE", layer, color_aci);
    // Uses the same vertex mean as the sport symbols, so the dot follows the vertices rather than
    // the area.
    dot->points = {vertex_mean(dxf_points)};
    dot->radius = importer._scale_500(0.5);
    dot->fill_color = color_aci;
    return {dot};
}

} // namespace kal::sketchboard::feature_bridge::detail
