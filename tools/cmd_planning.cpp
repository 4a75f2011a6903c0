// kalviron planning FILE.gml [--no-fill] [--json]: the planning-zone import
// of a planning GML file.
// kalviron wfs-import --source SOURCE.json --scene-epsg N --zones FILE
//     --plans FILE [--out ENTITIES.json] [--json]: the web-feature planning
// import of two feature collections the user saved from the service.
//
// Both print the entities by layer, the import's notes and the two link
// lists.  The links come from outside data: they are printed as texts and
// never fetched or opened; nothing here goes to the network.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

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

namespace kal::tools {

namespace {

namespace fb = sketchboard::feature_bridge;
namespace dp = sketchboard::delta_publisher;

/// The deepest nesting of arrays and objects a service answer may have.
constexpr std::size_t kMaxJsonDepth = 64;

/// Counts the nesting while nlohmann's parser reads the text; stops past the limit.
class DepthCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    // Set only by open(). It tells a stop caused by nesting apart from a stop caused by bad
    // syntax, since the parser reports both simply as failure.
    bool too_deep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    // Returning false ends the parse. The error details are dropped here because read_json_file
    // parses the same text again with json::parse_strict and takes its message from that.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Counts first and compares afterwards, so 64 nested arrays pass and the 65th opening bracket
    // makes m_depth 65, sets too_deep and stops the parser through the false result.
    bool open() {
        if (++m_depth > kMaxJsonDepth) {
            too_deep = true;
            return false;
        }
        return true;
    }
    // The parser reports an end only after its matching start, so the unsigned counter cannot drop
    // below zero.
    bool close() {
        --m_depth;
        return true;
    }
    // Containers open at this moment, not the total seen: in [[],[]] it goes 1, 2, 1, 2, 1, 0, so
    // siblings do not add up.
    std::size_t m_depth = 0;
};

/// The JSON of a file; kal::ValueError with a Polish message for a file that
/// cannot be read, is not JSON (NaN and Infinity included, which are not),
/// or nests deeper than the limit.
Value read_json_file(const std::string& path, const std::string& what) {
    // Binary mode hands the bytes over unchanged, without newline translation on Windows.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw kal::ValueError("nie można otworzyć pliku " + what + ": " + path);
    }
    // The extra parentheses around the first iterator matter: without them this line would declare
    // a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    DepthCheck depth;
    // This pass builds no values and must come before parse_strict, which then never sees a text
    // found to be too deep. The result is ignored on purpose: a syntax error leaves too_deep false
    // and falls through to parse_strict for its message. The last argument requires the whole text
    // to be one JSON document.
    nlohmann::json::sax_parse(text, &depth, nlohmann::json::input_format_t::json, true);
    if (depth.too_deep) {
        throw kal::ValueError("plik " + what + " " + path + " ma JSON zagnieżdżony głębiej niż " +
                              std::to_string(kMaxJsonDepth) + " poziomy");
    }
    try {
        return json::parse_strict(text);
    } catch (const kal::JsonDecodeError& error) {
        throw kal::ValueError("plik " + what + " " + path +
                              " nie jest poprawnym JSON: " + error.what());
    }
}

/// The features of a GeoJSON FeatureCollection file.
ValueList read_feature_collection(const std::string& path, const std::string& what) {
    const Value body = read_json_file(path, what);
    // A top level that is not an object, such as a bare array, leaves both pointers null and so
    // gets the same message as an object without these keys.
    const Value* type = body.is_map() ? body.find("type") : nullptr;
    const Value* features = body.is_map() ? body.find("features") : nullptr;
    // Each null test stands before the use of its pointer, so the order of the conditions must
    // stay. An empty "features" list is accepted, and the single features are not checked here.
    if (type == nullptr || !type->is_str() || type->as_str() != "FeatureCollection" ||
        features == nullptr || !features->is_list()) {
        throw kal::ValueError(
            "plik " + what + " " + path +
            " nie jest kolekcją obiektów GeoJSON (FeatureCollection z listą \"features\")");
    }
    return features->elements();
}

Value texts(const std::vector<std::string>& items) {
    ValueList list;
    for (const auto& item : items) {
        list.emplace_back(item);
    }
    return Value::list(std::move(list));
}

