/*
 * Turns an entity's vertices into a path, measures the length along it and places points on it as
 * stations. The usual chain is path points, then cumulative lengths, then the projection of each
 * pole, then the merging of the stations found; the projection needs points and lengths of equal
 * count. The geometry hash stands apart from that chain and reads the entity directly. The
 * functions keep no state between calls, and registration publishes them as replaceable members of
 * one object.
 */
#include "host/aerial_line_stations/aerial_line_stations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/core/plugin.hpp"
#include "common/sys/hash.hpp"

namespace kal::host::aerial_line_stations {

const std::set<std::string, std::less<>>& OVERHEAD_NATIVE_LINETYPES() {
    static const std::set<std::string, std::less<>> names{"LINIA_NAPOWIETRZNA",
                                                          "LINIA_NAPOWIETRZNA_NN"};
    return names;
}

std::vector<Point> entity_path_points(const sheet_items::DxfEntity& entity) {
    std::vector<Point> path(entity.points.begin(), entity.points.end());
    // The comparison is exact: a closed path that already ends on its first vertex gets no second
    // copy, which would add a segment of no length. Two vertices are left as they are.
    if (entity.is_closed && path.size() > 2 && path.front() != path.back()) {
        path.push_back(path.front());
    }
    return path;
}

std::pair<std::vector<Point>, std::vector<double>>
polyline_station_data(const std::vector<Point>& path) {
    std::vector<double> cumulative;
    cumulative.reserve(path.size());
    double length = 0.0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            length +=
                std::hypot(path[i].first - path[i - 1].first, path[i].second - path[i - 1].second);
        }
        cumulative.push_back(length);
    }
    return {path, cumulative};
}

std::optional<std::pair<double, double>>
project_point_to_polyline_station(const Point& point, const std::vector<Point>& points,
                                  const std::vector<double>& cumulative) {
    if (points.size() < 2 || cumulative.size() != points.size()) {
        return std::nullopt;
    }
    std::optional<std::pair<double, double>> best;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto& [ax, ay] = points[i];
        const double dx = points[i + 1].first - ax;
        const double dy = points[i + 1].second - ay;
        const double len2 = dx * dx + dy * dy;
        // The clamp keeps the foot of the perpendicular on the segment, so a point past an end is
        // measured to that end. A segment of no length counts as its start point, which avoids
        // dividing by zero.
        const double t =
            len2 > 0.0
                ? std::clamp(((point.first - ax) * dx + (point.second - ay) * dy) / len2, 0.0, 1.0)
                : 0.0;
        const double distance =
            std::hypot(point.first - (ax + t * dx), point.second - (ay + t * dy));
        // With equal distances the earlier segment stays, so the lower station wins where a path
        // meets itself.
        if (!best || distance < best->first) {
            best = std::pair{distance, cumulative[i] + t * std::sqrt(len2)};
        }
    }
    return best;
}

std::vector<double> unique_stations(std::vector<double> stations) {
    std::sort(stations.begin(), stations.end());
    std::vector<double> kept;
    for (const double station : stations) {
        // The comparison is with the last kept station, not the last one seen, so a chain of close
        // stations does not collapse into one: 0, 0.0006, 0.0012 keeps 0 and 0.0012.
        if (kept.empty() || station - kept.back() > OVERHEAD_STATION_TOLERANCE) {
            kept.push_back(station);
        }
    }
    return kept;
}

std::string entity_geometry_hash(const sheet_items::DxfEntity& entity) {
    std::string text = entity.entity_type + (entity.is_closed ? "|closed" : "|open");
    char buffer[64];
    for (std::size_t i = 0; i < entity.points.size(); ++i) {
        // A missing bulge is written as 0, so an absent and an explicit zero give the same hash.
        // Changes too small for the printed decimals do not alter it either.
        const double bulge = i < entity.bulges.size() ? entity.bulges[i] : 0.0;
        std::snprintf(buffer, sizeof buffer, "|%.6f,%.6f,%.9f", entity.points[i].first,
                      entity.points[i].second, bulge);
        text += buffer;
    }
    return kal::hash::sha1_hex(text);
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::aerial_line_stations
