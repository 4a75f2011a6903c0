// One control of a template on a parsed file.

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::conformance_runner {

namespace {

namespace fe = kal::conformance::formula_evaluator;
namespace pl = kal::conformance::predicate_library;

// Runs one control and turns whatever happens into entries of a ControlResult. detail::run_control
// chooses by the parameter type: a rule function gets the whole root, while an expression is
// compiled once and evaluated on each object of the class. RunContext keeps the object lists and
// feature tables by class, so controls sharing a context search the tree once per class. Failures
// land in the same list as findings, marked technical and with an empty phrase, and they clear
// `executed`.
ValidationError failure(const Control& ctrl, const std::string& gml_id, const std::string& detail) {
    return ValidationError{ctrl.id, gml_id, "", detail, true};
}

} // namespace

// A null store is replaced by a fresh one, so m_children is set whichever way the context is made.
detail::RunContext::RunContext(const kal::xml::Element& root,
                               std::shared_ptr<fe::FeatureChildren> children)
    : m_root(root), m_ns(pl::detail::build_ns(root)),
      m_children(children ? std::move(children) : std::make_shared<fe::FeatureChildren>()) {}

// The reference stays valid while other classes are added, because std::map does not move its
// nodes. A class without objects is remembered too, as an empty list, and is not searched again.
const std::vector<kal::xml::Element>& detail::RunContext::objects_of(const std::string& gml_class) {
    const auto found = m_objects.find(gml_class);
    if (found != m_objects.end()) {
        return found->second;
    }
    return m_objects.emplace(gml_class, pl::detail::find_objects_by_class(m_root, gml_class, m_ns))
        .first->second;
}

// Built from the list of objects_of and cached the same way; the tables of all classes are given
// the same m_children.
const fe::FeatureTable& detail::RunContext::features_of(const std::string& gml_class) {
    const auto found = m_features.find(gml_class);
    if (found != m_features.end()) {
        return found->second;
    }
    fe::FeatureTable table(objects_of(gml_class), fe::detail::get_ns_for_class(gml_class),
                           m_children);
    return m_features.emplace(gml_class, std::move(table)).first->second;
}

void detail::run_expression_control(const Control& ctrl, RunContext& context, ControlResult& cr) {
    (void)context.objects_of(ctrl.gml_class);
    // The class lookup comes before the compilation, so an exception from it leaves this function
    // before a syntax error could be recorded.
    fe::NodePtr tree;
    try {
        // An entry in the table wins over the template: for bdot500_b1_k5 the template's own text
        // is not compiled at all.
        const auto fix = KNOWN_TEMPLATE_EXPRESSION_FIXES().find(ctrl.id);
        tree = fe::compile_expression(
            fix != KNOWN_TEMPLATE_EXPRESSION_FIXES().end() ? fix->second : ctrl.parameter.sql);
    } catch (const ExpressionSyntaxError& error) {
        // A syntax error gives one entry for the whole control, and no object is evaluated.
        cr.executed = false;
        cr.errors.push_back(failure(ctrl, "[BLAD_KONTROLI]",
                                    std::string("Blad parsowania wyrazenia: ") + error.what()));
        return;
    }
    // Outside the try blocks: a failure while building the table goes to the caller, and
    // detail::run_control records it as a single entry.
    const fe::FeatureTable& features = context.features_of(ctrl.gml_class);
    for (std::size_t index = 0; index < features.size(); ++index) {
        const kal::xml::Element& object = features.feature(index);
        // The gml:id is read only for an entry: reading it cannot fail, and
        // most objects give none.
        try {
            // The expression describes the fault, so true means a finding. With the bdot500_b1_k5
            // text, an object with rodzajBudowli 'd' and a Line geometry is reported.
            if (fe::evaluate(*tree, features, index)) {
                cr.errors.push_back(
                    ValidationError{ctrl.id, pl::detail::get_gml_id(object), ctrl.error_phrase});
            }
        } catch (const kal::Error& error) {
            // One failing object marks the whole control as not executed, yet the loop goes on. If
            // the second of three objects throws, the findings of the first and third are still
            // kept.
            cr.executed = false;
            cr.errors.push_back(failure(ctrl, pl::detail::get_gml_id(object),
                                        std::string("Blad ewaluacji: ") + error.what()));
        } catch (const std::exception& error) {
            cr.executed = false;
            cr.errors.push_back(failure(ctrl, pl::detail::get_gml_id(object),
                                        std::string("Blad ewaluacji: ") + error.what()));
        }
    }
}

ControlResult detail::run_control(const Control& ctrl, RunContext& context) {
    ControlResult result{ctrl.id, ctrl.name, ctrl.gml_class, ctrl.error_phrase};
    const auto record = [&](const char* message) {
        result.executed = false;
        result.errors.push_back(
            failure(ctrl, "[BLAD_KONTROLI]", std::string("Blad wykonania reguly: ") + message));
    };
    try {
        const std::string& typ = ctrl.parameter.typ;
        if (typ == "pythonFunction") {
            for (const auto& text :
                 pl::run_python_function(ctrl.parameter.sql, context.root(), ctrl.gml_class)) {
                // Each text the rule function returns takes the place of the gml_id in the entry.
                result.errors.push_back(ValidationError{ctrl.id, text, ctrl.error_phrase});
            }
        } else if (typ == "QgsExpression" || typ == "QgsExpressionWithJoin" ||
                   typ == "PyExpression") {
            run_expression_control(ctrl, context, result);
        } else {
            // Thrown for the handlers below, so an unknown type ends as a technical entry of this
            // control. Entries added before an exception stay in the result.
            throw NotImplementedError("Nieobslugiwany typ kontroli: " + typ);
        }
    } catch (const kal::Error& error) {
        record(error.what());
    } catch (const std::exception& error) {
        record(error.what());
    }
    return result;
}

// The context lives for this call only; running many controls this way repeats the class searches
// that a shared RunContext saves.
ControlResult ConformanceRunner::run_control(const Control& ctrl, const kal::xml::Element& root,
                                             const std::string& /*gml_type*/) const {
    detail::RunContext context(root);
    return detail::run_control(ctrl, context);
}

// Unlike run_control, this lets exceptions from the class lookup and the table building reach the
// caller.
void ConformanceRunner::run_expression_control(const Control& ctrl, const kal::xml::Element& root,
                                               ControlResult& cr) const {
    detail::RunContext context(root);
    detail::run_expression_control(ctrl, context, cr);
}

} // namespace kal::conformance::conformance_runner
