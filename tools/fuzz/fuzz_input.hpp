#pragma once

// What the libFuzzer harnesses of tools/fuzz share: the input as a file, the
// host's stand-ins, and a subcommand run the way main() runs it, its output
// thrown away.  A harness fails (the fuzzer reports the input) on a crash, a
// sanitizer report, a leak or a hang; a refusal with a message (an exit
// status of 1 or 2, or an error the host prints) is the expected answer to
// most inputs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The entry points libFuzzer calls (tools/fuzz/replay_main.cpp outside it).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kal::tools::fuzz {

/// Registers the host's stand-ins and sets one worker thread; call once,
/// from LLVMFuzzerInitialize.
void initialize();

/// Writes the input to a file of this process in the temporary folder whose
/// name ends with `suffix` (each harness keeps its own names) and returns
/// its path.
std::string write_input(const std::uint8_t* data, std::size_t size, std::string_view suffix);

/// Writes `text` to a file of this process in the temporary folder (fixed
/// companions of the input: an extent, a source configuration) and returns
/// its path.
std::string write_fixed(std::string_view name, std::string_view text);

/// Runs the subcommand `name` with `args` as main() does (an error escaping
/// it is printed there, so it is caught here), its standard output, standard
/// error and console lines discarded; returns its exit status (1 for an
/// escaped error).
int run_command(std::string_view name, const std::vector<std::string>& args);

/// As run_command, and `output` receives what the subcommand printed on
/// standard output, standard error and the console.
int run_command(std::string_view name, const std::vector<std::string>& args, std::string& output);

/// The project's source root (for the bundled example files a harness reads).
std::string source_root();

/// A project database made once per process by `kalviron project init` from
/// the bundled register file of the demo (two parcels of precinct
/// 061304_5.0012, 809/1 and 809/2, both subject parcels; six boundary points,
/// a building); its path.  The document harnesses read it and never change it.
std::string seeded_project();

/// The fuzzer's text of this run where it reaches the command other than
/// through write_input() (which notes it itself): require_polish() lets a
/// message quote what the input holds.
void note_input(std::string_view text);

/// Aborts (the fuzzer keeps the input) when a command's output holds a
/// runtime text in English where the user is owed a Polish message: the
/// value layer's "expected ... got ...", a C++ library's exception text;
/// not when the text stands in the input itself, which the message may quote.
void require_polish(std::string_view command, const std::string& output);

/// Runs `kalviron document` with `args` (the kind first) and requires its
/// messages to be Polish (require_polish).
void run_document(const std::vector<std::string>& args);

/// The drawing editor's change records of a division of 809/1 into 809/3
/// that the drawing-record harnesses pair with their input: the divided
/// parcel (one record) and its children (a list of records).
extern const char* const kDividedParcelRecord;
extern const char* const kChildParcelRecords;

} // namespace kal::tools::fuzz
