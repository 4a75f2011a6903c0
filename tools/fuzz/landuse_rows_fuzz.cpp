// libFuzzer harness: arbitrary bytes as the land-use rows of the drawing's
// parcel change lists (`kalviron document wzde-dzialka-rysunek
// --landuse-old/--landuse-new`, `wzde-podzial-rysunek --landuse-parent`
// and, as a map of child parcels, `--landuse-children`), each list
// generated for the project seeded from the demo's register file.  Besides
// crashes, sanitizer reports and hangs, a message holding English runtime
// text is a finding.
//
// Built with -DKAL_FUZZ=ON and run by scripts/fuzz (clang, libFuzzer,
// AddressSanitizer and UndefinedBehaviorSanitizer).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_input.hpp"

namespace fz = kal::tools::fuzz;

namespace {

const char* const kChange =
    R"({"status": "modified", "numer": "809/1", "old_attributes": {"numer_dzialki": "809/1",
        "identyfikator_dzialki": "061304_5.0012.809/1", "pole_ewidencyjne": "0.2500"},
        "new_attributes": {"numer_dzialki": "809/1", "identyfikator_dzialki": "061304_5.0012.809/1",
        "pole_ewidencyjne": "0.2400"}})";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::initialize();
    (void)fz::seeded_project();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string db = fz::seeded_project();
    const std::string path = fz::write_input(data, size, "-klasouzytki.json");
    const std::string change = fz::write_fixed("zmiana.json", kChange);
    const std::string parent = fz::write_fixed("dzielona.json", fz::kDividedParcelRecord);
    const std::string children = fz::write_fixed("wynikowe.json", fz::kChildParcelRecords);
    const std::string out = fz::write_fixed("wzde.docx", "");
    fz::run_document({"wzde-dzialka-rysunek", "--project", db, "--change", change, "--landuse-old",
                      path, "--landuse-new", path, "--out", out});
    fz::run_document({"wzde-podzial-rysunek", "--project", db, "--parent", parent, "--children",
                      children, "--landuse-parent", path, "--landuse-children", path, "--out",
                      out});
    return 0;
}