/// One entity in brief: type, vertices, text, colours.
Value brief(const fb::DxfEntity& entity) {
    ValueList points;
    for (const auto& [x, y] : entity.points) {
        points.push_back(Value::list({Value(x), Value(y)}));
    }
    Value out = Value::map({{"entity_type", Value(entity.entity_type)},
                            {"color", Value(entity.color)},
                            {"points", Value::list(std::move(points))}});
    // Exactly one of the two keys is written. print_text relies on this: it takes the presence of
    // "text_content" as the sign of a text and otherwise reads "fill_color".
    if (entity.entity_type == "TEXT") {
        out.set("text_content", Value(entity.text_content));
    } else {
        out.set("fill_color", Value(entity.fill_color));
    }
    return out;
}

/// layer -> entities in brief, layers in code-point order.
Value by_layer(const fb::EntityList& entities) {
    std::map<std::string, ValueList> layers;
    for (const auto& entity : entities) {
        // The first entity of a layer creates its list, and later ones are appended, so entities
        // keep their import order within a layer. The list must hold no null pointers, since each
        // one is dereferenced.
        layers[entity->layer].push_back(brief(*entity));
    }
    Value out = Value::map();
    // Bound by non-const reference so that the lists can be moved out; the map is not used after
    // this loop.
    for (auto& [layer, items] : layers) {
        out.set(layer, Value::list(std::move(items)));
    }
    return out;
}

// Shared by both commands. The lines are the import errors for planning and the captured console
// output for wfs-import; only planning passes a summary.
void print_text(const fb::EntityList& entities, const fb::GmlFileImporter& importer,
                const std::vector<std::string>& lines, const std::optional<Value>& summary) {
    const Value layers = by_layer(entities);
    for (const auto& [layer, items] : layers.as_map()) {
        std::cout << "Warstwa " << layer << ": " << items.size() << " encji\n";
        for (const auto& item : items.elements()) {
            std::cout << "  " << item["entity_type"].as_str() << ", wierzchołków "
                      << item["points"].size();
            if (const Value* text = item.find("text_content")) {
                std::cout << ", tekst \"" << text->as_str() << "\"";
            } else {
                std::cout << ", wypełnienie " << item["fill_color"].as_int();
            }
            std::cout << "\n";
        }
    }
    for (const auto& line : lines) {
        std::cout << line << "\n";
    }
    // An empty optional leaves the whole summary line out, which is how wfs-import calls this.
    if (summary) {
        std::cout << "Podsumowanie: "
                  << json::dumps(*summary, json::DumpOptions{.ensure_ascii = false}) << "\n";
    }
    // Links are outside data: shown as texts, never opened.
    std::cout << "Linki do rysunków planów (nie są pobierane): "
              << importer._mpzp_rysunek_urls.size() << "\n";
    for (const auto& link : importer._mpzp_rysunek_urls) {
        std::cout << "  " << link << "\n";
    }
    std::cout << "Linki do zbiorów GML planów (nie są pobierane): "
              << importer._mpzp_gml_app_urls.size() << "\n";
    for (const auto& link : importer._mpzp_gml_app_urls) {
        std::cout << "  " << link << "\n";
    }
}

void print_json(Value document) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 1;
    std::cout << json::dumps(document, options) << "\n";
}

// Splits at newlines. A closing newline adds no empty line, but blank lines inside are kept:
// "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// --- kalviron planning ----------------------------------------------------------

