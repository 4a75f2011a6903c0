/*
 * Pins how the planner tells subject parcels from neighbours and how a neighbour moves in and out
 * of the plan's work. A parcel's number or identifier is matched against the given designations,
 * and children of a split take over their parent's status. A neighbour with the right point
 * attributes gets a question instead of a place in the step, and the answer to it decides what
 * dodaj_sasiada does. The plan tests therefore edit one plan in place: first an answer is written,
 * then dodaj_sasiada brings items, labels, questions and step status into line with it.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/plan_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"
#include "operat/ledger_change_outline/tests/plan_fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::analysis_of;
using testing::parcel_asking_area;
using testing::parcel_record;
using testing::text_values;
using testing::with;
using ledger_change_outline_subjects = testing::PlannerTest;

// Gives designations as a set, while text_values gives them as a list; the cases use both because
// the matching has to accept either container.
Value texts_set(std::initializer_list<const char*> items) {
    Value set = Value::set();
    for (const char* item : items) {
        set.add(Value(item));
    }
    return set;
}

// A typed empty optional, so the case tables can hold "not given" beside true and false. It must
// stay distinct from false, which means that designations were given and none matched.
std::optional<bool> none() { return std::nullopt; }

// The result follows the planner's own register order, not the order of the map: GESUT is put in
// first below, yet EGIB comes out first. A register is listed when its count is truthy, so 0 and
// an empty text both drop out.
TEST_F(ledger_change_outline_subjects, registers_with_changes_keep_the_fixed_order) {
    struct Case {
        const char* note;
        Value counts;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"GESUT and EGIB",
         Value::map({{"GESUT", Value(3)}, {"EGIB", Value(1)}}),
         {"EGIB", "GESUT"}},
        {"zero does not count",
         Value::map({{"EGIB", Value(0)}, {"BDOT500", Value(2)}}),
         {"BDOT500"}},
        {"an empty text does not count", Value::map({{"EGIB", Value("")}}), {}},
        {"other registers are ignored", Value::map({{"PRPOG", Value(4)}}), {}},
        {"null map", Value(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(detail::bazy_ze_zmianami(Value::map({{"bazy_ze_zmianami", c.counts}})),
                  c.expected);
    }
    // A missing key is checked apart from the null value in the table, since the two take
    // different paths through a lookup.
    EXPECT_TRUE(detail::bazy_ze_zmianami(Value::map()).empty());
}

// The answer has three states: no value when no designations are given, true on a match, false
// otherwise. Both comparisons are on whole texts, so "12" matches neither "12/3" nor " 12".
TEST_F(ledger_change_outline_subjects, subject_test_compares_number_then_identifier_exactly) {
    const Value rec = parcel_record("D1", "12");
    struct Case {
        const char* note;
        Value przedmiotowe;
        std::optional<bool> expected;
    };
    // The two empty containers matter most here: they count as "not given", not as "nothing
    // matches", so they yield no value instead of false. The identifier case works because the
    // record's full identifier is "061304_5.0012.12"; its tail "0012.12" alone is refused.
    const std::vector<Case> cases = {
        {"null: not given", Value(), none()},
        {"empty set: not given, although the number would match", Value::set(), none()},
        {"empty list: not given", Value::list(), none()},
        {"number matches", texts_set({"12"}), true},
        {"number in a list", text_values({"7", "12"}), true},
        {"only the full identifier matches", texts_set({"061304_5.0012.12"}), true},
        {"12 is not 12/3", texts_set({"12/3"}), false},
        {"no trimming", texts_set({" 12"}), false},
        {"no shortening of identifiers", texts_set({"0012.12"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(czy_przedmiotowa(rec, c.przedmiotowe), c.expected);
    }
    // Number match although the identifier is another parcel's.
    EXPECT_EQ(czy_przedmiotowa(with(rec, {{"identyfikator", Value("x.99")}}), texts_set({"12"})),
              std::optional<bool>(true));
}

// Shows the order of reading through missing keys: designations first, then the number, and the
// identifier only when the number has not matched. A change that reads both keys up front would
// break the cases below.
TEST_F(ledger_change_outline_subjects, subject_test_reads_its_keys_strictly) {
    Value no_number = parcel_record("D1", "12");
    no_number.erase("numer");
    EXPECT_THROW(czy_przedmiotowa(no_number, texts_set({"12"})), kal::KeyError);
    // Not given: the record is not looked at.
    EXPECT_EQ(czy_przedmiotowa(no_number, Value()), none());
    Value no_identifier = parcel_record("D1", "12");
    no_identifier.erase("identyfikator");
    // With "12" the number already matches, so the missing identifier goes unnoticed. With "13"
    // the comparison has to go on to the identifier, and its absence raises KeyError.
    EXPECT_EQ(czy_przedmiotowa(no_identifier, texts_set({"12"})), std::optional<bool>(true));
    EXPECT_THROW(czy_przedmiotowa(no_identifier, texts_set({"13"})), kal::KeyError);
}

// The parent's record decides whenever the parent was analysed. Only without it does the child's
// own number count, and then it must begin with a designation followed by "/": "12/5" begins with
// "12/", while "125/1" and "12" do not.
TEST_F(ledger_change_outline_subjects, split_children_inherit_the_subject_status) {
    // The key is the child and the value its parent, so B was split off from A.
    const Value relation = Value::map({{"B", Value("A")}});
    struct Case {
        const char* note;
        Value parcels;
        Value przedmiotowe;
        Value expected;
    };
    // The cases with two records for A show that records are indexed by local_id with later ones
    // replacing earlier ones: 12 then 13 leaves A as 13, which is no subject parcel, and the
    // reverse order makes B one.
    const std::vector<Case> cases = {
        {"parent analysed and a subject parcel", Value::list({parcel_record("A", "12")}),
         texts_set({"12"}), texts_set({"B"})},
        {"parent missing, child 12/5", Value::list({parcel_record("B", "12/5")}), texts_set({"12"}),
         texts_set({"B"})},
        {"parent missing, child 125/1: no slash after the designation",
         Value::list({parcel_record("B", "125/1")}), texts_set({"12"}), Value::set()},
        {"parent missing, child 12 without a slash", Value::list({parcel_record("B", "12")}),
         texts_set({"12"}), Value::set()},
        {"parent analysed but no subject parcel: the child's number does not help",
         Value::list({parcel_record("A", "13"), parcel_record("B", "12/5")}), texts_set({"12"}),
         Value::set()},
        {"no designations", Value::list({parcel_record("A", "12")}), Value::set(), Value::set()},
        {"no designations (null)", Value::list({parcel_record("B", "12/5")}), Value(),
         Value::set()},
        {"neither parent nor child analysed", Value::list(), texts_set({"12"}), Value::set()},
        {"the later record of a local id wins",
         Value::list({parcel_record("A", "12"), parcel_record("A", "13")}), texts_set({"12"}),
         Value::set()},
        {"the later record of a local id wins (other way)",
         Value::list({parcel_record("A", "13"), parcel_record("A", "12")}), texts_set({"12"}),
         texts_set({"B"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Value result =
            przedmiotowe_z_podzialu(analysis_of(c.parcels, relation), c.przedmiotowe);
        // The type is checked as well as the contents, because null designations must still give
        // an empty set that callers can use like any other.
        EXPECT_TRUE(result.is_set());
        EXPECT_EQ(result, c.expected);
    }
}

// A missing "podzial" key and a null one both mean that nothing was split, so the result is empty
// even though parcel 12 itself is a subject parcel.
TEST_F(ledger_change_outline_subjects, split_children_tolerate_a_missing_subdivision) {
    Value analysis = analysis_of(Value::list({parcel_record("A", "12")}));
    analysis.erase("podzial");
    EXPECT_EQ(przedmiotowe_z_podzialu(analysis, texts_set({"12"})), Value::set());
    analysis.set("podzial", Value());
    EXPECT_EQ(przedmiotowe_z_podzialu(analysis, texts_set({"12"})), Value::set());
    // A child whose number is null reads as the empty text.
    Value child = parcel_record("B", "12/5");
    // The empty text cannot begin with "12/", so the child is left out and no error is raised.
    child.set("numer", Value());
    EXPECT_EQ(
        przedmiotowe_z_podzialu(analysis_of(Value::list({child}), Value::map({{"B", Value("A")}})),
                                texts_set({"12"})),
        Value::set());
}

// The designation is the integer 12, not the text "12". Whether it raises TypeError depends on the
// route: building the prefix needs text, while comparing the parent's number with it merely finds
// no match.
TEST_F(ledger_change_outline_subjects, split_children_refuse_a_designation_that_is_no_text) {
    const Value designations = Value::list({Value(12)});
    // Through the number rule the designation is joined to "/".
    EXPECT_THROW(przedmiotowe_z_podzialu(analysis_of(Value::list({parcel_record("B", "12/5")}),
                                                     Value::map({{"B", Value("A")}})),
                                         designations),
                 kal::TypeError);
    // Through the parent it is only compared.
    EXPECT_EQ(przedmiotowe_z_podzialu(analysis_of(Value::list({parcel_record("A", "12")}),
                                                  Value::map({{"B", Value("A")}})),
                                      designations),
              Value::set());
    // Analysed parcels are indexed by local_id, so a record without one is an error and is not
    // skipped.
    Value no_id = parcel_record("A", "12");
    no_id.erase("local_id");
    EXPECT_THROW(
        przedmiotowe_z_podzialu(analysis_of(Value::list({no_id}), Value::map({{"B", Value("A")}})),
                                texts_set({"12"})),
        kal::KeyError);
}

// Fixes the whole decision record, since its id, step and option values are what later code looks
// up. The reasons are joined with ", " and put in brackets after the parcel number.
TEST_F(ledger_change_outline_subjects, neighbour_decision_names_every_reason) {
    const Value rec =
        with(parcel_record("D7", "810"),
             {{"powody", text_values({"zmiana granic (3.1 m2 roznicy)",
                                      "zmiana konturow uzytkow/klasyfikacyjnych na dzialce"})}});
    const Value d = decyzja_sasiada(rec);
    EXPECT_EQ(d["id"], Value("sasiad:D7"));
    EXPECT_EQ(d["step"], Value("wzde_dzialki"));
    EXPECT_EQ(d["subject"], Value("D7"));
    EXPECT_EQ(d["kind"], Value("choice"));
    EXPECT_EQ(d["question"],
              Value("Dzialka sasiednia 810 (zmiana granic (3.1 m2 roznicy), zmiana konturow "
                    "uzytkow/klasyfikacyjnych na dzialce) ma wszystkie punkty graniczne z ISD=1 "
                    "i SPD=1. Zgodnie z Przykazaniem 1 jej atrybuty zostaja bez zmian, chyba ze "
                    "zdecydujesz inaczej. Aktualizacja oznacza wykaz zmian danych ewidencyjnych "
                    "tej dzialki w tym operacie."));
    // The option values are compared with the stored answer later on: "aktualizuj_z_wzde" brings
    // the neighbour into the step and "tylko_grafika" keeps it out. The labels are display text.
    EXPECT_EQ(d["options"],
              Value::list({Value::map({{"value", Value("tylko_grafika")},
                                       {"label", Value("Zmiana tylko na grafice - atrybuty bez "
                                                       "zmian, bez WZDE")}}),
                           Value::map({{"value", Value("aktualizuj_z_wzde")},
                                       {"label", Value("Aktualizuj atrybuty i dolacz WZDE tej "
                                                       "dzialki")}})}));
    EXPECT_EQ(d["recommended"], Value("tylko_grafika"));
    EXPECT_EQ(d["status"], Value("open"));
    EXPECT_TRUE(d["answer"].is_none());
    // Comparing with the keys of a plain decision() keeps both kinds of record in one shape, with
    // the same fields in the same order.
    EXPECT_EQ(d.keys(), decision("x", "s", "p", "q", Value::list()).keys());
}

// The id is text built from the local id, "sasiad:7", while the subject keeps the integer 7
// unchanged. Reasons get no such conversion: a number among them raises TypeError.
TEST_F(ledger_change_outline_subjects, neighbour_decision_keeps_a_local_id_that_is_no_text) {
    const Value d = decyzja_sasiada(with(parcel_record("x", "810"), {{"local_id", Value(7)}}));
    EXPECT_EQ(d["id"], Value("sasiad:7"));
    EXPECT_TRUE(d["subject"].is_int());
    EXPECT_EQ(d["subject"], Value(7));
    EXPECT_THROW(
        decyzja_sasiada(with(parcel_record("x", "810"), {{"powody", Value::list({Value(1)})}})),
        kal::TypeError);
}

/// A plan with subject parcel 809/2 (D1) and neighbour 810 (D2, all its
/// points with ISD 1 and SPD 1), whose own question would be "pole:D2".
Value neighbour_plan() {
    // The true isd_spd_1 flag is what makes D2 a matter for a question. The plan starts with
    // "sasiad:D2" open, and the step lists D1 alone.
    Value analysis = analysis_of(
        Value::list({parcel_record("D1", "809/2"),
                     with(parcel_asking_area("D2", "810"), {{"isd_spd_1", Value(true)}})}));
    return zbuduj_plan(analysis, Value::set({Value("809/2")}));
}

// Returns a reference into the plan, so the plan must outlive it, and the tests fetch the step
// again after a change. A missing step throws, which fails the test at the lookup.
const Value& step_of(const Value& plan, const char* id) {
    for (const Value& step : plan["steps"].elements()) {
        if (step["id"] == Value(id)) {
            return step;
        }
    }
    throw kal::KeyError(id);
}

// Writes the decision alone and leaves the steps as they were; their status and counts follow at
// the next dodaj_sasiada. The id must already be among the plan's decisions.
void answer(Value& plan, const std::string& id, const Value& value) {
    Value& d = *plan.find_mutable("decisions")->find_mutable(id);
    d.set("answer", value);
    d.set("status", Value("answered"));
}

TEST_F(ledger_change_outline_subjects,
       adding_a_neighbour_while_its_question_is_open_changes_nothing) {
    Value plan = neighbour_plan();
    ASSERT_TRUE(plan["decisions"].contains("sasiad:D2"));
    // Taken before the extra decision goes in, so it serves for comparing the steps; the decisions
    // have their own later copy.
    const Value before = plan;
    // A decision of another parcel that only looks alike stays.
    plan.find_mutable("decisions")
        ->set("pole:XD2", decision("pole:XD2", "s", "p", "q", Value::list()));
    const Value decisions = plan["decisions"];
    // An open question counts as "not to be updated", so this takes the removing path and finds
    // nothing to remove. "pole:XD2" ends in D2 as well, and a match on the end of the id would
    // wrongly drop it.
    dodaj_sasiada(plan, Value("D2"));
    EXPECT_EQ(plan["decisions"], decisions);
    EXPECT_EQ(plan["decisions"].keys(), decisions.keys());
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items"], text_values({"D1"}));
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items_label"], text_values({"809/2"}));
    EXPECT_EQ(plan["steps"], before["steps"]);
}

// The call can be repeated: items, labels and questions are added only when absent, while the
// step's status and count are worked out anew.
TEST_F(ledger_change_outline_subjects, adding_a_neighbour_twice_adds_its_item_and_questions_once) {
    Value plan = neighbour_plan();
    answer(plan, "sasiad:D2", Value("aktualizuj_z_wzde"));
    dodaj_sasiada(plan, Value("D2"));
    // keys() gives insertion order, so the neighbour's own question comes after the one that led
    // to it; sorted by name it would come first.
    EXPECT_EQ(plan["decisions"].keys(), (std::vector<std::string>{"sasiad:D2", "pole:D2"}));
    EXPECT_EQ(plan["decisions"]["pole:D2"]["kind"], Value("number"));
    const Value& step = step_of(plan, "wzde_dzialki");
    EXPECT_EQ(step["items"], text_values({"D1", "D2"}));
    EXPECT_EQ(step["items_label"], text_values({"809/2", "810"}));
    EXPECT_EQ(step["status"], Value("needs_decision"));
    // The one open decision is "pole:D2", the area question that enters together with the
    // neighbour.
    EXPECT_EQ(step["open_decisions"], Value(1));
    // An answer given meanwhile survives the second call.
    answer(plan, "pole:D2", Value(0.2));
    const Value once = plan;
    // Since answer() does not touch the step, the move from "needs_decision" to "ready" checked
    // below comes from this second call.
    dodaj_sasiada(plan, Value("D2"));
    EXPECT_EQ(plan["decisions"], once["decisions"]);
    EXPECT_EQ(plan["decisions"].keys(), once["decisions"].keys());
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items"], text_values({"D1", "D2"}));
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items_label"], text_values({"809/2", "810"}));
    EXPECT_EQ(plan["decisions"]["pole:D2"]["answer"], Value(0.2));
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["status"], Value("ready"));
}

TEST_F(ledger_change_outline_subjects, changing_back_to_graphic_only_removes_the_neighbours_work) {
    Value plan = neighbour_plan();
    answer(plan, "sasiad:D2", Value("aktualizuj_z_wzde"));
    dodaj_sasiada(plan, Value("D2"));
    answer(plan, "pole:D2", Value(0.2));
    // Replaces the earlier answer. The next call must then undo the addition, including "pole:D2"
    // although it has been answered, but keep "sasiad:D2" so that the choice can be changed again.
    answer(plan, "sasiad:D2", Value("tylko_grafika"));
    dodaj_sasiada(plan, Value("D2"));
    EXPECT_EQ(plan["decisions"].keys(), std::vector<std::string>{"sasiad:D2"});
    EXPECT_EQ(plan["decisions"]["sasiad:D2"]["answer"], Value("tylko_grafika"));
    const Value& step = step_of(plan, "wzde_dzialki");
    EXPECT_EQ(step["items"], text_values({"D1"}));
    EXPECT_EQ(step["items_label"], text_values({"809/2"}));
    EXPECT_EQ(step["open_decisions"], Value(0));
}

// Items and labels are parallel lists, so removal has to use one index for both. Removing the
// label by its text, or removing every D2, would give a different result here.
TEST_F(ledger_change_outline_subjects, removing_a_neighbour_takes_its_label_from_the_same_place) {
    Value plan = neighbour_plan();
    Value& step = plan.find_mutable("steps")->at_mutable(0);
    // D2 stands at positions 1 and 2. Only the first goes, and label 1, "810", goes with it, which
    // leaves "810 bis" beside the remaining D2.
    step.set("items", text_values({"D1", "D2", "D2"}));
    step.set("items_label", text_values({"809/2", "810", "810 bis"}));
    dodaj_sasiada(plan, Value("D2"));
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items"], text_values({"D1", "D2"}));
    EXPECT_EQ(step_of(plan, "wzde_dzialki")["items_label"], text_values({"809/2", "810 bis"}));
}

// All lookups come before the first write, so a failed call leaves the plan equal to its copy.
// Each block works on a fresh copy, so that one failure cannot affect the next.
TEST_F(ledger_change_outline_subjects, adding_a_neighbour_fails_before_any_change) {
    const Value plan = neighbour_plan();
    {
        Value copy = plan;
        EXPECT_THROW(dodaj_sasiada(copy, Value("D9")), kal::LookupError);
        EXPECT_EQ(copy, plan);
    }
    {
        // D1 has no neighbour question.
        Value copy = plan;
        EXPECT_THROW(dodaj_sasiada(copy, Value("D1")), kal::KeyError);
        EXPECT_EQ(copy, plan);
    }
    {
        // The parcel and its question exist here and the step alone is missing, which shows that
        // the step is looked up before any decision is changed.
        Value copy = plan;
        copy.set("steps", Value::list());
        const Value without_step = copy;
        EXPECT_THROW(dodaj_sasiada(copy, Value("D2")), kal::LookupError);
        EXPECT_EQ(copy, without_step);
    }
    {
        Value copy = plan;
        copy.erase("analysis");
        EXPECT_THROW(dodaj_sasiada(copy, Value("D2")), kal::KeyError);
    }
}

} // namespace
} // namespace kal::operat::ledger_change_outline
