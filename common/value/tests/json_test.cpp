/*
 * Exercises the JSON reader and writer of kal::json from text to Value and back. Whole texts go
 * through parse or parse_strict, and the result is inspected directly or turned back into text by
 * dumps. Refusals are checked by their complete Polish messages, so wording and reported position
 * are part of what is tested. The later tests read from streams: the items of the top-level
 * "items" list go to a recording sink, while the rest comes back as the returned document. There
 * the whole-text reading, or a check followed by a parse, serves as the reference for values,
 * items and messages.
 */
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/tests/error_text.hpp"

namespace {

using kal::Value;
using kal::json::DumpOptions;
using kal::testing::what_of;

TEST(json, parse_keeps_int_float_and_key_order) {
    const Value value = kal::json::parse(R"( {"b": 1, "a": 1.0, "c": [true, null, "x\u017c"],
                                            "d": {"z": -0, "y": 2.5e1}} )");
    EXPECT_EQ(value.keys(), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_TRUE(value["b"].is_int());
    EXPECT_TRUE(value["a"].is_float());
    EXPECT_EQ(value["c"], Value::list({true, Value(), "x\xC5\xBC"}));
    EXPECT_EQ(value["d"].keys(), (std::vector<std::string>{"z", "y"}));
    EXPECT_TRUE(value["d"]["z"].is_int());
    EXPECT_EQ(value["d"]["y"].as_float(), 25.0);
}

TEST(json, repeated_key_keeps_first_place_and_last_value) {
    const Value value = kal::json::parse(R"({"a": 1, "b": 2, "a": 3})");
    // The second "a" overwrites the value in the slot the first one made: 1 becomes 3 in place,
    // still ahead of "b".
    EXPECT_EQ(value.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(value["a"].as_int(), 3);
}

// Each map is made once all its members are read, in a buffer kept by depth:
// maps side by side and nested must not take each other's members.
TEST(json, nested_and_sibling_maps_keep_their_own_members) {
    // Builds a map of k0 to k39 and then k3 once more. The separator left after k39 is what lets
    // the repeated member follow directly.
    std::string wide = "{";
    for (int i = 0; i < 40; ++i) {
        wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    wide += "\"k3\": 99}";
    const std::string text =
        R"({"a": {"x": 1, "y": {"p": 2}, "x": 5}, "b": [{"q": 3}, {}, {"r": )" + wide +
        R"(}], "c": {"z": {"w": {}}}, "a": 7})";
    const Value value = kal::json::parse(text);
    const std::string head =
        R"({"a": 7, "b": [{"q": 3}, {}, {"r": {"k0": 0, "k1": 1, "k2": 2, "k3": 99, "k4": 4, ")";
    // The prefix ends after k4, which is enough to show that 99 landed in the old place of k3,
    // between k2 and k4, and that the outer "a" became 7 while staying first.
    EXPECT_EQ(kal::json::dumps(value).substr(0, head.size()), head);
    const Value& inner = value["b"][2]["r"];
    // 41 members were read, but the repeated k3 adds no entry, so 40 remain.
    EXPECT_EQ(inner.size(), 40U);
    EXPECT_EQ(inner["k39"].as_int(), 39);
    EXPECT_EQ(kal::json::dumps(value["c"]), R"({"z": {"w": {}}})");
    // The big text drops its first "a" map in favour of 7, so that map is parsed again alone to
    // see that "y", read between the two "x" members, did not disturb them.
    const Value first = kal::json::parse(R"({"x": 1, "y": {"p": 2}, "x": 5})");
    EXPECT_EQ(first.keys(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(first["x"].as_int(), 5);
    EXPECT_EQ(first["y"], Value::map({{"p", Value(2)}}));
}

TEST(json, parse_reads_python_nonfinite_words_outside_strings) {
    const Value value =
        kal::json::parse(R"([NaN, Infinity, -Infinity, "NaN", "\u0000NaN", {"Infinity": 1}])");
    ASSERT_EQ(value.size(), 6U);
    EXPECT_TRUE(std::isnan(value[0].as_float()));
    EXPECT_EQ(value[1].as_float(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(value[2].as_float(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(value[3], Value("NaN"));
    // The length is given because the text starts with a NUL character, at which a plain C string
    // would end and leave nothing to compare.
    EXPECT_EQ(value[4], Value(std::string("\0NaN", 4)));
    EXPECT_EQ(value[5].keys(), (std::vector<std::string>{"Infinity"}));
}

TEST(json, integers_of_any_size_stay_exact_ints) {
    // The items by index: 0 and 4 are the ends of the signed 64-bit range, 1 and 5 lie one past
    // them, 2 and 3 stand on either side of the unsigned 64-bit limit, 6 has thirty digits, and 7
    // to 9 have a fraction or an exponent.
    const std::string text = "[9223372036854775807, 9223372036854775808, 18446744073709551615, "
                             "18446744073709551616, -9223372036854775808, -9223372036854775809, "
                             "123456789012345678901234567890, 1.5e300, 1E2, 1.0]";
    const Value value = kal::json::parse(text);
    EXPECT_EQ(value[0].as_int(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(value[4].as_int(), std::numeric_limits<std::int64_t>::min());
    for (const int i : {0, 4}) {
        EXPECT_FALSE(value[i].is_big_int()) << i;
    }
    // Index 2 still fits an unsigned 64-bit integer, yet counts as big: the signed range decides.
    for (const int i : {1, 2, 3, 5, 6}) {
        EXPECT_TRUE(value[i].is_big_int()) << i;
    }
    for (const int i : {7, 8, 9}) {
        EXPECT_TRUE(value[i].is_float()) << i;
    }
    // Integers come back digit for digit, while floats take Python's form: 1E2 is written as 100.0
    // and 1.5e300 gains a plus sign.
    EXPECT_EQ(kal::json::dumps(value),
              "[9223372036854775807, 9223372036854775808, 18446744073709551615, "
              "18446744073709551616, -9223372036854775808, -9223372036854775809, "
              "123456789012345678901234567890, 1.5e+300, 100.0, 1.0]");
    // An int and a float compare by value here. The double 1e20 is exactly 100000000000000000000,
    // so the big int equals it.
    EXPECT_EQ(kal::json::parse("{\"n\": 100000000000000000000}")["n"], Value(1e20));
    // Beyond the double range the parser itself refuses the number.
    EXPECT_THROW(kal::json::parse(std::string(400, '7')), kal::JsonDecodeError);
}

TEST(json, invalid_text_raises_json_decode_error) {
    // Python's words count in their exact spelling alone, so "nan" and a signed NaN are refused,
    // as are single quotes, a trailing comma and a second value after the first.
    for (const char* text : {"", "   ", "{", "[1,]", "{'a': 1}", "nan", "[1] 2", "\"a", "[-NaN]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(kal::json::parse(text), kal::JsonDecodeError);
    }
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // The message for nesting gives no row or column, unlike the one for a syntax error, and the
    // checks below use that difference.
    EXPECT_EQ(what_of<kal::JsonDecodeError>([&] { kal::json::parse(deep); }),
              "Niepoprawny tekst JSON: zbyt głębokie zagnieżdżenie");
    EXPECT_EQ(kal::json::parse(std::string(100, '[') + std::string(100, ']')).size(), 1U);
    // The limit is 1000 containers around a value: 1001 nested arrays read,
    // 1002 do not, and a scalar may sit inside the 1000th but not the 1001st.
    EXPECT_NO_THROW(kal::json::parse(std::string(1001, '[') + std::string(1001, ']')));
    EXPECT_THROW(kal::json::parse(std::string(1002, '[') + std::string(1002, ']')),
                 kal::JsonDecodeError);
    EXPECT_NO_THROW(kal::json::parse(std::string(1000, '[') + "1" + std::string(1000, ']')));
    EXPECT_THROW(kal::json::parse(std::string(1001, '[') + "1" + std::string(1001, ']')),
                 kal::JsonDecodeError);
    // A map counts as a container like an array: this one has 1001 arrays around it, one more than
    // allowed.
    EXPECT_THROW(kal::json::parse(std::string(1001, '[') + "{\"k\": 1}" + std::string(1001, ']')),
                 kal::JsonDecodeError);
    // A syntax error past the limit is still reported as one.
    EXPECT_EQ(what_of<kal::JsonDecodeError>([&] {
                  // Searching backwards from position 0 can match nowhere but at the start, so
                  // this is a prefix test. The " (" that opens the place tells a syntax error from
                  // the nesting message, which goes on with a colon.
                  kal::json::parse(deep + ",");
              }).rfind("Niepoprawny tekst JSON (", 0),
              0U);
    // Rows and columns count from 1, characters from 0. The bracket is the sixth character, so its
    // number is 5, and the line break before it makes it row 2, column 2.
    EXPECT_EQ(what_of<kal::JsonDecodeError>([] { kal::json::parse("[1,\n ]"); }),
              "Niepoprawny tekst JSON (wiersz 2, kolumna 2, znak 5)");
}

TEST(json, strict_parse_refuses_nonfinite_numbers_naming_their_place) {
    // The place counts characters, not bytes: in the row with "ł", 1e400 is character 22 although
    // that letter takes two bytes in UTF-8. The path joins keys with dots and puts indexes in
    // brackets, and is left out when the number is the whole text. In "[nan]" the fault lies on
    // the "a", since "n" could still begin null.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"a": [1, NaN]})",
         "Niepoprawny tekst JSON: NaN nie jest liczbą JSON (wiersz 1, kolumna 11, znak 10; "
         "pole a[1])"},
        {"{\"entities\": [{}, {\"points\": [],\n \"text_height\": -Infinity}]}",
         "Niepoprawny tekst JSON: -Infinity nie jest liczbą JSON (wiersz 2, kolumna 17, znak 49; "
         "pole entities[1].text_height)"},
        {"Infinity",
         "Niepoprawny tekst JSON: Infinity nie jest liczbą JSON (wiersz 1, kolumna 1, znak 0)"},
        {R"({"ł": {"x": [[0, 0], [1e400, 2]]}})",
         "Niepoprawny tekst JSON: liczba 1e400 wykracza poza zakres liczb (wiersz 1, kolumna 23, "
         "znak 22; "
         "pole ł.x[1][0])"},
        {"[-1e999]", "Niepoprawny tekst JSON: liczba -1e999 wykracza poza zakres liczb (wiersz 1, "
                     "kolumna 2, znak 1; "
                     "pole [0])"},
        // Other faults read as parse() reads them.
        {"[1,\n ]", "Niepoprawny tekst JSON (wiersz 2, kolumna 2, znak 5)"},
        {"[nan]", "Niepoprawny tekst JSON (wiersz 1, kolumna 3, znak 2)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(what_of<kal::JsonDecodeError>([&] { kal::json::parse_strict(row.text); }),
                  row.expected);
        // check_strict reads the same text from a stream and has to refuse it in the very same
        // words as parse_strict.
        std::istringstream in(row.text);
        EXPECT_EQ(what_of<kal::JsonDecodeError>([&] { kal::json::check_strict(in); }),
                  row.expected);
    }
    // However deep the word lies, the message names it and stays short.
    std::string path;
    // The word lies 5000 arrays deep, so its full path would be 5000 steps of [0]. The message
    // shows the first 32 of them and then "...".
    for (int i = 0; i < 32; ++i) {
        path += "[0]";
    }
    EXPECT_EQ(what_of<kal::JsonDecodeError>([] {
                  // 5000 arrays are far beyond the nesting limit, yet the strict reading names the
                  // NaN instead of the depth.
                  kal::json::parse_strict(std::string(5000, '[') + "NaN" + std::string(5000, ']'));
              }),
              "Niepoprawny tekst JSON: NaN nie jest liczbą JSON (wiersz 1, kolumna 5001, znak "
              "5000; pole " +
                  path + "...)");
    // Words inside strings and keys, and the largest finite numbers, are JSON.
    const std::string text =
        R"({"NaN": "Infinity", "x": [1.7976931348623157e308, -1e-400, 5e-324]})";
    // Too small is not out of range: 1e400 is refused above, but -1e-400, which no double can tell
    // from zero, is read.
    const Value value = kal::json::parse_strict(text);
    EXPECT_EQ(value["NaN"], Value("Infinity"));
    EXPECT_EQ(value["x"][0].as_float(), std::numeric_limits<double>::max());
    EXPECT_EQ(value, kal::json::parse(text));
    // A stream that passes is left where it stood, for the reader after.
    std::istringstream in("  " + text);
    // Starts the check at offset 2 rather than 0, so a check that merely rewound the stream to its
    // beginning would fail the position test below.
    in.seekg(2);
    EXPECT_NO_THROW(kal::json::check_strict(in));
    EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 2);
    // Reading on from there shows that the stream is still usable and has lost no characters, not
    // just that it reports the right position.
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, text);
    // The Python-compatible reading stays for stored texts.
    EXPECT_TRUE(std::isnan(kal::json::parse("[NaN]")[0].as_float()));
}

TEST(json, dumps_matches_python_forms) {
    const Value value = Value::map({{"a", 1}, {"b", Value::list({1.5, "\xC5\xBC"})}});
    const DumpOptions compact{.item_separator = ",", .key_separator = ":"};
    DumpOptions sorted_raw{.sort_keys = true};
    sorted_raw.ensure_ascii = false;
    const struct {
        // Some literals are split after \xFF or \xBD because the "d" that follows is a hex digit
        // and would otherwise be taken into the escape.
        Value value;
        // Options left out keep their defaults. With an indent the default item separator is a
        // bare comma before the line break, while an explicit ", " keeps its space there. An
        // indent of 0 still breaks lines, just without leading spaces.
        DumpOptions options;
        const char* expected;
        const char* note;
    } cases[] = {
        {value, {}, R"({"a": 1, "b": [1.5, "\u017c"]})", "defaults"},
        {value, compact, R"({"a":1,"b":[1.5,"\u017c"]})", "compact with ASCII escapes"},
        {Value::map({{"b", 1}, {"a", Value::map({{"d", 2}, {"c", 3}})}}),
         {.sort_keys = true},
         R"({"a": {"c": 3, "d": 2}, "b": 1})",
         "sorted keys, nested too"},
        {Value::map({{"\xC4\x84", 1}, {"B", 2}, {"a", 3}}), sorted_raw,
         "{\"B\": 2, \"a\": 3, \"\xC4\x84\": 1}", "code point order, raw non-ASCII"},
        {Value::list({std::nan(""), HUGE_VAL, -HUGE_VAL, 1e16, -0.0, 1.0, 1000000000000000LL}),
         {},
         "[NaN, Infinity, -Infinity, 1e+16, -0.0, 1.0, 1000000000000000]",
         "numbers"},
        {Value("\xF0\x9F\x98\x80\x01\x7f\"\\\n\t\b\f/"),
         {},
         R"("\ud83d\ude00\u0001\u007f\"\\\n\t\b\f/")",
         "escapes"},
        {Value("\xF0\x9F\x98\x80\x01\x7f"), sorted_raw, "\"\xF0\x9F\x98\x80\\u0001\x7f\"",
         "raw text"},
        {Value("a\xFF"), sorted_raw, "\"a\xEF\xBF\xBD\"", "an invalid byte becomes U+FFFD"},
        {Value(" ~a\"b\\c\x1F\x7F\xC5\xBC\xFF"
               "d"),
         {},
         R"(" ~a\"b\\c\u001f\u007f\u017c\ufffdd")",
         "plain runs broken by every kind of escape"},
        {Value(" ~a\"b\\c\x1F\x7F\xC5\xBC\xFF"
               "d"),
         sorted_raw,
         "\" ~a\\\"b\\\\c\\u001f\x7F\xC5\xBC\xEF\xBF\xBD"
         "d\"",
         "the same runs, raw"},
        {Value::tuple({Value(), true, false}), {}, "[null, true, false]", "a tuple is an array"},
        {Value::map({{"a", Value::list({1, Value::tuple({2, 3})})},
                     {"e", Value::list()},
                     {"f", Value::map()}}),
         {.indent = 2},
         "{\n  \"a\": [\n    1,\n    [\n      2,\n      3\n    ]\n  ],\n  \"e\": [],\n  \"f\": "
         "{}\n}",
         "indent"},
        {Value::map({{"a", Value::list({1, 2})}}),
         {.indent = 0},
         "{\n\"a\": [\n1,\n2\n]\n}",
         "indent 0"},
        {Value::map({{"a", Value::list({1, 2})}}),
         {.item_separator = ", ", .indent = 2},
         "{\n  \"a\": [\n    1, \n    2\n  ]\n}",
         "explicit separator with indent"},
        {Value::map({{"d", kal::Date{2024, 1, 5}}, {"s", Value::set({1, 2})}}),
         {.default_str = true},
         R"({"d": "2024-01-05", "s": "{1, 2}"})",
         "default=str"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::json::dumps(c.value, c.options), c.expected);
    }
}

// Sets and dates are written as strings when default_str is set, as the table above shows. Without
// it they raise TypeError.
TEST(json, dumps_refuses_values_without_a_json_form) {
    EXPECT_EQ(what_of<kal::TypeError>([] {
                  kal::json::dumps(Value::set({1, 2}));
              }),
              "Object of type set is not JSON serializable");
    EXPECT_EQ(what_of<kal::TypeError>([] {
                  // The date sits inside a list, and the message names the type of the offending
                  // element, not that of the list around it.
                  kal::json::dumps(Value::list({kal::Date{2024, 1, 5}}));
              }),
              "Object of type date is not JSON serializable");
}

TEST(json, round_trip_keeps_the_value) {
    const char* const text =
        R"({"id": "PL.PZGIK.1", "area": 0.1, "n": -3, "ok": false, "rows": [{"ofu": "R", "area": 1e-05}], "x": NaN})";
    const Value value = kal::json::parse(text);
    // The text is already spelled the way dumps writes it, with default separators and floats such
    // as 1e-05, so the output can be compared with it character for character.
    EXPECT_EQ(kal::json::dumps(value, {.ensure_ascii = false}), text);
    const Value again = kal::json::parse(kal::json::dumps(value));
    // NaN never equals itself, so compare the texts of both generations.
    EXPECT_EQ(kal::json::dumps(again), kal::json::dumps(value));
    // 1e-05 has now been read, written and read again, and must not have changed its type on the
    // way.
    EXPECT_TRUE(again["rows"][0]["area"].is_float());
}

} // namespace

namespace {

/// Keeps what a streamed list hands over, each start as a "begin" mark.
class ItemRecorder : public kal::json::ListItemSink {
public:
    // The mark goes into the same list as the items, so the recording also shows when a list
    // started. An item that is itself the string "begin" could not be told from a mark, so the
    // texts here avoid it.
    void begin() override { items.push_back(Value("begin")); }
    void item(Value item) override { items.push_back(std::move(item)); }
    // Marks and items in the order of the calls. With a single list, item i of the text is found
    // at index i + 1.
    kal::ValueList items;
};

/// parse() of a streamed list, from a string stream.
Value parse_streamed(const std::string& text, kal::json::ListItemSink& sink) {
    std::istringstream in(text);
    // "items" names the key of the top-level map whose list goes to the sink. The return value is
    // the rest of the document, with that list empty.
    return kal::json::parse(in, "items", sink);
}

} // namespace

TEST(json, a_streamed_list_hands_its_items_over_and_keeps_none) {
    ItemRecorder recorder;
    const Value document = parse_streamed(
        R"({"a": [1], "items": [{"x": [2]}, NaN, [3]], "b": {"items": [4]}})", recorder);
    // One mark for the start of the list and three items.
    ASSERT_EQ(recorder.items.size(), 4U);
    EXPECT_EQ(recorder.items[0], Value("begin"));
    EXPECT_EQ(recorder.items[1], Value::map({{"x", Value::list({2})}}));
    EXPECT_TRUE(std::isnan(recorder.items[2].as_float()));
    EXPECT_EQ(recorder.items[3], Value::list({3}));
    // Only the top-level list is streamed; the document keeps it empty.
    EXPECT_EQ(kal::json::dumps(document), R"({"a": [1], "items": [], "b": {"items": [4]}})");
}

TEST(json, a_streamed_list_starts_anew_with_its_key_and_fails_as_parse_does) {
    ItemRecorder recorder;
    (void)parse_streamed(R"({"items": [1], "items": [2]})", recorder);
    // A repeated key makes the list start again. The second mark tells the sink to forget what it
    // has, which matches the rule that the last value of a key wins.
    EXPECT_EQ(Value::list(recorder.items), Value::list({"begin", 1, "begin", 2}));

    // A fault far into the text (past the first block read) is placed as parse() places it.
    const std::string broken =
        R"({"items": [1, 2], "c": ")" + std::string(1100000, 'x') + "\\u00\"}";
    ItemRecorder late;
    const std::string streamed =
        what_of<kal::JsonDecodeError>([&] { (void)parse_streamed(broken, late); });
    EXPECT_EQ(streamed, what_of<kal::JsonDecodeError>([&] { (void)kal::json::parse(broken); }));
    // Both items had been handed over before the fault was met. A sink therefore cannot take its
    // items as final until the call has returned.
    EXPECT_EQ(Value::list(late.items), Value::list({"begin", 1, 2}));

    ItemRecorder top;
    // A top-level array has no "items" key, so nothing is streamed, not even a start mark, and the
    // document comes back whole.
    EXPECT_EQ(parse_streamed("[[1]]", top), Value::list({Value::list({1})}));
    EXPECT_TRUE(top.items.empty());
}

TEST(json, a_strict_streamed_list_reads_once_what_the_check_and_the_parse_read) {
    // By itself this is the deepest nesting that reads. As a member of a map it has one container
    // more around it and is refused.
    const std::string deep = std::string(1001, '[') + std::string(1001, ']');
    // In the first padded text the number starts 8 characters before the 1 MiB mark: 9 for the
    // opening, 2^20 - 30 of padding and 13 up to the bracket. Eight digits of 123456789 lie before
    // the mark and the last one after it.
    const std::string texts[] = {
        R"({"items": [{"x": [2]}, [3]], "b": {"items": [4]}, "w": "NaN"})",
        // Refused by the strict rule only, after items were handed over.
        R"({"items": [1, 2], "a": [1, NaN]})",
        R"({"items": [1], "b": -Infinity})",
        R"({"items": [1e400]})",
        // Refused by both rules.
        "{\"items\": [1,\n ]}",
        "{\"items\": [1], \"d\": " + deep + "}",
        "{\"items\": [1], \"d\": " + deep + ", }",
        // Past the first block read, a value cut by the block's end.
        R"({"pad": ")" + std::string((std::size_t{1} << 20) - 30, 'p') +
            R"(", "items": [123456789, {"k": "v"}]})",
        R"({"pad": ")" + std::string(1100000, 'p') + R"(", "items": [1, {"k": "v"}], "z": NaN})",
    };
    for (const std::string& text : texts) {
        // Shows the end of the text, because the padded ones differ there and not in their first
        // characters.
        SCOPED_TRACE(text.substr(text.size() > 80 ? text.size() - 80 : 0));
        // What the tools did before: the check, then parse() of the same stream.
        std::istringstream before(text);
        ItemRecorder parsed;
        std::string expected_error;
        Value expected;
        try {
            // Relies on check_strict leaving the stream where it stood. Otherwise the parse on the
            // next line would start at the end of the text.
            kal::json::check_strict(before);
            expected = kal::json::parse(before, "items", parsed);
        } catch (const kal::JsonDecodeError& error) {
            expected_error = error.what();
        }
        std::istringstream in(text);
        ItemRecorder streamed;
        std::string error_text;
        Value value;
        try {
            value = kal::json::parse_strict(in, "items", streamed);
        } catch (const kal::JsonDecodeError& error) {
            error_text = error.what();
        }
        EXPECT_EQ(error_text, expected_error);
        // Items are compared for accepted texts alone. When the check refuses, its parse never
        // runs and has recorded nothing, whereas the single pass may already have handed over 1
        // and 2 before it met the NaN.
        if (expected_error.empty()) {
            EXPECT_EQ(value, expected);
            EXPECT_EQ(Value::list(streamed.items), Value::list(parsed.items));
        }
    }
    // A stream that cannot be rewound cannot be checked.
    struct Unseekable : std::streambuf {
        // Points the read area at the characters of `text` without copying them, so the string
        // must outlive the buffer. Seeking is not overridden, and the std::streambuf defaults
        // report failure.
        explicit Unseekable(std::string& text) {
            setg(text.data(), text.data(), text.data() + text.size());
        }
    };
    std::string text = R"({"items": []})";
    Unseekable buffer(text);
    std::istream in(&buffer);
    ItemRecorder none;
    // The text is valid JSON, so the refusal comes from the stream, and it is a ValueError.
    EXPECT_THROW(kal::json::parse_strict(in, "items", none), kal::ValueError);
}

