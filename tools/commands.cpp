// The registry of subcommands, the thread setting and the stage timer of the
// command-line host, shared by its main() and by the fuzzing harnesses that
// call the subcommands (tools/fuzz).

#include "tools/commands.hpp"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"

namespace kal::tools {

std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

const Command* find_command(const std::string& name) {
    for (const auto& command : commands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

std::vector<std::string> usage_options(const std::string& usage) {
    static const std::regex option(R"((--[a-z0-9][a-z0-9-]*)( [^\s\[\]|-][^\s\[\]]*)?)");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[0].str();
        const std::string name = (*it)[1].str();
        const bool known = std::any_of(out.begin(), out.end(), [&](const std::string& seen) {
            return seen == name || seen.rfind(name + " ", 0) == 0;
        });
        if (!known) {
            out.push_back(text);
        }
    }
    return out;
}

void print_command_help(std::ostream& out, const Command& command) {
    out << "Użycie: kalviron " << command.name << " " << command.usage << "\n\n" << command.summary << "\n\nOpcje:\n";
    for (const auto& option : usage_options(command.usage)) {
        out << "  " << option << "\n";
    }
    out << "  --help, -h\n      wypisuje tę pomoc (także: kalviron help " << command.name << ")\n";
}

namespace {

std::size_t g_worker_threads = 1;

} // namespace

std::size_t worker_threads() { return g_worker_threads; }

void set_worker_threads(std::size_t count) { g_worker_threads = std::max<std::size_t>(count, 1); }

Stage::Stage(std::string what) : m_what(std::move(what)), m_start(std::chrono::steady_clock::now()) {
    console::err_line("kalviron: " + m_what + "...");
}

Stage::~Stage() {
    std::ostringstream done;
    done << "kalviron: " << m_what << ": " << std::fixed << std::setprecision(2) << seconds() << " s";
    console::err_line(done.str());
}

double Stage::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

} // namespace kal::tools
