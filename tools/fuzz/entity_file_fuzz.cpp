// libFuzzer harness: arbitrary bytes as an entity file (the JSON form of the
// drawing entities, which a user may edit) for the subcommands that read
// one: changes, geometry (with the file as its own extent), decorate and
// clip (likewise cut to the extent chosen from the file itself).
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
    const std::string path = fz::write_input(data, size, ".json");
    fz::run_command("changes", {path});
    fz::run_command("geometry", {path, "--extent", path, "--json"});
    fz::run_command("decorate", {path});
    fz::run_command("clip", {path, path, "--labels"});
    return 0;
}
