// kalviron: the command-line host.  It stands in for the host application:
// registers the stand-ins of the host's modules, calls the deliverables' entry
// points and prints their results.  It adds no behaviour of its own.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iomanip>
#include <iostream>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/threads.hpp"
#include "host/config/config.hpp"
#include "host/database/database.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "tools/commands.hpp"
#include "tools/document_kinds.hpp"
#include "tools/failure_text.hpp"
#include "tools/host_output.hpp"

namespace kal::tools {

namespace {

/// The marks of the run `args` (the command and its arguments): a
/// document kind's own for "document KIND".
const WriteMarks* run_marks(const std::vector<std::string>& args) {
    if (args.size() > 1 && args[0] == "document") {
        for (const DocumentKind& kind : document_kinds()) {
            if (kind.name == args[1]) {
                return &kind.writes;
            }
        }
        for (const DocumentSetKind& kind : document_set_kinds()) {
            if (kind.name == args[1]) {
                return &kind.writes;
            }
        }
        return nullptr;
    }
    const Command* command =
        args[0] == demo_command().name ? &demo_command() : find_command(args[0]);
    return command == nullptr ? nullptr : &command->writes;
}

/// The --project database of a run whose marks say it writes the database.
std::optional<std::string> written_database(const std::vector<std::string>& args) {
    const WriteMarks* marks = run_marks(args);
    if (marks == nullptr) {
        return std::nullopt;
    }
    const auto named = [&args](const std::string& word) {
        return std::find(args.begin() + 1, args.end(), word) != args.end();
    };
    // A read or a path hands a document's content out without the gate when
    // it cannot take it: it is not refused.
    const bool writes = std::any_of(marks->begin(), marks->end(), [&](const Writes& mark) {
        return mark.database && mark.when != "read" && mark.when != "path" &&
               (mark.when.empty() || named(mark.when)) &&
               std::none_of(mark.unless.begin(), mark.unless.end(), named);
    });
    const auto project = std::find(args.begin(), args.end(), "--project");
    if (!writes || project == args.end() || project + 1 == args.end()) {
        return std::nullopt;
    }
    return *(project + 1);
}

/// The subcommand `name`, the demo included; null when there is none.
const Command* command_named(const std::string& name) {
    return name == demo_command().name ? &demo_command() : find_command(name);
}

void print_help() {
    std::cout
        << "kalviron " << host::config::project_version()
        << " - rdzeń logiki aplikacji CAD dla geodetów (host wiersza poleceń)\n\n"
        << "Użycie:\n"
        << "  kalviron --help | --version\n"
        << "  kalviron help POLECENIE | kalviron POLECENIE --help   opis polecenia i jego opcje\n"
        << "  kalviron [--threads N] [--quiet|-q] <polecenie> ...\n"
        << "      --threads N: wątki odczytu i eksportu (domyślnie 1: wszystko w wątku "
           "wywołującym; najwyżej liczba rdzeni: "
        << threads::hardware_threads() << ")\n"
        << "      --quiet, -q (przed poleceniem): bez komunikatów postępu i etapów;\n"
        << "          ostrzeżenia (także echo okna pytania z odpowiedzią udzieloną za "
           "użytkownika),\n"
        << "          uwagi, błędy i wyniki zostają\n"
        << "  Standardowe wyjście niesie sam wynik (zapisane pliki, po jednej ścieżce w wierszu, z "
           "--json\n"
        << "  dokument JSON); komunikaty konsoli, etapy i ostrzeżenia idą na standardowe wyjście "
           "błędów.\n";
    auto sorted = commands();
    sorted.push_back(demo_command());
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const auto& command : sorted) {
        std::cout << "  kalviron " << command.name << " " << command.usage << "\n      "
                  << command.summary << "\n";
    }
}

/// The help of `help` itself.
const Command& help_command() {
    static const Command help{
        "help",
        "[POLECENIE [RODZAJ]]",
        "opis polecenia: synopsa, streszczenie i opcje z opisami (bez POLECENIA: lista "
        "poleceń; document RODZAJ: opis rodzaju dokumentu)",
        nullptr,
        {}};
    return help;
}

bool is_help_flag(const std::string& arg) { return arg == "--help" || arg == "-h"; }

/// "kalviron help NAME [KIND]", "kalviron NAME ... --help" and "kalviron NAME
/// ... -h": the help of the subcommand, or of the document kind, exit 0; an
/// unknown name gets exit 2.
std::optional<int> command_help(const std::vector<std::string>& args) {
    std::vector<std::string> path;
    if (args.size() >= 2 && args[0] == "help") {
        path.assign(args.begin() + 1, args.end());
        if (path[0] == "help" || is_help_flag(path[0])) {
            print_command_help(std::cout, help_command());
            return 0;
        }
    } else if (args.size() >= 2 && args[0] != "help" &&
               std::any_of(args.begin() + 1, args.end(), is_help_flag)) {
        path.push_back(args[0]);
        if (args[0] == "document" && !args[1].empty() && args[1][0] != '-') {
            path.push_back(args[1]);
        }
    } else {
        return std::nullopt;
    }
    const Command* command = command_named(path[0]);
    if (command == nullptr) {
        std::cerr << "kalviron: nieznane polecenie '" << path[0] << "' (zobacz --help)\n";
        return 2;
    }
    if (path.size() >= 2 && path[0] == "document") {
        if (!print_document_kind_help(std::cout, path[1])) {
            std::cerr << "kalviron: nieznany rodzaj dokumentu '" << path[1]
                      << "' (zobacz kalviron document --help)\n";
            return 2;
        }
        return 0;
    }
    print_command_help(std::cout, *command);
    return 0;
}

/// A thread count as given on the command line: a whole number from 1.
std::optional<std::size_t> parse_thread_count(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::size_t count = std::stoul(text);
    if (count == 0) {
        return std::nullopt;
    }
    return count;
}

/// The synopsis of the host's own options, by which they are read as a
/// command's are: each once.
constexpr const char* kHostOptions = "[--threads N] [--quiet|-q]";

/// Takes "--threads N" from before the command (among the host's options,
/// beside "-q"/"--quiet") out of the arguments and sets the count; each one
/// taken is added to `taken`.  After the command it is the command's
/// argument, as any other.  A count above the machine's cores is taken as
/// the cores, with a note.  False, after the complaint, on a bad value or
/// on "--threads=N".
bool take_thread_option(std::vector<std::string>& args, std::vector<std::string>& taken) {
    std::size_t count = 1;
    std::vector<std::string> rest;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i] == "-q" || args[i] == "--quiet") {
            rest.push_back(args[i]);
            continue;
        }
        if (args[i].rfind("--threads=", 0) == 0) {
            std::cerr << "kalviron: " << *equals_form_problem(args[i]) << "\n";
            return false;
        }
        if (args[i] != "--threads") {
            break;
        }
        taken.push_back(args[i]);
        if (i + 1 >= args.size()) {
            std::cerr << "kalviron: po --threads podaj liczbę wątków (od 1)\n";
            return false;
        }
        const std::string& value = args[++i];
        const auto parsed = parse_thread_count(value);
        if (!parsed) {
            std::cerr << "kalviron: niepoprawna liczba wątków '" << value
                      << "' (podaj liczbę całkowitą od 1)\n";
            return false;
        }
        count = *parsed;
        if (count > threads::hardware_threads()) {
            count = threads::hardware_threads();
            console::err_line("kalviron: --threads " + value + ": użyto " + std::to_string(count) +
                              " (liczba rdzeni)");
        }
    }
    rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    args = std::move(rest);
    set_worker_threads(count);
    // The writer's setting is the module's own.
    sketchboard::schema_writer::set_worker_threads(worker_threads());
    return true;
}

