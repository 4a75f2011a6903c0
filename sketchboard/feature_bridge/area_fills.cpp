// Area fills: the dot fill of OTBJ and EGBJ, an axis-parallel stair
// hatching, its scan-line crossings and the crossing test of a point.

#include <algorithm>
#include <cmath>
#include <string>

#include "common/geom/geometry.hpp"
#include "common/geom/planar.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail::areas {

namespace {

// Fills a ring with dots or parallel lines by sweeping its bounding box at a scaled spacing and
// keeping what falls inside. Dots are tested row by row against the sorted crossings of that row;
// stair lines are cut directly from paired crossings. Both generators first check the point count,
// the spacing and the expected number of marks, and return an empty list if any check fails.
struct Box {
    double min_x;
    double min_y;
    double max_x;
    double max_y;
};

// Needs at least one point, because the box starts from the first one; both callers have already
// required three.
Box bounding_box(const Points& points) {
    Box box{points.front().first, points.front().second, points.front().first,
            points.front().second};
    for (const PointXY& p : points) {
        box.min_x = std::min(box.min_x, p.first);
        box.max_x = std::max(box.max_x, p.first);
        box.min_y = std::min(box.min_y, p.second);
        box.max_y = std::max(box.max_y, p.second);
    }
    return box;
}

/// The crossings of the line `along` = v with the ring, paired; `flip` reads
/// the points with their axes exchanged.
std::vector<std::pair<double, double>> scan_pairs(double v, const Points& polygon, bool flip) {
    std::vector<double> values;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PointXY& a = polygon[i];
        const PointXY& b = polygon[(i + 1) % n];
        // The first value of each end is the one compared with v, the second the one reported.
        // With flip set, the same code serves horizontal scan lines.
        const double a1 = flip ? a.second : a.first;
        const double a2 = flip ? a.first : a.second;
        const double b1 = flip ? b.second : b.first;
        const double b2 = flip ? b.first : b.second;
        // Edges parallel to the scan line are left out, since the division below would be by
        // nearly zero. The negated comparison also rejects NaN.
        if (!((a1 <= v && v <= b1) || (b1 <= v && v <= a1)) || !(std::abs(b1 - a1) > 1e-10)) {
            continue;
        }
        const double t = (v - a1) / (b1 - a1);
        if (t >= 0.0 && t <= 1.0) {
            // Linear interpolation along the edge: from (0, 0) to (4, 2) with v = 1, t is 0.25 and
            // the crossing lies at 0.5.
            values.push_back(a2 + t * (b2 - a2));
        }
    }
    // Crossings arrive in edge order, so they must be sorted before neighbours can be paired as
    // entry and exit.
    std::sort(values.begin(), values.end());
    std::vector<std::pair<double, double>> pairs;
    // Sorted values 1, 4, 6, 9 give the pairs (1, 4) and (6, 9). A last value without a partner is
    // dropped.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        pairs.emplace_back(values[i], values[i + 1]);
    }
    return pairs;
}

EntityPtr line_entity(const std::string& layer, int color, const PointXY& a, const PointXY& b) {
    EntityPtr line = new_entity("LINE", layer, color);
    line->points = {a, b};
    line->lineweight = 18;
    return line;
}

} // namespace

std::vector<std::pair<double, double>> line_polygon_intersections_vertical(double x,
                                                                           const Points& polygon) {
    return scan_pairs(x, polygon, false);
}

std::vector<std::pair<double, double>>
line_polygon_intersections_horizontal(double y, const Points& polygon) {
    return scan_pairs(y, polygon, true);
}

// The common even-odd rule; RowCrossings keeps the same crossings, sorted.
bool point_in_polygon(double px, double py, const Points& polygon) {
    return kal::geom::point_in_ring(px, py, polygon);
}

