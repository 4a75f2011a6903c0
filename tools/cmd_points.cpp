// kalviron points FILE.txt: the point records of a text point list and how
// the list was read, as one JSON document.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/value/json.hpp"
#include "point_list_reader/point_list_reader.hpp"
#include "tools/commands.hpp"

namespace kal::tools {

namespace {

// Reads one text point list through point_list_reader and prints its records and reading metadata
// as a single JSON document, or exits with 2 for wrong arguments and 1 for a failed read.
const OptionTable kOptions{.before = "FILE.txt", .positional = true};

int run_points(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    // Any problem the option reader reports gets the same sentence as a wrong number of files; its
    // own text is dropped.
    if (read_options(kOptions, args, values) || values.positional().size() != 1) {
        std::cerr << "kalviron points: podaj jeden plik wykazu punktów\n";
        return 2;
    }
    Value document = Value::map();
    try {
        // Lives only for the parsing and is gone before the document is printed.
        JsonOutput to_stderr;
        auto [records, metadata] = point_list_reader::parse_txt_punkty(args.front());
        document.set("punkty", std::move(records));
        document.set("metadane", std::move(metadata));
    } catch (const std::exception& error) {
        std::cerr << "kalviron points: nie można odczytać pliku " << args.front() << ": "
                  << error.what() << "\n";
        return 1;
    }
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 1;
    // Reached only after a complete read, so a failure leaves no partial document on standard
    // output.
    std::cout << json::dumps(document, options) << "\n";
    return 0;
}

const CommandRegistration points_registration(
    Command{
        "points",
        {},
        "wypisuje punkty tekstowego wykazu współrzędnych i sposób jego odczytu (JSON)",
        run_points,
        {},
    },
    kOptions);

} // namespace

} // namespace kal::tools
