/*
 * Pins down how Regex and Match reproduce Python's `re`, from pattern syntax and character classes
 * to iteration, substitution, splitting and error texts. Patterns go in as Python syntax, and
 * results come back as copied texts or byte spans, so expected offsets count UTF-8 bytes. Tables
 * of cases cover the variants of one operation, with the pattern traced on failure. The later
 * tests cover backtracking limits, long subjects, broken UTF-8 and copies of a Regex.
 */
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"

namespace kal::re {
namespace {

using Strings = std::vector<std::string>;
using Span = std::pair<std::ptrdiff_t, std::ptrdiff_t>;

// The callable runs once for the type and once for the message, so it must be repeatable. StrEq
// demands the full text, which makes any change of wording or position show up.
template <class E, class F> void expect_error(const F& call, const std::string& message) {
    EXPECT_THROW(call(), E);
    EXPECT_THAT(call, testing::ThrowsMessage<E>(testing::StrEq(message)));
}

// Reduces each match to its byte span, which tells empty matches at different places apart where
// their texts would all be "".
std::vector<Span> spans(const Regex& rx, std::string_view text) {
    std::vector<Span> out;
    for (const Match& m : rx.finditer(text)) {
        out.push_back(m.span());
    }
    return out;
}

TEST(re, dollar_matches_at_the_end_or_before_one_final_newline) {
    const Regex rx("a$");
    ASSERT_TRUE(rx.search("a\n"));
    // `$` only looks at the final newline and does not consume it, so the span ends at 1. For the
    // same reason fullmatch fails below: the newline is left over.
    EXPECT_EQ(rx.search("a\n")->span(), Span(0, 1));
    EXPECT_FALSE(rx.search("a\n\n"));
    EXPECT_FALSE(rx.search("a\nb"));
    EXPECT_TRUE(rx.match("a\n"));
    EXPECT_FALSE(rx.fullmatch("a\n"));
    // \Z is the very end, as in Python.
    EXPECT_FALSE(Regex(R"(a\Z)").search("a\n"));
    EXPECT_TRUE(Regex(R"(a\Z)").search("xa"));
}

TEST(re, match_search_and_fullmatch_anchor_differently) {
    struct Case {
        std::string pattern;
        std::string text;
        bool match;
        bool search;
        bool fullmatch;
    };
    // The flags stand for match, search and fullmatch in that order. "x*" on "abc" succeeds with
    // an empty match at 0, yet it cannot span the whole text.
    const Case cases[] = {
        {"b+", "abbb", false, true, false},
        {"b+", "bbb", true, true, true},
        {"b+", "bbba", true, true, false},
        // fullmatch backtracks into the second alternative.
        {"a|ab", "ab", true, true, true},
        {"", "", true, true, true},
        {"x*", "abc", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " on " + c.text);
        const Regex rx(c.pattern);
        EXPECT_EQ(rx.match(c.text).has_value(), c.match);
        EXPECT_EQ(rx.search(c.text).has_value(), c.search);
        EXPECT_EQ(rx.fullmatch(c.text).has_value(), c.fullmatch);
    }
    // A plain search would settle for "a", the first alternative, so the text of the match is
    // checked as well as its success.
    const auto m = Regex("a|ab").fullmatch("ab");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(), "ab");
}

TEST(re, named_groups_and_groups_that_did_not_take_part) {
    const Regex rx(R"((?P<dzien>\d{1,2})\.(?P<miesiac>\d{1,2})(?:\.(?P<rok>\d{4}))?)");
    const auto m = rx.search("dnia 5.11 r.");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group("dzien"), "5");
    EXPECT_EQ(m->group(2), "11");
    // The optional year part matches nothing before " r.", so its group is unset rather than
    // empty. It still counts in group_count() and keeps its place in groups().
    EXPECT_EQ(m->group("rok"), std::nullopt);
    EXPECT_FALSE(m->has_group("rok"));
    EXPECT_TRUE(m->has_group(1));
    EXPECT_EQ(m->start(3), -1);
    // "dnia " takes bytes 0 to 4, and "5.11" takes the next four, so the end offset 9 is
    // exclusive.
    EXPECT_EQ(m->span(0), Span(5, 9));
    EXPECT_EQ(m->group_count(), 3u);
    EXPECT_EQ(m->groups(), (std::vector<std::optional<std::string>>{"5", "11", std::nullopt}));
    expect_error<IndexError>([&] { (void)m->group(4); }, "no such group");
    expect_error<IndexError>([&] { (void)m->group("nope"); }, "no such group");

