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

/// Whether the file at `path` may be written by a command: false, after the
/// message of write_output_file naming the document, when it resolves to a
/// file that the catalogue of the registered project database names (a
/// document's file, or an archive copy of one of its versions: such a file
/// is replaced only by a new version of its document).
bool output_file_allowed(std::string_view command, const std::string& path);

/// Writes the file at `path` with `write`, through a temporary file beside
/// it that is renamed onto it after success, the earlier file kept under a
/// hidden name until the new name is on the disk and put back when that
/// fails.  A file that output_file_allowed() refuses is not written.  A target that is a symbolic
/// link is written where the link points; one that is no regular file (a
/// terminal, a pipe, /dev/null) is written directly.  False after the
/// message "kalviron <command>: nie mozna zapisac pliku <path>" (with the
/// reason in parentheses when one is known) when the file cannot be made,
/// the writing fails (a full disk, for one) or `write` throws a kal::Error.
bool write_output_file(std::string_view command, const std::string& path,
                       const std::function<void(std::ostream&)>& write);

/// Writes several files at once, each (path, bytes) through a temporary file
/// beside it; the targets are replaced as one set only after every file was
/// written, and a failure at any rename or folder sync puts every earlier
/// file back, so a run that cannot write one of them leaves all the files
/// the user already has as they were.  A target that is a symbolic link is written
/// where the link points; one that exists and is no regular file is
/// refused.  False after the message of write_output_file.
bool write_output_files(std::string_view command,
                        const std::vector<std::pair<std::string, std::string>>& files);

} // namespace kal::tools
