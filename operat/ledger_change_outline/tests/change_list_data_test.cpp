/*
 * Runs dane_wzde_dzialki on one sample parcel and a map of decisions, and checks which data come
 * back, if any. The helpers build the input: parcel() gives the record with its five sets of
 * land-use rows, while answered() and open_decision() give the entries that decisions() files
 * under their ids. The tests then follow the order in which the function works: the parcel's role,
 * the source of the new rows, the area, and last the fitting of the rows to that area. An open
 * decision ends the work with a ValueError, which value_error() turns into text for comparison.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using ledger_change_outline_change_list = testing::PlannerTest;

/// Land-use rows of one class each ("B" gives ofu "B", ozu "B", ozk "").
Value rows(std::initializer_list<std::pair<const char*, double>> items) {
    // Class and area are the parts that vary; ozk stays an empty text in each row. Expected
    // results are built here too, so a comparison covers the whole row and not just its area.
    Value list = Value::list();
    for (const auto& [klass, area] : items) {
        list.push_back(Value::map({{"ofu", Value(klass)},
                                   {"ozu", Value(klass)},
                                   {"ozk", Value("")},
                                   {"powierzchnia_ha", Value(area)}}));
    }
    return list;
}

/// A parcel record with a distinct set of rows under every land-use key.
Value parcel(const Value& przedmiotowa) {
    // The sums tell the sources apart. New register rows give 0.121, new geometry rows 0.10 and
    // differential rows 0.12, against a register area of 0.12. A result therefore shows both which
    // rows were taken and whether they were fitted. Both old sets sum to 0.12 but split it
    // differently.
    return Value::map({{"local_id", Value("P1")},
                       {"numer", Value("12/3")},
                       {"identyfikator", Value("061304_5.0012.12/3")},
                       {"przedmiotowa", przedmiotowa},
                       {"ku_rejestr_stare", rows({{"R", 0.07}, {"Ls", 0.05}})},
                       {"ku_geom_stare", rows({{"R", 0.06}, {"Ls", 0.06}})},
                       {"ku_rejestr_nowe", rows({{"B", 0.081}, {"R", 0.04}})},
                       {"ku_geom_nowe", rows({{"B", 0.06}, {"R", 0.04}})},
                       {"ku_roznicowo", rows({{"B", 0.075}, {"R", 0.045}})},
                       {"pole_ewidencyjne_stare", Value(0.12)},
                       {"pole_ewidencyjne_nowe", Value(0.12)},
                       {"pow_geom_nowa_ha", Value(0.123456)}});
}

// The answer keeps its value type, and that matters: for an area question the number 0.1234 and
// the whole number 1 lead to different results.
Value answered(const std::string& id, Value answer) {
    return Value::map(
        {{"id", Value(id)}, {"status", Value("answered")}, {"answer", std::move(answer)}});
}

// An open decision carries a none answer. Reading it is what raises the error; its mere presence
// in the map does not.
Value open_decision(const std::string& id) {
    return Value::map({{"id", Value(id)}, {"status", Value("open")}, {"answer", Value()}});
}

Value decisions(std::initializer_list<Value> list) {
    // The key is taken from the record's own id, so the two cannot disagree. The ids have the form
    // "pole:P1", except for dzialki_przedmiotowe, which is asked once and names no parcel.
    Value map = Value::map();
    for (const Value& decision : list) {
        map.set(decision["id"].as_str(), decision);
    }
    return map;
}

std::string value_error(const Value& rec, const Value& decs) {
    // Catches ValueError alone. An error of another type leaves the helper and fails the test, and
    // a call that succeeds returns a marker text that matches no expected message.
    try {
        dane_wzde_dzialki(rec, decs);
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    return "(no value error)";
}

// The mark przedmiotowa has three outcomes. False means a neighbour, which gets data only on the
// answer "aktualizuj_z_wzde"; none means undetermined, which leaves it to the list in
// dzialki_przedmiotowe; true means a subject parcel, which gets data without either question.
TEST_F(ledger_change_outline_change_list,
       the_parcels_role_and_the_answers_decide_whether_it_gets_data) {
    struct Case {
        const char* name;
        Value przedmiotowa;
        Value decs;
        bool data;
    };
    // The list is split at commas and its entries trimmed, so " 12/3 , 14 " matches numer "12/3".
    // Entries are compared whole: "12/3x", "12" and "2/3" do not match, nor does the empty entry.
    // The empty-text mark counts as a subject parcel, since the list "14" would otherwise have
    // shut it out.
    const std::vector<Case> cases = {
        {"neighbour without a question", Value(false), decisions({}), false},
        {"neighbour kept on the map", Value(false),
         decisions({answered("sasiad:P1", Value("tylko_grafika"))}), false},
        {"neighbour updated", Value(false),
         decisions({answered("sasiad:P1", Value("aktualizuj_z_wzde"))}), true},
        {"neighbour with another answer", Value(false),
         decisions({answered("sasiad:P1", Value("Aktualizuj_z_wzde"))}), false},
        {"an empty text is no neighbour mark", Value(""),
         decisions({answered("dzialki_przedmiotowe", Value("14"))}), true},
        {"undetermined, on the list by number", Value(),
         decisions({answered("dzialki_przedmiotowe", Value(" 12/3 , 14 "))}), true},
        {"undetermined, on the list by identifier", Value(),
         decisions({answered("dzialki_przedmiotowe", Value("14,061304_5.0012.12/3"))}), true},
        {"undetermined, not on the list", Value(),
         decisions({answered("dzialki_przedmiotowe", Value("14"))}), false},
        {"undetermined, only near misses on the list", Value(),
         decisions({answered("dzialki_przedmiotowe", Value("12/3x, ,12, 2/3"))}), false},
        {"undetermined without the question", Value(), decisions({}), true},
        {"subject parcel never reads the neighbour or subject questions", Value(true),
         decisions({open_decision("sasiad:P1"), open_decision("dzialki_przedmiotowe")}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value result = dane_wzde_dzialki(parcel(c.przedmiotowa), c.decs);
        EXPECT_EQ(!result.is_none(), c.data);
    }
}

// Erasing the key must act like a none value, not raise a KeyError. The list "14" then leaves the
// parcel out, and with no such question it gets its data.
TEST_F(ledger_change_outline_change_list, a_parcel_without_its_mark_is_undetermined) {
    Value rec = parcel(Value());
    rec.erase("przedmiotowa");
    EXPECT_TRUE(dane_wzde_dzialki(rec, decisions({answered("dzialki_przedmiotowe", Value("14"))}))
                    .is_none());
    EXPECT_FALSE(dane_wzde_dzialki(rec, decisions({})).is_none());
}

// The message names the decision that was read first, so these cases pin the reading order: role,
// land-use source, area, balance. Changing that order in the planner changes which question the
// user sees first.
TEST_F(ledger_change_outline_change_list, the_first_open_decision_read_stops_the_work) {
    struct Case {
        const char* name;
        Value przedmiotowa;
        Value decs;
        const char* message;
    };
    // The balance question stands first in several maps, yet another one is reported, so the order
    // of entries does not count. In the last case the area is already the number 0.1, and the open
    // balance question is still read.
    const std::vector<Case> cases = {
        {"neighbour question", Value(false),
         decisions({open_decision("sasiad:P1"), open_decision("ku_zrodlo:P1")}),
         "Otwarta decyzja sasiad:P1"},
        {"subject parcels", Value(),
         decisions({open_decision("dzialki_przedmiotowe"), open_decision("ku_zrodlo:P1")}),
         "Otwarta decyzja dzialki_przedmiotowe"},
        {"land-use source before area and balance", Value(true),
         decisions(
             {open_decision("bilans:P1"), open_decision("pole:P1"), open_decision("ku_zrodlo:P1")}),
         "Otwarta decyzja ku_zrodlo:P1"},
        {"area before balance", Value(true),
         decisions({open_decision("bilans:P1"), open_decision("pole:P1"),
                    answered("ku_zrodlo:P1", Value("rejestr"))}),
         "Otwarta decyzja pole:P1"},
        {"balance", Value(true),
         decisions({open_decision("bilans:P1"), answered("pole:P1", Value(0.1))}),
         "Otwarta decyzja bilans:P1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value_error(parcel(c.przedmiotowa), c.decs), c.message);
    }
}

// The answer "pomin" ends the work with none before the area and balance are read. Were they read
// earlier, the two open decisions would raise an error here.
TEST_F(ledger_change_outline_change_list,
       skipping_the_land_use_source_gives_nothing_before_open_area_questions) {
    const Value decs = decisions({answered("ku_zrodlo:P1", Value("pomin")),
                                  open_decision("pole:P1"), open_decision("bilans:P1")});
    EXPECT_TRUE(dane_wzde_dzialki(parcel(Value(true)), decs).is_none());
}

// A local_id may be a number. The 7 has to become the text "7" to find "sasiad:7", both for an
// open decision and for an answered one.
TEST_F(ledger_change_outline_change_list, decisions_are_found_by_the_text_form_of_the_local_id) {
    Value rec = parcel(Value(false));
    rec.set("local_id", Value(7));
    EXPECT_EQ(value_error(rec, decisions({open_decision("sasiad:7")})), "Otwarta decyzja sasiad:7");
    EXPECT_FALSE(
        dane_wzde_dzialki(rec, decisions({answered("sasiad:7", Value("aktualizuj_z_wzde"))}))
            .is_none());
}

// Fitting scales each row by target area over row sum and rounds to four decimals. For the
// register rows and 0.12 that is 0.081 * 0.12 / 0.121 = 0.08033, giving 0.0803, and 0.04 * 0.12 /
// 0.121 = 0.03967, giving 0.0397; together they make 0.12 again.
TEST_F(ledger_change_outline_change_list, answers_choose_the_new_rows_the_area_and_the_fitting) {
    struct Case {
        const char* name;
        Value decs;
        Value nowe;
        Value pole;
        bool zmienione;
    };
    // Fitting follows from a "wyrownaj" balance, a number or "z_geometrii" as the area answer, or
    // geometry rows as the source; a "zostaw" balance does not hold back a number area. With
    // "z_geometrii" the area 0.123456 becomes 0.1235, and the geometry rows grow from 0.06 and
    // 0.04 to 0.0741 and 0.0494. The changed flag compares areas, so answering 0.12 leaves it
    // false although the rows are fitted.
    const std::vector<Case> cases = {
        {"no answers: register rows as they are", decisions({}), rows({{"B", 0.081}, {"R", 0.04}}),
         Value(0.12), false},
        {"differential rows, area kept, no balancing",
         decisions({answered("ku_zrodlo:P1", Value("roznicowo")),
                    answered("pole:P1", Value("zostaw")), answered("bilans:P1", Value("zostaw"))}),
         rows({{"B", 0.075}, {"R", 0.045}}), Value(0.12), false},
        {"register rows balanced to the register area",
         decisions({answered("ku_zrodlo:P1", Value("rejestr")),
                    answered("bilans:P1", Value("wyrownaj"))}),
         rows({{"B", 0.0803}, {"R", 0.0397}}), Value(0.12), false},
        {"a number area is taken and the rows fitted to it",
         decisions({answered("pole:P1", Value(0.1234)), answered("bilans:P1", Value("zostaw"))}),
         rows({{"B", 0.0826}, {"R", 0.0408}}), Value(0.1234), true},
        {"the same number area is no change, but still fits",
         decisions({answered("pole:P1", Value(0.12))}), rows({{"B", 0.0803}, {"R", 0.0397}}),
         Value(0.12), false},
        {"a whole number is no area, yet an answer that calls for fitting",
         decisions({answered("pole:P1", Value(1))}), rows({{"B", 0.0803}, {"R", 0.0397}}),
         Value(0.12), false},
        {"the geometry area takes the geometry rows whatever the source",
         decisions({answered("ku_zrodlo:P1", Value("rejestr")),
                    answered("pole:P1", Value("z_geometrii"))}),
         rows({{"B", 0.0741}, {"R", 0.0494}}), Value(0.1235), true},
        {"geometry rows as the source are fitted to the kept area",
         decisions({answered("ku_zrodlo:P1", Value("z_geometrii")),
                    answered("pole:P1", Value("zostaw"))}),
         rows({{"B", 0.072}, {"R", 0.048}}), Value(0.12), false},
        {"an unknown source keeps the defaults",
         decisions({answered("ku_zrodlo:P1", Value("inne"))}), rows({{"B", 0.081}, {"R", 0.04}}),
         Value(0.12), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value result = dane_wzde_dzialki(parcel(Value(true)), c.decs);
        // Stops this test at once if no map came back, because the checks below look up its keys.
        // The key check also fixes their order.
        ASSERT_TRUE(result.is_map());
        EXPECT_EQ(result.keys(),
                  (std::vector<std::string>{"klasouzytki_stare", "klasouzytki_nowe",
                                            "pole_ewidencyjne_nowe", "pole_zmienione"}));
        // The old rows are the same in each case: the answers act on the new state alone.
        EXPECT_EQ(result["klasouzytki_stare"], rows({{"R", 0.07}, {"Ls", 0.05}}));
        EXPECT_EQ(result["klasouzytki_nowe"], c.nowe);
        EXPECT_EQ(result["pole_ewidencyjne_nowe"], c.pole);
        EXPECT_EQ(result["pole_zmienione"], Value(c.zmienione));
    }
}

// A tie goes to the even last digit: 0.03125 gives 0.0312, since 2 is even, and 0.09375 gives
// 0.0938, since 7 is odd. The fitted rows must add up to the rounded area: for 0.0312 they are
// 0.0187 and 0.0125.
TEST_F(ledger_change_outline_change_list,
       the_geometry_area_is_rounded_half_to_even_at_four_decimals) {
    struct Case {
        double geometry;
        double expected;
    };
    // 0.03125 and 0.09375 are exact binary ties; 0.123456 is not.
    const std::vector<Case> cases = {{0.03125, 0.0312}, {0.09375, 0.0938}, {0.123456, 0.1235}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry);
        Value rec = parcel(Value(true));
        rec.set("pow_geom_nowa_ha", Value(c.geometry));
        const Value result =
            dane_wzde_dzialki(rec, decisions({answered("pole:P1", Value("z_geometrii"))}));
        EXPECT_EQ(result["pole_ewidencyjne_nowe"], Value(c.expected));
        EXPECT_DOUBLE_EQ(suma_ha(result["klasouzytki_nowe"]), c.expected);
    }
}

// A none or zero area offers no target to scale to, so the rows keep their sum of 0.121 even when
// balancing is asked for. The area itself is passed through as it was given, without being marked
// as changed.
TEST_F(ledger_change_outline_change_list, without_a_usable_area_nothing_is_fitted) {
    for (const Value& area : {Value(), Value(0), Value(0.0)}) {
        SCOPED_TRACE(kal::py::py_repr(area));
        Value rec = parcel(Value(true));
        rec.set("pole_ewidencyjne_nowe", area);
        const Value plain = dane_wzde_dzialki(rec, decisions({}));
        EXPECT_EQ(plain["klasouzytki_nowe"], rows({{"B", 0.081}, {"R", 0.04}}));
        EXPECT_EQ(plain["pole_ewidencyjne_nowe"], area);
        EXPECT_EQ(plain["pole_zmienione"], Value(false));
        const Value balanced =
            dane_wzde_dzialki(rec, decisions({answered("bilans:P1", Value("wyrownaj"))}));
        EXPECT_EQ(balanced["klasouzytki_nowe"], rows({{"B", 0.081}, {"R", 0.04}}));
    }
}

// Old and new rows differ after the fallback. The old geometry rows are scaled to the old register
// area, 0.06 * 0.13 / 0.12 = 0.065 each, while the new ones stay at a sum of 0.10 although the
// register area is 0.12.
TEST_F(ledger_change_outline_change_list,
       empty_register_rows_fall_back_on_the_geometry_and_old_ones_are_fitted) {
    Value rec = parcel(Value(true));
    rec.set("ku_rejestr_stare", Value::list());
    rec.set("ku_rejestr_nowe", Value::list());
    rec.set("pole_ewidencyjne_stare", Value(0.13));
    const Value result = dane_wzde_dzialki(rec, decisions({}));
    EXPECT_EQ(result["klasouzytki_stare"], rows({{"R", 0.065}, {"Ls", 0.065}}));
    EXPECT_EQ(result["klasouzytki_nowe"], rows({{"B", 0.06}, {"R", 0.04}}));

    // Register rows of before the edits are never fitted; geometry rows
    // without an old register area stay as they are.
    Value kept = parcel(Value(true));
    kept.set("pole_ewidencyjne_stare", Value(0.13));
    EXPECT_EQ(dane_wzde_dzialki(kept, decisions({}))["klasouzytki_stare"],
              rows({{"R", 0.07}, {"Ls", 0.05}}));
    // The register rows of this record are still empty, so the old geometry rows are in use, now
    // without a target.
    rec.set("pole_ewidencyjne_stare", Value());
    EXPECT_EQ(dane_wzde_dzialki(rec, decisions({}))["klasouzytki_stare"],
              rows({{"R", 0.06}, {"Ls", 0.06}}));
}

// Edits at two depths, a field inside a row and the list itself, must not reach the parcel record.
TEST_F(ledger_change_outline_change_list, the_rows_returned_are_copies) {
    const Value rec = parcel(Value(true));
    const Value before = rec;
    Value result = dane_wzde_dzialki(rec, decisions({}));
    result.find_mutable("klasouzytki_nowe")->at_mutable(0).set("powierzchnia_ha", Value(9.0));
    result.find_mutable("klasouzytki_stare")->mutable_elements().clear();
    EXPECT_EQ(rec, before);
    // Compares with freshly built rows, so this check holds whether or not `before` shares data
    // with the record.
    EXPECT_EQ(rec["ku_rejestr_nowe"], rows({{"B", 0.081}, {"R", 0.04}}));
}

// Each key is removed on a path that reads it: local_id with no decisions at all, numer when the
// list of subject parcels is searched. A none in place of the chosen source rows is a TypeError
// and is not treated as an empty list.
TEST_F(ledger_change_outline_change_list, missing_keys_and_rows_that_are_no_list_fail) {
    Value rec = parcel(Value(true));
    rec.erase("local_id");
    EXPECT_THROW(dane_wzde_dzialki(rec, decisions({})), kal::KeyError);
    Value undetermined = parcel(Value());
    undetermined.erase("numer");
    EXPECT_THROW(
        dane_wzde_dzialki(undetermined, decisions({answered("dzialki_przedmiotowe", Value("14"))})),
        kal::KeyError);
    Value no_rows = parcel(Value(true));
    no_rows.set("ku_roznicowo", Value());
    EXPECT_THROW(
        dane_wzde_dzialki(no_rows, decisions({answered("ku_zrodlo:P1", Value("roznicowo"))})),
        kal::TypeError);
}

} // namespace
} // namespace kal::operat::ledger_change_outline
