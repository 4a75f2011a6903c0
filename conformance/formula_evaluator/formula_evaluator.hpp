#pragma once

// The rule-expression language of validation templates: a short SQL-like
// condition over the properties of one GML feature, true for a feature that
// breaks the rule.  tokenize() cuts the text into tokens, ExpressionParser
// builds the syntax tree, evaluate() walks the tree over one feature element.
// Nothing here keeps state between calls; a compiled tree is never changed
// by evaluation, so one tree serves every feature of a control.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/core/errors.hpp"
#include "common/xml/element.hpp"

namespace kal::conformance::formula_evaluator {

/// The name under which the module is loaded.
inline constexpr const char* MODULE_NAME = "conformance.formula_evaluator";

inline constexpr const char* NS_GML_32 = "http://www.opengis.net/gml/3.2";
inline constexpr const char* NS_OT =
    "urn:gugik:specyfikacje:gmlas:bazaDanychObiektowTopograficznych500:1.0";
inline constexpr const char* NS_GES =
    "urn:gugik:specyfikacje:gmlas:geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0";
inline constexpr const char* NS_EGB = "urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0";

/// Deepest nesting of parentheses, NOT chains and function calls that the
/// parser accepts; a deeper expression is a syntax error.  Templates are
/// files a user chooses, so the recursion of the parser (and of the
/// evaluator, which follows the tree) is bounded.
inline constexpr std::size_t MAX_NESTING = 200;

// --- tokens -----------------------------------------------------------------

enum class TokenType {
    IDENT,
    STRING,
    NUMBER,
    LPAREN,
    RPAREN,
    EQ,
    NEQ,
    LT,
    GT,
    LTE,
    GTE,
    AND,
    OR,
    NOT,
    IN,
    IS,
    NULL_,
    COMMA,
    DOLLAR,
    EOF_
};

/// The member's own name ("EQ"; "NULL" and "EOF" for NULL_ and EOF_).
std::string_view token_type_name(TokenType typ) noexcept;

struct Token {
    TokenType typ;
    /// Only IDENT, STRING and NUMBER tokens carry a value.
    std::optional<std::string> value;

    explicit Token(TokenType typ_, std::optional<std::string> value_ = std::nullopt)
        : typ(typ_), value(std::move(value_)) {}

    /// "Token(IDENT, 'rodzaj')", "Token(EOF, None)": the value in Python's
    /// repr of a text.
    std::string text() const;

    friend bool operator==(const Token&, const Token&) = default;
};

/// The tokens of `expr` in text order, always ending with one EOF token.
/// Never fails: characters that belong to no token are dropped.  Besides
/// "<>", the pair "!=" gives NEQ; a lone "!" is dropped.
std::vector<Token> tokenize(std::string_view expr);

// --- syntax tree ------------------------------------------------------------

enum class NodeKind {
    BinaryOp,
    UnaryOp,
    Comparison,
    IsNull,
    InList,
    Identifier,
    Literal,
    FunctionCall,
    GeometryRef
};

/// The common base of the node kinds; nodes are built once by the parser and
/// never changed.  A node owns its children.
struct ASTNode {
    explicit ASTNode(NodeKind kind_) : kind(kind_) {}
    virtual ~ASTNode() = default;
    ASTNode(const ASTNode&) = delete;
    ASTNode& operator=(const ASTNode&) = delete;
    ASTNode(ASTNode&&) = delete;
    ASTNode& operator=(ASTNode&&) = delete;

    const NodeKind kind;
};

using NodePtr = std::unique_ptr<ASTNode>;

struct BinaryOp final : ASTNode {
    BinaryOp(std::string op_, NodePtr left_, NodePtr right_);
    /// Left-nested chains (a OR b OR c ...) are taken apart without recursion.
    ~BinaryOp() override;
    BinaryOp(const BinaryOp&) = delete;
    BinaryOp& operator=(const BinaryOp&) = delete;
    BinaryOp(BinaryOp&&) = delete;
    BinaryOp& operator=(BinaryOp&&) = delete;

