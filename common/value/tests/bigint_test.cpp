/*
 * Checks BigInt at the edges where its conversions change behaviour: the int64 limits, the
 * rounding and range of a double, and the digit limit for decimal text. Most numbers are built
 * from decimal text through parsed() or from powers of two, and results are compared as exact
 * text, exact doubles or error messages. Expected values are written out, so a conversion is not
 * checked against itself alone.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/bigint.hpp"
#include "common/value/tests/error_text.hpp"

namespace {

using kal::BigInt;
using kal::testing::what_of;

// int(1e300) as Python prints it: the exact value of the double.
constexpr const char* kIntOf1e300 = "10000000000000000525047602552044202487044685811081591549158541"
                                    "15511802457988908195786371375080447"
                                    "86404370444383288387817694252323536043057564479218478670698284"
                                    "83872009265758037378302337947880900"
                                    "59368953234970799945081119038967640880074652742780142494579258"
                                    "78882005684283811566947219638686545"
                                    "9400540160";

// A refused text is recorded as a failure and replaced by 0, so the test goes on without reading
// an empty optional.
BigInt parsed(const std::string& text) {
    const std::optional<BigInt> number = BigInt::from_decimal(text);
    EXPECT_TRUE(number.has_value()) << text;
    return number.value_or(BigInt(0));
}

// Doubles 1 `exponent` times, which stays exact at any size and needs no decimal text. Exponent 0
// gives 1.
BigInt power_of_two(int exponent) {
    BigInt result(1);
    for (int i = 0; i < exponent; ++i) {
        result = result * BigInt(2);
    }
    return result;
}

// The digits are those of the stored double, not of the literal in the source, which is why 1e300
// does not end in zeros only. Fractions are cut toward zero, and -0.5 gives "0" without a sign.
TEST(bigint, from_double_gives_the_exact_integer_of_the_double) {
    const struct {
        double value;
        const char* digits;
    } cases[] = {
        {1e20, "100000000000000000000"},
        {-1e20, "-100000000000000000000"},
        {1e300, kIntOf1e300},
        // The double nearest to 2^63 - 1 is 2^63 itself.
        {9.223372036854775807e18, "9223372036854775808"},
        {-9.223372036854775808e18, "-9223372036854775808"},
        {123.9, "123"},
        {-0.5, "0"},
        {std::numeric_limits<double>::max(), "17976931348623157081452742373170435679807056752584499"
                                             "65989174768031572607800285387605895586327668"
                                             "78171540458953514382464234321326889464182768467546703"
                                             "53751698604991057655128207624549009038932894"
                                             "40758685084551339423045832369032229481658085593321233"
                                             "48274797826204144723168738177180919299881250"
                                             "404026184124858368"},
    };
    // 10^300 has 301 digits; this catches a digit lost or doubled in the split literal before it
    // is used for comparison.
    EXPECT_EQ(std::string(kIntOf1e300).size(), 301u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(BigInt::from_double(c.value).to_string(), c.digits);
    }
    // Negative infinity is used because the message is the same for both signs and names no minus.
    EXPECT_EQ(what_of<kal::OverflowError>(
                  [] { BigInt::from_double(-std::numeric_limits<double>::infinity()); }),
              "cannot convert float infinity to integer");
    EXPECT_EQ(what_of<kal::ValueError>(
                  [] { BigInt::from_double(std::numeric_limits<double>::quiet_NaN()); }),
              "cannot convert float NaN to integer");
}

// Each limit is tried with its neighbour just outside. The negative side reaches one further than
// the positive, so -2^63 must fit although 2^63 does not.
TEST(bigint, to_int64_holds_exactly_the_int64_range) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(parsed("9223372036854775807").to_int64(), kMax);
    EXPECT_EQ(parsed("9223372036854775808").to_int64(), std::nullopt);
    EXPECT_EQ(parsed("-9223372036854775808").to_int64(), kMin);
    EXPECT_EQ(parsed("-9223372036854775809").to_int64(), std::nullopt);
    EXPECT_EQ(BigInt(kMin).to_string(), "-9223372036854775808");
    // 2^64 - 1 would turn into -1 if it passed through a signed 64-bit integer on the way.
    EXPECT_EQ(BigInt::from_uint64(std::numeric_limits<std::uint64_t>::max()).to_string(),
              "18446744073709551615");
    // Zero has one form only: no minus in the text and sign 0, even when the input was "-0".
    EXPECT_EQ(parsed("-0").to_string(), "0");
    EXPECT_EQ(parsed("-0").sign(), 0);
}

TEST(bigint, to_double_rounds_half_to_even_and_refuses_beyond_the_double_range) {
    // 2^64 has 65 bits: the last 12 are cut, half a unit is 2048.
    const struct {
        // Doubles between 2^64 and 2^65 lie 4096 apart. 2^64 + 6144 is midway between 2^64 + 4096
        // and 2^64 + 8192, and the second has the even significand, so it wins.
        const char* digits;
        double expected;
    } cases[] = {
        {"18446744073709553664", 18446744073709551616.0}, // 2^64 + 2048: tie, even stays
        {"18446744073709553665", 18446744073709555712.0}, // 2^64 + 2049: above half
        {"18446744073709553663", 18446744073709551616.0}, // 2^64 + 2047: below half
        {"18446744073709557760", 18446744073709559808.0}, // 2^64 + 6144: tie, odd goes up
        {"-18446744073709553665", -18446744073709555712.0},
        {"9007199254740993", 9007199254740992.0}, // 2^53 + 1 still fits 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(parsed(c.digits).to_double(), c.expected);
    }
    // 2^1024 - 2^970 is half a unit above the largest double: a tie that
    // rounds up out of range.  One less stays the largest double.
    const BigInt tie = power_of_two(1024) - power_of_two(970);
    EXPECT_EQ((tie - BigInt(1)).to_double(), std::numeric_limits<double>::max());
    EXPECT_EQ(what_of<kal::OverflowError>([&] { tie.to_double(); }),
              "int too large to convert to float");
    // This is 2^1024 - 2^971, which is 53 one bits from bit 971 to bit 1023: the largest double
    // exactly.
    const BigInt largest = tie - power_of_two(970);
    EXPECT_TRUE(largest.is_exact_double());
    EXPECT_EQ(largest.to_double(), std::numeric_limits<double>::max());
    // Converting this number works, because it rounds to the largest double, but rounding means it
    // is not exact.
    EXPECT_FALSE((tie - BigInt(1)).is_exact_double());
    // A single bit would fit any significand; here it is the exponent that is out of range.
    EXPECT_FALSE(power_of_two(1024).is_exact_double());
    EXPECT_TRUE(BigInt::from_double(1e300).is_exact_double());
    // The last significand bit of 1e300 is worth far more than 1, so the added unit cannot be
    // held.
    EXPECT_FALSE((BigInt::from_double(1e300) + BigInt(1)).is_exact_double());
}

TEST(bigint, decimal_texts_are_sign_and_digits_within_pythons_limit) {
    // Spaces, underscores, points and exponents are refused with an empty result. Only a text of
    // valid form but too many digits throws, as checked further down.
    for (const char* text : {"", "-", "+", "1a", " 1", "1.0", "1e5", "1_0", "--1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(BigInt::from_decimal(text), std::nullopt);
    }
    EXPECT_EQ(parsed("+0012").to_string(), "12");
    const std::string at_limit(BigInt::kMaxStrDigits, '9');
    // Exactly the limit must pass in both directions, reading and printing; one more digit must
    // fail.
    EXPECT_EQ(parsed(at_limit).to_string(), at_limit);
    EXPECT_EQ(
        what_of<kal::ValueError>([&] { BigInt::from_decimal(at_limit + "9"); }),
        "Exceeds the limit (4300 digits) for integer string conversion: value has 4301 digits; "
        "use sys.set_int_max_str_digits() to increase the limit");
    // A product past the limit cannot be printed either.
    const BigInt past = parsed(at_limit) * BigInt(10);
    // When printing, the message leaves out the digit count that the reading error gives.
    EXPECT_EQ(what_of<kal::ValueError>([&] { past.to_string(); }),
              "Exceeds the limit (4300 digits) for integer string conversion; use "
              "sys.set_int_max_str_digits() to increase the limit");
}

// The operands have opposite signs and 30 digits each, so the sum has to subtract magnitudes and
// take the sign of the larger, while the difference adds them and carries into a 31st digit.
TEST(bigint, arithmetic_and_order_are_exact) {
    const BigInt a = parsed("123456789012345678901234567890");
    const BigInt b = parsed("-987654321098765432109876543210");
    EXPECT_EQ((a + b).to_string(), "-864197532086419753208641975320");
    EXPECT_EQ((a - b).to_string(), "1111111110111111111011111111100");
    EXPECT_EQ((a * b).to_string(), "-121932631137021795226185032733622923332237463801111263526900");
    EXPECT_LT(b, a);
    // Differs in the last digit only, so an order that went through doubles would see the two as
    // equal.
    EXPECT_GT(a, parsed("123456789012345678901234567889"));
    EXPECT_EQ(a, parsed("0123456789012345678901234567890"));
    // Equal numbers must hash alike whichever object holds them; the next check makes sure the
    // sign has an effect on the hash.
    EXPECT_EQ(a.hash(), parsed("123456789012345678901234567890").hash());
    EXPECT_NE(a.hash(), (BigInt(0) - a).hash());
}

} // namespace
