// libFuzzer harness: arbitrary bytes as the answers of a web feature service
// (GeoJSON FeatureCollections) for kalviron wfs-import, as the zone answer
// and the plan answer at once: once in the scene's own system and once
// through a PROJ transformation (EPSG:2180 to EPSG:2178).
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
    static const std::string source = fz::write_fixed(
        "source.json",
        R"({"response_epsg": 2180, "oznaczenie_field": "symbol", "nazwa_field": "nazwa",
 "rysunek_field": "rys", "gml_link_field": "app", "name": "Gmina"})");
    const std::string path = fz::write_input(data, size, ".json");
    for (const char* scene : {"2180", "2178"}) {
        fz::run_command("wfs-import", {"--source", source, "--scene-epsg", scene, "--zones", path,
                                       "--plans", path, "--json"});
    }
    return 0;
}
