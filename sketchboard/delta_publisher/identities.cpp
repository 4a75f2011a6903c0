// Entity identities the change classification reads (object type, boundary
// points, a building's address reference) and the ring measures over an
// entity's vertices.

#include <cmath>
#include <string>

#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

std::string entity_object_type(const Entity& ent) {
    const auto& table = bound().code_tables->CODE_TO_OBJECT_TYPE();
    const auto it = table.find(ent.gml_code);
    return it == table.end() ? std::string() : it->second;
}

bool entity_is_egib_boundary_point(const Entity& ent) {
    return entity_object_type(ent) == "EGB_PunktGraniczny";
}

std::string egib_building_address_ref_value(const Entity& ent) {
    for (const char* key : {"adres_budynku_ref", "adresBudynku"}) {
        const Value* own = map_or_empty(ent.extra).find(key);
        const Value* value = own;
        if (value == nullptr || kal::py::is_null_or_empty_text(*value)) {
            value = map_or_empty(ent.gml_attributes).find(key);
        }
        if (value != nullptr && !kal::py::is_null_or_empty_text(*value)) {
            return kal::py::py_str(*value);
        }
    }
    return "";
}

namespace {

PointList without_exact_closing_vertex(const PointList& points) {
    PointList ring = points;
    if (ring.size() >= 2 && ring.front() == ring.back()) {
        ring.pop_back();
    }
    return ring;
}

} // namespace

double entity_polygon_area(const PointList& points) {
    if (points.size() < 3) {
        return 0.0;
    }
    const PointList ring = without_exact_closing_vertex(points);
    if (ring.size() < 3) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        sum += a.first * b.second - b.first * a.second;
    }
    return std::abs(sum) * 0.5;
}

std::optional<Point> entity_centroid_xy(const PointList& points) {
    if (points.empty()) {
        return std::nullopt;
    }
    const PointList ring = without_exact_closing_vertex(points);
    double sx = 0.0;
    double sy = 0.0;
    for (const auto& [x, y] : ring) {
        sx += x;
        sy += y;
    }
    const auto n = static_cast<double>(ring.size());
    return Point{sx / n, sy / n};
}

bool point_in_polygon_xy(const Point& point, const PointList& polygon_points) {
    if (polygon_points.size() < 3) {
        return false;
    }
    const PointList ring = without_exact_closing_vertex(polygon_points);
    const auto [x, y] = point;
    bool inside = false;
    std::size_t j = ring.size() - 1;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto [xi, yi] = ring[i];
        const auto [xj, yj] = ring[j];
        if ((yi > y) != (yj > y)) {
            double d = yj - yi;
            if (std::abs(d) < 1e-12) {
                d = 1e-12;
            }
            const double xc = (xj - xi) * (y - yi) / d + xi;
            if (x < xc) {
                inside = !inside;
            }
        }
        j = i;
    }
    return inside;
}

} // namespace kal::sketchboard::delta_publisher::detail
