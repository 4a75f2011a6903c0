// The registry of subcommands, the thread setting and the stage timer of the
// command-line host, shared by its main() and by the fuzzing harnesses that
// call the subcommands (tools/fuzz).

#include "tools/commands.hpp"

#include <algorithm>
#include <iomanip>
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
