#pragma once

// Shared set-up of the module's tests: the host modules the module binds,
// registered afresh, and the module unloaded, so that each test loads it anew.

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/dash_offsets/dash_offsets.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/oval_outline/oval_outline.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "host/topo_symbology/topo_symbology.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter::testing {

/// Registers the stand-in of every host module the module binds at load.
inline void register_module_standins() {
    kal::host::sheet_items::register_standin();
    kal::host::oval_outline::register_standin();
    kal::host::multipart_marks::register_standin();
    kal::host::sheet_reader::register_standin();
    kal::host::arc_vertices::register_standin();
    kal::host::topo_symbology::register_standin();
    kal::host::feature_code_tables::register_standin();
    kal::host::polygon_holes::register_standin();
    kal::host::dash_offsets::register_standin();
    kal::host::aerial_line_stations::register_standin();
    unload_for_tests();
}

/// A registry holding only the module's host modules, and the module unloaded.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        kal::plugin::Registry::instance().reset_for_tests();
        register_module_standins();
    }
    void TearDown() override { unload_for_tests(); }
};

} // namespace kal::sketchboard::window_cutter::testing
