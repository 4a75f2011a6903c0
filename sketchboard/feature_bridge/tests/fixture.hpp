/*
 * Gives the feature_bridge tests their base fixture and small helpers for comparing points. The
 * plugin registry is one shared instance that outlives a single test, so the fixture clears it and
 * unloads the module both before and after each test. A suite with another base can call
 * register_host itself, as export_bytes does.
 */
#pragma once

// Registers the host stand-ins feature_bridge binds and loads the module
// afresh for each test.

#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/aerial_line_arrangement/aerial_line_arrangement.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/control_point_glyphs/control_point_glyphs.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/fill_void_cleanup/fill_void_cleanup.hpp"
#include "host/intake_stamps/intake_stamps.hpp"
#include "host/level_specs/level_specs.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/stock_glyphs/stock_glyphs.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "host/utility_glyphs/utility_glyphs.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::testing {

// Only adds entries and clears nothing, so a reset has to come before it, not after.
inline void register_host() {
    kal::host::sheet_items::register_standin();
    kal::host::register_features::register_standin();
    kal::host::intake_stamps::register_standin();
    kal::host::topo_symbology::register_standin();
    kal::host::map_ratio::register_standin();
    kal::host::polygon_holes::register_standin();
    kal::host::fill_void_cleanup::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::arc_vertices::register_standin();
    // What the conversion of register objects looks up.
    kal::host::level_specs::register_standin();
    kal::host::symbol_catalog::register_standin();
    kal::host::control_point_glyphs::register_standin();
    kal::host::utility_glyphs::register_standin();
    // What the layout of overhead lines looks up.
    kal::host::aerial_line_stations::register_standin();
    kal::host::aerial_line_arrangement::register_standin();
    kal::host::stock_glyphs::register_standin();
}

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        kal::plugin::Registry::instance().reset_for_tests();
        unload_for_tests();
        register_host();
    }
    void TearDown() override {
        unload_for_tests();
        kal::plugin::Registry::instance().reset_for_tests();
    }
};

/// The points are the expected ones, in order, within the tolerance.
inline void expect_points(const std::vector<PointXY>& actual, const std::vector<PointXY>& expected,
                          double tol = 1e-9) {
    // Stops before the loop could index past the shorter list. ASSERT_EQ leaves only this helper,
    // so the calling test goes on after a size mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, tol) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, tol) << i;
    }
}

/// The first point of each entity, in order.
inline std::vector<PointXY> centres(const EntityList& entities) {
    std::vector<PointXY> out;
    for (const auto& e : entities) {
        // Each entity needs at least one point, since front() on an empty vector is undefined
        // behaviour. An empty entity list simply gives an empty result.
        out.push_back(e->points.front());
    }
    return out;
}

} // namespace kal::sketchboard::feature_bridge::testing
