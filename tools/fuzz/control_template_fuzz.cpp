// libFuzzer harness: arbitrary bytes as a control template (JSON controls
// with rule functions and rule expressions) for kalviron validate, without
// the schema check, on a small hand-written file (tools/fuzz/data/
// registers.gml) holding objects of the classes the example templates check,
// as each of the three registers.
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
    static const std::string register_file = fz::source_root() + "/tools/fuzz/data/registers.gml";
    const std::string path = fz::write_input(data, size, ".json");
    for (const char* type : {"GESUT", "EGIB", "BDOT500"}) {
        fz::run_command("validate",
                        {register_file, "--template", path, "--type", type, "--no-xsd", "--json"});
    }
    return 0;
}
