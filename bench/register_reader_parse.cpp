// parse_gml alone on one file, for the register reader benchmark: it links
// only register_reader and the host stand-ins it binds.
//
//   bench_register_reader_parse <file>

#include <iostream>

#include "common/core/console.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "register_reader/register_reader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_register_reader_parse <plik>\n";
        return 2;
    }
    kal::host::shape_builders::register_standin();
    kal::host::ledger_timeline_reader::register_standin();
    kal::Value extract;
    {
        // The reader's diagnostic lines are not part of the measurement's output.
        kal::console::ConsoleMute quiet;
        extract = kal::register_reader::parse_gml(argv[1]);
    }
    std::cout << "dzialki: " << extract["parcels"].size()
              << ", budynki: " << extract["buildings"].size()
              << ", punkty: " << extract["punkty_graniczne"].size()
              << ", uklad: " << extract["epsg_kod"].as_str() << "\n";
    return extract["parcels"].empty() ? 1 : 0;
}
