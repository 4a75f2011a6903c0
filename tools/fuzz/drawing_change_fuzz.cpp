// libFuzzer harness: arbitrary bytes as the drawing editor's change records
// (`kalviron document wzde-budynek-rysunek --change`, `wzde-dzialka-rysunek
// --change`, and `wzde-podzial-rysunek` with the input as the divided
// parcel's record and as the list of the resulting parcels' records), each
// list generated for the project seeded from the demo's register file.
// Besides crashes, sanitizer reports and hangs, a message holding English
// runtime text is a finding.
//
// Built with -DKAL_FUZZ=ON and run by scripts/fuzz (clang, libFuzzer,
// AddressSanitizer and UndefinedBehaviorSanitizer).

#include <cstddef>
#include <cstdint>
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
    const std::string path = fz::write_input(data, size, "-zmiana.json");
    const std::string parent = fz::write_fixed("dzielona.json", fz::kDividedParcelRecord);
    const std::string children = fz::write_fixed("wynikowe.json", fz::kChildParcelRecords);
    const std::string out = fz::write_fixed("wzde.docx", "");
    fz::run_document({"wzde-budynek-rysunek", "--project", db, "--change", path, "--out", out});
    fz::run_document({"wzde-dzialka-rysunek", "--project", db, "--change", path, "--out", out});
    fz::run_document({"wzde-podzial-rysunek", "--project", db, "--parent", path, "--children",
                      children, "--out", out});
    fz::run_document({"wzde-podzial-rysunek", "--project", db, "--parent", parent, "--children",
                      path, "--out", out});
    return 0;
}
