// libFuzzer harness: arbitrary bytes as a text list of surveyed points for
// kalviron points (the point list reader and its JSON form).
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
    const std::string path = fz::write_input(data, size, ".txt");
    fz::run_command("points", {path});
    return 0;
}
