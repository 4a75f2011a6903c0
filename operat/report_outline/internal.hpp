#pragma once

// Shared among report_outline's own sources only.

#include <functional>
#include <string>

#include "common/value/value.hpp"

namespace kal::operat::report_outline::detail {

/// What loading binds.
struct Bindings {
    /// `_decision` of operat.ledger_change_outline.
    std::function<Value(const std::string&, const std::string&, const std::string&,
                        const std::string&, const Value&, const Value&, const std::string&)>
        decision;
};

/// The bindings of the loaded module (loading it first when needed).
const Bindings& bound();

} // namespace kal::operat::report_outline::detail
