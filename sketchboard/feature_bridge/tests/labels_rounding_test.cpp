/*
 * Checks two free functions with tables of inputs and expected results, with no importer or
 * fixture. The first turns a utility code and an attribute map into a "proj." label, where a
 * usable network attribute wins over the letter taken from the code. The second rounds a value,
 * given as number or text, through decimal arithmetic, so the cases centre on ties, signed zero
 * and the digit limit.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using kal::Value;

// Without a usable attribute the third letter of the code decides, in either case: "suwp" gives
// "proj.w". An attribute overrides it, so "SUKN" with "elektroenergetyczna" gives "proj.e". Null,
// blank, numeric or unknown values such as "n" are passed over, as is a list under the singular
// key; an empty list lets the next key speak.
TEST(ProjectedGesutLabel, CodeAndAttributeCases) {
    struct Case {
        const char* code;
        Value attrs;
        const char* expected;
    };
    const Case cases[] = {
        {"SUKN", Value::map(), "proj.k"},
        {"SUNP", Value::map(), "proj.x"},
        {"SUPB", Value::map(), "proj."},
        {"SU", Value::map(), "proj."},
        {"suwp", Value::map(), "proj.w"},
        {"SUGS", Value::map({{"rodzaj_sieci", "e"}}), "proj.e"},
        {"SUGS", Value::map({{"rodzaj_sieci", ""}, {"rodzajSieci", " W "}}), "proj.w"},
        {"SUKN", Value::map({{"rodzaj_sieci", "n"}}), "proj.k"},
        {"SUKN", Value::map({{"rodzaj_sieci", "elektroenergetyczna"}}), "proj.e"},
        {"SUKN", Value::map({{"_rodzaje_sieci", Value::list({"t", "e"})}}), "proj.t"},
        {"SUKN", Value::map({{"_rodzaje_sieci", Value::list()}}), "proj.k"},
        {"SUKN",
         Value::map({{"_rodzaje_sieci", Value::list()}, {"rodzaje_sieci", Value::list({"g"})}}),
         "proj.g"},
        {"SUKN", Value::map({{"rodzaj_sieci", Value::list({"e"})}}), "proj.k"},
        {"SUKN", Value::map({{"rodzaj_sieci", Value()}, {"rodzajSieci", "c"}}), "proj.c"},
        {"SUKN", Value::map({{"rodzaj_sieci", 7}}), "proj.k"},
        {"SUKN", Value::map({{"rodzaj_sieci", "   "}}), "proj.k"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fb::_projected_gesut_label(c.code, c.attrs), c.expected) << c.code;
    }
}

TEST(GeoRound, HalfToEvenOnTheDecimalText) {
    struct Case {
        double value;
        double precision;
        double expected;
    };
    // Ties are judged on the written digits, not the binary value: 2.675 becomes 2.68 although the
    // nearest double lies just below it, and 0.125 becomes 0.12 because 2 is even. Precisions 0
    // and 3 return 12.3456 untouched.
    const Case cases[] = {
        {2.675, 2, 2.68},   {102.455, 2, 102.46},  {0.125, 2, 0.12},      {0.135, 2, 0.14},
        {1.005, 2, 1.0},    {0.35, 1, 0.4},        {0.05, 1, 0.0},        {0.15, 1, 0.2},
        {123.45, 1, 123.4}, {12.3456, 0, 12.3456}, {12.3456, 3, 12.3456}, {0.125, 2.0, 0.12},
        {0.1251, 2, 0.13},  {0.1249, 2, 0.12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fb::_geo_round(Value(c.value), c.precision), c.expected)
            << c.value << " " << c.precision;
    }
}

TEST(GeoRound, NegativeZeroTextsAndInvalidValues) {
    const double zero = fb::_geo_round(Value(-0.004), 2);
    EXPECT_EQ(zero, 0.0);
    // -0.0 equals 0.0 in the comparison above, so the kept sign needs a check of its own.
    EXPECT_TRUE(std::signbit(zero));
    EXPECT_EQ(fb::_geo_round(Value("2.675"), 2), 2.68);
    EXPECT_THROW(fb::_geo_round(Value("abc"), 2), kal::DecimalInvalidOperation);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(fb::_geo_round(Value(inf), 1), kal::DecimalInvalidOperation);
    // At precision 0 no rounding takes place, so infinity passes through instead of throwing.
    EXPECT_EQ(fb::_geo_round(Value(inf), 0), inf);
    EXPECT_TRUE(std::isnan(fb::_geo_round(Value(std::nan("")), 2)));
    // The limit is 28 significant digits. 1e26 has 27 digits before the point and two decimals
    // make 29, which throws; 1e25 needs exactly 28 and passes.
    EXPECT_THROW(fb::_geo_round(Value(1e26), 2), kal::DecimalInvalidOperation);
    EXPECT_EQ(fb::_geo_round(Value(1e25), 2), 1e25);
    EXPECT_THROW(fb::_geo_round(Value(1e27), 1), kal::DecimalInvalidOperation);
}
