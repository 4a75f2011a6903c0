#pragma once

// The kinds of `kalviron document KIND ...`: each source file that offers a
// document kind registers it with a static DocumentKindRegistration.  The
// command reads the arguments every kind shares (--project, --id, --out,
// --data-dokumentu) and those the kind names, opens the project database
// and hands over.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "tools/command_writes.hpp"
#include "tools/option_table.hpp"

namespace kal::tools {

/// What one run of `kalviron document` asks for.
struct DocumentRequest {
    std::string kind;
    /// The project database file, already opened as the database of the run.
    std::string project;
    /// --id, else the id of the database's first project.
    std::int64_t projekt_id = 0;
    /// The kind's own options, by their flag ("--data-zakonczenia" ...).
    std::map<std::string, std::string> options;
};

struct DocumentKind {
    std::string name;
    /// The kind's own options, between --id and --out in its synopsis; the
    /// document goes to "<name>.docx" without --out.
    std::vector<OptionRow> rows;
    /// The document's bytes; a kal::Error ends the run with its message.
    std::function<std::string(const DocumentRequest&)> generate;
    /// The kind's own check of its option values before anything is opened:
    /// the message of a usage error (exit status 2), or nothing.  May be empty.
    std::function<std::optional<std::string>(const std::map<std::string, std::string>&)>
        check_options;
    /// The metadata stored with the document by --save, asked right after
    /// `generate`; none when empty.
    std::function<Value(const DocumentRequest&)> metadata = nullptr;
    /// What a run of the kind may write.
    WriteMarks writes = document_writes();
};

std::vector<DocumentKind>& document_kinds();

/// Registers `kind` with its table of options: the options every one-file
/// kind shares around the kind's own rows.
void register_document_kind(DocumentKind kind);

struct DocumentKindRegistration {
    explicit DocumentKindRegistration(DocumentKind kind) {
        register_document_kind(std::move(kind));
    }
};

/// A kind that writes several files into a folder instead of one --out
/// file: it reads the arguments after its name itself and returns the
/// exit status (2 for bad arguments).
struct DocumentSetKind {
    std::string name;
    std::string usage;
    std::function<int(const std::vector<std::string>& args)> run;
    /// What a run of the kind may write.
    WriteMarks writes;
};

std::vector<DocumentSetKind>& document_set_kinds();

/// The one-line summary of the document kind `kind` (its row of the table
/// of document types); empty when none.
std::string document_kind_summary(const std::string& kind);

/// A kind's synopsis as its help shows it (the arguments after
/// "kalviron document KIND"); empty for no such kind.
std::string document_kind_usage(const std::string& kind);

/// "kalviron document KIND --help": the kind's synopsis, summary and options
/// with their descriptions; false when there is no such kind.
bool print_document_kind_help(std::ostream& out, const std::string& kind);

/// The kinds, one line each, as `kalviron document --help` lists them.
void print_document_kinds(std::ostream& out);

/// The refusal of `option`, an option the kinds share, by `kind` that does
/// not take it: a sentence naming what the kind takes instead.  Nothing when
/// the kind takes it, or when `option` is none of the shared ones.
std::optional<std::string> refused_document_option(const std::string& kind,
                                                   const std::string& option);

struct DocumentSetKindRegistration {
    explicit DocumentSetKindRegistration(DocumentSetKind kind) {
        document_set_kinds().push_back(std::move(kind));
    }
};

} // namespace kal::tools
