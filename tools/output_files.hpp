#pragma once

// Writing the files that the subcommands make (--out and the like): the
// content goes to a temporary file beside the target, which replaces the
// target only when everything was written, so a failed run leaves a file
// the user already has as it was and no temporary file behind.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kal::tools {

/// Whether the files at `paths`, which a run writes after its save into the
/// project (--save with --out or --out-dir, a read's --out), may be written, checked before
/// the save: their folders and the host's check of the files written for the
/// user (fs::written_file_refusal: a project database, its companion, a
/// folder marker, a project's file, a catalogued file) as write_output_file()
/// checks them (a missing folder of an --out-dir set
/// taken as the one the run makes, with `folder_made`), and a file under
/// the OPERAT/ folder of a project refused, where the save writes.  False
/// after the message of write_output_file.
bool outputs_allowed_before_save(std::string_view command, const std::vector<std::string>& paths,
                                 bool folder_made = false);

/// The sentence of outputs_allowed_before_save() refusing the file at
/// `path` ("nie można zapisać pliku <path> (<reason>)"), or nothing; for a
/// run that writes into the project (a read that moves a document into its
/// folder) before it writes the file.
std::optional<std::string> output_refusal_before_save(const std::string& path,
                                                      bool folder_made = false);

/// Writes the file at `path` with `write`, through a temporary file beside
/// it that is renamed onto it after success, the earlier file kept under a
/// hidden name until the new name is on the disk and put back when that
/// fails.  A file that the host's check refuses (fs::written_file_refusal) is
/// not written.  A target that is a symbolic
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
