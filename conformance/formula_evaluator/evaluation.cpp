// Evaluation of a compiled rule expression on one feature element.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::formula_evaluator {

// Computes the truth of a compiled rule tree for one feature, reading property text either from
// the XML element or from a prebuilt table. The entry points at the end wrap their input in a
// small subject record and hand it to two mutually dependent walkers: one yields a condition's
// bool, the other an operand's value. Functions exist in both forms, because a call may stand as a
// condition or as an operand. Logic is two-valued: a missing property becomes none, and each test
// decides what none means. The namespace map must be built before evaluation, since its "obj"
// entry steers the property lookup.
NsMap detail::get_ns_for_class(const std::string& gml_class) {
    NsMap ns{{"gml", NS_GML_32}};
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "OT_X" passes and "A_OT_X" does not. A class with none of the prefixes gets no "obj" entry,
    // and its properties are then found by local name alone.
    if (gml_class.rfind("OT_", 0) == 0) {
        ns.emplace("obj", NS_OT);
    } else if (gml_class.rfind("GES_", 0) == 0) {
        ns.emplace("obj", NS_GES);
    } else if (gml_class.rfind("EGB_", 0) == 0) {
        ns.emplace("obj", NS_EGB);
    }
    return ns;
}

namespace {

/// The feature an evaluation reads: its element, and where it comes from a
/// table, the table that holds its children.
struct Subject {
    // Held by reference, so a Subject must not outlive the element it was made from; the callers
    // below build one for a single call.
    const kal::xml::Element& element;
    // Null means that properties are read by walking the element's children; index has a meaning
    // only when this is set.
    const FeatureTable* table = nullptr;
    std::size_t index = 0;
};

// Declared ahead because the walkers call each other: a function's arguments are resolved as
// operands, and an operand may itself be a function call.
OperandValue resolve(const ASTNode& node, const Subject& obj, const NsMap& ns);
OperandValue function_value(const FunctionCall& node, const Subject& obj, const NsMap& ns);
bool evaluate_subject(const ASTNode& node, const Subject& obj, const NsMap& ns);

bool is_none(const OperandValue& value) { return std::holds_alternative<std::monostate>(value); }

// An integer is never empty here, so the 0 of a failed regexp_match still counts as a value.
bool is_none_or_empty(const OperandValue& value) {
    if (is_none(value)) {
        return true;
    }
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr && text->empty();
}

// None becomes the empty text, so in a text comparison a missing property equals '' and differs
// from 'x'. The integer 1 becomes "1".
std::string as_text(const OperandValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return {};
}

/// A number read by Python's float() rules; nothing for a text that is no
/// number.  `value` must not be none.
std::optional<double> as_number(const OperandValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*number);
    }
    try {
        // std::get throws std::bad_variant_access on none, which is why callers test for none
        // first.
        return kal::py::py_float(std::get<std::string>(value));
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

// A NaN on either side makes every operator false except NEQ, as usual for doubles. Token types
// that are no comparison operator give false.
bool compare_numbers(double left, TokenType op, double right) {
    switch (op) {
    case TokenType::EQ:
        return left == right;
    case TokenType::NEQ:
        return left != right;
    case TokenType::LT:
        return left < right;
    case TokenType::GT:
        return left > right;
    case TokenType::LTE:
        return left <= right;
    case TokenType::GTE:
        return left >= right;
    default:
        return false;
    }
}

// The right operand alone picks the mode: a number literal there means numeric comparison,
// anything else means text. With the property text "5.0", x = 5 is true because 5.0 == 5.0, while
// x = '5' is false because the texts differ.
bool evaluate_comparison(const Comparison& node, const Subject& obj, const NsMap& ns) {
    const OperandValue left = resolve(*node.left, obj, ns);
    const OperandValue right = resolve(*node.right, obj, ns);
    const bool numeric = node.right->kind == NodeKind::Literal &&
                         static_cast<const Literal&>(*node.right).typ == "number";
    if (numeric) {
        // Stays empty for a missing left value, which makes the result false below whatever the
        // operator is: a missing x fails x <> 5 as well as x = 5.
        std::optional<double> left_number;
        if (!is_none(left)) {
            left_number = as_number(left);
            if (!left_number) {
                return false;
            }
        }
        if (is_none(right)) {
            return false;
        }
        const auto right_number = as_number(right);
        if (!right_number || !left_number) {
            return false;
        }
        return compare_numbers(*left_number, node.op, *right_number);
    }
    // Text mode knows equality and inequality only; an ordering such as x < 'b' falls through to
    // false.
    const std::string left_text = as_text(left);
    const std::string right_text = as_text(right);
    if (node.op == TokenType::EQ) {
        return left_text == right_text;
    }
    if (node.op == TokenType::NEQ) {
        return left_text != right_text;
    }
    return false;
}

/// The patterns of the templates, compiled once per thread: a control runs
/// one pattern over thousands of features.  Invalid patterns are kept as null.
const kal::re::Regex* cached_pattern(const std::string& pattern) {
    // Being thread-local, the cache needs no lock. The returned pointer belongs to the cache and
    // is good only until a later call clears it, so use it at once and do not store it.
    thread_local std::map<std::string, std::shared_ptr<const kal::re::Regex>> cache;
    const auto found = cache.find(pattern);
    if (found != cache.end()) {
        return found->second.get();
    }
    // The whole cache is dropped once it holds 256 patterns and a new one arrives. That bounds
    // memory when patterns come from property values, at the price of compiling the current ones
    // again.
    if (cache.size() >= 256) {
        cache.clear();
    }
    std::shared_ptr<const kal::re::Regex> compiled;
    try {
        compiled = std::make_shared<const kal::re::Regex>(kal::re::Regex::compile_limited(pattern));
    } catch (const ValueError&) {
        compiled = nullptr;
    }
    // A null entry is stored too, so an invalid pattern is compiled and rejected once rather than
    // for each feature.
    return cache.emplace(pattern, std::move(compiled)).first->second.get();
}

/// regexp_match(value, pattern): whether the pattern matches at the start of
/// the value.  False without two arguments, for a missing value or pattern and
/// for an invalid pattern.  An integer in either place is a failure, and so is
/// a match that reaches its limits: never a silent "no match".
bool regexp_matches(const FunctionCall& node, const Subject& obj, const NsMap& ns) {
    if (node.args.size() < 2) {
        return false;
    }
    const OperandValue value = resolve(*node.args[0], obj, ns);
    const OperandValue pattern = resolve(*node.args[1], obj, ns);
    if (is_none(value) || is_none(pattern)) {
        return false;
    }
    if (!std::holds_alternative<std::string>(value) ||
        !std::holds_alternative<std::string>(pattern)) {
        throw TypeError("regexp_match: wartosc i wzorzec musza byc tekstem, otrzymano liczbe");
    }
    const std::string& pattern_text = std::get<std::string>(pattern);
    // Fetched after both arguments are resolved: a nested regexp_match in an argument uses the
    // same cache and could clear it, leaving an earlier pointer dangling.
    const kal::re::Regex* regex = cached_pattern(pattern_text);
    if (regex == nullptr) {
        return false;
    }
    const auto outcome = regex->try_match(std::get<std::string>(value));
    if (outcome.limit_exceeded) {
        throw RuntimeError("regexp_match: przekroczono limit dopasowania wzorca " +
                           kal::py::py_repr_text(pattern_text));
    }
    return outcome.match.has_value();
}

// For a or b or c the tree is ((a or b) or c), so the spine holds the outer node, then the inner
// one. Walking it in reverse starts with a, joins b, then c. Each node applies its own operator,
// so a and b or c is computed as (a and b) or c.
bool evaluate_chain(const BinaryOp& top, const Subject& obj, const NsMap& ns) {
    if (top.left->kind != NodeKind::BinaryOp) {
        // Both sides are always evaluated: a failing right side fails the whole.
        const bool left = evaluate_subject(*top.left, obj, ns);
        const bool right = evaluate_subject(*top.right, obj, ns);
        return top.op == "and" ? (left && right) : (left || right);
    }
    // The left spine of a chain, outermost first; evaluated from the innermost
    // operand outwards, left before right, without recursion along the spine.
    std::vector<const BinaryOp*> spine{&top};
    while (spine.back()->left->kind == NodeKind::BinaryOp) {
        spine.push_back(static_cast<const BinaryOp*>(spine.back()->left.get()));
    }
    bool value = evaluate_subject(*spine.back()->left, obj, ns);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        // Both sides are always evaluated: a failing right side fails the whole.
        const bool right = evaluate_subject(*(*it)->right, obj, ns);
        value = (*it)->op == "and" ? (value && right) : (value || right);
    }
    return value;
}

