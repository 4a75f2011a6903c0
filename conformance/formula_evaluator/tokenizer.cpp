// The lexical layer of rule expressions.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>

#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/py.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"

namespace kal::conformance::formula_evaluator {

namespace {

// Takes the numeric types decimal and digit, so "٣" and "²" both count, while a fraction such as
// "½" has the type numeric and does not.
bool is_digit(char32_t cp) {
    const auto type = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE);
    return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

// Decides by general category. Combining marks are not letters, so a letter written as base plus
// mark ends its word at the mark.
bool is_letter(char32_t cp) {
    switch (u_charType(static_cast<UChar32>(cp))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
        return true;
    default:
        return false;
    }
}

// Wider than is_digit(): a numeric type other than none is enough, so "x½" is one word although
// "½" cannot start a token.
bool is_word_char(char32_t cp) {
    return cp == U'_' || is_letter(cp) ||
           u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Takes pos by value, so utf8::next() advances a copy and the caller's position stays put. The
// caller checks first that pos lies inside the text.
char32_t peek(std::string_view text, std::size_t pos) { return utf8::next(text, pos); }

// The keyword a word names after full upper-casing, or IDENT.
TokenType keyword_of(std::string_view word) {
    struct Keyword {
        std::string_view text;
        TokenType typ;
    };
    static constexpr std::array<Keyword, 6> keywords = {{{"AND", TokenType::AND},
                                                         {"OR", TokenType::OR},
                                                         {"NOT", TokenType::NOT},
                                                         {"IN", TokenType::IN},
                                                         {"IS", TokenType::IS},
                                                         {"NULL", TokenType::NULL_}}};
    // Full case mapping may change the length of a word ("ß" gives "SS").
    const std::string upper = text::upper(word);
    // Compares the whole word: "Is" becomes IS and matches, "island" becomes ISLAND and stays an
    // identifier.
    for (const auto& keyword : keywords) {
        if (upper == keyword.text) {
            return keyword.typ;
        }
    }
    return TokenType::IDENT;
}

} // namespace

std::string_view token_type_name(TokenType typ) noexcept {
    // Indexed by the enum value, so the order must match the declaration order of TokenType. A new
    // type needs its name at the same position, or later names shift and a value past 19 reads
    // outside the array.
    static constexpr std::array<std::string_view, 20> names = {
        "IDENT", "STRING", "NUMBER", "LPAREN", "RPAREN", "EQ", "NEQ",  "LT",    "GT",     "LTE",
        "GTE",   "AND",    "OR",     "NOT",    "IN",     "IS", "NULL", "COMMA", "DOLLAR", "EOF"};
    return names[static_cast<std::size_t>(typ)];
}

// A value is quoted as text even for a number, as in Token(NUMBER, '5').
std::string Token::text() const {
    return "Token(" + std::string(token_type_name(typ)) + ", " +
           (value ? kal::py::py_repr_text(*value) : std::string("None")) + ")";
}

// Walks the UTF-8 text once, with i at the start of the next unread character. The branches are
// tried in a fixed order: whitespace, string, punctuation and operators, number, word. The one
// that matches moves i past what it consumed; a character that fits none is skipped without an
// error. One EOF closes the list, also for empty input.
std::vector<Token> tokenize(std::string_view expr) {
    std::vector<Token> tokens;
    const std::size_t n = expr.size();
    std::size_t i = 0;
    while (i < n) {
        // after ends up one past the current character, whatever its byte length, while i stays on
        // its start for slicing the token text.
        std::size_t after = i;
        const char32_t c = utf8::next(expr, after);
        // Other spaces, such as U+00A0, are not caught here but are skipped at the end of the loop
        // body, so they separate words too.
        if (c == U' ' || c == U'\t' || c == U'\r' || c == U'\n') {
            i = after;
            continue;
        }
        if (c == U'\'') {
            std::string content;
            std::size_t j = after;
            // Scanning by byte is enough, because in UTF-8 the bytes of a quote or backslash do
            // not occur inside a multi-byte character.
            while (j < n) {
                const char ch = expr[j];
                if (ch == '\'') {
                    break;
                }
                // Needs a following byte; a backslash that ends the input falls through and is
                // kept as content.
                if (ch == '\\' && j + 1 < n) {
                    // The escaped character is taken literally, whatever it is.
                    std::size_t next = j + 1;
                    // Moves over the whole character, so after a backslash both bytes of "ą" are
                    // copied and j does not land between them.
                    utf8::next(expr, next);
                    content.append(expr.substr(j + 1, next - (j + 1)));
                    j = next;
                    continue;
                }
                content.push_back(ch);
                ++j;
            }
            tokens.emplace_back(TokenType::STRING, std::move(content));
            // Steps over the closing quote, or stops at n when the string was not closed. A
            // doubled quote is no escape: in 'it''s' the second quote ends one string and the
            // third opens another.
            i = j < n ? j + 1 : n;
            continue;
        }
        // continue inside this switch goes on with the while loop; only default leaves the switch
        // and reaches the number and word tests.
        switch (c) {
        case U'(':
            tokens.emplace_back(TokenType::LPAREN);
            i = after;
            continue;
        case U')':
            tokens.emplace_back(TokenType::RPAREN);
            i = after;
            continue;
        case U',':
            tokens.emplace_back(TokenType::COMMA);
            i = after;
            continue;
        case U'$':
            tokens.emplace_back(TokenType::DOLLAR);
            i = after;
            continue;
        case U'=':
            tokens.emplace_back(TokenType::EQ);
            i = after;
            continue;
        case U'<':
            // The second character must follow directly, so "< =" gives LT and EQ. The test
            // against n guards the read at the end of the text.
            if (after < n && expr[after] == '>') {
                tokens.emplace_back(TokenType::NEQ);
                i = after + 1;
            } else if (after < n && expr[after] == '=') {
                tokens.emplace_back(TokenType::LTE);
                i = after + 1;
            } else {
                tokens.emplace_back(TokenType::LT);
                i = after;
            }
            continue;
        case U'>':
            if (after < n && expr[after] == '=') {
                tokens.emplace_back(TokenType::GTE);
                i = after + 1;
            } else {
                tokens.emplace_back(TokenType::GT);
                i = after;
            }
            continue;
        case U'!':
            // "!=" is the other spelling of "<>"; without "=" the "!" is dropped,
            // never read as a negation.
            if (after < n && expr[after] == '=') {
                tokens.emplace_back(TokenType::NEQ);
                i = after + 1;
            } else {
                i = after;
            }
            continue;
        default:
            break;
        }
        // A minus belongs to a number only when a digit follows directly. There is no subtraction
        // token, so "a-1" gives IDENT [a] and NUMBER [-1].
        if (is_digit(c) || (c == U'-' && after < n && is_digit(peek(expr, after)))) {
            // With a sign the scan starts behind it, as the loop would stop at once on the minus;
            // the slice still starts at i and keeps the sign.
            std::size_t j = c == U'-' ? after : i;
            while (j < n) {
                std::size_t next = j;
                const char32_t d = utf8::next(expr, next);
                // Dots are not counted, so "1.2.3" is one token, passed on as text without
                // conversion.
                if (d != U'.' && !is_digit(d)) {
                    break;
                }
                j = next;
            }
            tokens.emplace_back(TokenType::NUMBER, std::string(expr.substr(i, j - i)));
            i = j;
            continue;
        }
        if (c == U'_' || is_letter(c)) {
            std::size_t j = after;
            while (j < n) {
                std::size_t next = j;
                if (!is_word_char(utf8::next(expr, next))) {
                    break;
                }
                j = next;
            }
            const std::string_view word = expr.substr(i, j - i);
            const TokenType typ = keyword_of(word);
            // An identifier keeps its spelling; a keyword carries no value, so its letter case is
            // lost.
            if (typ == TokenType::IDENT) {
                tokens.emplace_back(TokenType::IDENT, std::string(word));
            } else {
                tokens.emplace_back(typ);
            }
            i = j;
            continue;
        }
        // Any other character belongs to no token.
        i = after;
    }
    tokens.emplace_back(TokenType::EOF_);
    return tokens;
}

} // namespace kal::conformance::formula_evaluator
