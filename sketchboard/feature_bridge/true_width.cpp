// Utility conduits at true width: a thin carrier along the source line and
// two edges half the pipe dimension to either side.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

// Distance in drawing units up to which neighbouring points count as one; the same limit refuses a
// quadrilateral with a vanishing side or centreline.
constexpr double kPointTolerance = 1e-9;

// Drops consecutive repeats. Each point is compared with the last one kept, not with its input
// neighbour, so a run of tiny steps collapses until the distance adds up. A closing point equal to
// the first stays when other points lie between them.
std::vector<PointXY> cleaned(const std::vector<PointXY>& points) {
    std::vector<PointXY> kept;
    for (const PointXY& point : points) {
        if (kept.empty() || std::hypot(point.first - kept.back().first,
                                       point.second - kept.back().second) > kPointTolerance) {
            kept.push_back(point);
        }
    }
    return kept;
}

PointXY midpoint(const PointXY& a, const PointXY& b) {
    return {(a.first + b.first) / 2.0, (a.second + b.second) / 2.0};
}

EntityPtr polyline(const std::string& layer, int color, const std::vector<PointXY>& points,
                   int lineweight, const std::string& linetype) {
    auto entity = std::make_shared<DxfEntity>();
    entity->entity_type = "LWPOLYLINE";
    entity->layer = layer;
    entity->color = color;
    entity->points = points;
    entity->is_closed = false;
    entity->lineweight = lineweight;
    entity->linetype = linetype;
    return entity;
}

} // namespace

// Crosses the infinite lines p1-p2 and p3-p4; t runs along p1-p2 and may fall outside 0 to 1, as
// it does on the outer side of a corner. With (0,1)-(10,1) and (9,0)-(9,10) the denominator is
// 100, t is 0.9 and the result is (9, 1).
std::optional<PointXY> GmlFileImporter::_line_intersection(const PointXY& p1, const PointXY& p2,
                                                           const PointXY& p3, const PointXY& p4) {
    const double dx1 = p2.first - p1.first;
    const double dy1 = p2.second - p1.second;
    const double dx2 = p4.first - p3.first;
    const double dy2 = p4.second - p3.second;
    const double denominator = dx1 * dy2 - dy1 * dx2;
    if (std::abs(denominator) < 1e-9) {
        return std::nullopt;
    }
    const double t = ((p3.first - p1.first) * dy2 - (p3.second - p1.second) * dx2) / denominator;
    return PointXY{p1.first + t * dx1, p1.second + t * dy1};
}

// Shifts each segment along its left normal, so a positive offset goes left of the travel
// direction and a negative one right, then joins neighbours at their crossing: (0,0), (10,0),
// (10,10) with offset 1 gives (0,1), (9,1), (9,10). Fewer than two distinct points give an empty
// list.
std::vector<PointXY> GmlFileImporter::_offset_open_polyline(const std::vector<PointXY>& points,
                                                            double offset) const {
    const std::vector<PointXY> kept = cleaned(points);
    if (kept.size() < 2) {
        return {};
    }
    std::vector<std::pair<PointXY, PointXY>> segments;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        const auto [x1, y1] = kept[i];
        const auto [x2, y2] = kept[i + 1];
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        const double length = std::hypot(dx, dy);
        if (length <= kPointTolerance) {
            continue;
        }
        const double nx = -dy / length;
        const double ny = dx / length;
        segments.push_back(
            {{x1 + nx * offset, y1 + ny * offset}, {x2 + nx * offset, y2 + ny * offset}});
    }
    if (segments.empty()) {
        return {};
    }
    std::vector<PointXY> result{segments.front().first};
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const auto& previous = segments[i - 1];
        const auto& current = segments[i];
        const std::optional<PointXY> joint =
            _line_intersection(previous.first, previous.second, current.first, current.second);
        // Parallel neighbours have no crossing. When the line runs straight on, the two shifted
        // ends coincide and the midpoint is that same point; when it doubles back, the midpoint is
        // the source vertex.
        result.push_back(joint ? *joint : midpoint(previous.second, current.first));
    }
    result.push_back(segments.back().second);
    return result;
}

// Overwrites the first and last point of both edges in place. Both lists must hold points, since
// size() - 1 wraps on an empty one and at() then throws. The tangent is used without normalising,
// so the width holds only for a unit tangent.
void GmlFileImporter::_exact_offset_ends(const std::vector<PointXY>& points,
                                         const std::vector<double>& bulges, double half_width,
                                         std::vector<PointXY>& left, std::vector<PointXY>& right) {
    const kal::host::arc_vertices::PolylineArcPath path(points, bulges);
    const auto correct = [&](std::size_t index_left, std::size_t index_right, double distance) {
        const auto [point, tangent] = path.point_tangent(distance);
        const double ox = -tangent.second * half_width;
        const double oy = tangent.first * half_width;
        left.at(index_left) = {point.first + ox, point.second + oy};
        right.at(index_right) = {point.first - ox, point.second - oy};
    };
    correct(0, 0, 0.0);
    correct(left.size() - 1, right.size() - 1, path.length());
}