    // The backreference requires the same quote that opened the text, so the lazy part runs past
    // the apostrophe to the second double quote.
    const auto quoted = Regex(R"((?P<q>['"]).*?(?P=q))").search(R"(x "a'b" y)");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->group(), R"("a'b")");
}

TEST(re, match_outlives_its_subject) {
    std::optional<Match> m;
    {
        std::string subject = "prefix ab-12 suffix";
        m = Regex(R"(([a-z]+)-(\d+))").search(subject);
        // Overwriting the subject before it goes out of scope means a match that merely pointed
        // into it would show "#" characters.
        subject.assign(subject.size(), '#');
    }
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(1), "ab");
    EXPECT_EQ(m->group(2), "12");
    // Offsets still refer to the original subject: "prefix " is 7 bytes and "ab-" 3 more, which
    // puts "12" at 10.
    EXPECT_EQ(m->start(2), 10);
}

TEST(re, lazy_bounded_repetition_takes_as_little_as_it_can) {
    // With nothing after the group, zero repetitions are enough. In the next case the required "b"
    // forces two, and in the third four letters exceed the maximum of three, with "x" preventing a
    // later start.
    EXPECT_EQ(Regex(R"(x(a{0,3}?))").search("xaaa")->group(1), "");
    EXPECT_EQ(Regex(R"(x(a{0,3}?)b)").search("xaab")->group(1), "aa");
    EXPECT_FALSE(Regex(R"(xa{0,3}?b)").search("xaaaab"));
    // Python reads {,n} as {0,n}; a brace that is no quantifier is literal.
    EXPECT_TRUE(Regex("a{,3}").fullmatch("aaa"));
    EXPECT_FALSE(Regex("a{,3}").fullmatch("aaaa"));
    EXPECT_TRUE(Regex("a{x}").fullmatch("a{x}"));
}

TEST(re, digit_word_and_boundary_classes_are_unicode_aware) {
    EXPECT_EQ(Regex(R"(\d+)").findall("٣٤ i １２ i 7"), (Strings{"٣٤", "１２", "7"}));
    // The ż inside "zażółć" follows a word character, so there is no boundary before it.
    // ASCII-only rules would treat the surrounding letters differently.
    EXPECT_EQ(Regex(R"(\bż\w*)").findall("zażółć żółw"), Strings{"żółw"});
    EXPECT_TRUE(Regex(R"(\w+)").fullmatch("Łódź_2"));
    EXPECT_FALSE(Regex(R"(\w)").search("-–—"));
    EXPECT_TRUE(Regex("ŁÓDŹ", Flags::IgnoreCase).search("w łodzi? nie: łódź"));
    EXPECT_TRUE(Regex(R"(^PG\s*)", Flags::IgnoreCase).match("pg 12"));
}

