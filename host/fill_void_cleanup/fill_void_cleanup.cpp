#include "host/fill_void_cleanup/fill_void_cleanup.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/plugin.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace kal::host::fill_void_cleanup {

namespace {

using polygon_holes::Point;
using polygon_holes::Ring;

bool inside(const Point& point, const Ring& ring) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const auto& [xi, yi] = ring[i];
        const auto& [xj, yj] = ring[j];
        if ((yi > point.second) != (yj > point.second) &&
            point.first < (xj - xi) * (point.second - yi) / (yj - yi) + xi) {
            in = !in;
        }
    }
    return in;
}

} // namespace

void remove_surface_patterns_in_holes(EntityList& entities, const std::optional<EntityList>& owners) {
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
        if (!entity || !entity->is_decoration || entity->entity_type != "INSERT" || entity->points.empty()) {
            return false;
        }
        const auto owner = entity->decoration_of.lock();
        if (!owner || std::find(owner_list.begin(), owner_list.end(), owner) == owner_list.end()) {
            return false;
        }
        for (const Ring& hole : polygon_holes::get_attr_interior_rings_xy(owner->gml_attributes)) {
            if (inside(entity->points.front(), hole)) {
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
