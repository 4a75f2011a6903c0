// libFuzzer harness: arbitrary bytes as the report data of the technical
// report (the JSON object of `kalviron document sprawozdanie --data`), the
// report generated for the project seeded from the demo's register file.
// Besides crashes, sanitizer reports and hangs, a message holding English
// runtime text is a finding.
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
    (void)fz::seeded_project();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fz::write_input(data, size, "-dane.json");
    const std::string out = fz::write_fixed("sprawozdanie.docx", "");
    std::string output;
    fz::run_command("document",
                    {"sprawozdanie", "--project", fz::seeded_project(), "--data", path, "--out",
                     out, "--data-dokumentu", "01.04.2026"},
                    output);
    fz::require_polish("document sprawozdanie", output);
    return 0;
}
