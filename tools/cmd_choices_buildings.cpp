// kalviron choices ENTITIES.json [--json]: the choice lists offered before a
// differential export; this file adds the building choice list, one row per
// building cluster with its state and the account of its changes.

#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/label_converter.hpp"
#include "sketchboard/delta_publisher/register_entities.hpp"
#include "tools/commands.hpp"

namespace kal::tools {

/// Prints the building choice list of the entities: a JSON list of the rows,
/// or one line per row followed by its account.  Returns the number of rows.
std::size_t print_building_choice_rows(const sketchboard::delta_publisher::EntityList& entities, bool as_json,
                                       std::ostream& out);

std::size_t print_building_choice_rows(const sketchboard::delta_publisher::EntityList& entities, bool as_json,
                                       std::ostream& out) {
    Value rows;
    {
        console::ConsoleCapture capture;
        rows = sketchboard::delta_publisher::znajdz_budynki_egib_do_wyboru(entities);
        std::cerr << capture.text();
    }
    if (as_json) {
        json::DumpOptions options;
        options.ensure_ascii = false;
        options.indent = 1;
        out << json::dumps(Value::map({{"budynki", rows}}), options) << "\n";
        return rows.size();
    }
    out << "Budynki EGiB do wyboru: " << rows.size() << "\n";
    for (const Value& row : rows) {
        out << (py::truthy(row["default_checked"]) ? "[x] " : "[ ] ") << row["label"].as_str()
            << " | klucz: " << row["key"].as_str() << " | stan: " << row["status"].as_str()
            << " | wybor: " << (py::truthy(row["selectable"]) ? "tak" : "nie") << "\n";
        const std::string& detail = row["detail"].as_str();
        if (!detail.empty()) {
            out << "    " << detail << "\n";
        }
    }
    return rows.size();
}

namespace {

namespace dp = sketchboard::delta_publisher;

int run_choices(const std::vector<std::string>& args) {
    std::string path;
    bool as_json = false;
    for (const auto& arg : args) {
        if (arg == "--json") {
            as_json = true;
        } else if (path.empty()) {
            path = arg;
        } else {
            std::cerr << "kalviron choices: za duzo argumentow\n";
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << "kalviron choices: podaj plik encji (ENTITIES.json)\n";
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "kalviron choices: nie mozna otworzyc pliku " << path << "\n";
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    dp::EntityList entities;
    try {
        entities = dp::entities_from_json(json::parse(text.str()));
    } catch (const JsonDecodeError& error) {
        std::cerr << "kalviron choices: plik " << path << " nie jest poprawnym JSON: " << error.what() << "\n";
        return 1;
    } catch (const dp::EntityFileError& error) {
        std::cerr << "kalviron choices: " << error.what() << "\n";
        return 1;
    }
    dp::register_least_feature_bridge();
    print_building_choice_rows(entities, as_json, std::cout);
    return 0;
}

const CommandRegistration choices_registration(Command{
    "choices",
    "ENTITIES.json [--json]",
    "listy wyboru przed eksportem roznicowym: budynki EGiB (klaster budynku, stan i opis zmian)",
    run_choices,
    nullptr,
});

} // namespace
} // namespace kal::tools
