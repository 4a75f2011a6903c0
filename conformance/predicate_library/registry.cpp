// The rule-function registry and its dispatcher.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "conformance/predicate_library/predicate_library.hpp"

namespace kal::conformance::predicate_library {

namespace {

using Root = const kal::xml::Element&;

// Turns the text of a control into a call of the rule it names. Rules that need only the root are
// wrapped by root_only(), which takes the function as a template argument and drops the class
// text, so the entries share one signature. A rule with a further parameter, even a defaulted one,
// does not fit that template and gets its own lambda. run_python_function() cuts the name out of
// the text, finds it in the table and runs the rule.
template <RuleResult (*Rule)(Root)> RuleFunction root_only() {
    return [](Root root, const std::string&) { return Rule(root); };
}

} // namespace

const std::vector<std::pair<std::string, RuleFunction>>& FUNCTION_REGISTRY() {
    // Built on the first call and never changed afterwards, so pointers to its entries stay valid
    // for callers.
    static const std::vector<std::pair<std::string, RuleFunction>> registry = {
        {"kontrolaGeometriiGML_luki",
         [](Root root, const std::string& klasa) {
             return kontrolaGeometriiGML_luki(root, klasa);
         }},
        {"kontrolaGeometriaOtWody", root_only<kontrolaGeometriaOtWody>()},
        {"kontrolaGeometriaOtWody2", root_only<kontrolaGeometriaOtWody2>()},
        {"KontrolaAtrybutuGeometriaBudynek", root_only<KontrolaAtrybutuGeometriaBudynek>()},
        {"KontrolaAtrybutuKlasouzytek", root_only<KontrolaAtrybutuKlasouzytek>()},
        {"KontrolaAtrybutuKlasouzytek2", root_only<KontrolaAtrybutuKlasouzytek2>()},
        {"KontrolaAtrybutuKlasouzytek3", root_only<KontrolaAtrybutuKlasouzytek3>()},
        {"KontrolaAtrybutuKlasouzytek4", root_only<KontrolaAtrybutuKlasouzytek4>()},
        {"KontrolaAtrybutuKlasouzytek6", root_only<KontrolaAtrybutuKlasouzytek6>()},
        {"KontrolaGeometriaSchody", root_only<KontrolaGeometriaSchody>()},
        {"kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny",
         root_only<kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny>()},
        {"kontrolaRelacjiGESRzedna", root_only<kontrolaRelacjiGESRzedna>()},
        // Through the dispatcher the coverage rule never has a base tree.
        {"jednostkaEwidencyjnaFullCoverage",
         [](Root root, const std::string&) { return jednostkaEwidencyjnaFullCoverage(root); }},
    };
    return registry;
}

const RuleFunction* find_rule(std::string_view name) {
    // Binding by reference matters: the address returned is that of the stored function, whereas a
    // copy would be gone after the loop step. Names must match in case, and the registered ones
    // begin with both "k" and "K".
    for (const auto& [key, rule] : FUNCTION_REGISTRY()) {
        if (key == name) {
            return &rule;
        }
    }
    return nullptr;
}

RuleResult run_python_function(const std::string& func_sql, const kal::xml::Element& root,
                               const std::string& klasa) {
    const auto text = kal::text::py_strip(func_sql);
    const auto paren = text.find('(');
    // Stripped a second time because a space may stand before the parenthesis: "
    // KontrolaGeometriaSchody (x)" is cut to "KontrolaGeometriaSchody " and then trimmed. Text
    // that is empty or begins with "(" leaves an empty name, which ends in the exception below.
    const auto name =
        kal::text::py_strip(paren == std::string::npos ? std::string_view(text)
                                                       : std::string_view(text).substr(0, paren));
    const auto* rule = find_rule(name);
    if (rule == nullptr) {
        throw kal::NotImplementedError("Nieobslugiwana funkcja: " + name);
    }
    return (*rule)(root, klasa);
}

} // namespace kal::conformance::predicate_library
