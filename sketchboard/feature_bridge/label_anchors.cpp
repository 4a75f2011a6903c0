// Anchors of labels on an object's own geometry: a representative point of
// a point, line or area, and the midpoint of a line with its direction.

#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace {

/// An inside point of the ring through the geometry library, or nothing when
/// the polygon is invalid, empty or refused.
std::optional<PointXY> representative_point(const std::vector<PointXY>& ring) {
    try {
        // The vertices go in their stored order, with each pair's first number as x, so the result
        // comes back in the same axes as the ring.
        std::vector<kal::geom::Coord> shell;
        shell.reserve(ring.size());
        for (const auto& [a, b] : ring) {
            shell.push_back({a, b});
        }
        const kal::geom::Geometry polygon = kal::geom::polygon(shell);
        // A ring that crosses itself stops here, and the caller then uses the mean of the
        // vertices.
        if (!polygon.is_valid() || polygon.is_empty()) {
            return std::nullopt;
        }
        const std::vector<kal::geom::Coord> inside = polygon.point_on_surface().coords();
        if (inside.empty()) {
            return std::nullopt;
        }
        return PointXY{inside.front().x, inside.front().y};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PointXY> GmlFileImporter::_get_object_center(const GMLObject& obj) {
    const rf::CoordinateList& coords = obj.coordinates;
    if (coords.empty()) {
        return std::nullopt;
    }
    if (obj.geometry_type == rf::GeometryType::CURVE) {
        return _get_curve_midpoint(coords);
    }
    if (obj.geometry_type == rf::GeometryType::POLYGON) {
        // The library is only touched with three or more vertices and both availability checks
        // passed; otherwise the mean below serves.
        if (coords.size() > 2 && geometry_available() && kal::geom::available(MODULE_NAME)) {
            if (const auto inside = representative_point(coords)) {
                return inside;
            }
        }
        // The mean of the stored vertices: (0,0), (4,0), (4,4), (0,4) gives (2,2). The empty list
        // was turned away above, so n is at least 1.
        double sum_a = 0.0;
        double sum_b = 0.0;
        for (const auto& [a, b] : coords) {
            sum_a += a;
            sum_b += b;
        }
        const auto n = static_cast<double>(coords.size());
        return PointXY{sum_a / n, sum_b / n};
    }
    return coords.front();
}

PointXY GmlFileImporter::_get_curve_midpoint(const std::vector<PointXY>& coordinates) {
    return _get_curve_midpoint_and_angle(coordinates).first;
}

std::pair<PointXY, double>
GmlFileImporter::_get_curve_midpoint_and_angle(const std::vector<PointXY>& coordinates) {
    if (coordinates.empty()) {
        return {{0.0, 0.0}, 0.0};
    }
    if (coordinates.size() == 1) {
        return {coordinates.front(), 0.0};
    }
    std::vector<double> lengths;
    lengths.reserve(coordinates.size() - 1);
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < coordinates.size(); ++i) {
        const double length = std::hypot(coordinates[i + 1].first - coordinates[i].first,
                                         coordinates[i + 1].second - coordinates[i].second);
        lengths.push_back(length);
        total += length;
    }
    // All vertices coincide, so there is no direction to measure and the first vertex stands in,
    // unturned.
    if (total == 0.0) {
        return {coordinates.front(), 0.0};
    }
    // The walk looks for the segment holding half the length. For (0,0), (0,4), (8,4) the lengths
    // are 4 and 8, the target is 6, the second segment has fraction (6 - 4) / 8 = 0.25, and the
    // point is (2,4).
    const double target = total / 2.0;
    double passed = 0.0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (passed + lengths[i] >= target) {
            const PointXY& p = coordinates[i];
            const PointXY& q = coordinates[i + 1];
            const double fraction = lengths[i] > 0.0 ? (target - passed) / lengths[i] : 0.0;
            const PointXY point{p.first + fraction * (q.first - p.first),
                                p.second + fraction * (q.second - p.second)};
            // The first coordinate's difference is the sine side, because label placement swaps
            // the pair and draws the second coordinate as x. The angle therefore runs
            // counterclockwise from the drawing's x axis.
            double angle =
                std::atan2(q.first - p.first, q.second - p.second) * 180.0 / std::numbers::pi;
            // Folding into -90 to 90 keeps text from standing upside down: 135 becomes -45 and 180
            // becomes 0.
            if (angle > 90.0) {
                angle -= 180.0;
            } else if (angle < -90.0) {
                angle += 180.0;
            }
            return {point, angle};
        }
        passed += lengths[i];
    }
    // Reached when a coordinate is not-a-number: the target is then not-a-number too and no
    // comparison holds.
    return {coordinates.back(), 0.0};
}

} // namespace kal::sketchboard::feature_bridge
