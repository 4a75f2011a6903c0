#pragma once

// Writing the files that the subcommands make (--out and the like): the
// content goes to a temporary file beside the target, which replaces the
// target only when everything was written, so a failed run leaves a file
// the user already has as it was and no temporary file behind.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kal::tools {

/// Writes the file at `path` with `write`, through a temporary file beside
/// it that is renamed onto it after success.  A target that is a symbolic
/// link is written where the link points; one that is no regular file (a
/// terminal, a pipe, /dev/null) is written directly.  False after the
/// message "kalviron <command>: nie mozna zapisac pliku <path>" (with the
/// reason in parentheses when one is known) when the file cannot be made,
/// the writing fails (a full disk, for one) or `write` throws a kal::Error.
bool write_output_file(std::string_view command, const std::string& path,
                       const std::function<void(std::ostream&)>& write);

} // namespace kal::tools
