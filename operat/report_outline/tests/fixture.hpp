#pragma once

// What the report planner's tests share: the host modules registered anew
// for each test, a control-list folder of their own named by
// KALVIRON_OSNOWA_DIR, and small record builders.

#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/sys/env.hpp"
#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "host/benchmark_store/benchmark_store.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/update_phrasing/update_phrasing.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::report_outline::testing {

class ReportTest : public ::testing::Test {
protected:
    ReportTest()
        : m_dir(kal::fs::make_temp_dir_beside(std::filesystem::temp_directory_path() / "x",
                                              "report_outline_")) {}

    void SetUp() override {
        auto& registry = kal::plugin::Registry::instance();
        registry.reset_for_tests();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::host::benchmark_store::register_standin();
        kal::host::update_phrasing::register_standin();
        kal::operat::ledger_change_outline::unload_for_tests();
        unload_for_tests();
        m_env.set("KALVIRON_OSNOWA_DIR", m_dir.path().string());
    }
    void TearDown() override {
        unload_for_tests();
        kal::operat::ledger_change_outline::unload_for_tests();
    }

    /// Writes the control list "WSP.txt" of the folder osnowa_dir() names.
    std::string write_list(const std::string& lines) const {
        const kal::fs::Path path = m_dir.path() / "WSP.txt";
        kal::fs::write_file_bytes(path, lines);
        return path.string();
    }
    /// The path of the control list, as the remarks name it.
    std::string list_path() const { return (m_dir.path() / "WSP.txt").string(); }
    const kal::fs::Path& dir() const { return m_dir.path(); }
    kal::env::ScopedEnv& env() { return m_env; }

private:
    kal::fs::TempDir m_dir;
    kal::env::ScopedEnv m_env;
};

/// A decision of the plan with its answer recorded.
inline Value answered(const Value& answer) {
    return Value::map({{"status", Value("answered")}, {"answer", answer}});
}
/// A decision of the plan still open.
inline Value open_decision() {
    return Value::map({{"status", Value("open")}, {"answer", Value()}});
}

/// A control point as the store gives it.
inline Value control_point(const Value& nr, double x, double y, const Value& h) {
    return Value::map({{"nr", nr}, {"x", Value(x)}, {"y", Value(y)}, {"h", h}});
}

/// A complete detail control measurement (both pairs, both heights).
inline Value detail_measurement(const std::string& nr) {
    return Value::map({{"pikieta_nr", Value(nr)},
                       {"pikieta_x", Value(5000.10)},
                       {"pikieta_y", Value(6000.20)},
                       {"pikieta_h", Value(210.55)},
                       {"gml_x", Value(5000.12)},
                       {"gml_y", Value(6000.18)},
                       {"gml_h", Value(210.50)},
                       {"gml_kod", Value("BUBD")},
                       {"gml_opis", Value("naroznik budynku")}});
}

} // namespace kal::operat::report_outline::testing