std::optional<std::vector<PointXY>> GmlFileImporter::_closed_quadrilateral_centerline(
    const std::vector<PointXY>& points, const std::optional<std::vector<double>>& bulges) {
    if (bulges) {
        for (const double bulge : *bulges) {
            if (std::abs(bulge) > 1e-12) {
                return std::nullopt;
            }
        }
    }
    const std::vector<PointXY> kept = cleaned(points);
    // Four corners plus a closing point that returns to the first, so an open four-point line is
    // refused.
    if (kept.size() != 5 || std::hypot(kept.front().first - kept.back().first,
                                       kept.front().second - kept.back().second) > 1e-6) {
        return std::nullopt;
    }
    double lengths[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const PointXY& a = kept[i];
        const PointXY& b = kept[(i + 1) % 4];
        lengths[i] = std::hypot(b.first - a.first, b.second - a.second);
    }
    if (*std::min_element(std::begin(lengths), std::end(lengths)) <= kPointTolerance) {
        return std::nullopt;
    }
    // Takes the pair of opposite sides with the smaller total as the ends and joins their
    // midpoints. A 10 by 0.2 rectangle starting along its long side has sums 20 and 0.4, so first
    // is 1 and the line runs from (10, 0.1) to (0, 0.1).
    const std::size_t first = lengths[0] + lengths[2] <= lengths[1] + lengths[3] ? 0 : 1;
    const PointXY a = midpoint(kept[first], kept[(first + 1) % 4]);
    const PointXY b = midpoint(kept[first + 2], kept[(first + 3) % 4]);
    if (std::hypot(b.first - a.first, b.second - a.second) <= kPointTolerance) {
        return std::nullopt;
    }
    return std::vector<PointXY>{a, b};
}

EntityList GmlFileImporter::_convert_gesut_dimensioned_curve(
    const std::string& gml_code, const std::vector<PointXY>& dxf_points, const std::string& layer,
    int color_aci, int lineweight, const std::string& linetype,
    const kal::host::register_features::GMLObject& obj,
    const std::optional<std::vector<double>>& bulges) const {
    if (!GESUT_DIMENSION_EDGE_CODES.contains(gml_code)) {
        return {};
    }
    const std::optional<double> dimension = _get_gesut_dimension_mm(obj);
    if (!dimension || *dimension == 0.0) {
        return {};
    }
    const std::vector<double> bulge_list = bulges.value_or(std::vector<double>{});
    const auto carrier = [&] {
        EntityPtr entity = polyline(layer, color_aci, dxf_points, 0, "CONTINUOUS");
        entity->bulges = bulge_list;
        entity->is_gesut_dimension_axis = true;
        return entity;
    };
    // The limit grows with the drawing scale, and scales below 1 count as 1. At 500 it is 750, so
    // a dimension of 600 gets no edges while 800 does, with a half width of 0.4.
    const double threshold = std::max(static_cast<double>(drawing_scale), 1.0) * 1.5;
    if (*dimension < threshold) {
        // Below the limit a SULL object outlined as a plain quadrilateral is still drawn, as a
        // single line through its middle.
        if (gml_code == "SULL") {
            if (const auto centre = _closed_quadrilateral_centerline(dxf_points, bulges)) {
                EntityPtr line = polyline(layer, color_aci, *centre, lineweight, linetype);
                line->is_decoration = true;
                return {carrier(), line};
            }
        }
        return {};
    }
    const double half_width = *dimension / 1000.0 / 2.0;
    // The offset works on straight segments, so arcs are first expanded into points.
    const std::vector<PointXY> axis =
        kal::host::arc_vertices::expanded_polyline_points(dxf_points, bulge_list, false, 0.0001);
    std::vector<PointXY> left = _offset_open_polyline(axis, half_width);
    std::vector<PointXY> right = _offset_open_polyline(axis, -half_width);
    if (left.size() < 2 || right.size() < 2) {
        return {};
    }
    // The end segments of an expanded arc are chords, whose normals differ slightly from those of
    // the arc, so the ends are set again from the true tangent. A line without bulges already has
    // exact ends.
    if (std::any_of(bulge_list.begin(), bulge_list.end(), [](double b) { return b != 0.0; })) {
        _exact_offset_ends(dxf_points, bulge_list, half_width, left, right);
    }
    EntityList result{carrier()};
    for (const std::vector<PointXY>* edge_points : {&left, &right}) {
        EntityPtr edge = polyline(layer, color_aci, *edge_points, lineweight, linetype);
        edge->is_decoration = true;
        edge->is_gesut_dimension_edge = true;
        result.push_back(edge);
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge
