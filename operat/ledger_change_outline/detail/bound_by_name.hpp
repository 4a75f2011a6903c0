#pragma once

// Included by ledger_change_outline and by ledger_schema_outline, report_outline and drawing_lists.
//
// The names of ledger_change_outline that the export and report step
// planners bind: the module object registered under MODULE_NAME when the
// module loads.  A test may blank a member to reproduce a module that lacks
// it.

#if !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE) && !defined(KAL_INSIDE_LEDGER_SCHEMA_OUTLINE) &&    \
    !defined(KAL_INSIDE_REPORT_OUTLINE) && !defined(KAL_INSIDE_DOSSIER_CORE)
#error                                                                                             \
    "for kal_ledger_change_outline and its tests, kal_ledger_schema_outline, kal_report_outline and kal_dossier_core only (docs/layout.md)"
#endif

#include <functional>
#include <memory>
#include <string>

#include "common/value/value.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

struct ModuleApi {
    std::function<Value(const std::string&, const std::string&, const std::string&,
                        const std::string&, const Value&, const Value&, const std::string&)>
        decision;
    std::function<std::vector<std::string>(const Entity&)> attr_changes;
    std::function<double(const Entity&)> shape_diff_m2;
    std::function<std::string(const Value&)> krotki_numer;
    double SHAPE_TOL_M2 = ledger_change_outline::SHAPE_TOL_M2;
};

/// The module object with every name set to this module's own operation.
std::shared_ptr<ModuleApi> make_module_api();

/// `decision` as a step planner binds it when it loads: the planner is loaded
/// first, then its module object must be registered and offer the name
/// (ImportError otherwise).
decltype(ModuleApi::decision) bind_decision_at_load();

} // namespace kal::operat::ledger_change_outline
