// libFuzzer harness: arbitrary bytes as an extent drawing (DXF through
// dxflib, or an entity file) for kalviron geometry --extent and kalviron
// clip, over a small fixed drawing: the extent is chosen from the input and
// the drawing is judged against it and cut to it.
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

namespace {

constexpr const char* drawing = R"({"format": "kalviron-entities", "version": 1, "entities": [
 {"entity_type": "LWPOLYLINE", "gml_code": "EGDE", "points": [[0, 0], [10, 0], [10, 10], [0, 10]], "is_closed": true},
 {"entity_type": "LWPOLYLINE", "gml_code": "BUBD", "points": [[2, 2], [6, 2], [6, 6], [2, 6]], "is_closed": true},
 {"entity_type": "LINE", "gml_code": "SUKL", "points": [[5, 5], [25, 5]]},
 {"entity_type": "ARC", "points": [[5, 5]], "radius": 2, "start_angle": 0, "end_angle": 90},
 {"entity_type": "TEXT", "gml_code": "EGDE", "points": [[1, 1]], "text_content": "12/3"},
 {"entity_type": "POINT", "points": [[-5, 3]]}
]})";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string entities = fz::write_fixed("drawing.json", drawing);
    const std::string path = fz::write_input(data, size, ".dxf");
    fz::run_command("geometry", {entities, "--extent", path});
    fz::run_command("clip", {entities, path});
    return 0;
}
