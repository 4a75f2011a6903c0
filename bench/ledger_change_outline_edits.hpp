#pragma once

// The surveyor's edits that the planner benchmarks make to the drawing
// entities of a large register file: one vertex of every hundredth parcel
// and building moved 0.5 m, every hundredth boundary point moved 0.5 m (the
// register state kept), and 1,000 new boundary points each repeating the
// designation of an existing point, 1 m beside it.

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "bench/window_cutter_import.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/area_balance_window/area_balance_window.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace kal::bench {

using Entity = kal::operat::ledger_change_outline::Entity;
using EntityPtr = kal::operat::ledger_change_outline::EntityPtr;
using EntityList = kal::operat::ledger_change_outline::EntityList;
using PointList = kal::operat::ledger_change_outline::PointList;

/// Registers the stand-ins the import and the planner call and loads the
/// planner with its export step module.
inline void register_planner_standins_and_load() {
    register_import_and_cut_standins();
    kal::host::building_sheet_choices::register_standin();
    kal::host::planning_adapter::register_standin();
    kal::host::area_balance_window::register_standin();
    kal::host::ellipsoid_area::register_standin();
    kal::operat::ledger_change_outline::load();
    kal::operat::ledger_schema_outline::load();
}

/// Keeps the register state of an entity and marks it modified.
inline void mark_modified(Entity& ent) {
    if (ent.gml_original_points.empty()) {
        ent.gml_original_points = ent.points;
    }
    if (!kal::py::truthy(ent.gml_original_attributes)) {
        ent.gml_original_attributes = ent.gml_attributes;
    }
    ent.gml_status = "modified";
}

/// Moves the first vertex (and the closing one, when the outline repeats it)
/// 0.5 m along the first edge.
inline void move_first_vertex(PointList& points) {
    if (points.size() < 2) {
        return;
    }
    const auto first = points.front();
    const double dx = points[1].first - first.first;
    const double dy = points[1].second - first.second;
    const double length = std::hypot(dx, dy);
    if (length <= 0.0) {
        return;
    }
    const std::pair<double, double> moved{first.first + 0.5 * dx / length,
                                          first.second + 0.5 * dy / length};
    if (points.back() == first) {
        points.back() = moved;
    }
    points.front() = moved;
}

struct PlannerEdits {
    std::size_t parcels = 0;
    std::size_t buildings = 0;
    std::size_t points = 0;
    std::size_t moved_parcels = 0;
    std::size_t moved_buildings = 0;
    std::size_t moved_points = 0;
    std::size_t new_points = 0;
};

inline PlannerEdits edit_planner_drawing(EntityList& entities) {
    PlannerEdits edits;
    std::vector<EntityPtr> designated;
    for (const EntityPtr& ent : entities) {
        if (!kal::operat::ledger_change_outline::is_main(*ent) || ent->points.empty()) {
            continue;
        }
        if (ent->gml_code == "EGDE") {
            if (edits.parcels++ % 100 == 0) {
                mark_modified(*ent);
                move_first_vertex(ent->points);
                ent->invalidate_bbox();
                ++edits.moved_parcels;
            }
        } else if (ent->gml_code == "EGBU") {
            if (edits.buildings++ % 100 == 0) {
                mark_modified(*ent);
                move_first_vertex(ent->points);
                ent->invalidate_bbox();
                ++edits.moved_buildings;
            }
        } else if (ent->gml_code == "EGPG") {
            if (edits.points++ % 100 == 0) {
                mark_modified(*ent);
                ent->points.front().first += 0.3;
                ent->points.front().second += 0.4;
                ent->invalidate_bbox();
                ++edits.moved_points;
            }
            if (ent->gml_attributes.is_map() && ent->gml_attributes.contains("id_punktu")) {
                designated.push_back(ent);
            }
        }
    }
    // 1,000 new points spread over the designated ones, each repeating the
    // designation of the point it stands 1 m beside.
    const std::size_t wanted = designated.empty() ? 0 : 1000;
    for (std::size_t k = 0; k < wanted; ++k) {
        const Entity& source = *designated[k * designated.size() / wanted];
        auto point = kal::host::sheet_items::make_entity();
        point->entity_type = source.entity_type;
        point->gml_code = "EGPG";
        point->gml_status = "new";
        point->gml_przestrzen_nazw = source.gml_przestrzen_nazw;
        point->gml_local_id = "nowy_punkt_" + std::to_string(k + 1);
        point->points = {{source.points.front().first + 1.0, source.points.front().second}};
        point->gml_attributes =
            kal::Value::map({{"id_punktu", source.gml_attributes["id_punktu"]}});
        entities.push_back(point);
        ++edits.new_points;
    }
    return edits;
}

} // namespace kal::bench