    std::string op; ///< "and" or "or"
    NodePtr left;
    NodePtr right;
};

struct UnaryOp final : ASTNode {
    UnaryOp(std::string op_, NodePtr operand_)
        : ASTNode(NodeKind::UnaryOp), op(std::move(op_)), operand(std::move(operand_)) {}
    std::string op; ///< "not"
    NodePtr operand;
};

struct Comparison final : ASTNode {
    Comparison(NodePtr left_, TokenType op_, NodePtr right_)
        : ASTNode(NodeKind::Comparison), left(std::move(left_)), op(op_), right(std::move(right_)) {
    }
    NodePtr left;
    TokenType op; ///< EQ, NEQ, LT, GT, LTE or GTE
    NodePtr right;
};

struct IsNull final : ASTNode {
    explicit IsNull(NodePtr expr_, bool negated_ = false)
        : ASTNode(NodeKind::IsNull), expr(std::move(expr_)), negated(negated_) {}
    NodePtr expr;
    bool negated;
};

struct InList final : ASTNode {
    InList(NodePtr expr_, std::vector<NodePtr> values_, bool negated_ = false)
        : ASTNode(NodeKind::InList), expr(std::move(expr_)), values(std::move(values_)),
          negated(negated_) {}
    NodePtr expr;
    std::vector<NodePtr> values;
    bool negated;
};

struct Identifier final : ASTNode {
    explicit Identifier(std::string name_)
        : ASTNode(NodeKind::Identifier), name(std::move(name_)) {}
    std::string name;
};

struct Literal final : ASTNode {
    explicit Literal(std::optional<std::string> value_, std::string typ_ = "string")
        : ASTNode(NodeKind::Literal), value(std::move(value_)), typ(std::move(typ_)) {}
    std::optional<std::string> value;
    std::string typ; ///< "string", "number" or "null"
};

struct FunctionCall final : ASTNode {
    FunctionCall(std::string name_, std::vector<NodePtr> args_);
    std::string name;
    std::vector<NodePtr> args;
    /// The name lower-cased (function names are case-insensitive), made once
    /// here rather than for every feature.
    std::string lowered_name;
};

struct GeometryRef final : ASTNode {
    GeometryRef() : ASTNode(NodeKind::GeometryRef) {}
};

/// The recursive-descent parser over one token list; one parser serves one
/// parse.  Every failure is kal::ExpressionSyntaxError with the message
/// "Oczekiwano <kind>, otrzymano <token>" or "Nieoczekiwany token: <token>",
/// or the nesting message beyond MAX_NESTING levels.
class ExpressionParser {
public:
    /// Keeps a reference to `tokens`, which must outlive the parser.
    explicit ExpressionParser(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    NodePtr parse();

    Token current() const;
    Token advance();
    Token expect(TokenType typ);

    NodePtr parse_or();
    NodePtr parse_and();
    NodePtr parse_not();
    NodePtr parse_is_null();
    NodePtr parse_comparison();
    NodePtr parse_primary();

    std::size_t pos = 0;

private:
    class Nesting;

    const std::vector<Token>& m_tokens;
    std::size_t m_depth = 0;
};

// --- evaluation -------------------------------------------------------------

/// Namespace map of the evaluation: "gml" always, "obj" for a register class.
using NsMap = std::map<std::string, std::string>;

/// The value of an operand: none, a text, or the 0/1 of regexp_match.
using OperandValue = std::variant<std::monostate, std::string, std::int64_t>;

/// Tokenizes and parses `sql`; the parser's syntax error reaches the caller.
NodePtr compile_expression(std::string_view sql);

/// The condition's value for the feature element `obj`.  Throws what the
/// geometry readers throw, kal::TypeError for a regexp_match over an integer
/// and kal::RuntimeError when a regexp_match reaches its match or depth limit.
bool evaluate(const ASTNode& node, const kal::xml::Element& obj, const NsMap& ns);

/// Compiles and evaluates in one call (compiles anew each time).
bool check_expression(std::string_view sql, const kal::xml::Element& obj,
                      const std::string& gml_class);

/// The element children of features, each feature's read once in document
/// order and kept in one block, with their local names and namespace URIs.
/// One run keeps one store for every table it builds, so that the pass that
/// reads the objects first (the status map) reads their children for the
/// controls too.  The elements must not change while the store is in use.
class FeatureChildren {
public:
    struct Child {
        std::string_view local_name;
        std::string_view namespace_uri;
        kal::xml::Element element;
    };

