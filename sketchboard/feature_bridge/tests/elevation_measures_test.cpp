/*
 * Checks the small calculations that the elevation labels are built from, each called directly
 * with plain numbers. They cover rounding and formatting a height, estimating its text width,
 * moving a justified label point to the centre of the top line, and joining the bar to a reference
 * point. The tables include the inputs at which a result switches, such as ties in rounding and
 * the shortest leader.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/tests/labels_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {
namespace {

// Ties go to the even digit, judged on the decimal text and not on the binary value. The double
// nearest 2.675 is slightly below it, yet the result is 2.68; 123.445 gives 123.44 because 4 is
// already even.
TEST(ElevationMeasures, GeoRoundWorksOnTheDecimalText) {
    EXPECT_EQ(_geo_round(Value(2.675), 2), 2.68);
    EXPECT_EQ(_geo_round(Value(123.445), 2), 123.44);
    EXPECT_EQ(_geo_round(Value(101.125), 2), 101.12);
    EXPECT_EQ(_geo_round(Value(0.05), 1), 0.0);
    EXPECT_EQ(_geo_round(Value(0.15), 1), 0.2);
}

TEST(ElevationMeasures, FormatValue) {
    // An absent result means that nothing can be printed. Text must use a decimal point,
    // infinities and NaN are refused, and the size limit lies between 9.9e25 and 1e26. A small
    // negative value keeps its sign after rounding.
    const std::pair<std::optional<Value>, std::optional<std::string>> cases[] = {
        {Value(123.455), "123.46"},
        {Value(123.445), "123.44"},
        {Value(2.675), "2.68"},
        {Value(7), "7.00"},
        {Value(" 121.1 "), "121.10"},
        {Value("12,5"), std::nullopt},
        {Value(-0.004), "-0.00"},
        {Value(), std::nullopt},
        {std::nullopt, std::nullopt},
        {Value(true), "1.00"},
        {Value::list(), std::nullopt},
        {Value("inf"), std::nullopt},
        {Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Value(1e26), std::nullopt},
        {Value(9.9e25), kal::py::fixed(9.9e25, 2)},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(detail::format_rzedna_label_value(value), expected)
            << (value ? kal::py::py_repr(*value) : std::string("missing"));
    }
}

TEST(ElevationMeasures, EstimatedWidth) {
    // The usual estimate is 0.42 per character with a floor of 1.8, so "5" gets 1.8 and not 0.42.
    // "123.45" gets 2.5 where other texts of six characters get 2.52, and surrounding blanks are
    // not counted.
    const std::pair<std::optional<std::string>, double> cases[] = {
        {"", 2.5},
        {std::nullopt, 2.5},
        {"123.45", 2.5},
        {"1234.5", 6 * 0.42},
        {"-12.30", 6 * 0.42},
        {"12.50", 5 * 0.42},
        {"5", 1.8},
        {" 123.45 ", 2.5},
    };
    for (const auto& [text, width] : cases) {
        EXPECT_DOUBLE_EQ(detail::estimate_rzedna_text_width(text), width)
            << text.value_or("missing");
    }
}

TEST(ElevationMeasures, TopCentreByJustification) {
    // The block is 6 wide, with three lines of height 2 spaced 3 apart. From the bottom left (1)
    // the top centre is 3 right and 2 * 3 + 1 = 7 up; from the top right (9) it is 3 left and 1
    // down. A code outside 1 to 9, or text that is not a whole number, leaves the point as it is.
    const std::pair<Value, std::pair<double, double>> cases[] = {
        {Value(1), {3.0, 7.0}},    {Value(5), {0.0, 3.0}},  {Value(9), {-3.0, -1.0}},
        {Value("7"), {3.0, -1.0}}, {Value(10), {0.0, 0.0}}, {Value(0), {0.0, 0.0}},
        {Value("ab"), {0.0, 0.0}}, {Value(), {0.0, 0.0}},   {Value("5.0"), {0.0, 0.0}},
    };
    for (const auto& [just, expected] : cases) {
        const auto [x, y] =
            detail::adjust_rzedna_top_center_by_just(0.0, 0.0, just, 6.0, 2.0, 3, 3.0, 0.0);
        EXPECT_DOUBLE_EQ(x, expected.first) << kal::py::py_repr(just);
        EXPECT_DOUBLE_EQ(y, expected.second) << kal::py::py_repr(just);
    }
    // Turning by 90 degrees carries the offset (0, 3) to (-3, 0), so the shift follows the text
    // direction.
    const auto [x, y] =
        detail::adjust_rzedna_top_center_by_just(0.0, 0.0, Value(5), 6.0, 2.0, 3, 3.0, 90.0);
    EXPECT_NEAR(x, -3.0, 1e-12);
    EXPECT_NEAR(y, 0.0, 1e-12);
}

TEST(ElevationMeasures, ReferenceLeader) {
    using P = std::pair<double, double>;
    // The bar is ordered so that it ends nearest the target, and a tie such as (0, 3) ends at its
    // first point. A target 0.005 beyond the end adds no segment, while one at 0.0101 does.
    const std::pair<std::optional<P>, std::vector<P>> cases[] = {
        {P{5, 0}, {{-1, 0}, {1, 0}, {5, 0}}},           {P{-5, 0}, {{1, 0}, {-1, 0}, {-5, 0}}},
        {P{0, 3}, {{1, 0}, {-1, 0}, {0, 3}}},           {P{1.005, 0}, {{-1, 0}, {1, 0}}},
        {P{1.0101, 0}, {{-1, 0}, {1, 0}, {1.0101, 0}}}, {std::nullopt, {{-1, 0}, {1, 0}}},
    };
    for (const auto& [target, points] : cases) {
        const auto leader =
            detail::build_reference_leader({-1, 0}, {1, 0}, target, "L_OPIS", 3, "SUKN");
        ASSERT_EQ(leader.size(), 1U);
        EXPECT_EQ(leader[0]->points, points);
        EXPECT_EQ(leader[0]->entity_type, "LWPOLYLINE");
        EXPECT_EQ(leader[0]->lineweight, 18);
        EXPECT_TRUE(leader[0]->is_decoration);
        EXPECT_FALSE(leader[0]->is_closed);
        EXPECT_EQ(leader[0]->gml_code, "SUKN");
    }
    EXPECT_EQ(
        detail::build_reference_leader({-1, 0}, {1, 0}, std::nullopt, "L", 3, "")[0]->gml_code, "");
}

TEST(ElevationMeasures, LeaderGoesOnFromExactlyTheLeastDistance) {
    using P = std::pair<double, double>;
    // The largest double below the limit, to show that 0.01 itself is still long enough.
    const double just_below = std::nextafter(0.01, 0.0);
    const std::pair<P, bool> cases[] = {
        {P{0.01, 0}, true},        {P{0, -0.01}, true},        {P{0.006, 0.008}, true},
        {P{just_below, 0}, false}, {P{0, -just_below}, false},
    };
    for (const auto& [target, goes_on] : cases) {
        const auto leader =
            detail::build_reference_leader({-1, 0}, {0, 0}, target, "L_OPIS", 3, "SURZ");
        ASSERT_EQ(leader.size(), 1U);
        if (goes_on) {
            EXPECT_EQ(leader[0]->points, (std::vector<P>{{-1, 0}, {0, 0}, target}))
                << target.first << " " << target.second;
        } else {
            EXPECT_EQ(leader[0]->points, (std::vector<P>{{-1, 0}, {0, 0}}))
                << target.first << " " << target.second;
        }
    }
}

} // namespace
} // namespace kal::sketchboard::feature_bridge::testing
