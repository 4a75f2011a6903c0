// The pieces of dumps() that writers of their own layouts use give what
// dumps gives for the same value.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/text/utf8.hpp"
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
        {"\x80", "\xEF\xBF\xBD", "\\ufffd"},
        // The highest byte, then the highest plain one: a carry out of the
        // first must not hide or mark the second.
        {"\xFF~", "\xEF\xBF\xBD~", "\\ufffd~"},
        {"~\x7f", "~\x7f", "~\\u007f"},
        {"\x1f ", "\\u001f ", "\\u001f "},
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

namespace {

/// Python's JSON string of `text`, a code point at a time.
std::string quoted_by_code_points(std::string_view text, bool ascii) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    const auto hex4 = [&](char32_t value) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out.push_back(kHex[(value >> shift) & 0xF]);
        }
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = kal::utf8::next(text, pos);
        const bool invalid = cp == kal::utf8::kReplacement && pos - start == 1;
        if (cp == U'"' || cp == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == U'\n' || cp == U'\r' || cp == U'\t' || cp == U'\b' || cp == U'\f') {
            out.push_back('\\');
            out.push_back(cp == U'\n'   ? 'n'
                          : cp == U'\r' ? 'r'
                          : cp == U'\t' ? 't'
                          : cp == U'\b' ? 'b'
                                        : 'f');
        } else if (cp < 0x20) {
            hex4(cp);
        } else if (cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (!ascii) {
            out += invalid ? std::string_view("\xEF\xBF\xBD") : text.substr(start, pos - start);
        } else if (cp <= 0xFFFF) {
            hex4(cp);
        } else {
            hex4(0xD800 + ((cp - 0x10000) >> 10));
            hex4(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out + "\"";
}

} // namespace

// The escaper lays a text out in blocks; texts of every mix of pieces, and
// of lengths around a block, come out as a code point at a time gives them.
TEST(json_pieces, an_escaped_text_of_any_length_is_what_a_code_point_at_a_time_gives) {
    const std::vector<std::string> pieces = {"a",
                                             "plain text ",
                                             "\"",
                                             "\\",
                                             "\n",
                                             "\t",
                                             "\r",
                                             "\b",
                                             "\f",
                                             std::string(1, '\0'),
                                             "\x1f",
                                             "\x7f",
                                             "~",
                                             "\xC5\xBC",
                                             "\xEF\xBF\xBD",
                                             "\xF0\x9F\x98\x80",
                                             "\xFF",
                                             "\x80",
                                             "\xC5",
                                             "\xE2\x82",
                                             "\xED\xA0\x80",
                                             std::string(40, ' '),
                                             std::string(1500, 'x')};
    std::mt19937_64 bits(20261230);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 400);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = count(bits); n > 0; --n) {
            text += pieces[pick(bits)];
        }
        for (const bool ascii : {false, true}) {
            std::string quoted = "x";
            kal::json::append_quoted(quoted, text, ascii);
            ASSERT_EQ(quoted.substr(1), quoted_by_code_points(text, ascii))
                << testing::PrintToString(text) << (ascii ? " ascii" : "");
        }
    }
    // One escape, then a long plain stretch or a wide character, at each
    // place around the end of a block of 1024 written bytes.
    for (std::size_t at = 1000; at <= 1040; ++at) {
        for (const std::string& after :
             {std::string(3000, 'y'), std::string("\xF0\x9F\x98\x80\n"), std::string("\"")}) {
            const std::string text = "\n" + std::string(at, 'z') + after + "\\";
            for (const bool ascii : {false, true}) {
                std::string quoted;
                kal::json::append_quoted(quoted, text, ascii);
                ASSERT_EQ(quoted, quoted_by_code_points(text, ascii)) << at;
            }
        }
    }
}

namespace {

/// dumps of `levels` nested lists, each holding 1, the next list and 2.
std::string nested_lists_as_laid_out(int levels, int indent, int depth) {
    const std::string pad(static_cast<std::size_t>(indent * (depth + 1)), ' ');
    const std::string inner =
        levels > 1 ? nested_lists_as_laid_out(levels - 1, indent, depth + 1) : std::string("[]");
    return "[\n" + pad + "1,\n" + pad + inner + ",\n" + pad + "2\n" +
           std::string(static_cast<std::size_t>(indent * depth), ' ') + "]";
}

Value nested_lists(int levels) {
    return Value::list({Value(1), levels > 1 ? nested_lists(levels - 1) : Value::list(), Value(2)});
}

} // namespace

// The line breaks and indents of the common depths are copied from a
// prepared run of spaces; deeper ones, past its end, are written out.
TEST(json_pieces, the_indent_of_a_line_is_alike_below_and_past_the_prepared_spaces) {
    for (const int indent : {1, 3, 4, 7}) {
        kal::json::DumpOptions options;
        options.indent = indent;
        // 256 spaces are prepared: the levels reach past them by a few.
        const int levels = 256 / indent + 3;
        SCOPED_TRACE(indent);
        EXPECT_EQ(kal::json::dumps(nested_lists(levels), options),
                  nested_lists_as_laid_out(levels, indent, 0));
        // An item separator of its own goes out as it is given.
        options.item_separator = " ;";
        std::string expected = nested_lists_as_laid_out(levels, indent, 0);
        for (std::size_t at = expected.find(",\n"); at != std::string::npos;
             at = expected.find(",\n", at + 3)) {
            expected.replace(at, 1, " ;");
        }
        EXPECT_EQ(kal::json::dumps(nested_lists(levels), options), expected);
    }
}

TEST(json_pieces, a_line_break_is_its_comma_line_feed_and_spaces_at_every_width) {
    for (const std::size_t indent : {0, 1, 255, 256, 257, 1000}) {
        for (const bool comma : {false, true}) {
            std::string out = "x";
            kal::json::append_line_break(out, indent, comma);
            EXPECT_EQ(out, std::string("x") + (comma ? ",\n" : "\n") + std::string(indent, ' '))
                << indent << " " << comma;
        }
    }
}

TEST(json_pieces, a_whole_number_is_written_as_its_decimal_digits_at_each_end_of_its_range) {
    for (const std::int64_t value :
         {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1000000000000}, std::int64_t{-1},
          std::int64_t{0}, std::int64_t{9}, std::int64_t{10}, std::int64_t{1} << 53,
          std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(kal::json::dumps(Value(value)), std::to_string(value));
        EXPECT_EQ(kal::json::dumps(Value::list({Value(value)})), "[" + std::to_string(value) + "]");
    }
}
