// Density limits of symbol fills: the spacing of a fill grows so that one
// area never gets more symbols, or more grid candidates, than the limits.

#include <algorithm>
#include <cmath>
#include <vector>

#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

// Shoelace sum over the outline, with previous starting at the last point so that the closing edge
// counts too. A repeated closing point adds a zero term, and the absolute value makes the result
// independent of the drawing direction. The square (0,0), (2,0), (2,2), (0,2) sums to 8 and gives
// 4.
double GmlFileImporter::_polygon_area_abs(const std::vector<PointXY>& points) {
    if (points.size() < 3) {
        return 0.0;
    }
    double sum = 0.0;
    PointXY previous = points.back();
    for (const PointXY& point : points) {
        sum += previous.first * point.second - point.first * previous.second;
        previous = point;
    }
    return std::abs(sum) * 0.5;
}

double GmlFileImporter::_limit_fill_spacing(const std::vector<PointXY>& dxf_points,
                                            double spacing) const {
    // The negated test also catches a NaN spacing. Such a value goes back unchanged, so a caller
    // has to test the result itself.
    if (dxf_points.size() < 3 || !(spacing > 0.0)) {
        return spacing;
    }
    double min_x = dxf_points.front().first;
    double max_x = min_x;
    double min_y = dxf_points.front().second;
    double max_y = min_y;
    for (const PointXY& point : dxf_points) {
        min_x = std::min(min_x, point.first);
        max_x = std::max(max_x, point.first);
        min_y = std::min(min_y, point.second);
        max_y = std::max(max_y, point.second);
    }
    const double columns = std::max(1.0, std::ceil((max_x - min_x) / spacing));
    const double rows = std::max(1.0, std::ceil((max_y - min_y) / spacing));
    const double grid = columns * rows;
    const double expected = _polygon_area_abs(dxf_points) / (spacing * spacing);
    double factor = 1.0;
    const auto symbol_limit = static_cast<double>(MAX_FILL_SYMBOLS_PER_ENTITY);
    const auto grid_limit = static_cast<double>(MAX_FILL_GRID_CANDIDATES_PER_ENTITY);
    if (expected > symbol_limit) {
        // The count falls with the square of the spacing, hence the root: four times the limit
        // gives factor 2.
        factor = std::max(factor, std::sqrt(expected / symbol_limit));
    }
    // The grid spans the whole bounding box, so a thin slanting area can keep the symbol limit and
    // still need a wider spacing here.
    if (grid > grid_limit) {
        factor = std::max(factor, std::sqrt(grid / grid_limit));
    }
    return spacing * factor;
}

} // namespace kal::sketchboard::feature_bridge
