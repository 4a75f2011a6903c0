/*
 * Checks the small functions through which the planner reads an entity and its values. One group
 * works on entities: is_main picks the ones that count, attrs and orig_attrs give their
 * attributes, and stan_encji gives the drawing before or after the edits. The other group turns
 * loose values into plain ones: xy for coordinates, parse_area_ha for areas and krotki_numer for
 * parcel numbers. The tests dwell on fallbacks, on copies that must not write back to the entity,
 * and on which bad input raises an error and which gives an empty result.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::entity;
using ledger_change_outline_entity_view = testing::PlannerTest;

// Only the upper-case spellings "TEXT" and "MTEXT" are shut out, so "text" and an empty type still
// count as main. The decoration mark shuts out an entity whatever its outline type would allow.
TEST_F(ledger_change_outline_entity_view, is_main_compares_text_types_exactly) {
    struct Case {
        const char* type;
        bool decoration;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"TEXT", false, false},      {"MTEXT", false, false}, {"text", false, true},
        {"MText", false, true},      {"", false, true},       {"LWPOLYLINE", true, false},
        {"LWPOLYLINE", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto ent = entity("EGDE", "");
        ent->entity_type = c.type;
        ent->is_decoration = c.decoration;
        EXPECT_EQ(is_main(*ent), c.expected);
    }
}

// The original attributes are used once they hold something. Both an unset value and an empty map
// fall back to the current ones, so a snapshot without attributes cannot be told from a missing
// one.
TEST_F(ledger_change_outline_entity_view, attributes_fall_back_to_the_current_ones) {
    auto ent = entity("EGDE", "modified", {}, Value::map({{"a", Value(1)}}));
    EXPECT_EQ(attrs(*ent), Value::map({{"a", Value(1)}}));
    EXPECT_EQ(orig_attrs(*ent), Value::map({{"a", Value(1)}}));
    ent->gml_original_attributes = Value::map();
    EXPECT_EQ(orig_attrs(*ent), Value::map({{"a", Value(1)}}));
    ent->gml_original_attributes = Value::map({{"a", Value(2)}});
    EXPECT_EQ(orig_attrs(*ent), Value::map({{"a", Value(2)}}));
    // A record of its own: changing it leaves the entity as it was.
    Value copy = attrs(*ent);
    copy.set("b", Value(3));
    EXPECT_FALSE(ent->gml_attributes.contains("b"));
    // A none in place of the attributes reads as an empty map, so callers can look up keys without
    // a check.
    ent->gml_attributes = Value();
    EXPECT_EQ(attrs(*ent), Value::map());
}

// None and an empty list give no points. In a point the third value is ignored and number texts
// are converted, so (1, "2.5", 7) becomes (1.0, 2.5). Bad points raise an error that names the
// kind of fault: no sequence, no number, or too few values.
TEST_F(ledger_change_outline_entity_view, xy_reads_the_first_two_coordinates_as_numbers) {
    EXPECT_TRUE(xy(Value()).empty());
    EXPECT_TRUE(xy(Value::list()).empty());
    const PointList pairs = xy(Value::list(
        {Value::list({Value(1), Value("2.5"), Value(7)}), Value::tuple({Value(3.0), Value(4)})}));
    EXPECT_EQ(pairs, (PointList{{1.0, 2.5}, {3.0, 4.0}}));
    EXPECT_THROW(xy(Value::list({Value(5)})), kal::TypeError);
    EXPECT_THROW(xy(Value::list({Value::list({Value("x"), Value(1)})})), kal::ValueError);
    EXPECT_THROW(xy(Value::list({Value::list({Value(1)})})), kal::IndexError);
}

// The state "stary" leaves out added entities and "nowy" leaves out deleted ones; the input order
// is kept in both. With five entities, one of them added and one deleted, each state has four.
TEST_F(ledger_change_outline_entity_view,
       the_states_hold_views_before_and_entities_after_the_edits) {
    auto unchanged = entity("EGDE", "", testing::square(0, 0, 1));
    auto added = entity("EGDE", "new", testing::square(5, 5, 1));
    auto removed = entity("EGDE", "deleted", testing::square(9, 9, 1));
    auto edited =
        entity("EGDE", "modified", testing::square(1, 1, 1), Value::map({{"n", Value("nowy")}}));
    edited->gml_original_points = testing::square(0, 0, 2);
    edited->gml_original_attributes = Value::map({{"n", Value("stary")}});
    auto plain_edit =
        entity("EGDE", "modified", testing::square(3, 3, 1), Value::map({{"n", Value(1)}}));
    const EntityList entities = {unchanged, added, removed, edited, plain_edit};

    const EntityList before = stan_encji(entities, "stary");
    // Stops the test on a wrong count, because the checks below index up to 3.
    ASSERT_EQ(before.size(), 4u);
    // Even an unedited entity is given as a separate view, since the views get the status
    // "from_gml", which must not land on the real entity.
    EXPECT_NE(before[0], unchanged);
    EXPECT_EQ(before[0]->points, unchanged->points);
    EXPECT_EQ(before[1]->points, removed->points);
    EXPECT_EQ(before[2]->points, testing::square(0, 0, 2));
    EXPECT_EQ(before[2]->gml_attributes, Value::map({{"n", Value("stary")}}));
    // Without a snapshot the view shows the current state.
    EXPECT_EQ(before[3]->points, plain_edit->points);
    EXPECT_EQ(before[3]->gml_attributes, plain_edit->gml_attributes);
    for (const EntityPtr& view : before) {
        EXPECT_EQ(view->gml_status, "from_gml");
    }
    // The views never write back.
    before[2]->gml_attributes.set("n", Value("zmiana"));
    before[2]->points.clear();
    EXPECT_EQ(edited->gml_original_attributes, Value::map({{"n", Value("stary")}}));
    EXPECT_EQ(edited->gml_attributes, Value::map({{"n", Value("nowy")}}));
    EXPECT_EQ(edited->gml_status, "modified");
    EXPECT_FALSE(edited->points.empty());

    const EntityList after = stan_encji(entities, "nowy");
    // The new state holds the entities themselves, not views, so a change made through this list
    // does reach the drawing.
    EXPECT_EQ(after, (EntityList{unchanged, added, edited, plain_edit}));
}

// The name must match exactly, including case and blanks. The list of entities is empty here, so
// the state is checked even when there is nothing to go through.
TEST_F(ledger_change_outline_entity_view, an_unknown_state_is_refused_with_its_name) {
    for (const char* state : {"Stary", " nowy", "old", ""}) {
        SCOPED_TRACE(state);
        try {
            stan_encji({}, state);
            FAIL() << "no error";
        } catch (const kal::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Nieznany stan: ") + state);
        }
    }
}

// Text that is no number gives no value instead of an error, so a caller must test for it. The
// sign is not checked: "-0,25" gives -0.25.
TEST_F(ledger_change_outline_entity_view, parse_area_ha_reads_decimal_texts_and_numbers) {
    struct Case {
        Value value;
        std::optional<double> expected;
    };
    // A comma is read as the decimal point, so "1.234,5" has two of them and is refused. Of the
    // values that are not text, whole and decimal numbers pass, but true is refused and not read
    // as 1.
    const std::vector<Case> cases = {
        {Value(" 0,5 "), 0.5},
        {Value("1e-3"), 0.001},
        {Value(""), std::nullopt},
        {Value("   "), std::nullopt},
        {Value("abc"), std::nullopt},
        {Value(), std::nullopt},
        {Value(2), 2.0},
        {Value(0.25), 0.25},
        {Value(true), std::nullopt},
        {Value("1.234,5"), std::nullopt},
        {Value("0.5 ha"), std::nullopt},
        {Value("-0,25"), -0.25},
        {Value(".5"), 0.5},
        {Value("5."), 5.0},
        {Value("+2E+1"), 20.0},
        {Value("1e"), std::nullopt},
        {Value("."), std::nullopt},
        // Only ASCII digits, no digit groups.
        {Value("1_000"), std::nullopt},
        {Value("1_0,5"), std::nullopt},
        {Value("\u0661\u0662"), std::nullopt},
        {Value("\uff11,5"), std::nullopt},
        {Value("1e1_0"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(parse_area_ha(c.value), c.expected);
    }
    // The words for infinity and not-a-number are read, in any case.
    EXPECT_EQ(parse_area_ha(Value("inf")), std::optional<double>(INFINITY));
    EXPECT_EQ(parse_area_ha(Value("-Infinity")), std::optional<double>(-INFINITY));
    // Tested apart from the table because not-a-number is unequal even to itself, so an equality
    // check could not pass.
    const std::optional<double> nan = parse_area_ha(Value("NaN"));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

// The identifiers with an underscore in their first part are cut to what follows the last dot:
// "141201_1.0001.123/4" gives "123/4", and "141201_1.0001" gives "0001". Without that part the
// text stays whole, as "0001.123/4" shows. Outer blanks are trimmed and none gives an empty text.
TEST_F(ledger_change_outline_entity_view, krotki_numer_keeps_the_number_of_a_full_identifier) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value("141201_1.0001.123/4"), "123/4"},
        {Value("0001.123/4"), "0001.123/4"},
        {Value("141201_1.0001"), "0001"},
        {Value("123/4"), "123/4"},
        {Value(), ""},
        {Value(" 141201_1.0001.5 "), "5"},
        {Value("  12/3 "), "12/3"},
        {Value("061304_5.0012.809/2"), "809/2"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(input));
        EXPECT_EQ(krotki_numer(input), expected);
    }
}

} // namespace
} // namespace kal::operat::ledger_change_outline
