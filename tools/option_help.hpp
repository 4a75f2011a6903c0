#pragma once

// The texts of the host's help: one line per option of every command and
// document kind, and the paragraphs a command's help adds after its
// summary (the summary of each document kind is its row of
// dossier_core/document_types.hpp).  One table for all, so that a
// command's help and `kalviron document KIND --help` say the same of an
// option the commands share.

#include <string>

namespace kal::tools {

/// The one-line description of `option` ("--out") in the help of `command`
/// ("validate", "document wzde-dzialki"): the command's own when it has one,
/// else the one the commands share; empty when there is none.
std::string option_description(const std::string& command, const std::string& option);

/// The paragraphs the help of `command` prints after its summary (what its
/// inputs are, which document reads which); empty when none.
std::string help_details(const std::string& command);

} // namespace kal::tools
