#pragma once

// Included by ledger_schema_outline and by ledger_change_outline, which binds these names.
//
// The names of ledger_schema_outline that the cadastral update planner binds
// by name when its operations run: the module object registered under
// MODULE_NAME when the module loads.  Header-only, so that the planner can
// find the module through the registry without linking it (the two modules
// use each other).  A test may blank a member to reproduce a module that
// lacks it.

#if !defined(KAL_INSIDE_LEDGER_SCHEMA_OUTLINE) && !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE)
#error                                                                                             \
    "for kal_ledger_schema_outline and its tests and kal_ledger_change_outline only (docs/layout.md)"
#endif

#include <functional>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::operat::ledger_schema_outline {

/// The module's qualified name.
inline constexpr const char* MODULE_NAME = "operat.ledger_schema_outline";

struct ModuleApi {
    /// `bazy_ze_zmianami` (entities): register key -> number of changed objects.
    std::function<Value(const std::vector<kal::host::sheet_items::EntityPtr>&)> bazy_ze_zmianami;
    /// `sprawdz_odpowiedz_gml` (decision, answer): the value to store.
    std::function<Value(const Value&, const Value&)> sprawdz_odpowiedz_gml;
    /// `zrodla_z_odpowiedzi` (answer): register -> file, empty for a plain answer.
    std::function<Value(const Value&)> zrodla_z_odpowiedzi;
    /// `sprawdz_zrodlo_per_baza` (decision, answer): the checked answer text.
    std::function<Value(const Value&, const Value&)> sprawdz_zrodlo_per_baza;
};

} // namespace kal::operat::ledger_schema_outline
