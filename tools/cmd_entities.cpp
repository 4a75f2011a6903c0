// kalviron entities SOURCE.gml [--out ENTITIES.json] [--scale N] [--historical]:
// the drawing import of a register file.  The entities go out in the JSON
// form of entity files; the import summary (summary, errors, source program
// and version, EPSG code, unsupported schema, presentation diagnostics) as a
// JSON object on standard output when the entities go to a file, else on
// standard error.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/console_quiet.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/file_args.hpp"
#include "tools/kept_until_exit.hpp"

namespace kal::tools {

namespace {

namespace fb = sketchboard::feature_bridge;
namespace dp = sketchboard::delta_publisher;

struct EntitiesArgs {
    std::string path;
    std::string out;
    std::optional<long long> scale;
    bool historical = false;
};

const OptionTable kOptions{
    .before = "SOURCE.gml",
    .rows = {{.name = "--out",
              .placeholder = "ENTITIES.json",
              .description = "plik encji (bez niego: encje na standardowe wyjście)",
              .missing = "po --out podaj ścieżkę pliku"},
             scale_row("po --scale podaj mianownik skali"),
             {.name = "--historical",
              .kind = OptionKind::flag,
              .description = "także wersje archiwalne; obiekty zamknięte widoczne"}},
    .positional = true,
    .positional_limit = 1,
    .unknown = kExtraArgument,
};

bool parse_entities_args(const std::vector<std::string>& args, EntitiesArgs& parsed) {
    OptionValues values(kOptions);
    if (!read_command_args("entities", kOptions, args, values)) {
        return false;
    }
    if (values.positional().empty()) {
        std::cerr << "kalviron entities: podaj plik GML\n";
        return false;
    }
    parsed.path = values.positional().front();
    parsed.out = values.text("--out");
    parsed.scale = values.number("--scale");
    parsed.historical = values.given("--historical");
    return true;
}

Value texts(const std::vector<std::string>& items) {
    ValueList list;
    list.reserve(items.size());
    for (const std::string& item : items) {
        list.emplace_back(item);
    }
    return Value::list(std::move(list));
}

Value import_report(const fb::GmlFileImporter& importer) {
    ValueList diagnostics;
    for (const auto& record : importer.last_presentation_diagnostics) {
        diagnostics.push_back(Value::map({{"code", Value(record.code)},
                                          {"gmlId", Value(record.gmlId)},
                                          {"stage", Value(record.stage)}}));
    }
    return Value::map({
        {"summary", importer.last_import_summary},
        {"errors", texts(importer.last_import_errors)},
        {"source_program", Value(importer.last_source_program)},
        {"source_version", Value(importer.last_source_version)},
        {"epsg", Value(static_cast<std::int64_t>(importer.imported_epsg))},
        {"unsupported_schema", Value(importer.unsupported_schema)},
        {"diagnostics", Value::list(std::move(diagnostics))},
    });
}

int run_entities(const std::vector<std::string>& args) {
    EntitiesArgs parsed;
    if (!parse_entities_args(args, parsed)) {
        return 2;
    }
    fb::EntityList entities;
    std::unique_ptr<fb::GmlFileImporter> importer;
    try {
        const fb::ImporterOptions options{.include_historical = parsed.historical};
        importer = std::make_unique<fb::GmlFileImporter>(
            parsed.scale ? fb::GmlFileImporter(*parsed.scale, options)
                         : fb::GmlFileImporter(options));
        // The reader's console lines go to stderr, so stdout holds a JSON document alone.
        console::ConsoleCapture capture;
        try {
            entities = importer->import_gml(parsed.path);
        } catch (const kal::Error&) {
            capture.release();
            throw;
        }
        capture.release();
    } catch (const kal::Error& error) {
        std::cerr << "kalviron entities: import nie powiódł się: " << error.what() << "\n";
        return 1;
    }

    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 1;
    const std::string report = json::dumps(import_report(*importer), options) + "\n";
    const std::vector<std::string> errors = importer->last_import_errors;
    // The register objects are no longer needed (the entities hold what they
    // drew), but freeing them one by one costs more than the system's taking
    // the memory back at the exit.
    keep_until_exit(std::move(importer));
    std::ostream& summary = parsed.out.empty() ? std::cerr : std::cout;
    // A file the reader could not read gives no entities: nothing is
    // written, and an entity file the user already has stays as it was.
    for (const std::string& error : errors) {
        if (error.rfind("Blad importu: ", 0) == 0) {
            summary << report;
            std::cerr << "kalviron entities: odczyt pliku nie powiódł się: " << error << "\n";
            return 1;
        }
    }
    if (parsed.out.empty()) {
        dp::write_entities_json(std::cout, entities, 1);
    } else if (!write_entity_file("entities", parsed.out, entities)) {
        return 1;
    }
    summary << report;
    if (!parsed.out.empty() && !console::quiet()) {
        std::cerr << "Zapisano " << entities.size() << " encji do " << parsed.out << "\n";
    }
    keep_until_exit(std::move(entities));
    return 0;
}

const CommandRegistration entities_registration(
    Command{
        "entities",
        {},
        "import rysunku z pliku GML rejestru: encje w postaci JSON i podsumowanie importu "
        "(--scale: "
        "mianownik "
        "skali rysunku; --historical: także wersje archiwalne, obiekty zamknięte widoczne)",
        run_entities,
        {Writes{.user_file = true, .when = "--out"}},
    },
    kOptions);

} // namespace
} // namespace kal::tools
