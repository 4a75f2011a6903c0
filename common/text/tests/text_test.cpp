/*
 * Pins down the exact results of the Python-like text functions with literal inputs and expected
 * outputs. Where many inputs share one check, a local table of cases is run in a loop and
 * SCOPED_TRACE adds the input to a failure message. The first test works differently: it compares
 * two routes through the stripping code with each other. The tests share no state, so they can run
 * in any order. Non-ASCII expectations rely on string literals being encoded as UTF-8.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"

namespace kal::text {
namespace {

using Lines = std::vector<std::string>;

TEST(text, strip_of_plain_ends_is_the_strip_of_each_end) {
    // Every byte at each end, around a middle of ASCII, multi-byte text or
    // broken bytes: the plain ends give the text as it is, the rest go to
    // the walk over code points, and both agree with stripping one end and
    // then the other.
    const std::string middles[] = {"", "x", "a b", "\xC5\xBC\xC3\xB3\xC5\x82w", "\xC5", "\xE3\x80"};
    // The counter is an int because an unsigned char could not reach 256 and the loop would not
    // end. With 6 middles and 8 last bytes this gives 12288 texts, each also tried reversed.
    for (int first = 0; first < 256; ++first) {
        for (const std::string& middle : middles) {
            for (const char last : {'a', ' ', '\x1f', '\x0b', '\x7f', '\x80', '\xA0', '\xC5'}) {
                // Neighbouring bytes may join into one character: 0xC2, an empty middle and 0xA0
                // make a no-break space, so the whole text is white space although neither byte is
                // on its own.
                const std::string text = std::string(1, static_cast<char>(first)) + middle + last;
                // PrintToString escapes the raw bytes, which keeps the trace readable when the
                // text is not valid UTF-8.
                SCOPED_TRACE(::testing::PrintToString(text));
                EXPECT_EQ(py_strip(text), py_rstrip(py_lstrip(text)));
                // Swapping the ends puts the byte from the outer loop last, so all 256 values are
                // tried at the trailing end too.
                const std::string reversed =
                    std::string(1, last) + middle + std::string(1, static_cast<char>(first));
                EXPECT_EQ(py_strip(reversed), py_rstrip(py_lstrip(reversed)));
            }
        }
    }
    // Whitespace beyond ASCII at the ends: no-break space, ideographic space.
    for (const std::string text :
         {"\xC2\xA0x", "x\xC2\xA0", "\xE3\x80\x80x\xE3\x80\x80", "\xC2\x85x", "x\xE2\x80\xA8"}) {
        EXPECT_EQ(py_strip(text), py_rstrip(py_lstrip(text)));
        // Agreement alone would also hold if both routes made the same mistake, so the result is
        // compared with a literal as well.
        EXPECT_EQ(py_strip(text), "x") << text;
    }
    // An empty text has no first or last byte to look at, so the shortcut has to be skipped.
    EXPECT_EQ(py_strip(""), "");
}

TEST(text, strip_removes_exactly_the_python_whitespace_set) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The rows cover the separators U+001C to U+001F, spaces beyond ASCII, and texts that strip
    // down to nothing. White space inside, as in "a b", has to stay.
    const Case cases[] = {
        {"  a b \t", "a b"},
        {"\x1c\x1d a\x1e\x1f", "a"},
        {"\u2028x\u2029", "x"},
        {"\u00a0\u3000\u0085a\u202f\u205f\u1680", "a"},
        {"\v\f\r\n", ""},
        {"", ""},
        // Zero-width space is not whitespace for Python.
        {"\u200bx\u200b", "\u200bx\u200b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(py_strip(c.input), c.expected);
    }
    // A one-sided strip leaves the white space at the other end in place.
    EXPECT_EQ(py_lstrip("  a  "), "a  ");
    EXPECT_EQ(py_rstrip("  a \x1c"), "  a");
}

TEST(text, strip_with_characters_works_on_whole_code_points) {
    EXPECT_EQ(py_strip("łąbł", "ł"), "ąb");
    // The characters form a set, not a prefix or suffix: their order does not matter, and x and y
    // go from both ends of "xyaxy".
    EXPECT_EQ(py_strip("xyaxy", "yx"), "a");
    EXPECT_EQ(py_lstrip("00120", "0"), "120");
    EXPECT_EQ(py_rstrip("1.500", "0"), "1.5");
    // An empty set strips nothing; it does not fall back to white space.
    EXPECT_EQ(py_strip("abc", ""), "abc");
    EXPECT_EQ(py_strip("aaa", "a"), "");
}

TEST(text, split_without_separator_drops_empty_strings) {
    // The literal is cut after \x1c because a hex escape takes in all hex digits that follow, and
    // the next letter, c, is one.
    EXPECT_EQ(py_split("  a  b\x1c"
                       "c\u3000d "),
              (Lines{"a", "b", "c", "d"}));
    // No words means an empty list, unlike splitting an empty text with a separator, which gives
    // one empty string.
    EXPECT_EQ(py_split(""), Lines{});
    EXPECT_EQ(py_split(" \t\n"), Lines{});
    EXPECT_EQ(py_split("ąę"), Lines{"ąę"});
}

TEST(text, split_with_separator_keeps_empty_strings_and_honours_maxsplit) {
    struct Case {
        std::string input;
        std::string sep;
        int maxsplit;
        Lines expected;
    };
    // Separators are matched from the left without overlap: in "a--b---c" the second match takes
    // the first two of three dashes, leaving "-c". With maxsplit 0 the text comes back whole as
    // the single item.
    const Case cases[] = {
        {"a,b,,c", ",", -1, {"a", "b", "", "c"}},
        {"", ",", -1, {""}},
        {",", ",", -1, {"", ""}},
        {"a,b,c", ",", 1, {"a", "b,c"}},
        {"a,b,c", ",", 0, {"a,b,c"}},
        {"a--b---c", "--", -1, {"a", "b", "-c"}},
        {"ł;ą", ";", -1, {"ł", "ą"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " / " + c.sep);
        EXPECT_EQ(py_split(c.input, c.sep, c.maxsplit), c.expected);
    }
    EXPECT_THROW(py_split("a", ""), ValueError);
    // ThrowsMessage needs something it can call, hence the lambda; it checks the message, which
    // EXPECT_THROW does not.
    EXPECT_THAT([] { py_split("a", ""); },
                testing::ThrowsMessage<ValueError>(testing::StrEq("empty separator")));
}

TEST(text, splitlines_breaks_where_python_does) {
    struct Case {
        std::string input;
        Lines plain;
        Lines kept;
    };
    // In "\r\r\n" the first CR ends an empty line by itself and the CR LF pair ends another, so
    // there are two lines, not three.
    const Case cases[] = {
        {"a\r\nb\n", {"a", "b"}, {"a\r\n", "b\n"}},
        {"a\x1c"
         "b\u2028c\u0085"
         "d",
         {"a", "b", "c", "d"},
         {"a\x1c", "b\u2028", "c\u0085", "d"}},
        {"a\rb\vc\fd\x1d"
         "e\x1e"
         "f\u2029",
         {"a", "b", "c", "d", "e", "f"},
         {"a\r", "b\v", "c\f", "d\x1d", "e\x1e", "f\u2029"}},
        {"a\n\nb", {"a", "", "b"}, {"a\n", "\n", "b"}},
        {"\n", {""}, {"\n"}},
        {"", {}, {}},
        // U+001F separates units, not lines.
        {"a\x1f"
         "b",
         {"a\x1f"
          "b"},
         {"a\x1f"
          "b"}},
        {"\r\r\n", {"", ""}, {"\r", "\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(py_splitlines(c.input), c.plain);
        // Both modes must cut at the same places; with the breaks kept, the pieces put together
        // give the input again.
        EXPECT_EQ(py_splitlines(c.input, true), c.kept);
    }
}

TEST(text, collapse_ws_joins_words_with_single_spaces) {
    // Two no-break spaces in a row also shrink to one ordinary space.
    EXPECT_EQ(collapse_ws("  a \t\n b\x1c c\u00a0\u00a0d  "), "a b c d");
    EXPECT_EQ(collapse_ws(" \u3000 "), "");
}

TEST(text, case_mapping_is_full_and_in_the_root_locale) {
    EXPECT_EQ(upper("ß"), "SS");
    EXPECT_EQ(upper("zażółć gęślą jaźń"), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    EXPECT_EQ(lower("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), "zażółć gęślą jaźń");
    EXPECT_EQ(lower("Ł"), "ł");
    // Root locale: dotted capital I keeps its dot, no Turkish dotless i.
    EXPECT_EQ(lower("İ"), "i\u0307");
    EXPECT_EQ(upper("i"), "I");
    // Final sigma depends on context.
    EXPECT_EQ(lower("ΟΔΟΣ"), "οδος");
    // Each code point is mapped without its neighbours: İ loses its dot instead of growing a
    // combining one, and the last Σ becomes σ, not the final form ς.
    EXPECT_EQ(simple_lower("İŁ"), "ił");
    EXPECT_EQ(simple_lower("ΟΔΟΣ"), "οδοσ");
}

TEST(text, casefold_uses_full_default_folding) {
    EXPECT_EQ(casefold("Straße"), "strasse");
    EXPECT_EQ(casefold("ŁÓDŹ"), "łódź");
    EXPECT_EQ(casefold("İ"), "i\u0307");
    // The long s is already lower case, so it is folding, not lower-casing, that turns it into s.
    EXPECT_EQ(casefold("ſ"), "s");
}

TEST(text, ascii_case_leaves_other_letters_alone) {
    // Ą is made of two bytes above 0x7F, so neither falls in the range A to Z.
    EXPECT_EQ(ascii_lower("ĄBC-Ż"), "Ąbc-Ż");
    EXPECT_EQ(ascii_upper("ąbc-ż"), "ąBC-ż");
}

TEST(text, broken_utf8_is_replaced_before_case_mapping) {
    EXPECT_EQ(lower("A\xff"
                    "B"),
              "a\uFFFDb");
    // A two-byte sequence cut off by the end of the text becomes one replacement character.
    EXPECT_EQ(nfc("a\xc3"), "a\uFFFD");
}

TEST(text, first_code_point_takes_a_whole_character) {
    EXPECT_EQ(first_code_point("Ściek"), "Ś");
    EXPECT_EQ(lower(first_code_point("Ściek")), "ś");
    EXPECT_EQ(first_code_point("😀x"), "😀");
    EXPECT_EQ(first_code_point(""), "");
    // Six characters but ten bytes, since four of the letters take two bytes each.
    EXPECT_EQ(code_point_len("zażółć"), 6u);
    EXPECT_EQ(code_point_len(""), 0u);
}

TEST(text, normalisation_and_dropping_combining_marks) {
    EXPECT_EQ(nfkd("ﬁ²"), "fi2");
    EXPECT_EQ(nfkd("ą"), "a\u0328");
    EXPECT_EQ(nfc("a\u0328"), "ą");
    // ł has no decomposition, so it survives.
    EXPECT_EQ(strip_combining(nfkd("zażółć gęślą jaźń")), "zazołc gesla jazn");
    // Both marks go although their combining classes differ, because neither class is 0.
    EXPECT_EQ(strip_combining("a\u0301\u0328b"), "ab");
}

TEST(text, replace_all_follows_python_str_replace) {
    struct Case {
        std::string text;
        std::string from;
        std::string to;
        std::string expected;
    };
    // "aaa" gives "ba" since the match at the first two letters uses them up. An empty search
    // string in an empty text still inserts once.
    const Case cases[] = {
        {"a.b.c", ".", "", "abc"}, {"aaa", "aa", "b", "ba"}, {"§ 5", "§", " par. ", " par.  5"},
        {"ab", "", "-", "-a-b-"},  {"ąb", "", "-", "-ą-b-"}, {"", "", "x", "x"},
        {"abc", "x", "y", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.from);
        EXPECT_EQ(replace_all(c.text, c.from, c.to), c.expected);
    }
}

TEST(text, join_puts_the_separator_between_parts_only) {
    EXPECT_EQ(join(std::vector<std::string>{"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(join(std::vector<std::string>{}, ", "), "");
    // Covers the template with string_view items as well as strings.
    EXPECT_EQ(join(std::vector<std::string_view>{"x"}, "-"), "x");
}

TEST(text, excerpt_around_marks_the_items_left_out_on_each_side) {
    const std::vector<std::string> items = {"a", "b", "c", "d", "e", "f"};
    EXPECT_EQ(excerpt_around(items, 0, 2), "a b c ...");
    // The window ends exactly one item before the end, so the trailing dots stand for "f" alone,
    // and nothing is left out in front.
    EXPECT_EQ(excerpt_around(items, 2, 2), "a b c d e ...");
    EXPECT_EQ(excerpt_around(items, 3, 2), "... b c d e f");
    EXPECT_EQ(excerpt_around(items, 5, 2), "... d e f");
    EXPECT_EQ(excerpt_around(items, 2, 3), "a b c d e f");
    EXPECT_EQ(excerpt_around({"x"}, 0, 3), "x");
}

} // namespace
} // namespace kal::text
