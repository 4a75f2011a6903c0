/*
 * Checks the analysis of a whole drawing: analizuj_budynki for the buildings and analizuj_bg for
 * the result that gathers buildings, parcels, points and the subdivision. The entities are built
 * in memory, and their status, current points and original points decide what is reported.
 * Subdivision detection is reached through the planning adapter in the plugin registry and also
 * needs the ledger_schema_outline module, so the fixture loads that module on top of the common
 * set-up. The last tests swap the adapter or unload the module to see how a failure comes out.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::entity;
using testing::square;

class ledger_change_outline_drawing : public testing::PlannerTest {
protected:
    // The base set-up has to run first because it resets the plugin registry; the schema module is
    // loaded after that. Unloading beforehand drops whatever an earlier test left loaded.
    void SetUp() override {
        PlannerTest::SetUp();
        kal::operat::ledger_schema_outline::unload_for_tests();
        kal::operat::ledger_schema_outline::load();
    }
    // Undoes the set-up in reverse order. One test has already unloaded the module by then, so
    // unloading has to bear being repeated.
    void TearDown() override {
        kal::operat::ledger_schema_outline::unload_for_tests();
        PlannerTest::TearDown();
    }
};

// The first outline is the current one, the second the one before the edits. An empty second list
// stands for a building without an earlier outline.
EntityPtr building(const std::string& status, PointList now, PointList before, Value attributes) {
    EntityPtr ent = entity("EGBU", status, std::move(now), std::move(attributes));
    ent->gml_local_id = "B1";
    ent->gml_original_points = std::move(before);
    return ent;
}

TEST_F(ledger_change_outline_drawing, building_outline_areas_round_half_to_even) {
    const std::vector<std::pair<PointList, std::string>> cases = {
        {{{0, 0}, {123.5, 0}, {123.5, 1}, {0, 1}}, "124"},
        {{{0, 0}, {122.5, 0}, {122.5, 1}, {0, 1}}, "122"},
        {{{0, 0}, {0.4, 0}, {0.4, 1}, {0, 1}}, "0"},
        {{{0, 0}, {5, 0}, {10, 0}}, ""},
    };
    for (const auto& [outline, expected] : cases) {
        SCOPED_TRACE(expected);
        // A new building counts as a changed outline with nothing to compare against, and its
        // premise is none, which differs from the false that a modified building can get.
        const Value r = analizuj_budynki({building("new", outline, {}, Value::map())})[0];
        EXPECT_EQ(r["pow_zabudowy_geometria"], Value(expected));
        EXPECT_EQ(r["zmiana_obrysu"], Value(true));
        EXPECT_EQ(r["powody"][0], Value("budynek nowy"));
        EXPECT_TRUE(r["przeslanka_nieujawnienia"].is_none());
    }
}

// The attribute area skips the 0 under powierzchnia_zabudowy and takes 85 from powZabudowy. The
// original attributes hold just powZabudowy, so the other two are reported as changed, in
// alphabetical order and not in the order they were given. The premise is brak_identyfikatora
// here, where id_budynku exists now but not in the original.
TEST_F(ledger_change_outline_drawing, buildings_read_their_attribute_area_and_premise) {
    const EntityPtr modified = building("modified", square(0, 0, 10), square(0, 0, 10),
                                        Value::map({{"powierzchnia_zabudowy", Value(0)},
                                                    {"powZabudowy", Value(85)},
                                                    {"id_budynku", Value("061304_5.0012.1_BUD")}}));
    modified->gml_original_attributes = Value::map({{"powZabudowy", Value(85)}});
    const Value r = analizuj_budynki({modified})[0];
    EXPECT_EQ(r.keys(), (std::vector<std::string>{"local_id", "id_budynku", "status",
                                                  "przeslanka_nieujawnienia", "zmiana_obrysu",
                                                  "pow_zabudowy_atrybut", "pow_zabudowy_geometria",
                                                  "zmiana_atrybutow", "wzde", "powody"}));
    EXPECT_EQ(r["pow_zabudowy_atrybut"], Value("85"));
    EXPECT_EQ(r["przeslanka_nieujawnienia"], Value("brak_identyfikatora"));
    EXPECT_EQ(r["zmiana_atrybutow"],
              Value::list({Value("id_budynku"), Value("powierzchnia_zabudowy")}));
    // A deleted building keeps its trimmed attribute area but gets no geometry area, although its
    // points still enclose 100. Its outline does not count as changed.
    const EntityPtr deleted = building("deleted", square(0, 0, 10), {},
                                       Value::map({{"powierzchnia_zabudowy", Value(" 85 ")}}));
    const Value d = analizuj_budynki({deleted})[0];
    EXPECT_EQ(d["pow_zabudowy_atrybut"], Value("85"));
    EXPECT_EQ(d["pow_zabudowy_geometria"], Value(""));
    EXPECT_EQ(d["zmiana_obrysu"], Value(false));
    EXPECT_EQ(d["powody"], Value::list({Value("budynek usuniety")}));
}

// Two corners move by 0.05 and the area goes from 0.8 to 0.804, which is too little for a changed
// outline. The building is still listed, with brak_zmian_merytorycznych as its wzde value.
TEST_F(ledger_change_outline_drawing,
       a_modified_building_within_the_tolerance_is_listed_without_reasons) {
    const EntityPtr small = building("modified", {{0, 0}, {0.08, 0}, {0.08, 10.05}, {0, 10.05}},
                                     {{0, 0}, {0.08, 0}, {0.08, 10}, {0, 10}}, Value::map());
    const Value r = analizuj_budynki({small, entity("EGBU", "", square(0, 0, 5))})[0];
    EXPECT_EQ(r["zmiana_obrysu"], Value(false));
    EXPECT_EQ(r["wzde"], Value("brak_zmian_merytorycznych"));
    EXPECT_EQ(r["przeslanka_nieujawnienia"], Value(false));
    // Two points make no outline, so there is no earlier area to subtract. The difference is taken
    // as infinite and the change is reported as "inf" instead of being passed over.
    const EntityPtr broken = building("modified", square(0, 0, 10), {{0, 0}, {1, 1}}, Value::map());
    EXPECT_EQ(analizuj_budynki({broken})[0]["powody"],
              Value::list({Value("zmiana obrysu (inf m2 roznicy)")}));
}

// The parts are present even when nothing was drawn, so a reader can look up podzial and its
// relacje without testing for the keys.
TEST_F(ledger_change_outline_drawing, an_empty_drawing_still_asks_for_the_subdivision) {
    const Value analysis = analizuj_bg({});
    EXPECT_EQ(analysis.keys(), (std::vector<std::string>{"bazy_ze_zmianami", "dzialki", "budynki",
                                                         "punkty", "kolizje_oznaczen", "podzial"}));
    EXPECT_EQ(analysis["bazy_ze_zmianami"], Value::map());
    EXPECT_EQ(analysis["podzial"],
              Value::map({{"wykryty", Value(false)}, {"relacje", Value::map()}}));
}

// The relation runs from the new parcel to the one it was divided from, here D10 to D9, by the
// local ids. The parcel and the point both count towards EGIB, hence 2.
TEST_F(ledger_change_outline_drawing, the_analysis_gathers_every_part_and_the_subdivision) {
    EntityPtr child = entity("EGDE", "new", square(0, 0, 10),
                             Value::map({{"numer_dzialki", Value("061304_5.0012.809/3")},
                                         {"dzialka_przed_podzialem_local_id", Value("D9")}}));
    child->gml_local_id = "D10";
    EntityPtr p = entity("EGPG", "new", {{0, 0}}, Value::map({{"id_punktu", Value("1.2.3")}}));
    p->entity_type = "POINT";
    // Has to exist before the analysis runs, or the output of the detection would escape the check
    // at the end.
    const kal::console::ConsoleCapture capture;
    const Value analysis = analizuj_bg({child, p});
    EXPECT_EQ(analysis["bazy_ze_zmianami"], Value::map({{"EGIB", Value(2)}}));
    EXPECT_EQ(analysis["dzialki"].size(), 1u);
    EXPECT_EQ(analysis["punkty"].size(), 1u);
    EXPECT_EQ(analysis["podzial"], Value::map({{"wykryty", Value(true)},
                                               {"relacje", Value::map({{"D10", Value("D9")}})}}));
    // The subdivision detection is silenced.
    EXPECT_EQ(capture.text().find("Wykrywanie podzialu"), std::string::npos);
}

// The registry holds the same shared object that the test keeps, so replacing the function takes
// effect on the next call without registering again. An empty map is filled up with the defaults,
// a none result raises an AttributeError, and an adapter without the function raises an
// ImportError.
TEST_F(ledger_change_outline_drawing, detection_results_without_entries_and_of_another_kind) {
    auto bridge = std::make_shared<kal::host::planning_adapter::Api>();
    bridge->wykryj_podzial = [](const EntityList&) { return Value::map(); };
    kal::plugin::Registry::instance().provide(kal::host::planning_adapter::MODULE_NAME, bridge);
    EXPECT_EQ(analizuj_bg({})["podzial"],
              Value::map({{"wykryty", Value(false)}, {"relacje", Value::map()}}));
    bridge->wykryj_podzial = [](const EntityList&) { return Value(); };
    EXPECT_THROW(analizuj_bg({}), kal::AttributeError);
    bridge->wykryj_podzial = nullptr;
    EXPECT_THROW(analizuj_bg({}), kal::ImportError);
}

// Even an empty drawing needs the module, so its absence surfaces at once. The message is compared
// in full, including the dotted module name.
TEST_F(ledger_change_outline_drawing, the_analysis_fails_without_the_export_step_planner) {
    kal::operat::ledger_schema_outline::unload_for_tests();
    try {
        analizuj_bg({});
        // Reached if nothing was thrown; it records the failure and leaves the test.
        FAIL() << "no error";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'operat.ledger_schema_outline'");
    }
}

} // namespace
} // namespace kal::operat::ledger_change_outline