const OptionTable kPlanningOptions{
    .before = "FILE.gml",
    .rows = {{.name = "--no-fill",
              .kind = OptionKind::flag,
              .description = "strefy planu bez wypełnienia"},
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .unknown = kExtraArgument,
};

// Returns 2 for wrong arguments, 1 when the file is missing, fails to import or is of another
// kind, and 0 after printing. Nothing goes to standard output from here until all of these checks
// have passed.
int run_planning(const std::vector<std::string>& args) {
    OptionValues values(kPlanningOptions);
    if (!read_command_args("planning", kPlanningOptions, args, values)) {
        return 2;
    }
    // The option table only caps the number of positional arguments at one, so none at all has to
    // be caught here, before front() is called on the list.
    if (values.positional().empty()) {
        std::cerr << "kalviron planning: podaj plik GML planu miejscowego\n";
        return 2;
    }
    const std::string path = values.positional().front();
    const bool fill = !values.given("--no-fill");
    const bool as_json = values.given("--json");
    std::error_code missing;
    // The overload with an error code does not throw; a path that cannot be examined yields false
    // and gets the same message as a missing file or a directory.
    if (!std::filesystem::is_regular_file(path, missing)) {
        std::cerr << "kalviron planning: nie ma pliku " << path << "\n";
        return 1;
    }
    fb::GmlFileImporter importer(fb::ImporterOptions{.mpzp_area_fill = fill});
    fb::EntityList entities;
    try {
        console::ConsoleCapture capture;
        try {
            // The inner handler exists because the capture is destroyed before the outer handler
            // runs. It is the last place on the failing path where release() can be called, and it
            // comes before the message to standard error.
            entities = importer.import_gml(path);
        } catch (const kal::Error&) {
            capture.release();
            throw;
        }
        capture.release();
    } catch (const kal::Error& error) {
        std::cerr << "kalviron planning: import nie powiódł się: " << error.what() << "\n";
        return 1;
    }
    // Checked after the import because it reads what the importer recorded about the file. A GML
    // file that imports without an error but comes from another source still ends with 1, and its
    // entities are discarded.
    if (importer.last_source_program != "APP/MPZP") {
        std::cerr << "kalviron planning: " << path
                  << " nie jest plikiem planu miejscowego (GML APP)\n";
        return 1;
    }
    if (as_json) {
        print_json(Value::map({{"layers", by_layer(entities)},
                               {"summary", importer.last_import_summary},
                               {"errors", texts(importer.last_import_errors)},
                               {"rysunek_urls", texts(importer._mpzp_rysunek_urls)},
                               {"gml_app_urls", texts(importer._mpzp_gml_app_urls)}}));
    } else {
        print_text(entities, importer, importer.last_import_errors, importer.last_import_summary);
    }
    return 0;
}

// --- kalviron wfs-import --------------------------------------------------------

struct WfsArgs {
    std::string source;
    // Optional so that a code that could not be read stays distinct from the number 0, which
    // epsg_number accepts.
    std::optional<int> scene_epsg;
    std::string zones;
    std::string plans;
    std::string out;
    bool as_json = false;
};

// Accepts one to six digits and nothing else: "2180" gives 2180, while "", "-5", "21a" and
// "1234567" give no value. These tests keep std::stoi from throwing on an empty text, from
// stopping silently at the first letter and from overflowing, as the largest input is 999999.
std::optional<int> epsg_number(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(text);
}

const OptionTable kWfsOptions{
    .rows = {{.name = "--source",
              .placeholder = "SOURCE.json",
              .description = "plik JSON źródła usługi WFS",
              .required = true,
              .missing = "po --source podaj wartość"},
             {.name = "--scene-epsg",
              .placeholder = "N",
              .description = "kod EPSG układu rysunku",
              .required = true,
              .may_be_empty = true,
              .missing = "po --scene-epsg podaj wartość",
              .check = [](const std::string& value) -> std::optional<std::string> {
                  // Uses the same function as parse_wfs_args, so the check and the later
                  // conversion cannot disagree about a value.
                  if (epsg_number(value)) {
                      return std::nullopt;
                  }
                  return "kod EPSG sceny musi być liczbą całkowitą nieujemną, podano: " + value;
              }},
             {.name = "--zones",
              .placeholder = "FILE",
              .description = "zapisana odpowiedź WFS stref (GeoJSON FeatureCollection)",
              .required = true,
              .missing = "po --zones podaj wartość"},
             {.name = "--plans",
              .placeholder = "FILE",
              .description = "zapisana odpowiedź WFS planów (GeoJSON FeatureCollection)",
              .required = true,
              .missing = "po --plans podaj wartość"},
             {.name = "--out",
              .placeholder = "ENTITIES.json",
              .description = "plik encji importu",
              .missing = "po --out podaj wartość"},
             {.name = "--json", .kind = OptionKind::flag}},
    .unknown = "nieznany argument: ",
};

// Fills parsed by the option names used in kWfsOptions; a name changed there must be changed here
// too. On false the caller ends with 2 and must not use parsed, which may be partly filled.
bool parse_wfs_args(const std::vector<std::string>& args, WfsArgs& parsed) {
    OptionValues values(kWfsOptions);
    if (!read_command_args("wfs-import", kWfsOptions, args, values)) {
        return false;
    }
    parsed.source = values.text("--source");
    parsed.scene_epsg = epsg_number(values.text("--scene-epsg"));
    parsed.zones = values.text("--zones");
    parsed.plans = values.text("--plans");
    parsed.out = values.text("--out");
    parsed.as_json = values.given("--json");
    // After this test the three input paths are not empty and scene_epsg holds a value, which
    // run_wfs_import relies on when it dereferences it. An empty out is allowed and means that no
    // entity file is written.
    if (parsed.source.empty() || !parsed.scene_epsg || parsed.zones.empty() ||
        parsed.plans.empty()) {
        std::cerr << "kalviron wfs-import: podaj --source, --scene-epsg, --zones i --plans\n";
        return false;
    }
    return true;
}

int run_wfs_import(const std::vector<std::string>& args) {
    WfsArgs parsed;
    if (!parse_wfs_args(args, parsed)) {
        return 2;
    }
    fb::GmlFileImporter importer;
    fb::EntityList entities;
    // Declared outside the try block because the error handler and the final output both need it
    // after the capture is gone.
    std::vector<std::string> lines;
    try {
        // The three files are read in this order and before the capture starts, so the first bad
        // one is reported alone: lines is still empty then.
        const fb::WfsSourceConfig config =
            fb::WfsSourceConfig::from_value(read_json_file(parsed.source, "konfiguracji źródła"));
        const ValueList zones = read_feature_collection(parsed.zones, "stref");
        const ValueList plans = read_feature_collection(parsed.plans, "planow");
        console::ConsoleCapture capture;
        try {
            entities = importer._import_mpzp_wfs(config, zones, plans, *parsed.scene_epsg);
        } catch (const kal::Error&) {
            // The captured text must be copied here, since rethrowing destroys the capture before
            // the outer handler prints the lines.
            lines = split_lines(capture.text());
            throw;
        }
        lines = split_lines(capture.text());
    } catch (const kal::Error& error) {
        // On failure the import's own messages go to standard error ahead of the final error; on
        // success the same lines are part of the result on standard output.
        for (const auto& line : lines) {
            std::cerr << line << "\n";
        }
        std::cerr << "kalviron wfs-import: import nie powiódł się: " << error.what() << "\n";
        return 1;
    }
    if (!parsed.out.empty()) {
        // The file is written before anything is printed, so a failed write ends with 1 and no
        // listing.
        if (!write_entity_file("wfs-import", parsed.out, entities)) {
            return 1;
        }
        if (!console::quiet()) {
            // Goes to standard error so that with --json standard output holds only the JSON
            // document.
            std::cerr << "Zapisano " << entities.size() << " encji do " << parsed.out << "\n";
        }
    }
    if (parsed.as_json) {
        print_json(Value::map({{"layers", by_layer(entities)},
                               {"wfs_lines", texts(lines)},
                               {"rysunek_urls", texts(importer._mpzp_rysunek_urls)},
                               {"gml_app_urls", texts(importer._mpzp_gml_app_urls)}}));
    } else {
        print_text(entities, importer, lines, std::nullopt);
    }
    return 0;
}

// Constructed during static initialization, before main. It uses kPlanningOptions, which has to
// stay defined above it, because objects in one source file are initialized from top to bottom.
const CommandRegistration planning_registration(
    Command{
        "planning",
        {},
        "import planu miejscowego z pliku GML (APP): encje według warstw, podsumowanie importu i "
        "linki "
        "planu "
        "(wypisywane jako tekst, nigdy nie pobierane; --no-fill: strefy bez wypełnienia)",
        run_planning,
        {},
    },
    kPlanningOptions);

// The Writes entry mirrors run_wfs_import, which writes a user's file only when --out is given;
// planning has an empty list there because it writes none. If either command starts to write
// elsewhere, its entry has to follow.
const CommandRegistration wfs_registration(
    Command{
        "wfs-import",
        {},
        "import planów z zapisanych odpowiedzi usługi WFS (dwa pliki GeoJSON FeatureCollection, "
        "bez "
        "pobierania): "
        "encje według warstw, komunikaty [WFS] i linki planów; --out: encje w postaci JSON",
        run_wfs_import,
        {Writes{.user_file = true, .when = "--out"}},
    },
    kWfsOptions);

} // namespace
} // namespace kal::tools
