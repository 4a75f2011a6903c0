/*
 * Checks the plan's bookkeeping: how a decision record is built, which constants and tables the
 * module exposes, how it loads through the plugin registry, and how step statuses are derived. A
 * decision names its step, and odswiez_statusy joins the two: it counts the open decisions of each
 * step, weighs them with outputs, items and verdict, and writes the result back into the plan. The
 * loading tests change the shared registry, so they register the host, unload the module and
 * remove a provider before they call load, in that order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::PlannerTest;
using ledger_change_outline_records = PlannerTest;

// Builds options in the form decision() takes, a list of two-element tuples; decision() turns each
// into a map with "value" and "label".
Value pairs(std::initializer_list<std::pair<const char*, const char*>> items) {
    Value list = Value::list();
    for (const auto& [value, label] : items) {
        list.push_back(Value::tuple({Value(value), Value(label)}));
    }
    return list;
}

TEST_F(ledger_change_outline_records, decision_writes_its_keys_in_order_with_the_open_state) {
    const Value d = decision("dzialki_przedmiotowe", "wzde_dzialki", "projekt", "Podaj numery",
                             Value::list(), Value("809/2"), "text");
    // keys() is compared as a vector, so the order of the keys is part of the contract and not
    // just their presence.
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"id", "step", "subject", "kind", "question",
                                                  "options", "recommended", "status", "answer",
                                                  "answered_by", "answered_at"}));
    EXPECT_EQ(d["options"], Value::list());
    EXPECT_TRUE(d["options"].is_list());
    EXPECT_EQ(d["recommended"], Value("809/2"));
    EXPECT_EQ(d["kind"], Value("text"));
    EXPECT_EQ(d["status"], Value("open"));
    // The three answer fields are present from the start and hold None; a reader can look them up
    // without testing for the key.
    EXPECT_TRUE(d["answer"].is_none());
    EXPECT_TRUE(d["answered_by"].is_none());
    EXPECT_TRUE(d["answered_at"].is_none());
}

TEST_F(ledger_change_outline_records, decision_defaults_to_a_choice_without_recommendation) {
    // Leaves out the last two arguments: the recommendation becomes None and the kind "choice".
    const Value d = decision("pole:1", "wzde_dzialki", "1", "Pole?", pairs({{"a", "A"}}));
    EXPECT_TRUE(d["recommended"].is_none());
    EXPECT_EQ(d["kind"], Value("choice"));
}

TEST_F(ledger_change_outline_records, decision_keeps_options_in_order_with_repeats) {
    const Value d =
        decision("x", "s", "p", "q", pairs({{"b", "B"}, {"a", "A"}, {"a", "A"}}), Value("zzz"));
    // Both entries for "a" survive. Options are neither sorted nor merged, so an index into them
    // matches the caller's list.
    ASSERT_EQ(d["options"].size(), 3u);
    EXPECT_EQ(d["options"][0], Value::map({{"value", Value("b")}, {"label", Value("B")}}));
    EXPECT_EQ(d["options"][1], Value::map({{"value", Value("a")}, {"label", Value("A")}}));
    EXPECT_EQ(d["options"][2], d["options"][1]);
    EXPECT_EQ(d["options"][0].keys(), (std::vector<std::string>{"value", "label"}));
    // A recommendation outside the options is stored unchanged.
    EXPECT_EQ(d["recommended"], Value("zzz"));
}

TEST_F(ledger_change_outline_records, decision_refuses_options_that_are_not_pairs) {
    // A number cannot be unpacked, whether it is one option or the whole list, and both are type
    // errors. A sequence of the wrong length is a value error instead, as the next cases show.
    EXPECT_THROW(decision("x", "s", "p", "q", Value::list({Value(5)})), kal::TypeError);
    EXPECT_THROW(decision("x", "s", "p", "q", Value(5)), kal::TypeError);
    try {
        decision("x", "s", "p", "q",
                 Value::list({Value::list({Value("a"), Value("b"), Value("c")})}));
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        // The message has the wording Python uses for the same unpacking; the text for too few
        // values also states how many were found.
        EXPECT_STREQ(error.what(), "too many values to unpack (expected 2)");
    }
    try {
        decision("x", "s", "p", "q", Value::list({Value::tuple({Value("a")})}));
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "not enough values to unpack (expected 2, got 1)");
    }
    // A text of two characters unpacks into them, as the host language does.
    const Value d = decision("x", "s", "p", "q", Value::list({Value("ab")}));
    EXPECT_EQ(d["options"][0], Value::map({{"value", Value("a")}, {"label", Value("b")}}));
}

TEST_F(ledger_change_outline_records, constants_have_their_values) {
    EXPECT_EQ(PLAN_VERSION, 1);
    EXPECT_STREQ(PROFILE_KEY, "egib_update");
    EXPECT_DOUBLE_EQ(AREA_TOL_HA, 0.00005);
    EXPECT_DOUBLE_EQ(SHAPE_TOL_M2, 0.01);
    EXPECT_DOUBLE_EQ(POINT_TOL_M, 0.001);
    EXPECT_TRUE(LATER_STEPS().empty());
    // The tables of prefixes are ordered, so the first and last entries are checked by position.
    EXPECT_EQ(PREFIKSY_OBIEKTU().front(),
              (std::pair<std::string, std::string>{"pole:", "dzialki"}));
    EXPECT_EQ(PREFIKSY_OBIEKTU().back(), (std::pair<std::string, std::string>{"stb:", "punkty"}));
    // Counts guard the two tables against an entry added or lost unnoticed; a deliberate change to
    // a table has to change its number here.
    EXPECT_EQ(ZAWSZE_PYTAJ().size(), 16u);
    EXPECT_EQ(KLUCZE_NIEZALEZNE().size(), 11u);
    EXPECT_STREQ(ODPOWIEDZ_AUTOMATYCZNA, "auto (regula uzytkownika)");
    // The options module's prefix is the one the tables know.
    EXPECT_STREQ(kal::host::building_sheet_choices::PREFIKS_DECYZJI, "bud_stan:");
}

TEST(ledger_change_outline_loading, fails_without_the_building_sheet_options) {
    testing::register_host();
    unload_for_tests();
    // Removed after register_host has supplied the providers, so this one is the only thing load()
    // can miss.
    kal::plugin::Registry::instance().remove(kal::host::building_sheet_choices::MODULE_NAME);
    try {
        load();
        FAIL() << "loaded";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'operat.building_sheet_choices'");
    }
    // A failed load leaves no half-registered module behind, which is why the same process can
    // restore the host and load again.
    EXPECT_FALSE(kal::plugin::Registry::instance().has(MODULE_NAME));
    testing::register_host();
    load();
    EXPECT_TRUE(kal::plugin::Registry::instance().has(MODULE_NAME));
    const auto api = kal::plugin::require_module<ModuleApi>(MODULE_NAME);
    // Goes through the registered table of functions and passes the recommendation and kind that
    // the tests above leave to their defaults.
    EXPECT_EQ(api->decision("a", "b", "c", "d", Value::list(), Value(), "choice")["id"],
              Value("a"));
    // The parcel number is what follows the last dot: "141201_1.0001.123/4" gives "123/4".
    EXPECT_EQ(api->krotki_numer(Value("141201_1.0001.123/4")), "123/4");
    EXPECT_DOUBLE_EQ(api->SHAPE_TOL_M2, 0.01);
    // Undoes the load, because the registry is one instance shared by the tests of this process.
    unload_for_tests();
}

TEST(ledger_change_outline_loading, binds_the_planning_bridge_only_when_a_call_needs_it) {
    testing::register_host();
    unload_for_tests();
    // The bridge is already gone when load() runs, and load() still succeeds; its absence shows
    // only at the first call that builds a polygon.
    kal::plugin::Registry::instance().remove(kal::host::planning_adapter::MODULE_NAME);
    load();
    const EntityPtr parcel = testing::entity("EGDE", "modified", testing::square(0, 0, 10));
    // A register outline that differs from the current one forces the comparison, and with it the
    // lookup of the bridge.
    parcel->gml_original_points = testing::square(1, 0, 10);
    try {
        shape_diff_m2(*parcel);
        FAIL() << "no error";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'sketchboard.planning_adapter'");
    }
    // The rest of the module keeps working.
    EXPECT_TRUE(zawsze_pytaj("sasiad:1"));
    // This entity has no register outline, so the answer is zero before the bridge is needed.
    EXPECT_EQ(shape_diff_m2(*testing::entity("EGDE", "modified", testing::square(0, 0, 10))), 0.0);
    unload_for_tests();
}

TEST(ledger_change_outline_statuses,
     zawsze_pytaj_matches_ids_exactly_and_prefixes_with_their_colon) {
    // An entry with a colon matches any id that starts with it, so "pole:D1" is true while the
    // bare "pole" is not. Case counts as well: "Sasiad:D1" does not match "sasiad:".
    const std::vector<std::pair<const char*, bool>> cases = {
        {"bud_stan:B1", true},  {"sasiad:D1", true},  {"dzialki_przedmiotowe", true},
        {"pole:D1", true},      {"odcinek:7", true},  {"mapa_granice_egib", true},
        {"bud_pole:B1", false}, {"stb:P1", false},    {"gml_dzialki", false},
        {"pole", false},        {"Sasiad:D1", false}, {"gml_pole ", false},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(zawsze_pytaj(id), expected);
    }
}

/// A plan with one step per case and the given decisions and outputs.
Value plan_of(Value steps, Value decisions = Value::map(), Value outputs = Value::list()) {
    // These are the three parts odswiez_statusy reads. With the defaults a plan has no decisions
    // and no outputs.
    return Value::map({{"steps", std::move(steps)},
                       {"decisions", std::move(decisions)},
                       {"outputs", std::move(outputs)}});
}

Value step(const char* id, int stage, Value items,
           std::initializer_list<std::pair<std::string, Value>> extra = {}) {
    // "status" and "open_decisions" are left out on purpose of the check: a refresh has to write
    // both.
    Value s = Value::map({{"id", Value(id)},
                          {"label", Value(id)},
                          {"stage", Value(stage)},
                          {"items", std::move(items)},
                          {"items_label", Value::list()}});
    // Extras are set last, so they can add a flag such as "always" or replace one of the basic
    // values.
    for (const auto& [key, value] : extra) {
        s.set(key, value);
    }
    return s;
}

Value open_decision(const char* id, const char* step_id) {
    // decision() starts every record as "open", and step_id lands in "step", the field by which a
    // refresh assigns it to a step.
    return decision(id, step_id, "projekt", "?", Value::list());
}

TEST(ledger_change_outline_statuses, the_rules_apply_in_their_order) {
    const Value one = Value::list({Value("D1")});
    Value decisions = Value::map();
    decisions.set("a", open_decision("a", "with_decision"));
    decisions.set("b", open_decision("b", "done_with_decision"));
    // Names a step that the plan does not have; it adds to no count and raises no error.
    decisions.set("c", open_decision("c", "nowhere"));
    Value answered = open_decision("d", "answered");
    // An answered decision stays in the plan but no longer counts, so its step ends up "ready"
    // with 0 open.
    answered.set("status", Value("answered"));
    decisions.set("d", answered);
    // Only the first of these makes its step done. An output with "bez_pdf" or with a target other
    // than "project" does not count, and the last one is overruled by the profile skip.
    const Value outputs = Value::list({
        Value::map({{"step", Value("done_with_decision")}, {"target", Value("project")}}),
        Value::map({{"step", Value("without_pdf")},
                    {"target", Value("project")},
                    {"bez_pdf", Value(true)}}),
        Value::map({{"step", Value("elsewhere")}, {"target", Value("folder")}}),
        Value::map({{"step", Value("profile_wins")}, {"target", Value("project")}}),
    });
    // Most steps meet two rules at once to show which comes first. A profile skip beats an output,
    // an output beats empty items and an open decision, and empty items without "always" beat the
    // later stage. An open decision beats the verdict "ok". The verdict is matched with its case,
    // so "OK" falls through to "ready".
    Value steps = Value::list({
        step("profile_wins", 1, one, {{"pominiety_profilem", Value(1)}}),
        step("done_with_decision", 1, Value::list()),
        step("without_pdf", 1, one),
        step("elsewhere", 1, one),
        step("empty", 1, Value::list()),
        step("later_empty", 2, Value::list()),
        step("later_with_items", 2, one),
        step("later_always", 2, Value::list(), {{"always", Value(true)}}),
        step("with_decision", 1, one, {{"stan", Value("ok")}}),
        step("problem", 1, one, {{"stan", Value("problem")}}),
        step("to_complete", 1, one, {{"stan", Value("do_uzupelnienia")}}),
        step("ok", 1, one, {{"stan", Value("ok")}}),
        step("other_verdict", 1, one, {{"stan", Value("OK")}}),
        step("answered", 1, one),
    });
    Value plan = plan_of(std::move(steps), std::move(decisions), outputs);
    odswiez_statusy(plan);
    // The last column is the count of open decisions. It is written even where another rule sets
    // the status: done_with_decision is "done" and still reports 1.
    const std::vector<std::tuple<std::string, std::string, std::int64_t>> expected = {
        {"profile_wins", "skipped", 0},
        {"done_with_decision", "done", 1},
        {"without_pdf", "ready", 0},
        {"elsewhere", "ready", 0},
        {"empty", "skipped", 0},
        {"later_empty", "skipped", 0},
        {"later_with_items", "not_implemented", 0},
        {"later_always", "not_implemented", 0},
        {"with_decision", "needs_decision", 1},
        {"problem", "attention", 0},
        {"to_complete", "attention", 0},
        {"ok", "done", 0},
        {"other_verdict", "ready", 0},
        {"answered", "ready", 0},
    };
    // Has to stop the test on a mismatch, since the loop below indexes the steps by the position
    // of the expected rows.
    ASSERT_EQ(plan["steps"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [id, status, open] = expected[i];
        SCOPED_TRACE(id);
        const Value& s = plan["steps"][i];
        EXPECT_EQ(s["id"], Value(id));
        EXPECT_EQ(s["status"], Value(status));
        EXPECT_EQ(s["open_decisions"], Value(open));
    }
}

TEST(ledger_change_outline_statuses, answering_the_open_decision_makes_an_ok_step_done) {
    Value decisions = Value::map();
    decisions.set("a", open_decision("a", "s"));
    Value plan = plan_of(
        Value::list({step("s", 1, Value::list({Value("x")}), {{"stan", Value("ok")}})}), decisions);
    odswiez_statusy(plan);
    EXPECT_EQ(plan["steps"][0]["status"], Value("needs_decision"));
    // The answer is written into the plan itself, since that is what the next refresh reads.
    plan.find_mutable("decisions")->find_mutable("a")->set("status", Value("answered"));
    // A second refresh works from the current decisions and not from the old status:
    // "needs_decision" gives way to "done" and the count drops from 1 to 0.
    odswiez_statusy(plan);
    EXPECT_EQ(plan["steps"][0]["status"], Value("done"));
    EXPECT_EQ(plan["steps"][0]["open_decisions"], Value(0));
}

TEST(ledger_change_outline_statuses,
     a_plan_without_outputs_is_refreshed_and_missing_keys_are_lookup_errors) {
    // "outputs" may be absent and then counts as no outputs, while "steps" and "decisions" are
    // required.
    Value plan = Value::map(
        {{"steps", Value::list({step("s", 1, Value::list())})}, {"decisions", Value::map()}});
    odswiez_statusy(plan);
    EXPECT_EQ(plan["steps"][0]["status"], Value("skipped"));
    // Fails even with no steps to refresh, so the decisions are looked up whether or not a step
    // needs them.
    Value no_decisions = Value::map({{"steps", Value::list()}});
    EXPECT_THROW(odswiez_statusy(no_decisions), kal::KeyError);
    Value no_steps = Value::map({{"decisions", Value::map()}});
    EXPECT_THROW(odswiez_statusy(no_steps), kal::KeyError);
    // The output lacks its "step" key. There are no steps here either, so outputs are read even
    // when nothing could match them.
    Value bad_output = plan_of(Value::list(), Value::map(),
                               Value::list({Value::map({{"target", Value("project")}})}));
    EXPECT_THROW(odswiez_statusy(bad_output), kal::KeyError);
    // Steps before a failing one keep their new values.
    Value partial = plan_of(
        Value::list({step("s", 1, Value::list()), Value::map({{"label", Value("no id")}})}));
    // The first step has no items and becomes "skipped"; the second has no "id" and stops the
    // refresh. Nothing is rolled back, so a caller that catches the error holds a partly refreshed
    // plan.
    EXPECT_THROW(odswiez_statusy(partial), kal::KeyError);
    EXPECT_EQ(partial["steps"][0]["status"], Value("skipped"));
}

} // namespace
} // namespace kal::operat::ledger_change_outline
