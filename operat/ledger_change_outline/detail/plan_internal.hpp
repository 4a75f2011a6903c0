#pragma once

// Shared among ledger_change_outline's own sources only: the helpers of the
// subject-parcel rules that plan building uses besides the public ones.

#if !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE)
#error "for kal_ledger_change_outline and its tests only (docs/layout.md)"
#endif

#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::operat::ledger_change_outline::detail {

/// `bazy_ze_zmianami`: those of "EGIB", "BDOT500", "GESUT", in this order,
/// whose entry in the analysis's `bazy_ze_zmianami` is present and not zero
/// or empty; a missing or empty map gives none.
std::vector<std::string> bazy_ze_zmianami(const Value& analiza);

/// The texts of a list or tuple joined with `separator`, as the host
/// language's str.join: kal::TypeError for an element that is no text or a
/// value that is no sequence.
std::string join_texts(const Value& texts, const std::string& separator);

} // namespace kal::operat::ledger_change_outline::detail
