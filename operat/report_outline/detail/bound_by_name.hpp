#pragma once

// Included by report_outline and by ledger_change_outline and technical_report, which bind it.
//
// The names of report_outline that the cadastral update planner binds by
// name when its operations run: the module object registered under
// MODULE_NAME when the module loads.  Header-only, so that the planner can
// find the module through the registry without linking it (the two modules
// use each other).  A test may blank a member to reproduce a module that
// lacks it.

#if !defined(KAL_INSIDE_REPORT_OUTLINE) && !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE) &&           \
    !defined(KAL_INSIDE_DOSSIER_CORE)
#error                                                                                             \
    "for kal_report_outline and its tests, kal_ledger_change_outline and kal_dossier_core only (docs/layout.md)"
#endif

#include <functional>

#include "common/value/value.hpp"

namespace kal::operat::report_outline {

/// The module's qualified name.
inline constexpr const char* MODULE_NAME = "operat.report_outline";

struct ModuleApi {
    /// `parse_date` (text): the date written dd.mm.rrrr, or kal::ValueError.
    std::function<Value(const Value&)> parse_date;
    /// `kontrola_na_punkcie_granicznym` (pomiar): whether the control
    /// measurement was taken on a boundary point.
    std::function<bool(const Value&)> kontrola_na_punkcie_granicznym;
};

} // namespace kal::operat::report_outline
