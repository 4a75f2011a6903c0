// kalviron styles SOURCE.gml [--scale N] [--json]: what the drawing import
// chooses for each current register object of a file: its object code,
// device code and network letter, layer, colour, line weight, line type,
// label height and colour, and how many entities and decorations its
// conversion makes.

#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/commands.hpp"
#include "tools/file_args.hpp"

namespace kal::tools {

namespace {

namespace fb = sketchboard::feature_bridge;
namespace rf = host::register_features;

// Carries one run's command line from parse_styles_args to run_styles. An empty scale means
// --scale was not given, and run_styles then builds the importer with its default constructor
// instead of passing a denominator.
struct StylesArgs {
    std::string path;
    std::optional<long long> scale;
    bool json = false;
};

// Used twice: parse_styles_args reads the arguments by this table, and styles_registration hands
// it over with the command. The option names must stay equal to the strings parse_styles_args asks
// for.
const OptionTable kOptions{
    .before = "SOURCE.gml",
    .rows = {scale_row("po --scale podaj mianownik skali"),
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .unknown = kExtraArgument,
};

// Returns false once a message is out, which run_styles turns into exit status 2. `parsed` is
// written only after both checks have passed, so a failed call leaves it untouched.
bool parse_styles_args(const std::vector<std::string>& args, StylesArgs& parsed) {
    OptionValues values(kOptions);
    if (!read_command_args("styles", kOptions, args, values)) {
        return false;
    }
    // front() below needs at least one positional word, so the empty list has to be turned away
    // first.
    if (values.positional().empty()) {
        std::cerr << "kalviron styles: podaj plik GML\n";
        return false;
    }
    parsed.path = values.positional().front();
    parsed.scale = values.number("--scale");
    parsed.json = values.given("--json");
    return true;
}

/// The style row of one object, converting it on the way.
Value style_row(fb::GmlFileImporter& importer, const fb::GMLObjectPtr& obj,
                const fb::ColorTable& colours) {
    // The look-ups in the row go through this const view, so the compiler rejects one that would
    // change the importer. Only the context assignment and the conversion use the mutable
    // reference.
    const fb::GmlFileImporter& reading = importer;
    const bool utility = obj->object_type.starts_with("GES_");
    // One importer serves all rows, so the context object is replaced before each conversion;
    // otherwise it would still be the previous row's object.
    importer._edge_context_object = obj;
    // The conversion is carried out in full just to count its result; the entities themselves are
    // dropped when the row is done.
    const fb::EntityList entities = importer._convert_object(*obj, colours, {}, {}, {});
    // Decorations are counted within the entities, not beside them: three entities of which one is
    // a decoration give entities 3 and decorations 1.
    std::int64_t decorations = 0;
    for (const fb::EntityPtr& entity : entities) {
        decorations += entity->is_decoration ? 1 : 0;
    }
    // text_line reads these same keys and --json prints them as they stand, so renaming one
    // changes both outputs. Values that do not apply are empty strings, not missing keys.
    return Value::map({
        {"gml_id", Value(obj->gml_id)},
        {"class", Value(obj->object_type)},
        {"gml_code", Value(reading._get_gml_code(*obj))},
        {"device_code",
         Value(obj->is_a("GES_Urzadzenie") ? reading._get_gesut_device_code(*obj) : std::string())},
        {"network", Value(utility ? reading._get_gesut_network_code(*obj) : std::string())},
        {"layer", Value(reading._get_layer_name(*obj))},
        {"color", Value(static_cast<std::int64_t>(reading._get_aci_color(*obj, colours)))},
        {"lineweight", Value(static_cast<std::int64_t>(reading._get_lineweight(*obj)))},
        {"linetype", Value(reading._get_linetype(*obj))},
        {"text_height", Value(reading._get_text_height(*obj))},
        {"label_color", Value(static_cast<std::int64_t>(reading._get_label_color(*obj, colours)))},
        {"entities", Value(static_cast<std::int64_t>(entities.size()))},
        {"decorations", Value(decorations)},
    });
}

std::string text_line(const Value& row) {
    std::ostringstream line;
    line << py::py_str(row["gml_id"]) << " | " << py::py_str(row["class"])
         << " | kod: " << py::py_str(row["gml_code"]);
    // style_row stores a string here for every class, empty when the object is no GES_Urzadzenie,
    // so as_str() has text to read and the part is left out of the line.
    if (!row["device_code"].as_str().empty()) {
        line << " | urządzenie: " << py::py_str(row["device_code"]);
    }
    if (!row["network"].as_str().empty()) {
        line << " | sieć: " << py::py_str(row["network"]);
    }
    line << " | warstwa: " << py::py_str(row["layer"]) << " | kolor: " << py::py_str(row["color"])
         << " | grubość: " << py::py_str(row["lineweight"])
         << " | typ linii: " << py::py_str(row["linetype"])
         << " | wys. tekstu: " << py::py_str(row["text_height"])
         << " | kolor etykiety: " << py::py_str(row["label_color"])
         << " | encje: " << py::py_str(row["entities"])
         << " | dekoracje: " << py::py_str(row["decorations"]);
    return line.str();
}

// Returns 2 for a bad command line, 1 when the file cannot be read or a kal::Error is thrown, and
// 0 otherwise, also for a file without objects. Rows are collected first and printed last, so a
// failure never leaves half a list.
int run_styles(const std::vector<std::string>& args) {
    StylesArgs parsed;
    if (!parse_styles_args(args, parsed)) {
        return 2;
    }
    ValueList rows;
    try {
        std::optional<fb::GmlFileImporter> importer;
        importer.emplace(parsed.scale ? fb::GmlFileImporter(*parsed.scale) : fb::GmlFileImporter());
        sketchboard::drawing_loader::RORIZUImporter reader;
        std::vector<fb::GMLObjectPtr> objects;
        {
            // The capture covers the import alone: it is released and its scope closed before the
            // loop below writes to standard error.
            console::ConsoleCapture capture;
            objects = reader.import_file(parsed.path);
            capture.release();
        }
        for (const std::string& error : reader.errors) {
            // rfind with position 0 tests for a prefix. Only an entry with this prefix ends the
            // command; other entries of the reader's list do not stop it.
            if (error.rfind("Blad importu: ", 0) == 0) {
                std::cerr << "kalviron styles: odczyt pliku nie powiódł się: " << error << "\n";
                return 1;
            }
        }
        // When the reader has set this list, it replaces the returned objects entirely rather than
        // adding to them.
        if (reader.presentation_objects) {
            objects = *reader.presentation_objects;
        }
        // Current objects only, as the import draws them by default.
        std::vector<fb::GMLObjectPtr> current;
        for (const fb::GMLObjectPtr& obj : objects) {
            if (!obj->koniec_obiekt.empty() || obj->koniec_wersja_obiekt.empty()) {
                current.push_back(obj);
            }
        }
        // Both lists are complete before the first style_row call, so every object is converted
        // with all the chosen objects in place, not just those before it.
        importer->_gml_objects = current;
        importer->_edge_all_gml_objects = current;
        const auto palettes = plugin::require_module<host::register_palettes::Api>(
            host::register_palettes::MODULE_NAME);
        // Built once from the palettes and shared by all rows.
        const fb::ColorTable colours = fb::detail::colour_table(palettes->GESUT_COLORS);
        for (const fb::GMLObjectPtr& obj : current) {
            rows.push_back(style_row(*importer, obj, colours));
        }
    } catch (const kal::Error& error) {
        std::cerr << "kalviron styles: " << error.what() << "\n";
        return 1;
    }
    if (parsed.json) {
        json::DumpOptions options;
        options.ensure_ascii = false;
        options.indent = 1;
        std::cout << json::dumps(Value::list(std::move(rows)), options) << "\n";
    } else {
        for (const Value& row : rows) {
            std::cout << text_line(row) << "\n";
        }
        // The total belongs to the text form only, so that --json output stays one parseable
        // array.
        std::cout << "Obiekty: " << rows.size() << "\n";
    }
    return 0;
}

const CommandRegistration styles_registration(
    Command{
        "styles",
        {},
        "style obiektów rejestru przy imporcie rysunku: kod, urządzenie, sieć, warstwa, kolor, "
        "grubość "
        "i typ linii, "
        "wysokość i kolor etykiety, liczba encji i dekoracji (--scale: mianownik skali rysunku)",
        run_styles,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