TEST(re, whitespace_class_is_pythons_in_and_out_of_brackets) {
    struct Case {
        std::string pattern;
        std::string text;
        Strings expected;
    };
    // The translator turns `[a\S]` into an alternation and `[^\S\n]` into a lookahead before a
    // whitespace class. Both use non-capturing groups; a capturing one would make findall return
    // group 1 instead of the whole match. Literals are split where the next letter would extend a
    // hex escape.
    const Case cases[] = {
        {R"(\s)",
         "a\x1c"
         "b\x1f"
         "c\u0085d\u00a0e\u3000",
         {"\x1c", "\x1f", "\u0085", "\u00a0", "\u3000"}},
        {R"([\s]+)", "a\x1c\x1d b", {"\x1c\x1d "}},
        {R"(\S+)",
         "a\x1c"
         "b\u2028c",
         {"a", "b", "c"}},
        {R"([\S]+)",
         "a\x1c"
         "b",
         {"a", "b"}},
        {R"([^\s]+)",
         "a\x1e"
         "b",
         {"a", "b"}},
        {R"([a\S])",
         "a \x1f"
         "b",
         {"a", "b"}},
        {R"([^\S\n])", " \n\x1c", {" ", "\x1c"}},
        {R"([\S\s]+)",
         "a \x1c"
         "b",
         {"a \x1c"
          "b"}},
        // Zero-width space is no whitespace.
        {R"(\s)", "\u200b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Regex(c.pattern).findall(c.text), c.expected);
    }
}

TEST(re, brackets_inside_a_class_are_literal_as_in_python) {
    // The class ends at the first "]", so it holds "[", ":" and the letters of "alpha", and the
    // second "]" is a literal to be matched. That is why "a]" matches and "b" does not.
    EXPECT_TRUE(Regex(R"([[:alpha:]])").fullmatch("a]"));
    EXPECT_FALSE(Regex(R"([[:alpha:]])").fullmatch("b"));
    EXPECT_TRUE(Regex(R"([]a]+)").fullmatch("]a]"));
    EXPECT_TRUE(Regex(R"([a^]+)").fullmatch("^a"));
}

TEST(re, dot_stops_only_at_line_feed) {
    EXPECT_TRUE(Regex("a.b").fullmatch("a\rb"));
    EXPECT_FALSE(Regex("a.b").fullmatch("a\nb"));
    EXPECT_TRUE(Regex("a.b", Flags::DotAll).fullmatch("a\nb"));
    // The third "x" follows a carriage return, which starts no new line, so only two matches are
    // found.
    EXPECT_EQ(Regex("^x", Flags::Multiline).findall("x\nx\rx"), (Strings{"x", "x"}));
}

TEST(re, verbose_patterns_ignore_spaces_and_comments) {
    // The unclosed "[" in the first comment must not open a class, which is why the translator
    // copies comments through untouched. Inside `[#a-z]` the "#" is an ordinary character and
    // starts no comment.
    const Regex rx(R"(
        \d+      # the number [not a class
        \s*      # optional space
        [#a-z]   # one letter or a hash
    )",
                   Flags::Verbose);
    EXPECT_TRUE(rx.fullmatch("12 x"));
    EXPECT_TRUE(rx.fullmatch("7\x1c#"));
    // Here verbose mode comes from the pattern itself, without Flags::Verbose.
    EXPECT_TRUE(Regex("(?x) a b # c").fullmatch("ab"));
}

TEST(re, finditer_and_findall_handle_empty_matches_like_python) {
    // After the empty match at 1, the non-empty "::" may still start there. An empty match is then
    // allowed at 3, where a non-empty one has just ended.
    EXPECT_EQ(spans(Regex(R"(\b|:+)"), "a::bc"),
              (std::vector<Span>{{0, 0}, {1, 1}, {1, 3}, {3, 3}, {5, 5}}));
    EXPECT_EQ(Regex("x*").findall("axxb"), (Strings{"", "xx", "", ""}));
    EXPECT_EQ(Regex("granicz").findall("granicza graniczna"), (Strings{"granicz", "granicz"}));
    EXPECT_EQ(Regex("aa").findall("aaaaa"), (Strings{"aa", "aa"}));
    // With one group the result is that group, not the whole match: "1x" gives "x", and "2" gives
    // "" because the group took no part.
    EXPECT_EQ(Regex(R"(\d(x)?)").findall("1x2"), (Strings{"x", ""}));
    expect_error<ValueError>([] { Regex("(a)(b)").findall("ab"); },
                             "findall: wzorzec ma więcej niż jedną grupę, użyj finditer");
}

TEST(re, sub_translates_python_replacement_templates) {
    struct Case {
        std::string pattern;
        std::string replacement;
        std::string text;
        std::size_t count;
        std::string expected;
    };
    // `\g<1>0` is group 1 followed by a literal "0", which `\10` could not express. `\101` is
    // octal for "A", while `\08` is a NUL and then "8", as 8 is no octal digit. An escaped
    // non-letter such as `\&` keeps its backslash. In "abxd" the "x" and the empty match after it
    // each give a "-", hence the double dash.
    const Case cases[] = {
        {R"((\w+) (\w+))", R"(\2 \1)", "ala ma", 0, "ma ala"},
        {R"((a)|b)", R"([\1])", "ab", 0, "[a][]"},
        {R"((?P<x>\d))", R"(\g<x>\g<1>0\\\n)", "5", 0, "550\\\n"},
        {R"(\d)", R"(\g<0>\g<0>)", "a1b2", 0, "a11b22"},
        {"a", R"(\&)", "a", 0, R"(\&)"},
        {"(a)", R"(\101\08)", "a", 0,
         std::string("A\0"
                     "8",
                     3)},
        {"x*", "-", "abxd", 0, "-a-b--d-"},
        {R"(\s+)", " ", "a \x1c\tb  c", 1, "a b  c"},
        {"ł", "l", "łąłkał", 2, "ląlkał"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " -> " + c.replacement);
        EXPECT_EQ(Regex(c.pattern).sub(c.text, c.replacement, c.count), c.expected);
    }
}

TEST(re, sub_rejects_malformed_templates) {
    // A single group makes `\3` invalid. Positions count from 0 within the template, and the kind
    // of error decides whether they point at the backslash or after it.
    const Regex rx("(a)");
    expect_error<ValueError>([&] { rx.sub("a", R"(\3)"); },
                             "invalid group reference 3 at position 1");
    expect_error<ValueError>([&] { rx.sub("a", R"(\q)"); }, "bad escape \\q at position 0");
    expect_error<ValueError>([&] { rx.sub("a", R"(\g<)"); }, "missing group name at position 3");
    expect_error<ValueError>([&] { rx.sub("a", R"(\g<>)"); }, "missing group name at position 3");
    expect_error<ValueError>([&] { rx.sub("a", R"(\g<a)"); },
                             "missing >, unterminated name at position 3");
    expect_error<IndexError>([&] { rx.sub("a", R"(\g<x>)"); }, "unknown group name 'x'");
}

TEST(re, sub_with_a_function_sees_each_match) {
    const Regex rx(R"(\d+)");
    const auto doubled = [](const Match& m) { return std::to_string(2 * std::stoi(*m.group())); };
    EXPECT_EQ(rx.sub("3 i 12", doubled), "6 i 24");
    EXPECT_EQ(rx.sub("3 i 12", doubled, 1), "6 i 12");
    // Empty matches reach the function too, so it is called before "a", before "b" and at the end.
    EXPECT_EQ(Regex("x*").sub("ab", [](const Match& m) { return "<" + *m.group() + ">"; }),
              "<>a<>b<>");
}

TEST(re, split_includes_groups_and_splits_at_empty_matches) {
    struct Case {
        std::string pattern;
        std::string text;
        std::size_t maxsplit;
        Strings expected;
    };
    // Each separator adds all its groups, so `(-)|(\+)` puts two entries between the pieces, one
    // of them "". Matches at the edges give empty first or last pieces. "axbc" splits at 0, at the
    // "x", and at the empty matches at 2, 3 and 4, which makes six pieces.
    const Case cases[] = {
        {R"((\d+))", "a12b3", 0, {"a", "12", "b", "3", ""}},
        {R"((-)|(\+))", "a-b+c", 0, {"a", "-", "", "b", "", "+", "c"}},
        {R"(\b)", "a b", 0, {"", "a", " ", "b", ""}},
        {",", "a,b,c", 1, {"a", "b,c"}},
        {"x*", "axbc", 0, {"", "a", "", "b", "c", ""}},
        {",", "", 0, {""}},
        {R"(\s+)", "ala\x1cma  kota", 0, {"ala", "ma", "kota"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " on " + c.text);
        EXPECT_EQ(Regex(c.pattern).split(c.text, c.maxsplit), c.expected);
    }
}

TEST(re, invalid_pattern_raises_value_error_with_the_position_in_the_written_pattern) {
    expect_error<ValueError>([] { Regex("a(b"); }, "missing closing parenthesis at position 3");
    // The written pattern is six characters long, so the end is reported as 6, although each `\s`
    // is translated into a much longer class.
    expect_error<ValueError>([] { Regex(R"(\s\s(b)"); },
                             "missing closing parenthesis at position 6");
    // The rewritten \s must not shift positions inside the pattern.
    expect_error<ValueError>([] { Regex("[z-a]"); },
                             "range out of order in character class at position 3");
    expect_error<ValueError>([] { Regex(R"(\s+[z-a])"); },
                             "range out of order in character class at position 6");
    expect_error<ValueError>([] { Regex("[a"); },
                             "missing terminating ] for character class at position 2");
    expect_error<ValueError>([] { Regex("*"); },
                             "quantifier does not follow a repeatable item at position 0");
}

TEST(re, limited_pattern_stops_with_no_match_and_a_flag) {
    Limits limits;
    // Well below the default of a million steps, so the limit is reached quickly. The nested
    // repetition can divide 40 letters in exponentially many ways before the final "b" rules them
    // all out.
    limits.match_limit = 10'000;
    const Regex rx = Regex::compile_limited("(a+)+$", Flags::None, limits);
    const std::string text = std::string(40, 'a') + "b";
    const Outcome outcome = rx.try_search(text);
    EXPECT_TRUE(outcome.limit_exceeded);
    EXPECT_FALSE(outcome.match);
    EXPECT_FALSE(rx.search(text));
    // Reaching the limit counts as no match, so sub returns the text unchanged.
    EXPECT_EQ(rx.sub(text, "x"), text);

    // The same object is used again to show that an exceeded limit does not carry over to the next
    // attempt.
    const Outcome fine = rx.try_fullmatch("aaa");
    EXPECT_FALSE(fine.limit_exceeded);
    ASSERT_TRUE(fine.match);
    EXPECT_EQ(fine.match->group(1), "aaa");
}

TEST(re, unlimited_pattern_reports_a_runaway_instead_of_a_silent_miss) {
    const Regex rx("(a+)+$");
    const std::string text = std::string(40, 'a') + "b";
    // Without explicit limits the caller has no flag to look at, so giving up must throw rather
    // than look like an ordinary miss.
    EXPECT_THROW(rx.search(text), RuntimeError);
}

TEST(re, long_subjects_do_not_run_out_of_stack) {
    const std::string text = std::string(200'000, 'a') + "c";
    EXPECT_TRUE(Regex("(a|b)*c").fullmatch(text));
    // The repetition takes the whole text as one separator, and its group keeps only the last
    // round, "c".
    EXPECT_EQ(Regex(R"((\w)+)").split(text), (Strings{"", "c", ""}));
}

TEST(re, broken_utf8_in_the_subject_never_matches_but_does_not_fail) {
    const Regex rx("b.");
    // The bytes are a, FF, b, FF, b, c. The dot cannot take the FF after the first "b", so the
    // match is "bc" at 4 to 6.
    const auto m = rx.search("a\xff"
                             "b\xff"
                             "bc");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->span(), Span(4, 6));
    EXPECT_FALSE(Regex(".").fullmatch("\xff"));
}

TEST(re, a_shared_regex_keeps_its_pattern_and_group_count) {
    const Regex rx(R"((?P<a>x)(y)?)");
    // Copying a Regex copies its shared pointer, so both objects use one compiled pattern.
    const Regex copy = rx;
    EXPECT_EQ(copy.pattern(), R"((?P<a>x)(y)?)");
    EXPECT_EQ(copy.group_count(), 2u);
    EXPECT_TRUE(copy.fullmatch("xy"));
    EXPECT_TRUE(rx.match("x"));
}

} // namespace
} // namespace kal::re
