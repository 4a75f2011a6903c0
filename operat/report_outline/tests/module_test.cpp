// Loading of the report step planner: it needs the planner's decision
// constructor, and it registers what the planner binds of it.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/report_outline/detail/bound_by_name.hpp"
#include "operat/report_outline/detail/internal.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::report_outline {
namespace {

namespace lco = kal::operat::ledger_change_outline;

// Checks how load() brings in the report module: it loads the ledger_change_outline planner, binds
// that planner's decision constructor and then registers its own ModuleApi. The plugin registry
// and the loaded state of both modules are shared by the whole process, so the fixture resets them
// around each test. The two failure tests break one dependency beforehand and expect an
// ImportError with the report module left unregistered.
class ReportOutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = kal::plugin::Registry::instance();
        registry.reset_for_tests();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        lco::unload_for_tests();
        unload_for_tests();
    }
    // The report module goes first because it holds a binding into the planner.
    void TearDown() override {
        unload_for_tests();
        lco::unload_for_tests();
    }
};

TEST_F(ReportOutlineTest, loading_loads_the_planner_binds_its_decision_and_registers_the_module) {
    load();
    EXPECT_TRUE(kal::plugin::Registry::instance().has(lco::MODULE_NAME));
    // Calling through detail::bound() shows that the bound constructor really works: the step, the
    // recommended answer and the open status must come back in the decision it makes.
    const Value made = detail::bound().decision("spr_osnowa", STEP, "projekt", "Punkt osnowy?",
                                                Value::list(), Value("ogolne"), "text");
    EXPECT_EQ(made["step"], Value("sprawozdanie"));
    EXPECT_EQ(made["recommended"], Value("ogolne"));
    EXPECT_EQ(made["status"], Value("open"));
    const auto api = kal::plugin::require_module<ModuleApi>(MODULE_NAME);
    EXPECT_EQ(api->parse_date(Value("5.3.2024")), Value("05.03.2024"));
    // The documentation module asks it whether a control measurement lies on a boundary point.
    EXPECT_TRUE(api->kontrola_na_punkcie_granicznym(Value::map({{"gml_kod", Value(" egpg")}})));
    EXPECT_FALSE(api->kontrola_na_punkcie_granicznym(Value::map({{"gml_kod", Value("BUBD")}})));
}

TEST_F(ReportOutlineTest, loading_fails_when_the_planner_cannot_load) {
    kal::plugin::Registry::instance().remove(kal::host::building_sheet_choices::MODULE_NAME);
    try {
        load();
        FAIL() << "loaded";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'operat.building_sheet_choices'");
    }
    EXPECT_FALSE(kal::plugin::Registry::instance().has(MODULE_NAME));
}

TEST_F(ReportOutlineTest, loading_fails_when_the_planner_lacks_the_decision_constructor) {
    lco::load();
    // The API is copied so that only the copy loses its constructor; it then replaces the
    // planner's registry entry before load() looks there.
    auto blank = std::make_shared<lco::ModuleApi>(*lco::make_module_api());
    blank->decision = nullptr;
    kal::plugin::Registry::instance().provide<lco::ModuleApi>(lco::MODULE_NAME, blank);
    try {
        load();
        FAIL() << "loaded";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(),
                     "cannot import name '_decision' from 'operat.ledger_change_outline'");
    }
    // A failed binding must leave no report module behind, or other modules could fetch an API
    // that cannot make decisions.
    EXPECT_FALSE(kal::plugin::Registry::instance().has(MODULE_NAME));
}

} // namespace
} // namespace kal::operat::report_outline