    /// Where the children of `feature` lie in children(), [first, second):
    /// read now, or the range of an earlier reading.
    std::pair<std::size_t, std::size_t> add(const kal::xml::Element& feature);
    const std::vector<Child>& children() const noexcept { return m_children; }

private:
    struct Slot {
        std::optional<kal::xml::Element> feature; ///< none in a free slot
        std::size_t first = 0;
        std::size_t last = 0;
    };

    /// The slot of `feature`, or the free slot where it belongs.
    Slot& slot(const kal::xml::Element& feature) noexcept;

    std::vector<Child> m_children;
    /// The ranges by feature: open addressing over the node identities, a
    /// power of two in size and never more than half full, so that a lookup
    /// costs one probe or two in one block.
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

/// The features of one class read once for all the controls of the class:
/// the element children of every feature in one flat store.  A property is
/// then found by a scan of a short list in one block rather than by a walk
/// of the tree, for every identifier of every control.  The elements must
/// not change while the table is in use.
class FeatureTable {
public:
    /// `ns` is the map the table's evaluations use (see get_ns_for_class);
    /// the children come from `store` when it read them already, and are
    /// added to it otherwise (a store of the table's own when none is given).
    FeatureTable(std::vector<kal::xml::Element> features, NsMap ns,
                 std::shared_ptr<FeatureChildren> store = nullptr);

    std::size_t size() const noexcept { return m_features.size(); }
    const kal::xml::Element& feature(std::size_t index) const { return m_features.at(index); }
    const NsMap& ns() const noexcept { return m_ns; }

    /// The child that find_child_text() reads for the property `name` of the
    /// feature `index`: the first of that local name in the register
    /// namespace, else the first of that local name; absent without one.
    std::optional<kal::xml::Element> property(std::size_t index, std::string_view name) const;

private:
    std::vector<kal::xml::Element> m_features;
    NsMap m_ns;
    std::shared_ptr<FeatureChildren> m_store;
    std::vector<std::pair<std::size_t, std::size_t>> m_ranges;
    std::optional<std::string> m_register_uri;
};

/// evaluate() for the feature `index` of the table, with the table's map:
/// the same value and the same failures, the properties read from the table.
bool evaluate(const ASTNode& node, const FeatureTable& table, std::size_t index);

namespace detail {

/// (get_ns_for_class) "gml", and "obj" for the prefixes OT_, GES_, EGB_.
NsMap get_ns_for_class(const std::string& gml_class);
/// (resolve_value) the operand's value on the object: an identifier's property text, a literal's
/// value, "__geometry__" for the geometry, a function's value; none for a missing property, a null
/// literal or another node.
OperandValue resolve_value(const ASTNode& node, const kal::xml::Element& obj, const NsMap& ns);
/// (find_child_text) the text of the property: first in the class's register
/// namespace, else by local name among the direct children.
std::optional<std::string> find_child_text(const kal::xml::Element& obj,
                                           const std::string& attr_name, const NsMap& ns);
/// (get_geometry_type) the type of the object's geometry element; nothing when it has none.
std::optional<std::string> get_geometry_type(const kal::xml::Element& obj, const NsMap& ns);
/// (eval_function) the function as a condition: geometry_type (a geometry is there), regexp_match,
/// try (its first argument is neither none nor empty); false for any other function.
bool eval_function(const FunctionCall& node, const kal::xml::Element& obj, const NsMap& ns);
/// (eval_function_value) the function's value: geometry_type's type, 1 or 0 of regexp_match, the
/// first of try's two arguments that is neither none nor empty (else the second); none otherwise.
OperandValue eval_function_value(const FunctionCall& node, const kal::xml::Element& obj,
                                 const NsMap& ns);

} // namespace detail

} // namespace kal::conformance::formula_evaluator