// Both branches must choose the same child, or a rule would give different results with and
// without a table. Keep this rule and FeatureTable::property in step.
std::optional<std::string> child_text(const Subject& obj, const std::string& attr_name,
                                      const NsMap& ns) {
    if (obj.table != nullptr) {
        // The table read the children by the same rule, with this map.
        const auto child = obj.table->property(obj.index, attr_name);
        return child ? child->text() : std::nullopt;
    }
    const auto register_ns = ns.find("obj");
    const std::string_view register_uri =
        register_ns != ns.end() ? std::string_view(register_ns->second) : std::string_view();
    // One pass over the children: a property in the class's register
    // namespace is final, even without text; otherwise the first of that
    // local name in any namespace.
    std::optional<kal::xml::Element> in_register;
    std::optional<kal::xml::Element> by_local_name;
    obj.element.each_element_child([&](const kal::xml::Element& child) {
        if (child.local_name_view() != attr_name) {
            return true;
        }
        // Wins even over an earlier child of the same local name. With children g:name and then
        // obj:name, the first is remembered as a fallback, then the second replaces it and ends
        // the walk.
        if (register_ns != ns.end() && child.namespace_uri_view() == register_uri) {
            in_register = child;
            return false;
        }
        if (!by_local_name) {
            by_local_name = child;
            // Without a register namespace the first match decides.
            return register_ns != ns.end();
        }
        return true;
    });
    // An empty result from text() is returned as it is: a register property without text hides a
    // filled one from another namespace.
    if (in_register) {
        return in_register->text();
    }
    if (by_local_name) {
        return by_local_name->text();
    }
    return std::nullopt;
}

