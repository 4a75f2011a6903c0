#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

// float() as the readers read it before plain_decimal(): nullopt for a
// text it refuses.
std::optional<double> python_float(const std::string& text) {
    try {
        return py::py_float(text);
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

bool same_double(double a, double b) {
    return std::signbit(a) == std::signbit(b) && (a == b || (std::isnan(a) && std::isnan(b)));
}

// Texts that are plain decimals: plain_decimal() gives float()'s value, bit for bit.
TEST(plain_decimal, gives_the_value_float_gives) {
    const std::vector<std::string> texts = {
        "0",
        "-0",
        "+0",
        "-0.0",
        "7",
        "5.",
        ".5",
        "-.5",
        "+12.25",
        "5523741.17",
        "7461234.5",
        "-12.000",
        "000123.4500",
        "0.1",
        "0.3",
        "2.45029690981724E-16",
        "1e5",
        "1E+05",
        "1e-99",
        "-9.99e99",
        "123456789012345678901234567890.123456789",  // 40 bytes, more digits than a double holds
        "0.000000000000000000000000000000000000001", // 41 bytes: float() only
        "9007199254740993",
        "2.2250738585072011e-30",
        "1.7976931348623157e30",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const auto expected = python_float(text);
        ASSERT_TRUE(expected.has_value());
        const auto plain = plain_decimal(text);
        if (text.size() > kPlainDecimalBytes) {
            EXPECT_FALSE(plain.has_value());
        } else {
            ASSERT_TRUE(plain.has_value());
            EXPECT_TRUE(same_double(*plain, *expected)) << *plain << " vs " << *expected;
        }
        const auto decimal = parse_decimal(text);
        ASSERT_TRUE(decimal.has_value());
        EXPECT_TRUE(same_double(*decimal, *expected));
    }
}

// Every other text is left to float(): plain_decimal() gives nothing, and
// parse_decimal() still gives what float() gives (a number or none).
TEST(plain_decimal, leaves_other_texts_to_float) {
    const std::vector<std::string> texts = {
        "",
        " ",
        " 1",
        "1 ",
        "\t2.5\n",
        "1_000",
        "1.2.3",
        "1,5",
        "-",
        "+",
        ".",
        "-.",
        "+-1",
        "e5",
        "1e",
        "1e+",
        "1e100",
        "1e-100",
        "1e001",
        "1.5e+123",
        "inf",
        "-Infinity",
        "nan",
        "0x10",
        "1d",
        "\xd9\xa3", // ARABIC-INDIC DIGIT THREE
        "12345678901234567890123456789012345678901",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(plain_decimal(text).has_value());
        const auto expected = python_float(text);
        const auto decimal = parse_decimal(text);
        ASSERT_EQ(decimal.has_value(), expected.has_value());
        if (expected) {
            EXPECT_TRUE(same_double(*decimal, *expected));
        }
    }
}

// The length bound: kPlainDecimalBytes bytes are plain, one more is not.
TEST(plain_decimal, length_bound_is_inclusive) {
    const std::string longest(kPlainDecimalBytes, '7');
    ASSERT_TRUE(plain_decimal(longest).has_value());
    EXPECT_TRUE(same_double(*plain_decimal(longest), *python_float(longest)));
    EXPECT_FALSE(plain_decimal(longest + "7").has_value());
    EXPECT_TRUE(plain_decimal("1e99").has_value());
    EXPECT_FALSE(plain_decimal("1e100").has_value());
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
