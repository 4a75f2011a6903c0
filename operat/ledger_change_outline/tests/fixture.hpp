#pragma once

// Shared set-up of the planner's tests: a registry holding the host
// stand-ins the planner binds, a loaded module, and small entity builders.

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/area_balance_window/area_balance_window.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal {

/// Values print in their repr form in test failures.
inline void PrintTo(const Value& value, std::ostream* out) { *out << kal::py::py_repr(value); }

} // namespace kal

namespace kal::operat::ledger_change_outline::testing {

inline void register_host() {
    auto& registry = kal::plugin::Registry::instance();
    registry.reset_for_tests();
    kal::host::sheet_items::register_standin();
    kal::host::building_sheet_choices::register_standin();
    kal::host::building_sheet_choices::reset_for_tests();
    kal::host::planning_adapter::register_standin();
    kal::host::landuse_areas::register_standin();
    kal::host::area_balance_window::register_standin();
    kal::host::ellipsoid_area::register_standin();
    kal::host::ellipsoid_area::set_failure_for_tests(kal::host::ellipsoid_area::Failure::none);
    kal::host::feature_code_tables::register_standin();
    kal::host::polygon_holes::register_standin();
}

class PlannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_host();
        unload_for_tests();
        load();
    }
    void TearDown() override {
        kal::host::ellipsoid_area::set_failure_for_tests(kal::host::ellipsoid_area::Failure::none);
        unload_for_tests();
    }
};

/// An entity with the given code, status and points.
inline EntityPtr entity(const std::string& code, const std::string& status, PointList points = {},
                        Value attributes = Value::map()) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->points = std::move(points);
    ent->gml_attributes = std::move(attributes);
    return ent;
}

/// The closed square of side `side` with its lower-left corner at (x, y).
inline PointList square(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

} // namespace kal::operat::ledger_change_outline::testing
