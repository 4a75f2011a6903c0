/*
 * Gives the tests that run a whole export their surroundings: the host modules the export calls, a
 * schema gate fed from the shared schema folder, and an empty output folder. A test class derives
 * from the fixture and passes a prefix for its folder name. Set-up builds on the base fixture and
 * must follow it, as the base clears the plugin registry. Tear-down goes the other way: hooks and
 * folder first, then the base.
 */
#pragma once

// The set-up the versioned export's tests share: the stand-ins the export
// calls, the register schemas from the shared folder and a fresh output
// folder per test, removed afterwards with the writer's test hooks.

#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/arc_vertices/arc_vertices.hpp"
#include "host/embankment_hatching/embankment_hatching.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/height_links/height_links.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher::testing {

inline std::string sample_file(const std::string& name) {
    return std::string(KAL_SAMPLES_DIR) + "/" + name;
}
inline std::string schemas(const std::string& relative) {
    return std::string(KAL_SCHEMAS_DIR) + "/" + relative;
}

class ExportTest : public ModuleTest {
protected:
    explicit ExportTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        // Must come first: it resets the registry, which would drop the modules registered below.
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::host::height_links::register_standin();
        kal::host::scatter_set_rules::register_standin();
        kal::host::identifier_realms::register_standin();
        kal::host::arc_vertices::register_standin();
        kal::host::embankment_hatching::register_standin();
        kal::host::schema_gate::register_standin(schemas("registers"),
                                                 {schemas("ogc/catalog.xml")});
        // Prefix, process id and test name together keep tests apart that run at the same time in
        // several processes.
        out = std::filesystem::path(::testing::TempDir()) /
              (prefix_ + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder under the same name, since process ids
        // are reused.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    }
    void TearDown() override {
        // The hooks are shared state of the writer, so one left set would act on the next test in
        // the same process.
        kal::sketchboard::schema_writer::shared::driver_hooks() = {};
        std::filesystem::remove_all(out);
        ModuleTest::TearDown();
    }

    std::filesystem::path out;

private:
    std::string prefix_;
};

} // namespace kal::sketchboard::delta_publisher::testing