/// Takes "--quiet" and "-q" from before the command out of the arguments,
/// each one added to `taken`; true when one was there.
bool take_quiet_option(std::vector<std::string>& args, std::vector<std::string>& taken) {
    bool quiet = false;
    while (!args.empty() && (args.front() == "--quiet" || args.front() == "-q")) {
        quiet = true;
        taken.push_back(args.front());
        args.erase(args.begin());
    }
    return quiet;
}

/// The sentence refusing an empty argument among `args` (the arguments after
/// the command) that is no value of an option the synopsis `usage` gives a
/// value (an option's own reading judges an empty value); nothing when none is.
std::optional<std::string> empty_argument(const std::vector<std::string>& args,
                                          const std::string& usage) {
    std::set<std::string> with_value;
    for (const std::string& option : usage_options(usage)) {
        if (const auto space = option.find(' '); space != std::string::npos) {
            with_value.insert(option.substr(0, space));
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].empty() && (i == 0 || with_value.count(args[i - 1]) == 0)) {
            return "argument nr " + std::to_string(i + 1) +
                   " jest pusty (\"\"): podaj wartość albo pomiń go";
        }
    }
    return std::nullopt;
}

/// The refusal of arguments no command takes: -q or --quiet after the
/// command (it belongs before it), an empty argument, an option given twice
/// that the synopsis of the command (of the document kind) does not mark
/// repeatable.
std::optional<std::string> refused_arguments(const std::vector<std::string>& args) {
    const Command* command = command_named(args[0]);
    if (command == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (std::any_of(rest.begin(), rest.end(),
                    [](const std::string& arg) { return arg == "-q" || arg == "--quiet"; })) {
        return "kalviron " + args[0] + ": -q (--quiet) podaje się przed poleceniem: kalviron -q " +
               args[0] + " ...";
    }
    const bool kind = args[0] == "document" && !rest.empty();
    const std::string usage = kind ? document_kind_usage(rest[0]) : command->usage;
    if (kind && usage.empty()) {
        return std::nullopt;
    }
    const std::string name = "kalviron " + args[0] + (kind ? " " + rest[0] : std::string());
    if (const auto empty = empty_argument(rest, usage)) {
        return name + ": " + *empty;
    }
    if (const auto repeated = repeated_option(rest, usage)) {
        return name + ": " + *repeated;
    }
    return std::nullopt;
}

} // namespace
} // namespace kal::tools

