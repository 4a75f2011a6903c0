#pragma once

// Subcommands of the command-line host.  Each source file of tools/ that
// offers a subcommand registers it with a static CommandRegistration.

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "tools/command_writes.hpp"
#include "tools/option_table.hpp"

namespace kal::tools {

struct Command {
    std::string name;
    std::string usage;   // arguments, as shown in the help
    std::string summary; // one line of help
    std::function<int(const std::vector<std::string>& args)> run;
    /// What a run may write (none: it only reads); a document kind's marks
    /// are its own entry's.
    WriteMarks writes;
};

std::vector<Command>& commands();

/// The registered subcommand `name`; null when there is none.
const Command* find_command(const std::string& name);

/// The options a usage text names, in order, each once: "--opt" with the
/// placeholder that follows it ("--xsd-dir DIR"), or a lone "-x".
std::vector<std::string> usage_options(const std::string& usage);

/// The sentence refusing an option given twice among `args` (the arguments
/// after the command, or the host's own before it), unless the synopsis
/// `usage` marks it repeatable ("[--set FIELD=VALUE]..."); two spellings the
/// synopsis gives one option ("--quiet|-q") are one; nothing when none is.
std::optional<std::string> repeated_option(const std::vector<std::string>& args,
                                           const std::string& usage);

/// "kalviron <name> --help": the synopsis, the summary, the further
/// paragraphs and the options, each with its line (from the command's option
/// table when it has one).
void print_command_help(std::ostream& out, const Command& command);

/// The same for the command or document kind `path` ("document wzde-dzialki")
/// of synopsis `usage`.
void print_help_text(std::ostream& out, const std::string& path, const std::string& usage,
                     const std::string& summary);

struct CommandRegistration {
    explicit CommandRegistration(Command command) { commands().push_back(std::move(command)); }
    /// A command whose options are read over `options`: its synopsis is the
    /// table's, its help made from the rows.
    CommandRegistration(Command command, const OptionTable& options);
};

/// A part of a command's help that the command's own source prints (the list
/// of the document kinds), printed after the summary; registered there, so
/// that a program linking only a few commands needs no more than those.
struct HelpAppendixRegistration {
    HelpAppendixRegistration(const std::string& path, void (*print)(std::ostream& out));
};

/// The demo's entry: listed, helped and marked like the subcommands, run
/// by main() itself (it runs the subcommands).
const Command& demo_command();

/// "kalviron demo [EXAMPLES [OUT_DIR]]": the surveyor's job on the example
/// data, each step through its subcommand; 0 when every step succeeded.
int run_demo(const std::vector<std::string>& args);

/// Registers the host's stand-ins for every host module the deliverables bind.
void register_host_standins();

/// The threads the deliverables may use (--threads N; default 1, every
/// call on the caller's thread).  This host's stand-ins may be called from
/// several threads at once, so it can allow more.  main() hands the count on to the
/// writer (schema_writer::set_worker_threads).
std::size_t worker_threads();
void set_worker_threads(std::size_t count);

/// While alive, the deliverables' console lines go to standard error, so
/// that standard output carries the JSON document alone.  main() sends them
/// there for every command (tools/host_output.hpp); this keeps a command
/// right where it is called without it (the fuzzing harnesses).
/// Whether standard output carries a JSON document (JsonOutput is alive, or
/// a command said so): the line of a --save then goes to standard error.
bool json_result();
void set_json_result(bool json);

class JsonOutput {
public:
    /// `json_document`: whether standard output carries a JSON document; a
    /// command whose --json is not given keeps the --save line there.
    explicit JsonOutput(bool json_document = true)
        : m_previous(console::current_stream()), m_previous_json(json_result()) {
        console::set_stream(console::Stream::standard_error);
        set_json_result(json_document || m_previous_json);
    }
    ~JsonOutput() {
        console::set_stream(m_previous);
        set_json_result(m_previous_json);
    }
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;
    JsonOutput(JsonOutput&&) = delete;
    JsonOutput& operator=(JsonOutput&&) = delete;

private:
    console::Stream m_previous;
    bool m_previous_json;
};

/// One stage of a long run, told on standard error (never on standard
/// output): "kalviron: <what>..." when it starts and "kalviron: <what>:
/// <N.NN> s" when it ends (on every exit); nothing when the console is quiet.
class Stage {
public:
    explicit Stage(std::string what);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    Stage(Stage&&) = delete;
    Stage& operator=(Stage&&) = delete;

    /// Seconds since the stage started.
    double seconds() const;

private:
    std::string m_what;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace kal::tools
