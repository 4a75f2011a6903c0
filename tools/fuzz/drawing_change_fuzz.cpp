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

namespace {

const char* const kParent =
    R"({"status": "deleted", "numer": "809/1", "old_attributes": {"numer_dzialki": "809/1",
        "identyfikator_dzialki": "061304_5.0012.809/1", "pole_ewidencyjne": "0.2500"}, "powierzchnia_nowa": 0})";
const char* const kChildren =
    R"([{"status": "new", "numer": "809/3", "powierzchnia_nowa": 0.15, "new_attributes":
         {"identyfikator_dzialki": "061304_5.0012.809/3", "pole_ewidencyjne": "0.1500"}}])";

void run(const std::vector<std::string>& args) {
    std::string output;
    fz::run_command("document", args, output);
    fz::require_polish("document " + args.front(), output);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::initialize();
    (void)fz::seeded_project();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string db = fz::seeded_project();
    const std::string path = fz::write_input(data, size, "-zmiana.json");
    const std::string parent = fz::write_fixed("dzielona.json", kParent);
    const std::string children = fz::write_fixed("wynikowe.json", kChildren);
    const std::string out = fz::write_fixed("wzde.docx", "");
    run({"wzde-budynek-rysunek", "--project", db, "--change", path, "--out", out});
    run({"wzde-dzialka-rysunek", "--project", db, "--change", path, "--out", out});
    run({"wzde-podzial-rysunek", "--project", db, "--parent", path, "--children", children, "--out", out});
    run({"wzde-podzial-rysunek", "--project", db, "--parent", parent, "--children", path, "--out", out});
    return 0;
}
