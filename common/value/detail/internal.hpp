#pragma once

// Shared among the sources of common/value only: the digit-string step that
// the exact decimals and the rounding of numbers both take.

#if !defined(KAL_INSIDE_COMMON_VALUE)
#error "for kal_common_value and its tests only (docs/layout.md)"
#endif

#include <string>

namespace kal::py::detail {

/// Adds one unit in the last place of a string of decimal digits; the result
/// may gain a digit ("199" gives "200", "999" gives "1000").
void increment_digits(std::string& digits);

} // namespace kal::py::detail
