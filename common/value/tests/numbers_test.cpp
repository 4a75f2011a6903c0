/*
 * Checks how kal::py formats, rounds and parses numbers, against results written out by hand that
 * follow Python. Most tests walk a table and put the row into a SCOPED_TRACE, so a failure names
 * its input; single checks after the loop cover what == cannot state, such as NaN, the sign of
 * zero and thrown errors. Error messages are compared whole, which makes their wording part of the
 * contract. The last test compares fewest_places with a plain reference written here. The tests
 * share no state and can run in any order.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "common/value/tests/error_text.hpp"

namespace {

using kal::testing::what_of;

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so the tables use it only as input, and results that must be NaN
// go through std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The digits are the fewest that read back as the same double. The rows sit on both sides of the
// two switches to exponent form: 0.0001 stays plain while 1e-5 becomes 1e-05, and
// 9999999999999998.0 stays plain while 1e16 becomes 1e+16. A whole number in plain form keeps its
// ".0", and an exponent has at least two digits.
TEST(numbers, py_repr_float_matches_python_repr) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.1, "0.1"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e-5, "1e-05"},
        {0.00001234, "1.234e-05"},
        {0.0001, "0.0001"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e15, "1000000000000000.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1.0, "1.0"},
        {120.0, "120.0"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e22, "1e+22"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(kal::py::py_repr_float(c.value), c.expected);
    }
}

// Rounding must look at the stored value, not at a scaled product. 2.675 * 100 comes out in double
// as exactly 267.5, and half-to-even would then give 2.68 instead of 2.67. A true tie goes to the
// even digit: 0.375 is 37.5 hundredths and becomes 0.38. A value that rounds to zero keeps its
// minus, while the sign of a NaN is dropped.
TEST(numbers, fixed_rounds_the_exact_binary_value) {
    const struct {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {0.125, 2, "0.12"}, // an exact tie goes to even
        {0.375, 2, "0.38"},
        {2.675, 2, "2.67"}, // 2.675 is stored just below the tie
        {1.005, 2, "1.00"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {0.5, 0, "0"},
        {-0.0, 2, "-0.00"},
        {-0.001, 2, "-0.00"},
        {1e20, 1, "100000000000000000000.0"},
        {kInf, 2, "inf"},
        {-kInf, 2, "-inf"},
        {-kNaN, 2, "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(kal::py::fixed(c.value, c.decimals), c.expected);
    }
    // signed_fixed puts a plus before whatever fixed prints without a minus, which includes zero
    // and NaN; negative zero keeps its minus.
    EXPECT_EQ(kal::py::signed_fixed(1.5, 1), "+1.5");
    EXPECT_EQ(kal::py::signed_fixed(-0.0, 1), "-0.0");
    EXPECT_EQ(kal::py::signed_fixed(0.0, 2), "+0.00");
    EXPECT_EQ(kal::py::signed_fixed(kNaN, 2), "+nan");
    // A long result must come back whole: "0", the point and 1200 decimals make 1202 characters.
    EXPECT_EQ(kal::py::fixed(0.1, 1200).size(), 1202U);
    // A negative count of places is an error here, unlike in py_round, which rounds to tens and
    // hundreds with it.
    EXPECT_THROW(kal::py::fixed(1.0, -1), kal::ValueError);
}

// Negative decimals round to the left of the point, with ties to even: 1250 at -2 is 12.5 hundreds
// and gives 1200, while 1350 is 13.5 hundreds and gives 1400. 5 at -1 is half a ten and gives 0,
// while 15 gives 20.
TEST(numbers, py_round_follows_python_round) {
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {0.0625, 3, 0.062},     {100.005, 2, 100.0},  {2.675, 2, 2.67},     {0.125, 2, 0.12},
        {2.5, 0, 2.0},          {1234.5, -1, 1230.0}, {1250.0, -2, 1200.0}, {1350.0, -2, 1400.0},
        {1250.5, -2, 1300.0}, // the fraction breaks the tie
        {-1250.0, -2, -1200.0}, {5.0, -1, 0.0},       {15.0, -1, 20.0},     {0.4, -1, 0.0},
        {kInf, 2, kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.decimals));
        // The comparison is exact, so the result must be the very double that the expected literal
        // denotes, not one close to it.
        EXPECT_EQ(kal::py::py_round(c.value, c.decimals), c.expected);
    }
    // == takes 0.0 and -0.0 as equal, so the sign that survives rounding to zero is checked by its
    // bit.
    EXPECT_TRUE(std::signbit(kal::py::py_round(-0.4, -1)));
    EXPECT_TRUE(std::signbit(kal::py::py_round(-0.001, 2)));
    EXPECT_TRUE(std::isnan(kal::py::py_round(kNaN, 2)));
}

TEST(numbers, round_half_even_and_floor_mod) {
    EXPECT_EQ(kal::py::round_half_even(122.5), 122.0);
    EXPECT_EQ(kal::py::round_half_even(123.5), 124.0);
    // This is the largest double below 0.5. Adding 0.5 and taking the floor would give 1, because
    // the sum itself rounds up to 1.0.
    EXPECT_EQ(kal::py::round_half_even(0.49999999999999994), 0.0);
    EXPECT_EQ(kal::py::round_half_even(-2.5), -2.0);

    // The result takes the sign of the divisor, where std::fmod keeps that of the dividend:
    // fmod(-1, 360) is -1, and adding 360 gives 359. For 5.5 and -2 the remainder 1.5 has the
    // wrong sign, and adding -2 gives -0.5.
    EXPECT_EQ(kal::py::floor_mod(-1.0, 360.0), 359.0);
    EXPECT_EQ(kal::py::floor_mod(361.0, 360.0), 1.0);
    EXPECT_EQ(kal::py::floor_mod(5.5, -2.0), -0.5);
    // fmod(-360, 360) is -0.0, but the expected zero has the sign of the divisor. EXPECT_EQ alone
    // would pass for either zero, hence the check of the sign bit.
    const double zero = kal::py::floor_mod(-360.0, 360.0);
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero));
    EXPECT_FALSE(std::signbit(kal::py::floor_mod(-0.0, 90.0)));
    // A zero divisor raises Python's error instead of returning the NaN that std::fmod gives.
    EXPECT_EQ(what_of<kal::ZeroDivisionError>([] { kal::py::floor_mod(1.0, 0.0); }),
              "float modulo");
}

// Unicode blanks around the number are stripped, single underscores may stand between digits, and
// decimal digits of other scripts count: "1_0.2_5e1_0" reads as 10.25e10. A number out of range is
// no error; 1e400 becomes infinity and 1e-400 becomes zero.
TEST(numbers, py_float_accepts_what_python_float_accepts) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1.5", 1.5},
        {" 12 ", 12.0},
        {"\t\n1.0\r\v\f", 1.0},
        {"\xC2\xA0"
         "12\xE2\x80\x83",
         12.0},              // NBSP and EM SPACE around
        {"\xC2\x85 1", 1.0}, // NEL
        {"1_000", 1000.0},
        {"1_0.2_5e1_0", 102500000000.0},
        {"\xD9\xA1\xD9\xA2\xD9\xA3", 123.0}, // Arabic-Indic digits
        {"\xD9\xA3.\xD9\xA5", 3.5},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"1e400", kInf},
        {"1e-400", 0.0},
        {"5e-324", 5e-324},
        {"inf", kInf},
        {"-Infinity", -kInf},
        {"infinity\xC2\xA0", kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kal::py::py_float(c.text), c.expected);
    }
    EXPECT_TRUE(std::isnan(kal::py::py_float("nAn")));
    EXPECT_TRUE(std::isnan(kal::py::py_float("-nan")));
    EXPECT_TRUE(std::signbit(kal::py::py_float("-0")));
    // The length of the text must not affect the value, so 400 leading zeros change nothing.
    EXPECT_EQ(kal::py::py_float(std::string(400, '0') + "1e-2"), 0.01);
    // The 1 is the 501st decimal, so the text means 1e-501 * 1e501. Reading digits and exponent
    // apart would run into zero or infinity before the two could cancel.
    EXPECT_EQ(kal::py::py_float("0." + std::string(500, '0') + "1e501"), 1.0);
}

TEST(numbers, py_float_rejects_with_python_message) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "could not convert string to float: ''"},
        {" ", "could not convert string to float: ' '"},
        {" x ", "could not convert string to float: ' x '"},
        {"1__0", "could not convert string to float: '1__0'"},
        {"_1", "could not convert string to float: '_1'"},
        {"1_", "could not convert string to float: '1_'"},
        {"1._5", "could not convert string to float: '1._5'"},
        {"1_.5", "could not convert string to float: '1_.5'"},
        {"1e_5", "could not convert string to float: '1e_5'"},
        {"0x10", "could not convert string to float: '0x10'"},
        {"1,5", "could not convert string to float: '1,5'"},
        {"1.2.3", "could not convert string to float: '1.2.3'"},
        {"e5", "could not convert string to float: 'e5'"},
        {"1e", "could not convert string to float: '1e'"},
        {".", "could not convert string to float: '.'"},
        {"infinit", "could not convert string to float: 'infinit'"},
        {"in f", "could not convert string to float: 'in f'"},
        {"nan1", "could not convert string to float: 'nan1'"},
        {"1 2", "could not convert string to float: '1 2'"},
        {"--1", "could not convert string to float: '--1'"},
        {"+-1", "could not convert string to float: '+-1'"},
        {"\x1c"
         "1",
         "could not convert string to float: '\\x1c1'"},
        {"\xD9\xA1\xD9\xA2\xD9\xA3x",
         "could not convert string to float: '\xD9\xA1\xD9\xA2\xD9\xA3x'"},
        {"1\xFF", "could not convert string to float: '1\\udcff'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(what_of<kal::ValueError>([&] { kal::py::py_float(c.text); }), c.message);
    }
}

TEST(numbers, py_float_options) {
    const kal::py::FloatOptions comma{.comma_as_point = true};
    EXPECT_EQ(kal::py::py_float("1,5", comma), 1.5);
    EXPECT_EQ(kal::py::py_float(" -122,50 ", comma), -122.5);
    // The comma is replaced before parsing, and the message quotes the replaced text: "1,5,0" is
    // reported as '1.5.0'.
    EXPECT_EQ(what_of<kal::ValueError>([&] { kal::py::py_float("1,5,0", comma); }),
              "could not convert string to float: '1.5.0'");

    const kal::py::FloatOptions finite{.reject_nonfinite = true};
    EXPECT_EQ(kal::py::py_float("1.5", finite), 1.5);
    // "1e400" names no infinity but becomes one, so the option has to judge the parsed result and
    // not only the words.
    for (const char* text : {"inf", "-Infinity", "nan", "1e400"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(kal::py::py_float(text, finite), kal::ValueError);
    }
}

// Blanks, underscores and digits of other scripts follow the rules of py_float, and leading zeros
// are allowed. The lowest int64 needs care: its magnitude is one more than the highest int64, so
// reading the digits as a positive int64 and then negating would overflow.
TEST(numbers, py_int_accepts_what_python_int_accepts) {
    const struct {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"+7", 7},
        {"-7", -7},
        {"1_000", 1000},
        {"007", 7},
        {"\xD9\xA1\xD9\xA2\xD9\xA3", 123},
        {"\xC2\xA0"
         "5\xC2\xA0",
         5},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kal::py::py_int(c.text), c.expected);
    }
}

// A point or an exponent is refused even when the value is whole, as in "1.0" and "1e3", and a
// sign must be followed directly by a digit.
TEST(numbers, py_int_rejects_with_python_message) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "invalid literal for int() with base 10: ''"},
        {" ", "invalid literal for int() with base 10: ' '"},
        {"1.0", "invalid literal for int() with base 10: '1.0'"},
        {"1__0", "invalid literal for int() with base 10: '1__0'"},
        {"_1", "invalid literal for int() with base 10: '_1'"},
        {"1_", "invalid literal for int() with base 10: '1_'"},
        {"0x10", "invalid literal for int() with base 10: '0x10'"},
        {"1e3", "invalid literal for int() with base 10: '1e3'"},
        {"+", "invalid literal for int() with base 10: '+'"},
        {"- 1", "invalid literal for int() with base 10: '- 1'"},
        {"12 3", "invalid literal for int() with base 10: '12 3'"},
        {"\x1c"
         "5",
         "invalid literal for int() with base 10: '\\x1c5'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(what_of<kal::ValueError>([&] { kal::py::py_int(c.text); }), c.message);
    }
}

// The full repr has 253 characters: two quotes, 250 ones and the x. The first 200 are the opening
// quote and 199 ones, so the message ends without a closing quote.
TEST(numbers, py_int_cuts_a_long_repr_and_refuses_values_beyond_int64) {
    // Python's "%.200R": the repr is cut to 200 characters, closing quote included.
    EXPECT_EQ(what_of<kal::ValueError>([] { kal::py::py_int(std::string(250, '1') + "x"); }),
              "invalid literal for int() with base 10: '" + std::string(199, '1'));
    // One step past either end of int64 is still a well-formed int, so the error is OverflowError
    // and not ValueError.
    EXPECT_THROW(kal::py::py_int("9223372036854775808"), kal::OverflowError);
    EXPECT_THROW(kal::py::py_int("-9223372036854775809"), kal::OverflowError);
}

/// fewest_places as its documentation says, with nearbyint's rounding.
std::optional<int> fewest_places_by_nearbyint(double value, int max_places) {
    const double size = std::fabs(value);
    // The condition is written as a negation so that NaN, for which both comparisons are false,
    // leaves here too. Zero is below the range and also gives no answer.
    if (!(size >= 1e-3 && size < 1e15)) {
        return std::nullopt;
    }
    for (int places = 0; places <= max_places && places < 10; ++places) {
        const double scale = std::pow(10.0, places);
        // From 2^50 on, doubles are at least 0.25 apart, so little of a fraction is left in the
        // product. The scale only grows, so no later step could come back under the bound.
        if (size * scale >= 0x1p50) {
            return std::nullopt;
        }
        // What counts is whether the rounded number divided by the scale gives back the same
        // double, not whether the product is whole. For 2.5, zero places give 2 / 1, which
        // differs; one place gives 25 / 10, which is 2.5, so the answer is 1.
        if (std::nearbyint(size * scale) / scale == size) {
            return places;
        }
    }
    return std::nullopt;
}

// The search rounds each product to a whole number without nearbyint's
// call; at each edge of its range, at products of a half and beside the
// 2^50 bound, it finds what nearbyint's rounding finds.
TEST(numbers, fewest_places_finds_what_rounding_by_nearbyint_finds) {
    std::vector<double> values = {1e-3,  1e15, 0.5, 1.5,        2.5,        0.25,  0.125, 0.0625,
                                  2.675, 0.1,  0.3, 7512345.67, 5724109.85, 123.0, -0.75, 1e-9};
    // The last two edges reach 2^50 only after scaling, at nine and at two places.
    for (const double edge : {1e-3, 1e15, 0x1p50, 0x1p50 / 1e9, 0x1p50 / 1e2}) {
        double below = edge;
        double above = edge;
        for (int step = 0; step < 4; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            values.push_back(below);
            values.push_back(above);
        }
    }
    // Halves of every place: the product is a whole number and a half.
    for (int places = 0; places <= 9; ++places) {
        // 2.5 over 10 is 0.25, and its product with 10 is 2.5 again. Such ties show whether the
        // search rounds to even as nearbyint does.
        for (const double k : {0.5, 1.5, 2.5, 12345.5, 999999.5}) {
            values.push_back(k / std::pow(10.0, places));
        }
    }
    // The fixed seed repeats the same values on every run with the same library, so a failure can
    // be reproduced.
    std::mt19937_64 bits(20261229);
    // Exponents reach a little past both ends of the accepted range, and digits go beyond nine
    // places, so values without an answer occur too.
    std::uniform_real_distribution<double> exponent(-3.5, 15.5);
    std::uniform_int_distribution<int> digits(0, 11);
    for (int i = 0; i < 100000; ++i) {
        const double scale = std::pow(10.0, digits(bits));
        const double value = std::pow(10.0, exponent(bits));
        values.push_back(value);
        values.push_back(-std::round(value * scale) / scale);
    }
    for (const double value : values) {
        for (const int max_places : {0, 2, 9}) {
            // ASSERT stops at the first mismatch; more than 600000 comparisons run here, and one
            // fault could otherwise flood the log.
            ASSERT_EQ(kal::py::fewest_places(value, max_places),
                      fewest_places_by_nearbyint(value, max_places))
                << value << " " << max_places;
        }
    }
    // Answers written by hand guard against a mistake that the search and the reference have in
    // common. When max_places is too small the result is empty, not the nearest fit.
    EXPECT_EQ(kal::py::fewest_places(2.5, 9), 1);
    EXPECT_EQ(kal::py::fewest_places(5724109.85, 9), 2);
    EXPECT_EQ(kal::py::fewest_places(5724109.85, 1), std::nullopt);
}

} // namespace
