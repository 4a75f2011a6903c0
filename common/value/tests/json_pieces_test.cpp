// The pieces of dumps() that writers of their own layouts use give what
// dumps gives for the same value.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "common/value/numbers.hpp"

using kal::Value;

namespace {

std::string appended_float(double value) {
    std::string out = "x";
    kal::json::append_float(out, value);
    return out.substr(1);
}

} // namespace

TEST(json_pieces, a_float_is_written_as_python_repr_at_each_boundary_of_its_forms) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {0.0001, "0.0001"},
        {0.00009999, "9.999e-05"},
        {1e-5, "1e-05"},
        {1.5e-10, "1.5e-10"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.2345e16, "1.2345e+16"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
        {7512345.678, "7512345.678"},
        {-123.456, "-123.456"},
        {123456789012.0, "123456789012.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(appended_float(c.value), c.text);
        EXPECT_EQ(appended_float(c.value), kal::json::dumps(Value(c.value)));
    }
    // Every bit pattern is as likely, so every exponent is met.
    std::mt19937_64 bits(20240601);
    for (int i = 0; i < 200000; ++i) {
        const double value = std::bit_cast<double>(bits());
        if (std::isfinite(value)) {
            ASSERT_EQ(appended_float(value), kal::py::py_repr_float(value)) << value;
        }
    }
    // And numbers with few digits, as registers write them.
    std::uniform_int_distribution<std::int64_t> whole(-99999999999, 99999999999);
    std::uniform_int_distribution<int> places(0, 12);
    for (int i = 0; i < 100000; ++i) {
        const double value = static_cast<double>(whole(bits)) / std::pow(10.0, places(bits));
        ASSERT_EQ(appended_float(value), kal::py::py_repr_float(value)) << value;
    }
}

// Values from 1e-3 to 1e15 with at most nine decimals are written without
// the digit search; each edge of that range and of the exactness bound
// (|value| * 10^places below 2^50) is met from both sides.
TEST(json_pieces, a_float_of_few_places_is_written_as_python_repr_at_the_edges_of_its_range) {
    std::vector<double> values = {1e-3, 0.0015, 0.999e-3,   1e15,        999999999999999.9,
                                  0.1,  0.3,    2.675,      0.123456789, 0.1234567891,
                                  1e-9, 5.0e-4, 7512345.67, 123.0,       1125899906842624.0};
    for (const double edge : {1e-3, 1e15}) {
        double below = edge;
        double above = edge;
        for (int step = 0; step < 4; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            values.push_back(below);
            values.push_back(above);
        }
    }
    // Whole numbers k / 10^places with k just below and above 2^50.
    constexpr std::int64_t kBound = std::int64_t{1} << 50;
    for (int places = 0; places <= 10; ++places) {
        for (std::int64_t k = kBound - 3; k <= kBound + 3; ++k) {
            values.push_back(static_cast<double>(k) / std::pow(10.0, places));
        }
    }
    // Every magnitude of the range, with nine, ten and more decimals.
    std::mt19937_64 bits(20261229);
    std::uniform_real_distribution<double> exponent(-3.5, 15.5);
    std::uniform_int_distribution<int> places(0, 11);
    for (int i = 0; i < 200000; ++i) {
        const double value = std::pow(10.0, exponent(bits));
        const double scale = std::pow(10.0, places(bits));
        values.push_back(value);
        values.push_back(-std::round(value * scale) / scale);
    }
    for (const double value : values) {
        ASSERT_EQ(appended_float(value), kal::py::py_repr_float(value)) << value;
    }
    EXPECT_EQ(appended_float(0.999e-3), "0.000999");
    EXPECT_EQ(appended_float(0.1234567891), "0.1234567891");
    EXPECT_EQ(appended_float(-2.675), "-2.675");
}

TEST(json_pieces, a_value_appended_at_a_depth_is_what_dumps_writes_there) {
    const Value nested = Value::map({
        {"zażółć \"q\"\n", Value::list({Value(1), Value(-0.0), Value(), Value(true)})},
        {"b", Value::map()},
        {"a", Value::map({{"x", Value::tuple({Value("\x01\u2028")})}, {"e", Value::list()}})},
    });
    for (const Value& value : {nested, Value::list(), Value("t"), Value(2.5)}) {
        for (const int indent : {0, 1, 3}) {
            for (const bool sorted : {false, true}) {
                for (const bool ascii : {false, true}) {
                    kal::json::DumpOptions options;
                    options.indent = indent;
                    options.sort_keys = sorted;
                    options.ensure_ascii = ascii;
                    SCOPED_TRACE(kal::json::dumps(value) + " " + std::to_string(indent) +
                                 (sorted ? " sorted" : "") + (ascii ? " ascii" : ""));
                    std::string inner = "x";
                    kal::json::append_dump(inner, value, options, 1);
                    const std::string pad(static_cast<std::size_t>(indent), ' ');
                    EXPECT_EQ("[\n" + pad + inner.substr(1) + "\n]",
                              kal::json::dumps(Value::list({value}), options));
                }
            }
        }
    }
    for (const bool ascii : {false, true}) {
        kal::json::DumpOptions options;
        options.ensure_ascii = ascii;
        const std::string text = "\"\\\n\t\x7f ą \U0001F600 \xff";
        std::string quoted;
        kal::json::append_quoted(quoted, text, ascii);
        EXPECT_EQ(quoted, kal::json::dumps(Value(text), options));
    }
}

TEST(json_pieces, a_text_is_escaped_alike_wherever_in_a_word_its_special_byte_falls) {
    // What one special byte or sequence becomes: raw, and with ensure_ascii.
    struct Case {
        std::string piece;
        std::string raw;
        std::string ascii;
    };
    const Case cases[] = {
        {"\"", "\\\"", "\\\""},
        {"\\", "\\\\", "\\\\"},
        {"\n", "\\n", "\\n"},
        {std::string(1, '\0'), "\\u0000", "\\u0000"},
        {"\x1f", "\\u001f", "\\u001f"},
        {"\x7f", "\x7f", "\\u007f"},
        {"\xC5\xBC", "\xC5\xBC", "\\u017c"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "\\ufffd"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
        {"\xFF", "\xEF\xBF\xBD", "\\ufffd"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\\ufffd\\ufffd\\ufffd"},
        // A sequence cut short by the end of the text, or by a plain byte.
        {"\xC5", "\xEF\xBF\xBD", "\\ufffd"},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\ufffd\\ufffd"},
    };
    const std::string plain = "abcdefghijklmnopqrstuvwxyz ~!#";
    for (const Case& c : cases) {
        for (std::size_t at = 0; at <= 17; ++at) {
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
                const std::string before_text = plain.substr(0, at);
                const std::string after_text = plain.substr(0, after);
                for (const bool ascii : {false, true}) {
                    SCOPED_TRACE(testing::PrintToString(c.piece) + " at " + std::to_string(at) +
                                 " before " + std::to_string(after) + (ascii ? " ascii" : ""));
                    std::string quoted = "x";
                    kal::json::append_quoted(quoted, before_text + c.piece + after_text, ascii);
                    EXPECT_EQ(quoted,
                              "x\"" + before_text + (ascii ? c.ascii : c.raw) + after_text + "\"");
                }
            }
        }
    }
    // Plain texts of every length up to a few words, and the empty text.
    for (std::size_t size = 0; size <= plain.size(); ++size) {
        std::string quoted = "x";
        kal::json::append_quoted(quoted, plain.substr(0, size), false);
        EXPECT_EQ(quoted, "x\"" + plain.substr(0, size) + "\"");
    }
}
