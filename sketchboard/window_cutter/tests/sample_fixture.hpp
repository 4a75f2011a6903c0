#pragma once

// Set-up of the tests on the register samples: the hosts of the fixture
// builder and of the module, and the entities made from a sample file.

#include <string>

#include <gtest/gtest.h>

#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter::testing {

class SampleTest : public kal::sketchboard::delta_publisher::testing::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        register_module_standins();
    }
    void TearDown() override {
        unload_for_tests();
        ModuleTest::TearDown();
    }

    /// The entities the fixture builder makes from `<samples>/<name>` (KAL_SAMPLES_DIR).
    static kal::sketchboard::delta_publisher::EntityList read(const char* name) {
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        const auto objects = importer.import_file(std::string(KAL_SAMPLES_DIR) + "/" + name);
        EXPECT_FALSE(objects.empty());
        return kal::sketchboard::delta_publisher::entities_from_register_objects(objects);
    }
};

} // namespace kal::sketchboard::window_cutter::testing
