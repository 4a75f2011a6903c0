#pragma once

// The host's quiet switch of the console facade (common/core/console.hpp).
// Quiet: console::line() drops its lines where no capture collects them,
// except those the host's test of set_kept_when_quiet() keeps (the lines
// that warn or report an error), and loggers without a handler drop their
// records below a warning, as a host asked to print only warnings, errors
// and results wants; console::err_line() is never quiet.  Default: off.

#include <string_view>

namespace kal::console {

void set_quiet(bool quiet) noexcept;
bool quiet() noexcept;

/// Whether a quiet console still prints the line `text`.
using KeptWhenQuiet = bool (*)(std::string_view text);
/// Installs the test (null: a quiet console drops every line); the host
/// decides which lines warn.  Default: null.
void set_kept_when_quiet(KeptWhenQuiet keep) noexcept;

} // namespace kal::console
