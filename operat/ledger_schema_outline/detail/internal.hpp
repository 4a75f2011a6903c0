#pragma once

// Shared among ledger_schema_outline's own sources only.

#if !defined(KAL_INSIDE_LEDGER_SCHEMA_OUTLINE)
#error "for kal_ledger_schema_outline and its tests only (docs/layout.md)"
#endif

#include <functional>
#include <string>

#include "common/value/value.hpp"

namespace kal::operat::ledger_schema_outline::detail {

/// What loading binds.
struct Bindings {
    /// `decision` of operat.ledger_change_outline.
    std::function<Value(const std::string&, const std::string&, const std::string&,
                        const std::string&, const Value&, const Value&, const std::string&)>
        decision;
};

/// The bindings of the loaded module (loading it first when needed).
const Bindings& bound();

} // namespace kal::operat::ledger_schema_outline::detail
