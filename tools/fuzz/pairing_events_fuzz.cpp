// libFuzzer harness: arbitrary bytes as the pairing events of the
// boundary-point lists (`kalviron document wzde-punkty --pairs` and
// `wzde-punkty-multi --pairs`: a list of events, or a map with "akceptuj"
// and "wydarzenia"), the lists generated for the project seeded from the
// demo's register file.  Besides crashes, sanitizer reports and hangs, a
// message holding English runtime text is a finding.
//
// Built with -DKAL_FUZZ=ON and run by scripts/fuzz (clang, libFuzzer,
// AddressSanitizer and UndefinedBehaviorSanitizer).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_input.hpp"

namespace fz = kal::tools::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::initialize();
    (void)fz::seeded_project();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string db = fz::seeded_project();
    const std::string path = fz::write_input(data, size, "-pary.json");
    const std::string out = fz::write_fixed("wzde_punkty.docx", "");
    static const std::string out_dir = [] {
        const std::string dir = fz::write_fixed("katalog", "") + ".d";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    fz::run_document({"wzde-punkty", "--project", db, "--dzialki", "1", "--pairs", path,
                      "--mimo-brakow", "--out", out});
    fz::run_document({"wzde-punkty-multi", "--project", db, "--dzialki", "1,2", "--pairs", path,
                      "--mimo-brakow", "--out-dir", out_dir});
    return 0;
}
