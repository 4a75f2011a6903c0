// kalviron enrich ENTITIES.json [--scale N] [--out OUT.json]: the
// presentation of every drawn or recoded line and polyline of an entity
// file re-created from its object code (decorations, labels, regenerated
// parts), the new entities linked to theirs; per entity its code and the
// number of entities made.

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/file_args.hpp"

namespace kal::tools {

namespace {

namespace fb = sketchboard::feature_bridge;
namespace dp = sketchboard::delta_publisher;

// An empty out sends the entities to standard output, and an absent scale leaves the choice of
// scale to the importer.
struct EnrichArgs {
    std::string path;
    std::string out;
    std::optional<long long> scale;
};

const OptionTable kOptions{
    .before = "ENTITIES.json",
    .rows = {scale_row("po --scale podaj wartość"),
             {.name = "--out",
              .placeholder = "OUT.json",
              .description = "plik encji z nowymi encjami",
              .missing = "po --out podaj wartość"}},
    .positional = true,
    .positional_limit = 1,
    .unknown = kExtraArgument,
};

// Fills parsed only once the options are accepted and an entity file is named; on false the caller
// exits with 2.
bool parse_enrich_args(const std::vector<std::string>& args, EnrichArgs& parsed) {
    OptionValues values(kOptions);
    if (!read_command_args("enrich", kOptions, args, values)) {
        return false;
    }
    if (values.positional().empty()) {
        std::cerr << "kalviron enrich: podaj plik encji\n";
        return false;
    }
    parsed.path = values.positional().front();
    parsed.out = values.text("--out");
    parsed.scale = values.number("--scale");
    return true;
}

// Collects the entities and the report lines in memory and writes them only after the whole loop
// has succeeded, so an entity that fails leaves no partial output. Returns 2 for bad arguments and
// 1 for a failed read, enrichment or write.
int run_enrich(const std::vector<std::string>& args) {
    EnrichArgs parsed;
    if (!parse_enrich_args(args, parsed)) {
        return 2;
    }
    const auto read = read_entity_file("enrich", parsed.path);
    if (!read) {
        return 1;
    }
    const fb::EntityList& entities = *read;
    fb::EntityList written;
    std::vector<std::string> lines;
    try {
        // One importer serves the whole file.
        fb::GmlFileImporter importer =
            parsed.scale ? fb::GmlFileImporter(*parsed.scale) : fb::GmlFileImporter();
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const fb::EntityPtr& entity = entities[i];
            // Pushed before the filter below, so skipped entities reach the output too and each
            // made entity comes after its source. For input A, B where A yields a1 and a2 and B is
            // skipped, the output is A, a1, a2, B.
            written.push_back(entity);
            if (entity->is_decoration || entity->gml_code.empty() ||
                (entity->entity_type != "LINE" && entity->entity_type != "LWPOLYLINE")) {
                continue;
            }
            fb::EntityList made;
            try {
                // Caught here rather than by the outer handler so that the message can name the
                // entity.
                made = importer.enrich_sketched_entity(entity);
            } catch (const kal::Error& error) {
                std::cerr << "kalviron enrich: encja " << i << " (" << entity->gml_code
                          << "): " << error.what() << "\n";
                return 1;
            }
            written.insert(written.end(), made.begin(), made.end());
            // The number is the zero-based position in the input file, not in the output, which
            // shifts as entities are added. An entity that yields nothing still gets a line,
            // ending in ": 0".
            lines.push_back(std::to_string(i) + " " + entity->gml_code + ": " +
                            std::to_string(made.size()));
        }
    } catch (const kal::Error& error) {
        // Reached by errors raised outside a single entity's enrichment, such as while the
        // importer is constructed.
        std::cerr << "kalviron enrich: " << error.what() << "\n";
        return 1;
    }
    if (parsed.out.empty()) {
        dp::write_entities_json(std::cout, written, 1);
    } else {
        if (!write_entity_file("enrich", parsed.out, written)) {
            return 1;
        }
    }
    // The report takes the stream the entities do not use, so without --out standard output holds
    // the JSON alone.
    std::ostream& report = parsed.out.empty() ? std::cerr : std::cout;
    for (const std::string& line : lines) {
        report << line << "\n";
    }
    return 0;
}

const CommandRegistration enrich_registration(
    Command{
        "enrich",
        {},
        "odtworzenie prezentacji narysowanych lub przekodowanych linii i polilinii pliku encji "
        "(dekoracje, "
        "etykiety, części), nowe encje powiązane z ich encją; dla każdej encji jej kod i liczba "
        "nowych "
        "encji",
        run_enrich,
        {Writes{.user_file = true, .when = "--out"}},
    },
    kOptions);

} // namespace
} // namespace kal::tools
