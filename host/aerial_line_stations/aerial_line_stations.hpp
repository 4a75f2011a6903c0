#pragma once

// Stand-in of the host's module `sketchboard.aerial_line_stations`: the
// stations (distances along the axis) of the poles of an overhead line, and
// the keys under which the span records of a cut overhead line are kept.
//
// The constants' values and the hash's input are this stand-in's own choice
// (the host owns the real ones).  Paths are the entity's vertices as drawn:
// bulges are not followed.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::aerial_line_stations {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.aerial_line_stations";

using Point = std::pair<double, double>;

/// Line types (trimmed, upper case) that draw an overhead line by themselves.
const std::set<std::string, std::less<>>& OVERHEAD_NATIVE_LINETYPES();
inline constexpr const char* OVERHEAD_SOURCE_LINETYPE_KEY = "_overhead_source_linetype";
inline constexpr const char* OVERHEAD_SPAN_CONTEXT_KEY = "_overhead_span_context";
inline constexpr int OVERHEAD_SPAN_CONTEXT_VERSION = 1;
/// Metres between a pole and the axis within which the pole stands on it.
inline constexpr double OVERHEAD_POLE_TOLERANCE = 0.05;
/// Metres within which two stations are one.
inline constexpr double OVERHEAD_STATION_TOLERANCE = 0.001;

/// `entity_path_points`: the entity's vertices, a closed one ending on its first vertex.
std::vector<Point> entity_path_points(const sheet_items::DxfEntity& entity);

/// `polyline_station_data`: the path's points and the length along it at each point.
std::pair<std::vector<Point>, std::vector<double>>
polyline_station_data(const std::vector<Point>& path);

/// `project_point_to_polyline_station`: the distance of the point from the
/// path and the station of its nearest point on it; nothing for a path of
/// fewer than two points.
std::optional<std::pair<double, double>>
project_point_to_polyline_station(const Point& point, const std::vector<Point>& points,
                                  const std::vector<double>& cumulative);

/// `unique_stations`: ascending, stations within OVERHEAD_STATION_TOLERANCE
/// of the previous kept one merged into it.
std::vector<double> unique_stations(std::vector<double> stations);

/// `entity_geometry_hash`: 40 hex digits over the entity's type, closure,
/// vertices and bulges; changes when the geometry changes.
std::string entity_geometry_hash(const sheet_items::DxfEntity& entity);

/// The module object registered under MODULE_NAME; a test may blank a member
/// (a text emptied, a function reset) to reproduce a host that lacks the name.
struct Api {
    std::set<std::string, std::less<>> OVERHEAD_NATIVE_LINETYPES =
        aerial_line_stations::OVERHEAD_NATIVE_LINETYPES();
    std::string OVERHEAD_SOURCE_LINETYPE_KEY = aerial_line_stations::OVERHEAD_SOURCE_LINETYPE_KEY;
    std::string OVERHEAD_SPAN_CONTEXT_KEY = aerial_line_stations::OVERHEAD_SPAN_CONTEXT_KEY;
    int OVERHEAD_SPAN_CONTEXT_VERSION = aerial_line_stations::OVERHEAD_SPAN_CONTEXT_VERSION;
    double OVERHEAD_POLE_TOLERANCE = aerial_line_stations::OVERHEAD_POLE_TOLERANCE;
    double OVERHEAD_STATION_TOLERANCE = aerial_line_stations::OVERHEAD_STATION_TOLERANCE;
    std::function<std::string(const sheet_items::DxfEntity&)> entity_geometry_hash =
        aerial_line_stations::entity_geometry_hash;
    std::function<std::vector<Point>(const sheet_items::DxfEntity&)> entity_path_points =
        aerial_line_stations::entity_path_points;
    std::function<std::pair<std::vector<Point>, std::vector<double>>(const std::vector<Point>&)>
        polyline_station_data = aerial_line_stations::polyline_station_data;
    std::function<std::optional<std::pair<double, double>>(const Point&, const std::vector<Point>&,
                                                           const std::vector<double>&)>
        project_point_to_polyline_station = aerial_line_stations::project_point_to_polyline_station;
    std::function<std::vector<double>(std::vector<double>)> unique_stations =
        aerial_line_stations::unique_stations;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::aerial_line_stations
