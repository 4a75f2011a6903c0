#pragma once

// The host's quiet switch of the console facade (common/core/console.hpp).
// Quiet: console::line() drops its lines where no capture collects them, and
// loggers without a handler drop their records below a warning, as a host
// asked to print only warnings, errors and results wants; console::err_line()
// is never quiet.  Default: off.

namespace kal::console {

void set_quiet(bool quiet) noexcept;
bool quiet() noexcept;

} // namespace kal::console
