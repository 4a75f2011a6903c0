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

/// The project's source root (for the bundled example files a harness reads).
std::string source_root();

} // namespace kal::tools::fuzz
