// The registry of subcommands, the thread setting and the stage timer of the
// command-line host, shared by its main() and by the fuzzing harnesses that
// call the subcommands (tools/fuzz).

#include "tools/commands.hpp"

#include <algorithm>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/console_quiet.hpp"
#include "tools/option_table.hpp"

namespace kal::tools {

// The vector is built on the first call, so a static CommandRegistration in another source file
// can append to it whatever order the files are initialised in. That order also decides the order
// of the entries.
std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

const Command* find_command(const std::string& name) {
    for (const auto& command : commands()) {
        if (command.name == name) {
            // Points into the vector itself: a registration made later may reallocate it and leave
            // this pointer dangling.
            return &command;
        }
    }
    return nullptr;
}

std::vector<std::string> usage_options(const std::string& usage) {
    // The placeholder may not begin with a dash, bracket or bar, so "--pipeline --out FILE" yields
    // "--pipeline" and "--out FILE", not one option swallowing the next.
    static const std::regex option(R"((--[a-z0-9][a-z0-9-]*)( [^\s\[\]()|-][^\s\[\]()]*)?)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[0].str();
        const std::string name = (*it)[1].str();
        // The space after the name keeps "--out" from being taken for an already listed "--out-dir
        // DIR". The first appearance wins, with or without its placeholder.
        const bool known = std::any_of(out.begin(), out.end(), [&](const std::string& seen) {
            return seen == name || seen.rfind(name + " ", 0) == 0;
        });
        if (!known) {
            out.push_back(text);
        }
    }
    return out;
}

namespace {

std::map<std::string, void (*)(std::ostream&)>& help_appendices() {
    static std::map<std::string, void (*)(std::ostream&)> appendices;
    return appendices;
}

} // namespace

CommandRegistration::CommandRegistration(Command command, const OptionTable& options) {
    command.usage = options.usage();
    // Must come before the move below, which leaves command.name unspecified.
    const OptionTableRegistration table(command.name, options);
    commands().push_back(std::move(command));
}

HelpAppendixRegistration::HelpAppendixRegistration(const std::string& path,
                                                   void (*print)(std::ostream& out)) {
    // A second registration for the same path replaces the first.
    help_appendices()[path] = print;
}

void print_help_text(std::ostream& out, const std::string& path, const std::string& usage,
                     const std::string& summary) {
    const OptionTable* table = option_table_of(path);
    out << "Użycie: kalviron " << path << " " << usage << "\n\n" << summary << "\n";
    // Without a table the details become an empty string, so both cases skip the paragraph.
    if (const std::string details = table ? table->details : std::string(); !details.empty()) {
        out << "\n" << details << "\n";
    }
    if (const auto appendix = help_appendices().find(path); appendix != help_appendices().end()) {
        appendix->second(out);
    }
    out << "\nOpcje:\n";
    auto option_line = [&out](const std::string& option, const std::string& description) {
        out << "  " << option << "\n";
        if (!description.empty()) {
            out << "      " << description << "\n";
        }
    };
    // A command without a table (the demo) takes no options.
    if (table != nullptr) {
        for (const OptionRow& row : table->rows) {
            // A row with a refusal text stays out of the help.
            if (!row.refused.empty()) {
                continue;
            }
            option_line(
                row.kind == OptionKind::flag ? row.name : row.name + " " + option_placeholder(row),
                row.description.empty() ? shared_option_description(row.name) : row.description);
        }
    }
    out << "  --help, -h\n      wypisuje tę pomoc (także: kalviron help " << path << ")\n";
}

void print_command_help(std::ostream& out, const Command& command) {
    print_help_text(out, command.name, command.usage, command.summary);
}

std::optional<std::string> repeated_option(const std::vector<std::string>& args,
                                           const std::string& usage) {
    // An option the synopsis marks as repeatable: "[--catalog FILE]...".
    static const std::regex repeatable(R"((--[a-z0-9][a-z0-9-]*)[^\[\]]*\]\.\.\.)");
    // Two spellings of one option: "--quiet|-q".
    static const std::regex spellings(R"((--[a-z0-9][a-z0-9-]*)\|(-[a-z]))");
    // The schema catalogs repeat wherever they are taken, whether or not a
    // synopsis shows it.
    std::set<std::string> may_repeat = {"--catalog"};
    // The pattern cannot cross a bracket: in "[--out FILE] [--set FIELD=VALUE]..." only "--set" is
    // followed by "]..." and becomes repeatable.
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), repeatable);
         it != std::sregex_iterator(); ++it) {
        may_repeat.insert((*it)[1].str());
    }
    std::map<std::string, std::string> long_name;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), spellings);
         it != std::sregex_iterator(); ++it) {
        long_name[(*it)[2].str()] = (*it)[1].str();
    }
    std::set<std::string> seen;
    for (const std::string& arg : args) {
        // A bare "--" is too short to count as an option.
        const bool is_long = arg.size() >= 3 && arg.rfind("--", 0) == 0;
        if (!is_long && long_name.count(arg) == 0) {
            continue;
        }
        if (auto problem = equals_form_problem(arg)) {
            return problem;
        }
        // `name` keeps the spelling typed, for the message, while `option` is the long form that
        // is compared. With "--quiet|-q" in the synopsis, "--quiet -q" stores "--quiet", maps "-q"
        // to it and refuses "-q".
        const std::string name = is_long ? arg.substr(0, arg.find('=')) : arg;
        const std::string option = is_long ? name : long_name[arg];
        // Repeatable options stop at the first test and never enter `seen`; for the others
        // insert() reports false the second time.
        if (may_repeat.count(option) == 0 && !seen.insert(option).second) {
            return "opcja " + name + " podana dwa razy (podaj ją raz)";
        }
    }
    return std::nullopt;
}

namespace {

// Plain variables without a lock: set them before other threads read them.
std::size_t g_worker_threads = 1;
bool g_json_result = false;

} // namespace

bool json_result() { return g_json_result; }

// JsonOutput reads the old value before calling this and puts it back when destroyed, so nested
// ones must end in reverse order.
void set_json_result(bool json) { g_json_result = json; }

std::size_t worker_threads() { return g_worker_threads; }

// Zero is raised to 1, so readers can count on at least one thread.
void set_worker_threads(std::size_t count) { g_worker_threads = std::max<std::size_t>(count, 1); }

Stage::Stage(std::string what)
    : m_what(std::move(what)), m_start(std::chrono::steady_clock::now()) {
    // Quietness is asked here and again in the destructor, so a change in between leaves only one
    // of the two lines.
    if (!console::quiet()) {
        console::err_line("kalviron: " + m_what + "...");
    }
}

Stage::~Stage() {
    if (console::quiet()) {
        return;
    }
    // A stream of its own keeps the fixed two-decimal format local; 1.234 seconds reads "1.23 s".
    std::ostringstream done;
    done << "kalviron: " << m_what << ": " << std::fixed << std::setprecision(2) << seconds()
         << " s";
    console::err_line(done.str());
}

double Stage::seconds() const {
    // The steady clock does not jump when the system time is adjusted, so the result is never
    // negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

} // namespace kal::tools
