// libFuzzer harness: arbitrary bytes as a local plan in planning-zone GML
// (APP) for kalviron planning, with and without zone fills.
//
// Built with -DKAL_FUZZ=ON and run by scripts/fuzz (clang, libFuzzer,
// AddressSanitizer and UndefinedBehaviorSanitizer).

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/fuzz/fuzz_input.hpp"

namespace fz = kal::tools::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fz::write_input(data, size, ".gml");
    fz::run_command("planning", {path, "--json"});
    return 0;
}
