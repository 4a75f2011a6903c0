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

struct EnrichArgs {
    std::string path;
    std::string out;
    std::optional<long long> scale;
};

bool parse_enrich_args(const std::vector<std::string>& args, EnrichArgs& parsed) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--scale" || arg == "--out") {
            if (i + 1 >= args.size()) {
                std::cerr << "kalviron enrich: po " << arg << " podaj wartość\n";
                return false;
            }
            const std::string& value = args[++i];
            if (arg == "--out") {
                parsed.out = value;
                continue;
            }
            parsed.scale = scale_denominator("enrich", value);
            if (!parsed.scale) {
                return false;
            }
        } else if (!take_input_file("enrich", arg, parsed.path)) {
            return false;
        }
    }
    if (parsed.path.empty()) {
        std::cerr << "kalviron enrich: podaj plik encji\n";
        return false;
    }
    return true;
}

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
        fb::GmlFileImporter importer =
            parsed.scale ? fb::GmlFileImporter(*parsed.scale) : fb::GmlFileImporter();
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const fb::EntityPtr& entity = entities[i];
            written.push_back(entity);
            if (entity->is_decoration || entity->gml_code.empty() ||
                (entity->entity_type != "LINE" && entity->entity_type != "LWPOLYLINE")) {
                continue;
            }
            fb::EntityList made;
            try {
                made = importer.enrich_sketched_entity(entity);
            } catch (const kal::Error& error) {
                std::cerr << "kalviron enrich: encja " << i << " (" << entity->gml_code
                          << "): " << error.what() << "\n";
                return 1;
            }
            written.insert(written.end(), made.begin(), made.end());
            lines.push_back(std::to_string(i) + " " + entity->gml_code + ": " +
                            std::to_string(made.size()));
        }
    } catch (const kal::Error& error) {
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
    std::ostream& report = parsed.out.empty() ? std::cerr : std::cout;
    for (const std::string& line : lines) {
        report << line << "\n";
    }
    return 0;
}

const CommandRegistration enrich_registration(Command{
    "enrich",
    "ENTITIES.json [--scale N] [--out OUT.json]",
    "odtworzenie prezentacji narysowanych lub przekodowanych linii i polilinii pliku encji "
    "(dekoracje, "
    "etykiety, części), nowe encje powiązane z ich encją; dla każdej encji jej kod i liczba nowych "
    "encji",
    run_enrich,
    {Writes{.user_file = true, .when = "--out"}},
});

} // namespace
} // namespace kal::tools