TEST(json, a_streamed_list_reads_a_bare_word_cut_by_a_block_end) {
    // "Infinity" stands across the first megabyte's end.
    const std::string head = R"({"pad": ")";
    const std::string middle = R"(", "items": [)";
    // Fills up so that the word starts 4 characters before the 1 MiB mark, which leaves "Infi" on
    // one side and "nity" on the other.
    const std::string pad((std::size_t{1} << 20) - 4 - head.size() - middle.size(), 'p');
    const std::string text = head + pad + middle + "Infinity]}";
    // These two checks guard the layout: the word must start before the mark and end after it, or
    // the test would pass without a cut word.
    ASSERT_LT(text.find("Infinity"), std::size_t{1} << 20);
    ASSERT_GT(text.find("Infinity") + 8, std::size_t{1} << 20);
    ItemRecorder recorder;
    (void)parse_streamed(text, recorder);
    ASSERT_EQ(recorder.items.size(), 2U);
    EXPECT_EQ(recorder.items[1].as_float(), std::numeric_limits<double>::infinity());
}

TEST(json, a_streamed_list_keeps_integers_past_64_bits_exact) {
    const std::string text =
        R"({"items": [18446744073709551616, -9223372036854775809, 123456789012345678901234567890]})";
    ItemRecorder recorder;
    (void)parse_streamed(text, recorder);
    const Value whole = kal::json::parse(text);
    ASSERT_EQ(recorder.items.size(), 4U);
    // The recorder's first entry is the start mark, hence the shift by one.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.items[i + 1], whole["items"].at(i));
        // Equality alone would also accept a float of the same value, such as 2^64. The written
        // text tells the two apart.
        EXPECT_EQ(kal::json::dumps(recorder.items[i + 1]), kal::json::dumps(whole["items"].at(i)));
    }
    // A check against the literal digits, which would fail even if both readers rounded the number
    // in the same way.
    EXPECT_EQ(kal::json::dumps(recorder.items[3]), "123456789012345678901234567890");
}

