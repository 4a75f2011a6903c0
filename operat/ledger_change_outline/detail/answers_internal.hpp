#pragma once

// The pieces of the answer check that the planner's own sources share.

#if !defined(KAL_INSIDE_LEDGER_CHANGE_OUTLINE)
#error "for kal_ledger_change_outline and its tests only (docs/layout.md)"
#endif

#include <string>
#include <string_view>

#include "common/value/value.hpp"

namespace kal::operat::ledger_change_outline::detail {

/// The answer text: the text form of a truthy answer, else the empty text,
/// without surrounding white space.
std::string answer_text(const Value& answer);

/// The path as the platform's path type prints it: empty and "." components
/// and a trailing separator dropped, separators single; "." for nothing.
std::string printed_path(std::string_view path);

/// The normal form an answer and an option value are matched by: runs of
/// white space become single blanks, the ends are stripped, and the text is
/// case-folded.
std::string choice_normal_form(std::string_view text);

} // namespace kal::operat::ledger_change_outline::detail
