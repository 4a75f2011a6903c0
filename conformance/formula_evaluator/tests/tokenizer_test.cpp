/*
 * Pins down the token sequence that tokenize() yields for rule expressions, malformed ones
 * included, and the text form of a Token. The table test sends one expression per row through
 * tokenize() and describe() and compares one readable string with the expected one. The other two
 * tests look at token values and Token::text() directly, where quotes and backslashes matter and
 * the bracketed form would be hard to read.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/formula_evaluator/formula_evaluator.hpp"

namespace kal::conformance::formula_evaluator {
namespace {

// "IDENT [a], NEQ, STRING [x], EOF"
std::string describe(const std::vector<Token>& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        if (!out.empty()) {
            out += ", ";
        }
        // The name comes from token_type_name(), so the rows also fail when the name table and the
        // enum fall out of step.
        out += token_type_name(token.typ);
        // Asks whether a value is present, not whether it is empty; operators and keywords carry
        // none and print as a bare name such as NEQ.
        if (token.value) {
            out += " [" + *token.value + "]";
        }
    }
    return out;
}

TEST(tokenizer, token_rows) {
    struct Case {
        const char* text;
        const char* tokens;
    };
    // "x = --1" shows the sign rule: the first minus is followed by another minus and is dropped,
    // the second is followed by a digit and gives NUMBER [-1].
    const Case cases[] = {
        {"a<>'x'", "IDENT [a], NEQ, STRING [x], EOF"},
        // "!=" is the other spelling of "<>": reading it as "=" tested the opposite.
        {"a != 'x'", "IDENT [a], NEQ, STRING [x], EOF"},
        {"a!='x'", "IDENT [a], NEQ, STRING [x], EOF"},
        {"a ! = 'x'", "IDENT [a], EQ, STRING [x], EOF"},
        {"a <= 3 and b >= 4", "IDENT [a], LTE, NUMBER [3], AND, IDENT [b], GTE, NUMBER [4], EOF"},
        {"a =< 1", "IDENT [a], EQ, LT, NUMBER [1], EOF"},
        {"a == 1", "IDENT [a], EQ, EQ, NUMBER [1], EOF"},
        {"x=-5", "IDENT [x], EQ, NUMBER [-5], EOF"},
        {"a-1", "IDENT [a], NUMBER [-1], EOF"},
        {"x = - 1", "IDENT [x], EQ, NUMBER [1], EOF"},
        {"x = --1", "IDENT [x], EQ, NUMBER [-1], EOF"},
        {"1.2.3", "NUMBER [1.2.3], EOF"},
        {".5", "NUMBER [5], EOF"},
        {"5.", "NUMBER [5.], EOF"},
        {"1e5", "NUMBER [1], IDENT [e5], EOF"},
        {"12abc", "NUMBER [12], IDENT [abc], EOF"},
        {"a.b", "IDENT [a], IDENT [b], EOF"},
        {"gml:id", "IDENT [gml], IDENT [id], EOF"},
        {"'it''s'", "STRING [it], STRING [s], EOF"},
        {"'abc", "STRING [abc], EOF"},
        {"a Is Not Null", "IDENT [a], IS, NOT, NULL, EOF"},
        {"x in ('1', 2, null)",
         "IDENT [x], IN, LPAREN, STRING [1], COMMA, NUMBER [2], COMMA, NULL, RPAREN, EOF"},
        {"Rodzaj_2 = 'ą'", "IDENT [Rodzaj_2], EQ, STRING [ą], EOF"},
        {"geometry_type($geometry)='Polygon'", "IDENT [geometry_type], LPAREN, DOLLAR, IDENT "
                                               "[geometry], RPAREN, EQ, STRING [Polygon], EOF"},
        {"!!!", "EOF"},
        {"!", "EOF"},
        {"", "EOF"},
        {"   \t\r\n", "EOF"},
        {"\"nazwa\" = 1", "IDENT [nazwa], EQ, NUMBER [1], EOF"},
        // Full upper-casing: "ß" never makes a keyword, Polish letters are letters,
        // digits of other scripts are digits, superscripts are word characters.
        {"żółw AND łąka", "IDENT [żółw], AND, IDENT [łąka], EOF"},
        {"x = ٣", "IDENT [x], EQ, NUMBER [٣], EOF"},
        {"x²", "IDENT [x²], EOF"},
        {"a\u00a0= 1", "IDENT [a], EQ, NUMBER [1], EOF"},
        {"a + b * c / d", "IDENT [a], IDENT [b], IDENT [c], IDENT [d], EOF"},
        {"_a", "IDENT [_a], EOF"},
        {"oR aNd", "OR, AND, EOF"},
    };
    for (const auto& c : cases) {
        // Adds the input to a failure message, since the rows share one EXPECT_EQ line.
        SCOPED_TRACE(c.text);
        // A failed EXPECT_EQ does not end the loop, so one run reports all failing rows.
        EXPECT_EQ(describe(tokenize(c.text)), c.tokens);
    }
}

TEST(tokenizer, string_escapes) {
    // a\'b: the backslash is dropped and the quote taken literally.
    auto tokens = tokenize(R"('a\'b')");
    // ASSERT ends the test on a wrong count, because indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].value, std::string("a'b"));
    // The value holds a single quote and no double quote, so the text form switches to double
    // quotes and needs no escape.
    EXPECT_EQ(tokens[0].text(), R"(Token(STRING, "a'b"))");

    tokens = tokenize(R"('a\\b')");
    EXPECT_EQ(tokens[0].value, std::string(R"(a\b)"));
    // The raw literal holds a backslash and the letter n, not a newline; the escape just keeps the
    // n.
    tokens = tokenize(R"('a\nb')");
    EXPECT_EQ(tokens[0].value, std::string("anb"));
    // An unterminated string ending in a backslash keeps it.
    tokens = tokenize(R"('ab\)");
    EXPECT_EQ(tokens[0].value, std::string(R"(ab\)"));
    // An escaped multi-byte character is taken whole.
    tokens = tokenize("'\\ą'");
    EXPECT_EQ(tokens[0].value, std::string("ą"));
}

TEST(tokenizer, text_form) {
    EXPECT_EQ(Token(TokenType::IDENT, "rodzaj").text(), "Token(IDENT, 'rodzaj')");
    EXPECT_EQ(Token(TokenType::EOF_).text(), "Token(EOF, None)");
    EXPECT_EQ(Token(TokenType::NULL_).text(), "Token(NULL, None)");
    EXPECT_EQ(Token(TokenType::STRING, "a\\b").text(), R"(Token(STRING, 'a\\b'))");
    // With both kinds of quote in the value, single quotes enclose it and the inner one is
    // escaped.
    EXPECT_EQ(Token(TokenType::STRING, "a'b\"c").text(), R"(Token(STRING, 'a\'b"c'))");
    EXPECT_EQ(Token(TokenType::STRING, "\t\n\r").text(), R"(Token(STRING, '\t\n\r'))");
    EXPECT_EQ(Token(TokenType::STRING, "\u00a0ż").text(), "Token(STRING, '\\xa0ż')");
    EXPECT_EQ(Token(TokenType::STRING, "\u2028").text(), "Token(STRING, '\\u2028')");
}

} // namespace
} // namespace kal::conformance::formula_evaluator