namespace {

/// The message of the JsonDecodeError that `read` throws; empty when it reads.
template <typename F> std::string refusal_of(F&& read) {
    // Catches JsonDecodeError and nothing else. Any other exception leaves the helper and fails
    // the test instead of passing for a refusal.
    try {
        read();
    } catch (const kal::JsonDecodeError& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(json, a_streamed_text_reads_and_refuses_as_the_whole_text_does) {
    // The stream reader against parse() and parse_strict() of the whole text:
    // the same value and items, or the same refusal.
    const std::string texts[] = {
        // Escapes, surrogate pairs and raw UTF-8 at the edges of its ranges.
        R"({"items": ["a\"b\\c\/d\b\f\n\r\t", "\u0000\u00e9\u20AC\ud83d\ude00"]})",
        "{\"items\": [\"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xef\xbf\xbf\xf0\x90\x80\x80"
        "\xf4\x8f\xbf\xbf\x7f\"]}",
        "\xef\xbb\xbf {\"items\": [1]}",
        " \t\r\n{ \"items\" : [ 1 , [ ] , { } , true , false , null ] } \n",
        // Numbers of each form and at the edges of the integer types.
        R"({"items": [0, -0, 1.5e3, -2E-2, 0.1, 1e-400, 9223372036854775807,
            9223372036854775808, 18446744073709551615, 18446744073709551616,
            -9223372036854775808, -9223372036854775809, 5e+2]})",
        R"([1, "items"])",
        R"("items")",
        R"({"items": [1], "items": [2, 3]})",
        // Faults: each is refused with the place parse() gives.
        "\xef\xbb{\"items\": []}",
        "",
        "   ",
        R"({"items": [1] "a": 2})",
        R"({"items": [01]})",
        R"({"items": [1.]})",
        R"({"items": [-]})",
        R"({"items": [1e]})",
        R"({"items": [.5]})",
        R"({"items": [+1]})",
        // Characters of numbers that make none, or two.
        R"({"items": [1.5.2]})",
        R"({"items": [1e5e5]})",
        R"({"items": [1-2]})",
        R"({"items": [--1]})",
        R"({"items": [-01]})",
        R"({"items": [1+]})",
        R"({"items": [0e]})",
        R"({"items": [1E+]})",
        R"({"items": [2e-0, -0.0e+1]})",
        R"({"items": [tru]})",
        R"({"items": [nul, 1]})",
        R"({"items": [truex]})",
        R"({"items": [1,]})",
        R"({"items": [1]} x)",
        R"({"items": [1]}{})",
        R"({"items": ["\x"]})",
        R"({"items": ["\u12G4"]})",
        R"({"items": ["\ud800"]})",
        R"({"items": ["\ud800\u0041"]})",
        R"({"items": ["\udc00"]})",
        "{\"items\": [\"a\tb\"]}",
        "{\"items\": [\"\xc0\xaf\"]}",
        "{\"items\": [\"\xe0\x9f\xbf\"]}",
        "{\"items\": [\"\xed\xa0\x80\"]}",
        "{\"items\": [\"\xf4\x90\x80\x80\"]}",
        "{\"items\": [\"\xf5\"]}",
        "{\"items\": [\"\xc3\"]}",
        R"({"items": [1e400]})",
        R"({"items": [-1e400]})",
        R"({"items": ["open)",
        R"({"items": [{"a" 1}]})",
        R"({"items": [{1: 2}]})",
        R"({"items": [{"a": 1,}]})",
        R"({"items": [1])",
        R"(})",
        // A number across the end of the first block.
        R"({"pad": ")" + std::string((std::size_t{1} << 20) - 25, 'p') +
            R"(", "items": [-12.5e-1]})",
        // A string across the end of the first block.
        R"({"pad": ")" + std::string((std::size_t{1} << 20) - 12, 'p') + "\xc3\xa9\\u00e9" +
            R"(", "items": [{"k": "v"}]})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        for (const bool strict : {false, true}) {
            // Filled from inside the lambda, and left a default Value when the text is refused.
            Value expected;
            const std::string expected_error = refusal_of([&] {
                expected = strict ? kal::json::parse_strict(text) : kal::json::parse(text);
            });
            // A fresh stream and recorder for each mode, since the reading before has used them
            // up.
            std::istringstream in(text);
            ItemRecorder streamed;
            Value value;
            const std::string error_text = refusal_of([&] {
                value = strict ? kal::json::parse_strict(in, "items", streamed)
                               : kal::json::parse(in, "items", streamed);
            });
            // Two empty strings mean that both readers accepted the text, so this also catches one
            // accepting what the other refuses.
            EXPECT_EQ(error_text, expected_error) << (strict ? "strict" : "lenient");
            if (!expected_error.empty()) {
                continue;
            }
            // The items come back into the list they were taken from.
            if (expected.is_map() && expected.contains("items") &&
                expected["items"].is_sequence()) {
                // Even an empty list leaves its start mark, so an empty recording would mean that
                // the list was never announced.
                ASSERT_FALSE(streamed.items.empty());
                kal::ValueList items;
                for (const Value& item : streamed.items) {
                    if (item == Value("begin")) {
                        // Drops the items of an earlier list under the same key: begin, 1, begin,
                        // 2, 3 ends as [2, 3], the value the whole-text reading keeps.
                        items.clear();
                    } else {
                        items.push_back(item);
                    }
                }
                // Fills the list that streaming left empty in the document, so the two documents
                // can be compared as wholes.
                value.set("items", Value::list(std::move(items)));
            }
            // The text also shows key order and whether a number is an int or a float, which
            // equality of values may pass over.
            EXPECT_EQ(kal::json::dumps(value), kal::json::dumps(expected));
            // NaN does not equal itself, so a text that holds one does not fit into this table.
            EXPECT_EQ(value, expected);
        }
    }
}