// Reads the element's tree even when the subject comes from a table, since the table keeps direct
// children only.
std::optional<std::string> geometry_type(const Subject& obj, const NsMap& ns) {
    const auto element = shape_readers::find_geometry_element(obj.element, ns);
    if (!element) {
        return std::nullopt;
    }
    return shape_readers::detect_geometry_type(*element);
}

// Turns an operand into a value without judging it; none is an ordinary result here, not an error.
OperandValue resolve(const ASTNode& node, const Subject& obj, const NsMap& ns) {
    switch (node.kind) {
    case NodeKind::Identifier: {
        auto text = child_text(obj, static_cast<const Identifier&>(node).name, ns);
        if (!text) {
            return std::monostate{};
        }
        return std::move(*text);
    }
    case NodeKind::Literal: {
        const auto& literal = static_cast<const Literal&>(node);
        // A number literal leaves here as its source text; evaluate_comparison turns it into a
        // double when it stands on the right.
        if (literal.typ == "null" || !literal.value) {
            return std::monostate{};
        }
        return *literal.value;
    }
    case NodeKind::GeometryRef:
        // A fixed marker text; the feature is not searched for a geometry at this point.
        return std::string("__geometry__");
    case NodeKind::FunctionCall:
        return function_value(static_cast<const FunctionCall&>(node), obj, ns);
    // Conditions used as operands have no value. In try(a = 1, 'x') the first argument resolves to
    // none, so the result is 'x'.
    default:
        return std::monostate{};
    }
}

// The condition form of a call. It must recognise the same names as function_value, or a function
// would work in one position and not in the other.
bool call_function(const FunctionCall& node, const Subject& obj, const NsMap& ns) {
    const std::string& name = node.lowered_name;
    if (name == "geometry_type") {
        const auto type = geometry_type(obj, ns);
        return type && !type->empty();
    }
    if (name == "regexp_match") {
        return regexp_matches(node, obj, ns);
    }
    if (name == "try") {
        if (node.args.empty()) {
            return false;
        }
        // Only the first argument counts here; a second one acts as a fallback in the value form
        // and is not evaluated in this one.
        return !is_none_or_empty(resolve(*node.args[0], obj, ns));
    }
    return false;
}

