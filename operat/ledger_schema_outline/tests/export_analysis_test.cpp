#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/detail/bound_by_name.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace kal::operat::ledger_schema_outline {
namespace {

namespace lco = kal::operat::ledger_change_outline;

class SchemaOutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = kal::plugin::Registry::instance();
        registry.reset_for_tests();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::host::feature_code_tables::register_standin();
        lco::unload_for_tests();
        unload_for_tests();
    }
    void TearDown() override {
        // This module goes first because its load() pulls in the planner, so the dependent is
        // dropped before what it depends on.
        unload_for_tests();
        lco::unload_for_tests();
    }
};

EntityPtr entity(const std::string& code, const std::string& status, const std::string& local_id,
                 const std::string& type = "LWPOLYLINE") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local_id;
    ent->entity_type = type;
    return ent;
}

TEST_F(SchemaOutlineTest, loading_loads_the_planner_and_registers_the_module) {
    load();
    EXPECT_TRUE(kal::plugin::Registry::instance().has(lco::MODULE_NAME));
    // Fetching the api by name shows that load() published a usable table and not just a name.
    const auto api = kal::plugin::require_module<ModuleApi>(MODULE_NAME);
    EXPECT_EQ(api->bazy_ze_zmianami({entity("EGDE", "new", "D1")}),
              Value::map({{"EGIB", Value(1)}}));
}

TEST_F(SchemaOutlineTest, loading_fails_when_the_planner_cannot_load) {
    kal::plugin::Registry::instance().remove(kal::host::building_sheet_choices::MODULE_NAME);
    try {
        load();
        // FAIL() is reached only when load() does not throw. An exception of another type is not
        // caught here and fails the test too.
        FAIL() << "loaded";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'operat.building_sheet_choices'");
    }
    EXPECT_FALSE(kal::plugin::Registry::instance().has(MODULE_NAME));
}

TEST_F(SchemaOutlineTest, loading_fails_when_the_planner_lacks_the_decision_constructor) {
    lco::load();
    // The table is copied through the dereferenced pointer, so clearing decision changes this copy
    // alone. The copy then takes the planner's place in the registry, where load() has to notice
    // the null constructor.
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
    EXPECT_FALSE(kal::plugin::Registry::instance().has(MODULE_NAME));
}

TEST_F(SchemaOutlineTest, changed_objects_are_counted_once_per_identity_and_register) {
    const EntityList entities = {
        entity("EGDE", "modified", "D1"), entity("EGDE", "modified", "D1"),
        entity("EGDE", "new", "D1"),      entity("OTBU", "new", ""),
        entity("EGBU", "deleted", ""),    entity("EGBU", "new", ""),
        entity("SUWP", "modified", "W1"),
    };
    const Value counts = bazy_ze_zmianami(entities);
    // Registers come in the order their first counted entity appears: EGDE, then OTBU, then SUWP.
    EXPECT_EQ(counts.keys(), (std::vector<std::string>{"EGIB", "BDOT500", "GESUT"}));
    // D1 once, and the two buildings without a local id by their positions.
    EXPECT_EQ(counts["EGIB"], Value(3));
    EXPECT_EQ(counts["BDOT500"], Value(1));
    EXPECT_EQ(counts["GESUT"], Value(1));
}

TEST_F(SchemaOutlineTest, statuses_decorations_texts_and_codes_outside_the_table_do_not_count) {
    auto decoration = entity("EGDE", "new", "D2");
    decoration->is_decoration = true;
    const EntityList entities = {
        entity("EGDE", "Modified", "D1"),
        decoration,
        entity("EGDE", "new", "D3", "text"),
        entity("EGDE", "new", "D4", "MText"),
        entity("XXXX", "new", "D5"),
        entity("", "new", "D6"),
        entity("EGDE", "", "D7"),
    };
    EXPECT_EQ(bazy_ze_zmianami(entities), Value::map());
    EXPECT_EQ(bazy_ze_zmianami({}), Value::map());
}

TEST_F(SchemaOutlineTest, the_count_fails_without_the_code_tables) {
    // Removed after SetUp, so the count itself, and not an earlier load(), meets the absent
    // provider.
    kal::plugin::Registry::instance().remove(kal::host::feature_code_tables::MODULE_NAME);
    EXPECT_THROW(bazy_ze_zmianami({entity("EGDE", "new", "D1")}), kal::ImportError);
}

} // namespace
} // namespace kal::operat::ledger_schema_outline
