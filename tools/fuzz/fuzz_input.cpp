#include "tools/fuzz/fuzz_input.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "tools/commands.hpp"

#ifndef KAL_SOURCE_DIR
#define KAL_SOURCE_DIR "."
#endif

namespace kal::tools::fuzz {

namespace {

std::string temp_path(std::string_view name) {
    const auto dir = std::filesystem::temp_directory_path();
    return (dir / ("kal-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name))).string();
}

void write_file(const std::string& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "fuzz harness: cannot write %s\n", path.c_str());
        std::abort();
    }
}

/// Removes the files of this process when the fuzzer exits.
struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles() {
        for (const auto& path : paths) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

TempFiles& temp_files() {
    static TempFiles files;
    return files;
}

std::string remembered(std::string path) {
    auto& paths = temp_files().paths;
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(path);
    }
    return path;
}

} // namespace

void initialize() {
    register_host_standins();
    set_worker_threads(1);
    (void)temp_files();
}

namespace {

/// The fuzzer's text of the current run, which a message may quote.
std::string& current_input() {
    static std::string input;
    return input;
}

} // namespace

void note_input(std::string_view text) { current_input().assign(text); }

std::string write_input(const std::uint8_t* data, std::size_t size, std::string_view suffix) {
    const std::string path = remembered(temp_path(std::string("input") + std::string(suffix)));
    write_file(path, reinterpret_cast<const char*>(data), size);
    note_input(std::string_view(reinterpret_cast<const char*>(data), size));
    return path;
}

std::string write_fixed(std::string_view name, std::string_view text) {
    const std::string path = remembered(temp_path(name));
    write_file(path, text.data(), text.size());
    return path;
}

int run_command(std::string_view name, const std::vector<std::string>& args) {
    std::string ignored;
    return run_command(name, args, ignored);
}

int run_command(std::string_view name, const std::vector<std::string>& args, std::string& output) {
    const Command* command = nullptr;
    for (const auto& candidate : commands()) {
        if (candidate.name == name) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        std::fprintf(stderr, "fuzz harness: no subcommand %.*s\n", static_cast<int>(name.size()),
                     name.data());
        std::abort();
    }
    std::ostringstream sink;
    auto* const out = std::cout.rdbuf(sink.rdbuf());
    auto* const err = std::cerr.rdbuf(sink.rdbuf());
    int rc = 0;
    {
        const console::ConsoleMute mute;
        try {
            rc = command->run(args);
            console::flush();
        } catch (const kal::Error&) {
            // The harness looks for crashes only: a refused input is a failing run like any other.
            rc = 1;
        } catch (const std::exception&) {
            rc = 1;
        }
    }
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    output = sink.str();
    return rc;
}

std::string source_root() { return KAL_SOURCE_DIR; }

std::string seeded_project() {
    static const std::string path = [] {
        const std::string db = remembered(temp_path("projekt.sqlite"));
        std::error_code ignored;
        std::filesystem::remove(db, ignored);
        // Made by a child process, so that no connection of this one holds
        // the file (or its log) when the harnesses read or copy it.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("fuzz harness: fork");
            std::abort();
        }
        if (child == 0) {
            std::string output;
            const int rc =
                run_command("project",
                            {"init", db, "--gml", source_root() + "/examples/demo/zasob.gml",
                             "--subject", "809/1,809/2"},
                            output);
            if (rc != 0) {
                std::fprintf(stderr, "fuzz harness: project init failed (%d):\n%s\n", rc,
                             output.c_str());
            }
            std::fflush(nullptr);
            // A normal exit: the host closes its database as the program does;
            // the files are the parent's to remove.
            temp_files().paths.clear();
            std::exit(rc == 0 ? 0 : 1);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "fuzz harness: the seeded project was not made\n");
            std::abort();
        }
        return db;
    }();
    return path;
}

void require_polish(std::string_view command, const std::string& output) {
    // Texts of the value layer's and the C++ library's errors, which a
    // message for the user never holds.
    static const char* const english[] = {
        "expected ",
        " got ",
        "invalid literal",
        "out of range",
        "has no attribute",
        "not subscriptable",
        "unsupported operand",
        "basic_string",
        "std::",
        "stoi",
        "stod",
        "bad_variant",
        "bad_optional",
        "must be ",
        "cannot convert",
        "could not convert",
        "object of type",
        "is not a ",
        "argument of type",
        // The value layer's range of a whole number, and its names of the
        // kinds of a value, which a refusal names in Polish.
        "too large to convert",
        "NoneType",
        "a jest: dict",
        "a jest: list",
        "a jest: str",
        "a jest: int",
        "a jest: float",
        "a jest: bool",
        "(jest: dict",
        "(jest: list",
        "(jest: str",
    };
    // A text that ends in a letter is found only where no letter follows it,
    // so that "(jest: list" is not found in the Polish "(jest: lista)".
    const auto printed = [&output](std::string_view text) {
        const bool word = std::isalpha(static_cast<unsigned char>(text.back())) != 0;
        for (std::size_t at = output.find(text); at != std::string::npos;
             at = output.find(text, at + 1)) {
            const std::size_t end = at + text.size();
            if (!word || end == output.size() ||
                std::isalpha(static_cast<unsigned char>(output[end])) == 0) {
                return true;
            }
        }
        return false;
    };
    for (const char* text : english) {
        // A message quoting the input (a key, a value) shows what the input
        // holds: only a text the input does not carry is the runtime's.
        if (printed(text) && current_input().find(text) == std::string::npos) {
            std::fprintf(stderr, "fuzz harness: %.*s printed English runtime text \"%s\":\n%s\n",
                         static_cast<int>(command.size()), command.data(), text, output.c_str());
            std::abort();
        }
    }
}

void run_document(const std::vector<std::string>& args) {
    std::string output;
    run_command("document", args, output);
    require_polish("document " + args.front(), output);
}

const char* const kDividedParcelRecord =
    R"({"status": "deleted", "numer": "809/1", "old_attributes": {"numer_dzialki": "809/1",
        "identyfikator_dzialki": "061304_5.0012.809/1", "pole_ewidencyjne": "0.2500"}, "powierzchnia_nowa": 0})";
const char* const kChildParcelRecords =
    R"([{"status": "new", "numer": "809/3", "powierzchnia_nowa": 0.15, "new_attributes":
         {"identyfikator_dzialki": "061304_5.0012.809/3", "pole_ewidencyjne": "0.1500"}}])";

} // namespace kal::tools::fuzz
