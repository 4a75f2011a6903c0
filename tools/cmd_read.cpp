// kalviron read FILE [--json]: reads one register GML file with drawing_loader
// and prints what the reader found.  With --json standard output carries the
// records as one JSON document alone; the reader's console lines and the
// progress go to standard error.

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/value/json.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "tools/commands.hpp"
#include "tools/kept_until_exit.hpp"

namespace kal::tools {

namespace {

namespace dl = sketchboard::drawing_loader;
namespace rf = host::register_features;

// Turns each pair into a two-element list in stored order, so (1, 2) and (3, 4) become [[1, 2],
// [3, 4]]. An empty list gives an empty list, not null.
Value coordinates_value(const rf::CoordinateList& coords) {
    ValueList items;
    items.reserve(coords.size());
    for (const auto& [a, b] : coords) {
        items.push_back(Value::list({Value(a), Value(b)}));
    }
    return Value::list(std::move(items));
}

// One record for the --json document. The keys are the same for every object: a namespace or
// geometry type that is not set appears as null instead of being left out.
Value record_value(const rf::GMLObject& obj) {
    ValueList rings;
    for (const auto& ring : obj.interior_rings) {
        rings.push_back(coordinates_value(ring));
    }
    return Value::map({
        {"class", Value(obj.class_name())},
        {"object_type", Value(obj.object_type)},
        {"namespace", obj.namespace_ ? Value(std::string(rf::value(*obj.namespace_))) : Value()},
        {"geometry_type",
         obj.geometry_type ? Value(std::string(rf::value(*obj.geometry_type))) : Value()},
        {"gml_id", Value(obj.gml_id)},
        {"lokalny_id", Value(obj.lokalny_id)},
        {"przestrzen_nazw", Value(obj.przestrzen_nazw)},
        {"wersja_id", Value(obj.wersja_id)},
        {"start_obiekt", Value(obj.start_obiekt)},
        {"start_wersja_obiekt", Value(obj.start_wersja_obiekt)},
        {"koniec_obiekt", Value(obj.koniec_obiekt)},
        {"koniec_wersja_obiekt", Value(obj.koniec_wersja_obiekt)},
        {"change_type", Value(obj.change_type)},
        {"is_new", Value(obj.is_new)},
        {"coordinates", coordinates_value(obj.coordinates)},
        {"interior_rings", Value::list(std::move(rings))},
        {"fields", Value(obj.fields())},
        {"attributes", obj.attributes},
    });
}

// The plain-text counterpart of the JSON output. The counters are std::map, so the types are
// listed in sorted order whatever the order of the records.
void print_summary(const dl::RORIZUImporter& reader, const dl::ObjectList& records) {
    std::map<std::string, int> counts;
    for (const auto& obj : records) {
        // An object with an empty object_type is counted under its class name, so that the counts
        // add up to the total printed below.
        counts[obj->object_type.empty() ? obj->class_name() : obj->object_type] += 1;
    }
    std::cout << "Obiekty: " << records.size() << "\n";
    for (const auto& [type, count] : counts) {
        std::cout << "  " << type << ": " << count << "\n";
    }
    // The reader's "Unknown": no producing program it recognises.
    std::cout << "Program: "
              << (reader.source_program == "Unknown" ? std::string("nieznany")
                                                     : reader.source_program)
              << " " << reader.source_version << "\n";
    std::cout << "EPSG: " << reader.epsg_code << "\n";
    std::cout << "Nieobsługiwany schemat: "
              << (reader.unsupported_schema.empty() ? "-" : reader.unsupported_schema) << "\n";
    std::cout << "Błędy: " << reader.errors.size() << "\n";
    for (const auto& error : reader.errors) {
        std::cout << "  " << error << "\n";
    }
    std::cout << "Osierocone prezentacje: " << reader.orphan_presentations.size() << "\n";
    // Orphans are grouped by the text of their register, since only the counts are printed, not
    // the presentations themselves.
    std::map<std::string, int> orphans;
    for (const auto& orphan : reader.orphan_presentations) {
        orphans[std::string(rf::value(orphan.register_))] += 1;
    }
    for (const auto& [ns, count] : orphans) {
        std::cout << "  " << ns << ": " << count << "\n";
    }
    std::cout << "Niemodelowane obiekty źródła: " << reader.unmodeled_source_features.size()
              << "\n";
    std::map<std::string, int> unmodeled;
    for (const auto& feature : reader.unmodeled_source_features) {
        // Ended features get a key of their own: two current and one ended feature of type X print
        // as "X: 2" and "X (zakończone): 1".
        unmodeled[feature.object_type + (feature.ended ? " (zakończone)" : "")] += 1;
    }
    for (const auto& [type, count] : unmodeled) {
        std::cout << "  " << type << ": " << count << "\n";
    }
}

const OptionTable kOptions{
    .before = "FILE",
    .rows = {{.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .extra = "za dużo argumentów",
};

// Returns 2 for bad arguments, 1 when the reader collected errors and 0 otherwise. The records or
// the summary are printed in both of the last two cases.
int run_read(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("read", kOptions, args, values)) {
        return 2;
    }
    // A missing file and an empty argument both end up as an empty path and get the same message.
    const std::string path = values.positional().empty() ? "" : values.positional().front();
    const bool as_json = values.given("--json");
    if (path.empty()) {
        std::cerr << "kalviron read: podaj plik GML\n";
        return 2;
    }
    // Exists only with --json. It is set up before the reader starts, because the reader's console
    // lines appear during the import, and it is declared at function scope so that it lasts until
    // after the document is printed.
    std::optional<JsonOutput> json_output;
    if (as_json) {
        json_output.emplace();
    }
    dl::RORIZUImporter reader;
    reader.worker_threads = worker_threads();
    dl::ObjectList records;
    {
        // The inner block ends the stage as soon as the import is done, before any result is
        // printed; records is declared outside because it is used later.
        const Stage stage("odczyt " + path);
        records = reader.import_file(path);
    }
    if (as_json) {
        ValueList items;
        items.reserve(records.size());
        for (const auto& obj : records) {
            items.push_back(record_value(*obj));
        }
        json::DumpOptions options;
        options.ensure_ascii = false;
        options.indent = 1;
        std::cout << json::dumps(Value::list(std::move(items)), options) << "\n";
    } else {
        print_summary(reader, records);
    }
    // Taken before the reader is moved away below, as its errors could not be relied on
    // afterwards.
    const int code = reader.errors.empty() ? 0 : 1;
    // Both objects are given up here, after the last use of either; code added later in this
    // function must not read them.
    keep_until_exit(std::move(reader));
    keep_until_exit(std::move(records));
    return code;
}

// Uses kOptions during static initialisation, so the table has to stay defined before this object.
const CommandRegistration registration(
    Command{
        "read",
        {},
        "czyta plik GML rejestru i wypisuje liczby obiektów, program, EPSG, błędy (--json: "
        "rekordy)",
        &run_read,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
