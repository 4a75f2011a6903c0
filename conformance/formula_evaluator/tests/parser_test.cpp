/*
 * Compiles expression texts and compares the resulting trees, or the exact error messages, with
 * expected strings. show() and show_list() call each other to print a tree in one line, which lets
 * a table row state a whole tree. The remaining tests cover the token cursor past its end, the
 * bound on nesting, and long flat chains that the bound must not affect.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"

namespace kal::conformance::formula_evaluator {
namespace {

// Declared ahead because show_list calls show before its definition, and show calls show_list for
// IN items and call arguments.
std::string show(const ASTNode& node);

std::string show_list(const std::vector<NodePtr>& nodes) {
    std::string out = "[";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out += (i ? ", " : "") + show(*nodes[i]);
    }
    return out + "]";
}

// The tree in the notation Kind(fields...).
std::string show(const ASTNode& node) {
    // The kind alone selects the cast, and static_cast does not check it, so a node's kind must
    // agree with its class. Child pointers are dereferenced without a test; an operand left out of
    // the text is expected as a null literal node, not as an empty pointer.
    switch (node.kind) {
    case NodeKind::BinaryOp: {
        const auto& n = static_cast<const BinaryOp&>(node);
        return "BinaryOp(" + n.op + ", " + show(*n.left) + ", " + show(*n.right) + ")";
    }
    case NodeKind::UnaryOp: {
        const auto& n = static_cast<const UnaryOp&>(node);
        return "UnaryOp(" + n.op + ", " + show(*n.operand) + ")";
    }
    case NodeKind::Comparison: {
        const auto& n = static_cast<const Comparison&>(node);
        return "Comparison(" + show(*n.left) + ", " + std::string(token_type_name(n.op)) + ", " +
               show(*n.right) + ")";
    }
    case NodeKind::IsNull: {
        const auto& n = static_cast<const IsNull&>(node);
        return "IsNull(" + show(*n.expr) + ", " + (n.negated ? "true" : "false") + ")";
    }
    case NodeKind::InList: {
        const auto& n = static_cast<const InList&>(node);
        return "InList(" + show(*n.expr) + ", " + show_list(n.values) + ", " +
               (n.negated ? "true" : "false") + ")";
    }
    case NodeKind::Identifier:
        return "Identifier(" + static_cast<const Identifier&>(node).name + ")";
    case NodeKind::Literal: {
        const auto& n = static_cast<const Literal&>(node);
        // A missing value prints as "none". The type behind it keeps NULL apart from a quoted
        // 'none', which would print as Literal(none, string).
        return "Literal(" + n.value.value_or("none") + ", " + n.typ + ")";
    }
    case NodeKind::FunctionCall: {
        const auto& n = static_cast<const FunctionCall&>(node);
        return "FunctionCall(" + n.name + ", " + show_list(n.args) + ")";
    }
    case NodeKind::GeometryRef:
        return "GeometryRef";
    }
    // Reached for a kind without a case above; a new node kind would print as "?" until it gets
    // one.
    return "?";
}

TEST(parser, trees) {
    struct Case {
        const char* text;
        const char* tree;
    };
    // AND binds tighter than OR, so "a or b and d" groups b with d first, while equal operators
    // group to the left. NOT takes in a following IS NULL or IN. A quoted upper-case 'NULL' after
    // = turns into IsNull, but a bare NULL stays a comparison. Where an operand is expected and
    // another token stands, a null literal takes its place: in "x IN (b = 1)" commas are optional,
    // so the items are b, null for the "=", and 1.
    const Case cases[] = {
        {"a<>'x'", "Comparison(Identifier(a), NEQ, Literal(x, string))"},
        {"a != 'x'", "Comparison(Identifier(a), NEQ, Literal(x, string))"},
        {"x=-5", "Comparison(Identifier(x), EQ, Literal(-5, number))"},
        {"1 < a", "Comparison(Literal(1, number), LT, Identifier(a))"},
        {"a OR b OR d", "BinaryOp(or, BinaryOp(or, Identifier(a), Identifier(b)), Identifier(d))"},
        {"a or b and d",
         "BinaryOp(or, Identifier(a), BinaryOp(and, Identifier(b), Identifier(d)))"},
        {"NOT NOT a", "UnaryOp(not, UnaryOp(not, Identifier(a)))"},
        {"a is null", "IsNull(Identifier(a), false)"},
        {"a Is Not Null", "IsNull(Identifier(a), true)"},
        {"NOT a IS NULL", "UnaryOp(not, IsNull(Identifier(a), false))"},
        {"a = b IS NULL", "IsNull(Comparison(Identifier(a), EQ, Identifier(b)), false)"},
        {"a = 'NULL'", "IsNull(Identifier(a), false)"},
        {"a = 'null'", "Comparison(Identifier(a), EQ, Literal(null, string))"},
        {"a = NULL", "Comparison(Identifier(a), EQ, Literal(none, null))"},
        {"a <> NULL", "Comparison(Identifier(a), NEQ, Literal(none, null))"},
        {"a NOT IN ('x')", "InList(Identifier(a), [Literal(x, string)], true)"},
        {"NOT a IN ('x')", "UnaryOp(not, InList(Identifier(a), [Literal(x, string)], false))"},
        {"k not in ('1', 2, NULL)", "InList(Identifier(k), [Literal(1, string), Literal(2, "
                                    "number), Literal(none, null)], true)"},
        {"a IN ('x' 'y')",
         "InList(Identifier(a), [Literal(x, string), Literal(y, string)], false)"},
        {"a IN ('x',,'y')", "InList(Identifier(a), [Literal(x, string), Literal(none, null), "
                            "Literal(y, string)], false)"},
        {"x IN (b = 1)",
         "InList(Identifier(x), [Identifier(b), Literal(none, null), Literal(1, number)], false)"},
        {"geometry_type($geometry)='Polygon'",
         "Comparison(FunctionCall(geometry_type, [GeometryRef]), EQ, Literal(Polygon, string))"},
        {"$", "GeometryRef"},
        {"f()", "FunctionCall(f, [])"},
        {"f(a b)", "FunctionCall(f, [Identifier(a), Identifier(b)])"},
        {"f(,)", "FunctionCall(f, [Literal(none, null)])"},
        {"a =", "Comparison(Identifier(a), EQ, Literal(none, null))"},
        {"a AND", "BinaryOp(and, Identifier(a), Literal(none, null))"},
        {"NOT", "UnaryOp(not, Literal(none, null))"},
        {"", "Literal(none, null)"},
        {"(a)", "Identifier(a)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(*compile_expression(c.text)), c.tree);
    }
}

TEST(parser, syntax_errors) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Leftover tokens after a complete expression are errors, so comparisons do not chain: "a = b
    // = c" stops at the second "=". The token named can lie behind the cause: in "= 1" the "=" is
    // consumed as a null operand and the message names the 1. In "a-1" the minus belongs to the
    // number, which leaves -1 standing after a.
    const Case cases[] = {
        {"a IS b", "Oczekiwano NULL, otrzymano Token(IDENT, 'b')"},
        {"a IS NOT b", "Oczekiwano NULL, otrzymano Token(IDENT, 'b')"},
        {"a IN x", "Oczekiwano LPAREN, otrzymano Token(IDENT, 'x')"},
        {"a IN ('x'", "Oczekiwano RPAREN, otrzymano Token(EOF, None)"},
        {"(a = 1", "Oczekiwano RPAREN, otrzymano Token(EOF, None)"},
        {"(a b)", "Oczekiwano RPAREN, otrzymano Token(IDENT, 'b')"},
        {"f(a", "Oczekiwano RPAREN, otrzymano Token(EOF, None)"},
        {"a = 1)", "Nieoczekiwany token: Token(RPAREN, None)"},
        {"a = b = c", "Nieoczekiwany token: Token(EQ, None)"},
        {"a NOT = 1", "Nieoczekiwany token: Token(NOT, None)"},
        {"a IS NULL IS NULL", "Nieoczekiwany token: Token(IS, None)"},
        {"a.b", "Nieoczekiwany token: Token(IDENT, 'b')"},
        {"a-1", "Nieoczekiwany token: Token(NUMBER, '-1')"},
        {"= 1", "Nieoczekiwany token: Token(NUMBER, '1')"},
        {"AND a", "Nieoczekiwany token: Token(IDENT, 'a')"},
        {"$Geometry", "Nieoczekiwany token: Token(IDENT, 'Geometry')"},
        {"$x = 1", "Nieoczekiwany token: Token(IDENT, 'x')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            compile_expression(c.text);
            ADD_FAILURE() << "no syntax error";
        } catch (const ExpressionSyntaxError& error) {
            // The whole message is compared, so any change of wording or of the way a token prints
            // has to be made here too.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(parser, current_past_the_end_is_a_fresh_end_marker) {
    // The list has no end marker of its own, so the marker has to come from the parser.
    const std::vector<Token> tokens{Token(TokenType::IDENT, "a")};
    ExpressionParser parser(tokens);
    EXPECT_EQ(parser.advance(), Token(TokenType::IDENT, "a"));
    EXPECT_EQ(parser.advance(), Token(TokenType::EOF_));
    // advance() moves the position even past the end: two calls on a single token leave it at 2,
    // and current() must not index the list there.
    EXPECT_EQ(parser.pos, 2u);
    EXPECT_EQ(parser.current(), Token(TokenType::EOF_));
}

std::string repeated(const std::string& part, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += part;
    }
    return out;
}

TEST(parser, nesting_is_bounded_at_two_hundred_levels) {
    // Parentheses, NOT chains and calls each count; exactly the bound parses.
    struct Case {
        // Holds the text itself, since the rows are built at run time and a plain pointer would
        // dangle once the temporary string is gone.
        std::string text;
        bool parses;
    };
    // Different kinds of nesting share one count: 100 parentheses and 101 NOTs make 201 levels and
    // fail, although neither reaches the bound alone. The last row has no closing parentheses, yet
    // it must report the depth, because the bound is hit long before the end of the text.
    const Case cases[] = {
        {repeated("(", 200) + "a" + repeated(")", 200), true},
        {repeated("(", 201) + "a" + repeated(")", 201), false},
        {repeated("NOT ", 200) + "a", true},
        {repeated("NOT ", 201) + "a", false},
        {repeated("f(", 200) + "a" + repeated(")", 200), true},
        {repeated("f(", 201) + "a" + repeated(")", 201), false},
        {repeated("(", 100) + repeated("NOT ", 101) + "a" + repeated(")", 100), false},
        // A deep text far beyond the bound fails cleanly instead of exhausting the stack.
        {repeated("(", 100000), false},
    };
    for (const auto& c : cases) {
        // The trace shows just the first 20 characters, as a text can be 100000 long.
        SCOPED_TRACE(c.text.substr(0, 20));
        if (c.parses) {
            EXPECT_NO_THROW(compile_expression(c.text));
        } else {
            try {
                compile_expression(c.text);
                ADD_FAILURE() << "no syntax error";
            } catch (const ExpressionSyntaxError& error) {
                EXPECT_STREQ(error.what(),
                             "Wyrazenie zagniezdzone zbyt gleboko (ponad 200 poziomow)");
            }
        }
    }
}

// The bound of 200 applies to nesting, not to length, so 200000 comparisons joined by OR must
// compile. The tree leans left about as deep as the chain is long and is freed when the test ends;
// destroying it by one nested destructor call per level could exhaust the stack.
TEST(parser, long_flat_chains_build_and_free_without_deep_recursion) {
    std::string text = "a = 0";
    for (int i = 1; i < 200000; ++i) {
        text += " or a = " + std::to_string(i);
    }
    const auto tree = compile_expression(text);
    // The root is enough to look at here; what the test guards is that building and freeing run to
    // the end.
    EXPECT_EQ(tree->kind, NodeKind::BinaryOp);
}

} // namespace
} // namespace kal::conformance::formula_evaluator
