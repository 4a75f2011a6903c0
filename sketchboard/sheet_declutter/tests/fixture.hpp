#pragma once

// Shared set-up of the module's tests: the host modules that window_cutter
// and this module bind, registered afresh, and both modules unloaded.

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::sheet_declutter::testing {

/// Registers every stand-in the two modules bind and unloads both.
inline void register_module_standins() {
    kal::sketchboard::window_cutter::testing::register_module_standins();
    kal::host::map_ratio::register_standin();
    unload_for_tests();
}

/// A registry holding only the modules' host modules, both modules unloaded.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        kal::plugin::Registry::instance().reset_for_tests();
        register_module_standins();
    }
    void TearDown() override {
        unload_for_tests();
        kal::sketchboard::window_cutter::unload_for_tests();
    }
};

} // namespace kal::sketchboard::sheet_declutter::testing
