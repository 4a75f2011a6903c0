#pragma once

// The host's quiet switch of the console facade (common/core/console.hpp).
// Quiet: the progress lines are dropped where no capture collects them (a
// note and a warning are always printed), and loggers without a handler
// drop their records below a warning, as a host asked to print only
// warnings, errors and results wants; console::err_line() is never quiet.
// Default: off.

#include <string_view>

namespace kal::console {

/// Turns the quiet switch on or off for the whole process.
void set_quiet(bool quiet) noexcept;
/// Whether the quiet switch is on.
bool quiet() noexcept;

} // namespace kal::console
