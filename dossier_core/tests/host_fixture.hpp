#pragma once

// Registers the host stand-ins that dossier_core binds and loads the module
// afresh.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/job_kinds/job_kinds.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"

namespace host_fixture {

/// A fresh folder of the running test, `prefix` and the test's name in the
/// temporary folder (TMPDIR when set), holding an empty "szablony/operat".
inline std::filesystem::path fresh_test_dir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir =
        (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
        (prefix + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "szablony" / "operat");
    return dir;
}

/// Removes a test's database file with the files the library keeps beside
/// it (-wal, -shm, -journal), so that no run leaves them in the temporary
/// folder.
inline void remove_database(const std::filesystem::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
}

/// Every stand-in dossier_core binds; `teryt` reads the small register
/// table shipped beside its stand-in.  The land-use module is not among
/// them but removed: a test that checks the land-use sums of the documents
/// registers it itself, and no later test of the same process gets those
/// checks unasked.
inline void register_standard_hosts() {
    kal::plugin::Registry::instance().remove(kal::host::landuse_areas::MODULE_NAME);
    kal::host::database::register_standin();
    kal::host::landuse_ordering::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::shape_builders::register_standin();
    kal::host::teryt::register_standin();
    kal::host::admin_boundary_checks::register_standin();
    kal::host::sheet_index::register_standin();
    kal::host::job_kinds::register_standin();
}

inline void load_with_standard_hosts() {
    register_standard_hosts();
    kal::dossier_core::unload_for_tests();
    kal::dossier_core::load();
}

/// A test with every stand-in registered and the module unloaded before and
/// after it, the land-use module removed after it too.
class Hosts : public ::testing::Test {
protected:
    void SetUp() override {
        register_standard_hosts();
        kal::dossier_core::unload_for_tests();
    }
    void TearDown() override {
        kal::dossier_core::unload_for_tests();
        kal::plugin::Registry::instance().remove(kal::host::landuse_areas::MODULE_NAME);
    }
};

/// The same, with the module loaded for the test.
class LoadedHosts : public Hosts {
protected:
    void SetUp() override { load_with_standard_hosts(); }
};

/// The axis-parallel rectangle (x0, y0)-(x1, y1) as a point list of pairs.
inline kal::Value rect(double x0, double y0, double x1, double y1) {
    using kal::Value;
    return Value::list({Value::list({x0, y0}), Value::list({x1, y0}), Value::list({x1, y1}),
                        Value::list({x0, y1})});
}

} // namespace host_fixture
