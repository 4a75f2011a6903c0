// The syntax tree and the recursive-descent parser of rule expressions.

#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"

namespace kal::conformance::formula_evaluator {

// Builds the syntax tree from a token list, with one method per precedence level. Control descends
// from OR through AND, NOT, IS NULL and comparison to single operands, and starts again at OR
// inside parentheses and function arguments. The methods share the position in the token list and
// a depth counter; each takes the tokens it understands and leaves the rest to its caller.
// Ownership of finished nodes moves upwards, and the caller of parse() gets the root.
BinaryOp::BinaryOp(std::string op_, NodePtr left_, NodePtr right_)
    : ASTNode(NodeKind::BinaryOp), op(std::move(op_)), left(std::move(left_)),
      right(std::move(right_)) {}

// Only the left side is unrolled. Right children are freed by ordinary destruction, whose depth
// follows the nesting that the parser limits.
BinaryOp::~BinaryOp() {
    // A chain of thousands of ORs nests to the left; free it in a loop so that
    // its length never turns into depth of the call stack.
    NodePtr next = std::move(left);
    while (next && next->kind == NodeKind::BinaryOp) {
        // The node is owned here alone and is destroyed at the end of this
        // step; taking its left child first keeps its destructor shallow.
        NodePtr deeper = std::move(static_cast<BinaryOp&>(*next).left);
        next = std::move(deeper);
    }
}

// The lower-cased name is made from the member, not from the parameter, which has been moved out
// by then. This needs name to be declared before lowered_name.
FunctionCall::FunctionCall(std::string name_, std::vector<NodePtr> args_)
    : ASTNode(NodeKind::FunctionCall), name(std::move(name_)), args(std::move(args_)),
      lowered_name(kal::text::lower(name)) {}

/// Counts one level of nesting while alive; beyond MAX_NESTING the parse
/// fails with a syntax error.
class ExpressionParser::Nesting {
public:
    explicit Nesting(ExpressionParser& parser) : m_parser(parser) {
        // Counts first and compares afterwards, so 200 open levels pass and the 201st throws.
        if (++m_parser.m_depth > MAX_NESTING) {
            throw ExpressionSyntaxError("Wyrazenie zagniezdzone zbyt gleboko (ponad " +
                                        std::to_string(MAX_NESTING) + " poziomow)");
        }
    }
    ~Nesting() { --m_parser.m_depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    Nesting(Nesting&&) = delete;
    Nesting& operator=(Nesting&&) = delete;

private:
    ExpressionParser& m_parser;
};

// Reads past the end as EOF, so callers may look or advance beyond the last token without a bounds
// check.
Token ExpressionParser::current() const {
    if (pos < m_tokens.size()) {
        return m_tokens[pos];
    }
    return Token(TokenType::EOF_);
}

Token ExpressionParser::advance() {
    Token token = current();
    ++pos;
    return token;
}

// Takes the token only if the type fits; otherwise the position stays and the message shows the
// token that was found.
Token ExpressionParser::expect(TokenType typ) {
    const Token token = current();
    if (token.typ != typ) {
        throw ExpressionSyntaxError("Oczekiwano " + std::string(token_type_name(typ)) +
                                    ", otrzymano " + token.text());
    }
    return advance();
}

NodePtr ExpressionParser::parse() {
    NodePtr node = parse_or();
    const Token token = current();
    // Anything left over is an error: in a = 1 b the comparison ends after 1 and b is reported. An
    // empty expression parses to a NULL literal, which evaluates to false.
    if (token.typ != TokenType::EOF_) {
        throw ExpressionSyntaxError("Nieoczekiwany token: " + token.text());
    }
    return node;
}

NodePtr ExpressionParser::parse_or() {
    NodePtr left = parse_and();
    while (current().typ == TokenType::OR) {
        advance();
        NodePtr right = parse_and();
        // The tree so far becomes the left child, which gives the left-nested chains that
        // evaluation and destruction handle in loops. As parse_and() takes its operands first, a
        // OR b AND c becomes or(a, and(b, c)).
        left = std::make_unique<BinaryOp>("or", std::move(left), std::move(right));
    }
    return left;
}

NodePtr ExpressionParser::parse_and() {
    NodePtr left = parse_not();
    while (current().typ == TokenType::AND) {
        advance();
        NodePtr right = parse_not();
        left = std::make_unique<BinaryOp>("and", std::move(left), std::move(right));
    }
    return left;
}

NodePtr ExpressionParser::parse_not() {
    if (current().typ == TokenType::NOT) {
        advance();
        // Each NOT recurses once, so a run of them counts against the limit.
        const Nesting level(*this);
        return std::make_unique<UnaryOp>("not", parse_not());
    }
    return parse_is_null();
}

NodePtr ExpressionParser::parse_is_null() {
    // The operand is read first, so NOT a IS NULL means not (a IS NULL).
    NodePtr expr = parse_comparison();
    if (current().typ == TokenType::IS) {
        advance();
        bool negated = false;
        if (current().typ == TokenType::NOT) {
            advance();
            negated = true;
        }
        expect(TokenType::NULL_);
        return std::make_unique<IsNull>(std::move(expr), negated);
    }
    return expr;
}

NodePtr ExpressionParser::parse_comparison() {
    NodePtr left = parse_primary();
    const TokenType typ = current().typ;
    // Looks one token ahead, because NOT belongs to this level only when IN follows; otherwise it
    // is left in place.
    const bool not_in = typ == TokenType::NOT && pos + 1 < m_tokens.size() &&
                        m_tokens[pos + 1].typ == TokenType::IN;
    if (typ == TokenType::IN || not_in) {
        bool negated = false;
        if (current().typ == TokenType::NOT) {
            negated = true;
            advance();
        }
        expect(TokenType::IN);
        expect(TokenType::LPAREN);
        std::vector<NodePtr> values;
        // Commas are optional, so (1 2) equals (1, 2), and a doubled comma adds a NULL item. The
        // loop ends because parse_primary() takes at least one token each time; at EOF the
        // expect() below reports the missing parenthesis.
        while (current().typ != TokenType::RPAREN && current().typ != TokenType::EOF_) {
            values.push_back(parse_primary());
            if (current().typ == TokenType::COMMA) {
                advance();
            }
        }
        expect(TokenType::RPAREN);
        return std::make_unique<InList>(std::move(left), std::move(values), negated);
    }
    switch (typ) {
    case TokenType::EQ:
    case TokenType::NEQ:
    case TokenType::LT:
    case TokenType::GT:
    case TokenType::LTE:
    case TokenType::GTE: {
        advance();
        NodePtr right = parse_primary();
        if (typ == TokenType::EQ && right->kind == NodeKind::Literal) {
            const auto& literal = static_cast<const Literal&>(*right);
            // Equality with the quoted text 'NULL' becomes a null test. It is case-sensitive and
            // applies to EQ alone; the NULL keyword carries no value and stays a comparison.
            if (literal.value && *literal.value == "NULL") {
                return std::make_unique<IsNull>(std::move(left), false);
            }
        }
        // One operator per comparison: in a < b < c the second < is left over, and parse() rejects
        // it.
        return std::make_unique<Comparison>(std::move(left), typ, std::move(right));
    }
    default:
        return left;
    }
}

NodePtr ExpressionParser::parse_primary() {
    const Token token = current();
    switch (token.typ) {
    case TokenType::LPAREN: {
        advance();
        const Nesting level(*this);
        NodePtr inner = parse_or();
        expect(TokenType::RPAREN);
        return inner;
    }
    case TokenType::DOLLAR: {
        advance();
        const Token next = current();
        // The word is optional and must be lower-case: a lone $ gives the same node, and any other
        // word stays for the caller.
        if (next.typ == TokenType::IDENT && next.value && *next.value == "geometry") {
            advance();
        }
        return std::make_unique<GeometryRef>();
    }
    case TokenType::STRING:
        advance();
        return std::make_unique<Literal>(token.value, "string");
    case TokenType::NUMBER:
        advance();
        return std::make_unique<Literal>(token.value, "number");
    case TokenType::NULL_:
        advance();
        return std::make_unique<Literal>(std::nullopt, "null");
    case TokenType::IDENT: {
        advance();
        std::string name = token.value.value_or(std::string());
        if (current().typ != TokenType::LPAREN) {
            return std::make_unique<Identifier>(std::move(name));
        }
        advance();
        const Nesting level(*this);
        std::vector<NodePtr> args;
        while (current().typ != TokenType::RPAREN && current().typ != TokenType::EOF_) {
            // Arguments are full expressions, so conditions and nested calls are accepted here,
            // unlike the items of an IN list.
            args.push_back(parse_or());
            if (current().typ == TokenType::COMMA) {
                advance();
            }
        }
        expect(TokenType::RPAREN);
        return std::make_unique<FunctionCall>(std::move(name), std::move(args));
    }
    default:
        // A missing operand is never an error: the token is taken and the
        // operand reads as NULL.
        advance();
        return std::make_unique<Literal>(std::nullopt, "null");
    }
}

NodePtr compile_expression(std::string_view sql) {
    // The parser refers to this list, so it must live until parse() returns. The tree holds its
    // own copies of the texts and may outlive it.
    const std::vector<Token> tokens = tokenize(sql);
    ExpressionParser parser(tokens);
    return parser.parse();
}

} // namespace kal::conformance::formula_evaluator
