// The conversion phase of the drawing import alone against the register
// read of the same file, in one invocation: the read through drawing_loader
// (one thread), then every current object converted into entities with the
// register palettes (codes, styles, geometry, symbols, attribute maps, the
// nearest-road turn of sewer inlets), then the address and parcel-vertex
// passes.  Prints both times; exits non-zero when the conversion takes more
// than 1.5 times the read.
//
//   bench_feature_bridge_convert <file>

#include <cstdio>
#include <iostream>

#include "bench/feature_bridge_drawing.hpp"

namespace fb = kal::sketchboard::feature_bridge;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_feature_bridge_convert <plik>\n";
        return 2;
    }
    kal::bench::register_feature_bridge_standins();
    fb::GmlFileImporter importer;
    const auto drawing = kal::bench::convert_register_file(argv[1], importer);
    const double read_s = drawing.read_s;
    const double convert_s = drawing.convert_s;
    const double ratio = read_s > 0 ? convert_s / read_s : 0.0;
    std::cout << "obiekty: " << drawing.current.size() << ", encje: " << drawing.entities.size()
              << "\n";
    std::printf("odczyt drawing_loader: %6.2f s\nkonwersja:             %6.2f s: %.2f x odczyt "
                "(limit 1.5)\n",
                read_s, convert_s, ratio);
    return ratio <= 1.5 ? 0 : 1;
}