// Gathers the crossings of one row once, so that many points on the row can be tested by binary
// search. Starting j at the last vertex includes the closing edge.
RowCrossings::RowCrossings(double py, const Points& polygon) {
    const std::size_t n = polygon.size();
    if (n == 0) {
        return;
    }
    std::size_t j = n - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [xi, yi] = polygon[i];
        const auto [xj, yj] = polygon[j];
        // A vertex exactly on the row counts as not above it, so a boundary passing through it is
        // counted once. Horizontal edges have both ends on the same side and never reach the
        // division by yj - yi.
        if ((yi > py) != (yj > py)) {
            m_xs.push_back((xj - xi) * (py - yi) / (yj - yi) + xi);
        }
        j = i;
    }
    std::sort(m_xs.begin(), m_xs.end());
}

bool RowCrossings::inside(double px) const {
    // The crossings right of px (px < x) each invert the answer.
    const auto right = m_xs.end() - std::upper_bound(m_xs.begin(), m_xs.end(), px);
    // With crossings 2 and 5, px = 3 has one to its right and is inside, while px = 6 has none and
    // is outside. A point exactly on 2 is inside, one on 5 is not.
    return right % 2 == 1;
}

EntityList generate_line_fill(const GmlFileImporter& importer, const std::string& code,
                              const Points& points, const std::string& layer, int color) {
    if (code == "OTBJ" || code == "EGBJ") {
        return generate_dot_fill(importer, points, layer, color);
    }
    return {};
}

EntityList generate_dot_fill(const GmlFileImporter& importer, const Points& points,
                             const std::string& layer, int color) {
    EntityList dots;
    if (points.size() < 3) {
        return dots;
    }
    const Box box = bounding_box(points);
    const double sx = importer._scale_500(1.0);
    const double sy = importer._scale_500(0.5);
    const double radius = importer._scale_500(0.09);
    // Positive steps are required or the loops below would never advance. The product of columns
    // and rows estimates the dots before any entity is made.
    if (!(sx > 0.0) || !(sy > 0.0) ||
        !importer._marks_within_bound((box.max_x - box.min_x) / sx *
                                      ((box.max_y - box.min_y) / sy))) {
        return dots;
    }
    // The grid starts half a step in from the box. With steps of 1 and 0.5, a box 3 wide and 2
    // high gets 3 columns and 4 rows, so 12 candidates.
    for (double y = box.min_y + sy / 2.0; y < box.max_y; y += sy) {
        const RowCrossings row(y, points);
        for (double x = box.min_x + sx / 2.0; x < box.max_x; x += sx) {
            if (row.inside(x)) {
                EntityPtr dot = new_entity("CIRCLE", layer, color);
                dot->points = {{x, y}};
                dot->radius = radius;
                dots.push_back(dot);
            }
        }
    }
    return dots;
}

EntityList generate_stair_fill(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color) {
    EntityList lines;
    if (points.size() < 3) {
        return lines;
    }
    const Box box = bounding_box(points);
    const double spacing = importer._scale_500(0.5);
    if (!(spacing > 0.0) || !importer._marks_within_bound(
                                std::max(box.max_x - box.min_x, box.max_y - box.min_y) / spacing)) {
        return lines;
    }
    // Lines run across the shorter side of the box and are spaced along the longer one; equal
    // sides give vertical lines.
    if (box.max_x - box.min_x >= box.max_y - box.min_y) {
        for (double x = box.min_x + spacing; x < box.max_x; x += spacing) {
            // A concave ring can be cut several times by one line, and each pair becomes a
            // separate entity.
            for (const auto& [y1, y2] : line_polygon_intersections_vertical(x, points)) {
                lines.push_back(line_entity(layer, color, {x, y1}, {x, y2}));
            }
        }
    } else {
        for (double y = box.min_y + spacing; y < box.max_y; y += spacing) {
            for (const auto& [x1, x2] : line_polygon_intersections_horizontal(y, points)) {
                lines.push_back(line_entity(layer, color, {x1, y}, {x2, y}));
            }
        }
    }
    return lines;
}

} // namespace kal::sketchboard::feature_bridge::detail::areas
