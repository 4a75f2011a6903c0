// libFuzzer harness: arbitrary bytes as a cadastral (EGiB) GML file for
// kalviron extract (the register reader's parse_gml and the plain records),
// with the land use taken from the contours and from the parcels' own
// descriptions.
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
    fz::run_command("extract", {path});
    fz::run_command("extract", {path, "--no-kontury"});
    return 0;
}