int main(int argc, char** argv) {
    using namespace kal::tools;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> host_options;
    if (!take_thread_option(args, host_options)) {
        return 2;
    }
    const bool quiet = take_quiet_option(args, host_options);
    if (const auto repeated = repeated_option(host_options, kHostOptions)) {
        std::cerr << "kalviron: " << *repeated << "\n";
        return 2;
    }
    // Standard output carries the result alone, for every command.
    const HostOutput output(quiet);
    if (const auto rc = command_help(args)) {
        return *rc;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_help();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "kalviron " << kal::host::config::project_version() << "\n";
        return 0;
    }
    try {
        register_host_standins();
        if (const auto refused = refused_arguments(args)) {
            std::cerr << *refused << "\n";
            return 2;
        }
        // A run that writes the database is refused before it opens it.
        if (const auto database = written_database(args)) {
            try {
                kal::host::database::refuse_several_names(*database);
            } catch (const kal::ValueError& refused) {
                std::cerr << "kalviron " << args[0] << ": " << refused.what() << "\n";
                return 1;
            }
        }
        if (args[0] == "demo") {
            const int rc = run_demo(std::vector<std::string>(args.begin() + 1, args.end()));
            if (rc != 0) {
                kal::fs::remove_made_folders_left_empty();
            }
            return rc;
        }
        for (const auto& command : commands()) {
            if (command.name == args[0]) {
                const int rc = command.run(std::vector<std::string>(args.begin() + 1, args.end()));
                kal::console::flush();
                if (rc != 0) {
                    // A failed or refused run leaves no folder of its own.
                    kal::fs::remove_made_folders_left_empty();
                }
                return rc;
            }
        }
        std::cerr << "kalviron: nieznane polecenie '" << args[0] << "' (zobacz --help)\n";
        return 2;
    } catch (const std::bad_alloc&) {
        // Memory that ran out is no fault of the input: told as such, exit 1.
        kal::console::flush();
        std::cerr << "kalviron: brak pamięci przy wykonaniu polecenia " << args[0] << "\n";
        return 1;
    } catch (const kal::Error& error) {
        kal::console::flush();
        std::cerr << "kalviron: " << failure_text(error) << "\n";
        kal::fs::remove_made_folders_left_empty();
        return 1;
    } catch (const std::exception& error) {
        kal::console::flush();
        std::cerr << "kalviron: " << error.what() << "\n";
        kal::fs::remove_made_folders_left_empty();
        return 1;
    }
}
