#include "host/fill_void_cleanup/fill_void_cleanup.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/geom/planar.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace kal::host::fill_void_cleanup {

namespace {

using polygon_holes::Point;
using polygon_holes::Ring;

/// Distance below which a point counts as lying on a hole's edge.
constexpr double kOnEdgeTolerance = 1e-9;

double cross(const Point& o, const Point& a, const Point& b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
}

bool on_segment(const Point& point, const Point& a, const Point& b) {
    const double dx = b.first - a.first;
    const double dy = b.second - a.second;
    const double length_sq = dx * dx + dy * dy;
    if (length_sq == 0.0) {
        return std::hypot(point.first - a.first, point.second - a.second) <= kOnEdgeTolerance;
    }
    const double t = std::clamp(
        ((point.first - a.first) * dx + (point.second - a.second) * dy) / length_sq, 0.0, 1.0);
    return std::hypot(point.first - (a.first + t * dx), point.second - (a.second + t * dy)) <=
           kOnEdgeTolerance;
}

/// The point lies inside the ring and not on its edge: the rule of
/// kal::geom::point_in_ring, except that a point within kOnEdgeTolerance of an
/// edge is outside.
bool strictly_inside(const Point& point, const Ring& ring) {
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        if (on_segment(point, ring[j], ring[i])) {
            return false;
        }
    }
    return kal::geom::point_in_ring(point.first, point.second, ring);
}

bool segments_cross(const Point& a, const Point& b, const Point& c, const Point& d) {
    const double d1 = cross(c, d, a);
    const double d2 = cross(c, d, b);
    const double d3 = cross(a, b, c);
    const double d4 = cross(a, b, d);
    return ((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0)) &&
           ((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0));
}

/// Entities that carry a text: labels, never a fill pattern.
bool is_text(const sheet_items::DxfEntity& entity) {
    return entity.entity_type == "TEXT" || entity.entity_type == "MTEXT" ||
           entity.entity_type == "ATTRIB";
}

/// Entities drawn at one point (fill symbols, dots): their first point places them.
bool is_placed_at_a_point(const sheet_items::DxfEntity& entity) {
    return entity.entity_type == "INSERT" || entity.entity_type == "CIRCLE" ||
           entity.entity_type == "POINT";
}

/// The fill-pattern entity lies in the hole: a symbol or dot by its point, any
/// other figure by all of its vertices, with none of its edges crossing the hole's.
bool lies_in_hole(const sheet_items::DxfEntity& entity, const Ring& hole) {
    if (hole.size() < 3) {
        return false;
    }
    if (is_placed_at_a_point(entity)) {
        return strictly_inside(entity.points.front(), hole);
    }
    for (const Point& vertex : entity.points) {
        if (!strictly_inside(vertex, hole)) {
            return false;
        }
    }
    const std::size_t n = entity.points.size();
    const std::size_t edges = entity.is_closed ? n : n - 1;
    for (std::size_t i = 0; i < edges; ++i) {
        const Point& a = entity.points[i];
        const Point& b = entity.points[(i + 1) % n];
        for (std::size_t k = 0, m = hole.size() - 1; k < hole.size(); m = k++) {
            if (segments_cross(a, b, hole[m], hole[k])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void remove_surface_patterns_in_holes(EntityList& entities,
                                      const std::optional<EntityList>& owners) {
    EntityList owner_list;
    if (owners) {
        owner_list = *owners;
    } else {
        for (const auto& entity : entities) {
            if (entity && !entity->is_decoration) {
                owner_list.push_back(entity);
            }
        }
    }
    std::erase_if(entities, [&](const sheet_items::EntityPtr& entity) {
        if (!entity || !entity->is_decoration || is_text(*entity) || entity->points.empty()) {
            return false;
        }
        const auto owner = entity->decoration_of.lock();
        if (!owner || std::find(owner_list.begin(), owner_list.end(), owner) == owner_list.end()) {
            return false;
        }
        for (const Ring& hole : polygon_holes::get_attr_interior_rings_xy(owner->gml_attributes)) {
            if (lies_in_hole(*entity, hole)) {
                return true;
            }
        }
        return false;
    });
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::fill_void_cleanup
