// kalviron: the command-line host.  It stands in for the host application:
// registers the stand-ins of the host's modules, calls the deliverables' entry
// points and prints their results.  It adds no behaviour of its own.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/threads.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "tools/commands.hpp"
#include "tools/failure_text.hpp"

#ifndef KAL_VERSION
#define KAL_VERSION "0.0.0"
#endif

namespace kal::tools {

namespace {

void print_help() {
    std::cout << "kalviron " << KAL_VERSION
              << " - logic core of the surveying CAD application (command-line host)\n\n"
              << "Usage:\n"
              << "  kalviron --help | --version\n"
              << "  kalviron demo [EXAMPLES [OUT_DIR]]   the surveyor's job on the example data, step by step\n"
              << "  kalviron [--threads N] <polecenie> ...\n"
              << "      --threads N: watki odczytu i eksportu (domyslnie liczba rdzeni: "
              << threads::hardware_threads() << "); 1 - wszystko w jednym watku\n";
    auto sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const auto& command : sorted) {
        std::cout << "  kalviron " << command.name << " " << command.usage << "\n      "
                  << command.summary << "\n";
    }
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

/// Takes "--threads N" (or "--threads=N") out of the arguments, wherever it
/// stands, and sets the count; false, after the complaint, on a bad value.
bool take_thread_option(std::vector<std::string>& args) {
    std::size_t count = threads::hardware_threads();
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::optional<std::string> value;
        if (args[i] == "--threads") {
            if (i + 1 >= args.size()) {
                std::cerr << "kalviron: po --threads podaj liczbe watkow (od 1)\n";
                return false;
            }
            value = args[++i];
        } else if (args[i].rfind("--threads=", 0) == 0) {
            value = args[i].substr(std::string("--threads=").size());
        } else {
            rest.push_back(args[i]);
            continue;
        }
        const auto parsed = parse_thread_count(*value);
        if (!parsed) {
            std::cerr << "kalviron: niepoprawna liczba watkow '" << *value
                      << "' (podaj liczbe calkowita od 1)\n";
            return false;
        }
        count = *parsed;
    }
    args = std::move(rest);
    set_worker_threads(count);
    // The writer's setting is the module's own.
    sketchboard::schema_writer::set_worker_threads(worker_threads());
    return true;
}

} // namespace
} // namespace kal::tools

int main(int argc, char** argv) {
    using namespace kal::tools;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!take_thread_option(args)) {
        return 2;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_help();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "kalviron " << KAL_VERSION << "\n";
        return 0;
    }
    try {
        register_host_standins();
        if (args[0] == "demo") {
            return run_demo(std::vector<std::string>(args.begin() + 1, args.end()));
        }
        for (const auto& command : commands()) {
            if (command.name == args[0]) {
                const int rc = command.run(std::vector<std::string>(args.begin() + 1, args.end()));
                kal::console::flush();
                return rc;
            }
        }
        std::cerr << "kalviron: nieznane polecenie '" << args[0] << "' (zobacz --help)\n";
        return 2;
    } catch (const kal::Error& error) {
        kal::console::flush();
        std::cerr << "kalviron: " << failure_text(error) << "\n";
        return 1;
    } catch (const std::exception& error) {
        kal::console::flush();
        std::cerr << "kalviron: " << error.what() << "\n";
        return 1;
    }
}