// The operand form of a call. Unknown names give none instead of an error, so a misspelt function
// behaves like a missing property.
OperandValue function_value(const FunctionCall& node, const Subject& obj, const NsMap& ns) {
    const std::string& name = node.lowered_name;
    if (name == "geometry_type") {
        auto type = geometry_type(obj, ns);
        if (!type) {
            return std::monostate{};
        }
        return std::move(*type);
    }
    if (name == "regexp_match") {
        // As an integer, the result compares with a number literal: regexp_match(x, 'A') = 1
        // becomes 1.0 == 1.0 on a match.
        return std::int64_t{regexp_matches(node, obj, ns) ? 1 : 0};
    }
    if (name == "try") {
        if (!node.args.empty()) {
            OperandValue first = resolve(*node.args[0], obj, ns);
            if (!is_none_or_empty(first)) {
                return first;
            }
            if (node.args.size() >= 2) {
                // Returned unchecked, so the result may still be none or empty. The second
                // argument is resolved only when the first gives nothing, so its failures stay
                // hidden until then.
                return resolve(*node.args[1], obj, ns);
            }
        }
        return std::monostate{};
    }
    return std::monostate{};
}

bool evaluate_subject(const ASTNode& node, const Subject& obj, const NsMap& ns) {
    switch (node.kind) {
    case NodeKind::BinaryOp:
        return evaluate_chain(static_cast<const BinaryOp&>(node), obj, ns);
    case NodeKind::UnaryOp:
        // Plain negation without a third "unknown" state: for a missing x, x > 5 is false and
        // therefore NOT x > 5 is true.
        return !evaluate_subject(*static_cast<const UnaryOp&>(node).operand, obj, ns);
    case NodeKind::IsNull: {
        const auto& test = static_cast<const IsNull&>(node);
        const OperandValue value = resolve(*test.expr, obj, ns);
        const auto* text = std::get_if<std::string>(&value);
        // An empty text and exactly one space count as null; two spaces do not.
        const bool null = is_none(value) || (text != nullptr && (text->empty() || *text == " "));
        return test.negated ? !null : null;
    }
    case NodeKind::InList: {
        const auto& test = static_cast<const InList&>(node);
        const OperandValue value = resolve(*test.expr, obj, ns);
        bool found = false;
        for (const auto& item : test.values) {
            // Every item is resolved, also after a match.
            if (resolve(*item, obj, ns) == value) {
                found = true;
            }
        }
        return test.negated ? !found : found;
    }
    case NodeKind::Comparison:
        return evaluate_comparison(static_cast<const Comparison&>(node), obj, ns);
    case NodeKind::FunctionCall:
        return call_function(static_cast<const FunctionCall&>(node), obj, ns);
    // A bare property name or literal is no condition and counts as false, even when it has a
    // value.
    default:
        return false;
    }
}

} // namespace

std::optional<std::string> detail::find_child_text(const kal::xml::Element& obj,
                                                   const std::string& attr_name, const NsMap& ns) {
    // Without a table the subject reads straight from the element; the wrappers below work the
    // same way.
    return child_text(Subject{obj}, attr_name, ns);
}

std::optional<std::string> detail::get_geometry_type(const kal::xml::Element& obj,
                                                     const NsMap& ns) {
    return geometry_type(Subject{obj}, ns);
}

OperandValue detail::resolve_value(const ASTNode& node, const kal::xml::Element& obj,
                                   const NsMap& ns) {
    return resolve(node, Subject{obj}, ns);
}

bool detail::eval_function(const FunctionCall& node, const kal::xml::Element& obj,
                           const NsMap& ns) {
    return call_function(node, Subject{obj}, ns);
}

OperandValue detail::eval_function_value(const FunctionCall& node, const kal::xml::Element& obj,
                                         const NsMap& ns) {
    return function_value(node, Subject{obj}, ns);
}

bool evaluate(const ASTNode& node, const kal::xml::Element& obj, const NsMap& ns) {
    return evaluate_subject(node, Subject{obj}, ns);
}

bool evaluate(const ASTNode& node, const FeatureTable& table, std::size_t index) {
    // The element, table and index must describe the same feature, because geometry is read from
    // the element and properties from the table. An index past the end throws std::out_of_range
    // from feature().
    return evaluate_subject(node, Subject{table.feature(index), &table, index}, table.ns());
}

bool check_expression(std::string_view sql, const kal::xml::Element& obj,
                      const std::string& gml_class) {
    const NsMap ns = detail::get_ns_for_class(gml_class);
    // The tree lives just for this call; to test many features, compile once and call evaluate()
    // instead.
    const NodePtr tree = compile_expression(sql);
    return evaluate(*tree, obj, ns);
}

} // namespace kal::conformance::formula_evaluator
