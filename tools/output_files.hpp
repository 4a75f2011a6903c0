#pragma once

// Writing the files that the subcommands make (--out and the like): the
// content goes to a temporary file beside the target, which replaces the
// target only when everything was written, so a failed run leaves a file
// the user already has as it was and no temporary file behind.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// Writes several files at once, each (path, bytes) through a temporary file
/// beside it; the targets are replaced only after every file was written,
/// so a run that cannot write one of them leaves all the files the user
/// already has as they were.  A target that is a symbolic link is written
/// where the link points; one that exists and is no regular file is
/// refused.  False after the message of write_output_file.
bool write_output_files(std::string_view command,
                        const std::vector<std::pair<std::string, std::string>>& files);

} // namespace kal::tools
