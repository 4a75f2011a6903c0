// kalviron declutter ENTITIES.json EXTENT [--out OUT.json]: the label passes
// of a cut sheet: surface labels brought into their polygons, colliding
// labels moved apart (progress on standard error), the labels of new and
// modified objects brought into their polygons again.  Prints JSON: the
// labels moved by each pass, the labels removed, the leaders made and the
// colliding labels before and after.  OUT.json gets the sheet's entities
// with the leaders appended.

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/core/console_quiet.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/extent_files.hpp"

namespace kal::tools {

namespace {

namespace wc = sketchboard::window_cutter;
using kal::Value;

// The path and extent are filled from the two positional arguments, and an empty out means that no
// entity file is written.
struct Options {
    std::string path;
    std::string extent;
    std::string out;
};

// The table sets no limit on positional arguments, so parse_options itself checks that there are
// exactly two.
const OptionTable kOptions{
    .before = "ENTITIES.json EXTENT",
    .rows = {{.name = "--out",
              .placeholder = "OUT.json",
              .description = "plik encji po rozplątaniu opisów",
              .missing = "po --out podaj ścieżkę pliku"}},
    .positional = true,
    .unknown = "nieznana opcja ",
};

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("declutter", kOptions, args, values)) {
        return std::nullopt;
    }
    // One argument or three are refused alike. The empty result makes run_declutter exit with 2,
    // while a file that can't be read or written, or a failed pass, exits with 1.
    if (values.positional().size() != 2) {
        std::cerr << "kalviron declutter: podaj plik encji i plik zakresu\n";
        return std::nullopt;
    }
    Options options;
    options.path = values.positional()[0];
    options.extent = values.positional()[1];
    options.out = values.text("--out");
    return options;
}

int run_declutter(const std::vector<std::string>& args) {
    const auto options = parse_options(args);
    if (!options) {
        return 2;
    }
    const JsonOutput json_output;
    const auto entities = read_entity_file("declutter", options->path);
    if (!entities) {
        return 1;
    }
    const auto extent = read_extent_file("declutter", options->extent);
    if (!extent) {
        return 1;
    }
    // These are declared outside the try block because the JSON below reads them. The catch
    // returns, so road holds a value on every path that gets past it.
    long long before = 0;
    long long after = 0;
    std::optional<wc::SheetLabelRoad> road;
    try {
        before = wc::count_colliding_labels(*entities);
        // Progress goes to standard error, which keeps standard output to the JSON document. Quiet
        // mode is looked up at each call, not once at the start.
        road = wc::declutter_sheet_labels(*entities, *extent, [](long long done, long long total) {
            if (kal::console::quiet()) {
                return;
            }
            std::cerr << "kalviron declutter: Rozplatanie etykiet " << done << "/" << total << "\n";
        });
        // This counts on the entities that come out of the last pass, so it covers the effect of
        // all three passes. The leaders are a separate list and take no part in the count.
        after = wc::count_colliding_labels(road->second.entities);
    } catch (const kal::Error& error) {
        std::cerr << "kalviron declutter: rozplątanie etykiet nie powiodło się: " << error.what()
                  << "\n";
        return 1;
    }
    if (!options->out.empty()) {
        // The leaders are appended to a copy, so road stays as the passes returned it and the
        // counts below are read from unchanged data.
        std::vector<kal::host::sheet_items::EntityPtr> written = road->second.entities;
        written.insert(written.end(), road->declutter.leaders.begin(),
                       road->declutter.leaders.end());
        // The file is written before the JSON is printed, so a failed write exits with 1 and
        // leaves no result on standard output.
        if (!write_entity_file("declutter", options->out, written)) {
            return 1;
        }
    }
    // The three pass counts are simply added. With 3, 2 and 1 the total is 6, and a label counted
    // by two passes counts twice in it.
    const long long moved = road->first.moved + road->declutter.moved + road->second.moved;
    const Value document = Value::map({
        {"moved", Value(moved)},
        {"moved_into_polygons", Value(road->first.moved)},
        {"moved_apart", Value(road->declutter.moved)},
        {"moved_into_polygons_again", Value(road->second.moved)},
        {"removed", Value(road->first.removed + road->second.removed)},
        {"leaders", Value(static_cast<long long>(road->declutter.leaders.size()))},
        {"colliding_before", Value(before)},
        {"colliding_after", Value(after)},
    });
    std::cout << kal::json::dumps(document) << "\n";
    return 0;
}

const CommandRegistration declutter_registration(
    Command{
        "declutter",
        {},
        "rozplątanie opisów przyciętego arkusza: opisy powierzchni do ich wielokątów, kolidujące "
        "opisy "
        "rozsunięte "
        "(z odnośnikami działek poza zakresem); JSON z liczbami przesuniętych, usuniętych, "
        "odnośników "
        "i kolizji "
        "przed i po; OUT.json: encje arkusza z odnośnikami (EXTENT jak w clip)",
        run_declutter,
        {Writes{.user_file = true, .when = "--out"}},
    },
    kOptions);

} // namespace
} // namespace kal::tools
