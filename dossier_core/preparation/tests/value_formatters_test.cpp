/*
 * Fixed tables of inputs and expected texts pin down the formatters of areas, unique texts and
 * coordinate system names. The area tests build on each other: the empty test decides whether a
 * stored value is printed or the area of the outline takes its place, so its edge cases come
 * first. Outlines come from one helper that makes axis-parallel rectangles, whose expected area is
 * simply width times height. No state passes between the tests.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace {

namespace detail = kal::dossier_core::detail;
using kal::Value;

// With `closed` the first corner is repeated at the end, the other way an outline may be stored.
// Both forms must give the same area. A width of 0 gives a degenerate outline with no area.
Value rectangle(double width, double height, bool closed) {
    Value points = Value::list(
        {Value::map({{"x", 0.0}, {"y", 0.0}}), Value::map({{"x", width}, {"y", 0.0}}),
         Value::map({{"x", width}, {"y", height}}), Value::map({{"x", 0.0}, {"y", height}})});
    if (closed) {
        points.push_back(Value::map({{"x", 0.0}, {"y", 0.0}}));
    }
    return points;
}

TEST(value_formatters, empty_area_values) {
    struct Case {
        Value value;
        bool empty;
    };
    // Only null and "" are empty without being read as a number. A text of blanks fails to parse
    // and so counts as filled, and "1.234,5" does too, because it turns into "1.234.5". "-inf"
    // parses and lies below 0, hence empty.
    const std::vector<Case> cases = {
        {Value(), true},
        {Value(""), true},
        {Value("0"), true},
        {Value("0,0"), true},
        {Value("-12"), true},
        {Value(0), true},
        {Value(0.0), true},
        {Value(" 0 "), true},
        {Value("0,01"), false},
        {Value(85), false},
        {Value("85,5"), false},
        {Value("brak"), false},
        {Value("   "), false},
        {Value("nan"), false},
        {Value(std::numeric_limits<double>::quiet_NaN()), false},
        {Value("-inf"), true},
        {Value("1.234,5"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(detail::is_empty_area_value(c.value), c.empty);
    }
}

TEST(value_formatters, built_up_area_texts) {
    struct Case {
        Value value;
        std::string expected;
    };
    // 84.99996 is 0.00004 from 85 and prints whole. 0.004 is too far from 0 for that, so it
    // becomes "0.00" and then loses its zeros and its point, leaving "0". Stripping stops at the
    // point, which is why "100.00" ends as "100" and not "1". 2.0e20 exceeds a 64-bit integer, so
    // the digits need an integer of any size.
    const std::vector<Case> cases = {
        {Value("120"), "120"},         {Value("120,5"), "120.5"},
        {Value(120.25), "120.25"},     {Value(120.256), "120.26"},
        {Value("85,00"), "85"},        {Value(84.99996), "85"},
        {Value(0.004), "0"},           {Value("brak"), "brak"},
        {Value("1.234,5"), "1.234,5"}, {Value(" 7 x"), " 7 x"},
        {Value(12.5), "12.5"},         {Value("12.5001"), "12.5"},
        {Value(100.0001), "100"},      {Value(100.00011), "100"},
        {Value("99.995"), "100"},      {Value("nan"), "nan"},
        {Value("inf"), "inf"},         {Value(2.0e20), "200000000000000000000"},
    };
    // The outline measures 120, so wrongly using it would show in every case of the table but the
    // first.
    const Value outline = rectangle(10, 12, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(detail::format_building_area_value(c.value, outline), c.expected);
    }
    // "-" is no empty value: it stays whatever the outline.
    EXPECT_EQ(detail::format_building_area_value(Value("-"), outline), "-");
}

TEST(value_formatters, built_up_area_from_the_outline) {
    EXPECT_EQ(detail::format_building_area_value(Value(), rectangle(10, 12, false)), "120");
    EXPECT_EQ(detail::format_building_area_value(Value(), rectangle(10, 12, true)), "120");
    EXPECT_EQ(detail::format_building_area_value(Value("0"), rectangle(10, 12, true)), "120");
    EXPECT_EQ(detail::format_building_area_value(Value(-3), rectangle(10, 12, true)), "120");
    // Without points the default null is replaced by an empty list, whose area of 0 gives "-".
    EXPECT_EQ(detail::format_building_area_value(Value()), "-");
    EXPECT_EQ(detail::format_building_area_value(Value(), Value::list()), "-");
    // Two points enclose no area, so an outline that is present can still end in "-".
    EXPECT_EQ(detail::format_building_area_value(
                  Value(""), Value::list({Value::list({0, 0}), Value::list({5, 5})})),
              "-");
    // 0.9 x 0.5 is 0.45, which is above 0 and therefore prints its rounded "0". The test against 0
    // comes before the rounding to whole metres, and only a true 0 gives "-".
    struct Case {
        double width;
        double height;
        std::string expected;
    };
    // Ties go to the even neighbour; an area of exactly 0 prints "-".
    const std::vector<Case> cases = {
        {0.9, 0.5, "0"}, {1.0, 0.5, "0"}, {1.0, 1.5, "2"},
        {1.0, 2.5, "2"}, {1.0, 3.5, "4"}, {0.0, 5.0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(detail::format_building_area_value(Value(), rectangle(c.width, c.height, false)),
                  c.expected);
    }
}

TEST(value_formatters, unique_texts) {
    std::vector<std::string> target = {"12/3"};
    // " 12/3 " is compared after trimming and matches the entry already there. 0 and false are
    // dropped as falsy before they become text, while 15 is kept as "15".
    detail::append_unique_text(
        target, Value::list({Value(" 12/3 "), Value(), Value(""), Value(0), Value("P.R.12/3"),
                             Value("P.R.12/3"), Value(false), Value(15)}));
    EXPECT_EQ(target, (std::vector<std::string>{"12/3", "P.R.12/3", "15"}));
    detail::append_unique_text(target, Value("  7  "));
    EXPECT_EQ(target.back(), "7");
    // The empty list and null are turned away at once. The text of blanks is truthy and gets
    // further, and only trimming leaves nothing to add.
    const std::vector<std::string> before = target;
    detail::append_unique_text(target, Value::list());
    detail::append_unique_text(target, Value());
    detail::append_unique_text(target, Value("   "));
    EXPECT_EQ(target, before);
}

TEST(value_formatters, coordinate_system_names) {
    struct Case {
        Value code;
        std::string expected;
    };
    // Just the spellings "EPSG:" and "epsg:" are removed, so "Epsg:2180" stays whole and gets a
    // second prefix. Blanks are trimmed after the removal, which lets " EPSG: 2176 " match.
    const std::vector<Case> cases = {
        {Value("2180"), "PUWG 1992"},
        {Value("EPSG:2180"), "PUWG 1992"},
        {Value("epsg:2177"), "PL-2000/6"},
        {Value(2178), "PL-2000/7"},
        {Value(" EPSG: 2176 "), "PL-2000/5"},
        {Value("4326"), "EPSG:4326"},
        {Value("EPSG:4326"), "EPSG:4326"},
        {Value("Epsg:2180"), "EPSG:Epsg:2180"},
        {Value(""), ""},
        {Value(), ""},
        {Value(0), ""},
        {Value("2179"), "PL-2000/8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.code));
        EXPECT_EQ(detail::epsg_na_uklad_wspolrzednych(c.code), c.expected);
    }
}

} // namespace
