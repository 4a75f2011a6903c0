#pragma once

// What a command of the host may write, as its entry of the command table
// (tools/commands.hpp) or of the document kinds (tools/document_kinds.hpp)
// says.  The checks of tools/tests run every entry under strace against these
// marks, and the fault sweep takes its writing commands from them.

#include <string>
#include <vector>

namespace kal::tools {

/// One mark: the kinds of file a run may write, and the word of its command
/// line that switches them on.
struct Writes {
    /// The project database and its companions (-wal, -shm, -journal).
    bool database = false;
    /// A file of the project folder: OPERAT/, ARCHIWUM_WERSJI/, its marker.
    bool project_file = false;
    /// A file the user names: --out, --out-dir, an export's or the demo's
    /// folder.
    bool user_file = false;
    /// An option ("--save") or an action ("save") that a run must name for the
    /// mark to hold; empty when every run may write them.
    std::string when;
    /// Options a run must name none of for the mark to hold (a document
    /// kind's default file, written by a run without --out and --save).
    std::vector<std::string> unless{};
};

using WriteMarks = std::vector<Writes>;

/// The marks of a document kind that writes its --out file (or --out-dir
/// folder, `out`), its default file in the working folder (its files, for
/// a folder) when neither `out` nor --save is given and, with --save,
/// stores the document in the project.
inline WriteMarks document_writes(const std::string& out = "--out") {
    return {Writes{.user_file = true, .when = out},
            Writes{.user_file = true, .when = {}, .unless = {out, "--save"}},
            Writes{.database = true, .project_file = true, .when = "--save"}};
}

} // namespace kal::tools
