/*
 * Holds the Decimal type to the results of Python's decimal module under its default 28-digit
 * precision: parsing, both text forms, quantize, comparison, addition, subtraction and the way
 * from and to doubles. Operands are parsed from text, apart from the doubles and the integer in
 * the last test, and results are mostly compared as text, since numeric equality would hide a
 * wrong exponent: 1.50 equals 1.5. Refusals are compared by exception type and by the message that
 * what_of returns.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/decimal.hpp"
#include "common/value/tests/error_text.hpp"

namespace {

using kal::dec::Decimal;
using kal::testing::what_of;

// Throws kal::DecimalInvalidOperation on text that is no number, so a mistyped table row fails its
// test instead of passing as some value.
Decimal d(const char* text) { return Decimal::parse(text); }

TEST(decimal, parse_and_str_follow_python) {
    // The str form turns to an exponent when the number's own exponent is above 0 or its leading
    // digit stands below the sixth decimal place. So 0.000001 stays as it is and 0.0000001 becomes
    // 1E-7. A zero follows the same rule, hence 0E-8. The plain form writes the digits out in both
    // cases.
    const struct {
        const char* text;
        const char* str;
        const char* plain;
    } cases[] = {
        {"1.5E3", "1.5E+3", "1500"},
        {"1500", "1500", "1500"},
        {"1.50", "1.50", "1.50"},
        {"0.000001", "0.000001", "0.000001"},
        {"0.0000001", "1E-7", "0.0000001"},
        {"1e-7", "1E-7", "0.0000001"},
        {"123E-10", "1.23E-8", "0.0000000123"},
        {"1.23E+5", "1.23E+5", "123000"},
        {"1E+2", "1E+2", "100"},
        {"100E-2", "1.00", "1.00"},
        {"-0", "-0", "-0"},
        {"-0.00", "-0.00", "-0.00"},
        {"0E-8", "0E-8", "0.00000000"},
        {"0E+3", "0E+3", "0"},
        {" 12.0 ", "12.0", "12.0"},
        {"+5", "5", "5"},
        {".5", "0.5", "0.5"},
        {"5.", "5", "5"},
        {"1_000", "1000", "1000"},
        {"1__0", "10", "10"}, // Decimal drops every underscore
        {"\xD9\xA1\xD9\xA2", "12", "12"},
        {"Inf", "Infinity", "Infinity"},
        {"-infinity", "-Infinity", "-Infinity"},
        {"nan", "NaN", "NaN"},
        {"-NaN", "-NaN", "-NaN"},
        {"NaN12", "NaN12", "NaN12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Decimal value = d(c.text);
        EXPECT_EQ(value.to_string(), c.str);
        EXPECT_EQ(value.to_plain(), c.plain);
    }
    const Decimal value = d("1.50");
    EXPECT_EQ(value.coefficient(), "150");
    EXPECT_EQ(value.exponent(), -2);
    // The place of the leading digit: three digits of 150 and exponent -2 give 3 - 1 - 2 = 0.
    EXPECT_EQ(value.adjusted(), 0);
    EXPECT_TRUE(d("-0").is_signed());
    // Minus zero keeps its sign bit, yet its sign as a number is 0.
    EXPECT_EQ(d("-0").sign(), 0);
    EXPECT_TRUE(d("Inf").is_infinite());
    EXPECT_TRUE(d("nan").is_nan());
}

TEST(decimal, parse_rejects_with_conversion_syntax) {
    for (const char* text :
         {"", " ", "abc", "1e", "1.2.3", "--1", "0x10", "1 2", "e5", ".", "NaNx", "1,5"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(what_of<kal::DecimalInvalidOperation>([&] { d(text); }),
                  "[<class 'decimal.ConversionSyntax'>]");
    }
}

TEST(decimal, quantize_rounds_half_even) {
    // A tie goes to the even neighbour, so 0.125 gives 0.12 and 0.135 gives 0.14. The result takes
    // the exponent of the second operand even when no digit is left, as in 0E+1, and a value
    // rounded to zero keeps its minus.
    const struct {
        const char* value;
        const char* exp;
        const char* expected;
    } cases[] = {
        {"0.125", "0.01", "0.12"},   {"0.135", "0.01", "0.14"},
        {"2.675", "0.01", "2.68"},   {"122.5", "1", "122"},
        {"123.5", "1", "124"},       {"0.5", "1", "0"},
        {"1.5", "1", "2"},           {"-0.5", "1", "-0"},
        {"-0.001", "0.01", "-0.00"}, {"9.995", "0.01", "10.00"},
        {"7", "0.0001", "7.0000"},   {"1.2345", "1E+1", "0E+1"},
        {"15", "1E+1", "2E+1"},      {"25", "1E+1", "2E+1"},
        {"5E-10", "1", "0"},         {"1E-100", "1E+5", "0E+5"},
        {"NaN", "1", "NaN"},         {"Infinity", "-Infinity", "Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " to " + c.exp);
        EXPECT_EQ(d(c.value).quantize(d(c.exp)).to_string(), c.expected);
    }
}

TEST(decimal, quantize_refuses_more_than_28_digits_and_one_infinity) {
    const char* const kInvalid = "[<class 'decimal.InvalidOperation'>]";
    // 1E+30 written with exponent 0 needs 31 digits. The 28-digit number below needs 29 at one
    // decimal place, while at exponent 0 it fits exactly and is returned unchanged.
    EXPECT_EQ(what_of<kal::DecimalInvalidOperation>([] { d("1E+30").quantize(d("1")); }), kInvalid);
    EXPECT_EQ(what_of<kal::DecimalInvalidOperation>(
                  [] { d("1234567890123456789012345678").quantize(d("0.1")); }),
              kInvalid);
    EXPECT_EQ(d("1234567890123456789012345678").quantize(d("1")).to_string(),
              "1234567890123456789012345678");
    EXPECT_EQ(what_of<kal::DecimalInvalidOperation>([] { d("Infinity").quantize(d("1")); }),
              kInvalid);
    EXPECT_EQ(what_of<kal::DecimalInvalidOperation>([] { d("1").quantize(d("Infinity")); }),
              kInvalid);
}

TEST(decimal, compare_is_numeric) {
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_EQ(d("0"), d("-0.000"));
    EXPECT_EQ(d("1E+1"), d("10"));
    EXPECT_LT(d("-1"), d("0.5"));
    EXPECT_LT(d("-2"), d("-1.5"));
    EXPECT_GT(d("2"), d("1.99999"));
    EXPECT_GT(d("0.001"), d("-5"));
    EXPECT_GT(d("Infinity"), d("1E+999"));
    EXPECT_LT(d("-Infinity"), d("-1E+999"));
    EXPECT_EQ(d("Infinity"), d("inf"));
    // NaN equals nothing, itself included, which is why compare must return a partial ordering.
    EXPECT_FALSE(d("NaN") == d("NaN"));
    EXPECT_EQ(d("NaN").compare(d("1")), std::partial_ordering::unordered);
}

TEST(decimal, add_and_subtract_round_to_28_digits) {
    // The exact sum has the smaller exponent of the two operands, so 1 + 0E-5 is 1.00000, and is
    // then rounded to 28 digits. Twenty-eight nines plus 1 make a 29-digit number, which loses its
    // last zero and shows as E+28. Adding 1E-50 to 1 changes no kept digit but still fills the
    // result up to 28.
    const struct {
        const char* a;
        const char* b;
        const char* sum;
    } cases[] = {
        {"0.1", "0.2", "0.3"},
        {"1.10", "2.205", "3.305"},
        {"1", "1", "2"},
        {"-0", "-0", "-0"},
        {"0.1", "-0.1", "0.0"},
        {"0.5", "0", "0.5"},
        {"1", "0E-5", "1.00000"},
        {"0", "1E+5", "100000"},
        {"-5", "0", "-5"},
        {"1E+30", "1", "1.000000000000000000000000000E+30"},
        {"1", "1E-50", "1.000000000000000000000000000"},
        {"1", "-1E-50", "1.000000000000000000000000000"},
        {"1E+50", "-1E-50", "1.000000000000000000000000000E+50"},
        {"9999999999999999999999999999", "1", "1.000000000000000000000000000E+28"},
        {"123456789012345678901234567890", "0", "1.234567890123456789012345679E+29"},
        {"NaN", "1", "NaN"},
        {"Infinity", "1", "Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        EXPECT_EQ((d(c.a) + d(c.b)).to_string(), c.sum);
    }
    EXPECT_EQ((d("1") - d("1")).to_string(), "0");
    EXPECT_EQ((d("2.5") - d("3.75")).to_string(), "-1.25");
    EXPECT_EQ((d("1") - d("Infinity")).to_string(), "-Infinity");
    // Opposite infinities have no sum, while infinity and a finite number do.
    EXPECT_EQ(what_of<kal::DecimalInvalidOperation>([] { d("Infinity") + d("-Infinity"); }),
              "[<class 'decimal.InvalidOperation'>]");
}

TEST(decimal, conversions_from_and_to_double) {
    EXPECT_EQ(Decimal::from_double_repr(0.1).to_string(), "0.1");
    EXPECT_EQ(Decimal::from_double_repr(1e16).to_string(), "1E+16");
    // The double nearest to 2.675 lies slightly below it and would round to 2.67. Going through
    // its shortest text makes it an exact tie, which half-even takes to 2.68.
    EXPECT_EQ(Decimal::from_double_repr(2.675).quantize(d("0.01")).to_string(), "2.68");
    EXPECT_TRUE(Decimal::from_double_repr(std::nan("")).is_nan());
    // The lowest 64-bit integer is written as a subtraction because 9223372036854775808 without
    // its minus does not fit long long.
    EXPECT_EQ(Decimal::from_int(-9223372036854775807LL - 1).to_string(), "-9223372036854775808");
    EXPECT_EQ(d("1.5E3").to_double(), 1500.0);
    EXPECT_EQ(d("-0.1").to_double(), -0.1);
    // A value beyond the range of a double becomes infinity, and one too small becomes zero,
    // without an exception.
    EXPECT_EQ(d("1E+999").to_double(), HUGE_VAL);
    EXPECT_EQ(d("1E-999").to_double(), 0.0);
}

} // namespace
