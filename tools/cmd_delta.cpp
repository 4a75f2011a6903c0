// kalviron entities SOURCE.gml [--out ENTITIES.json]: the drawing entities of
// a register file in their JSON form.
// kalviron changes ENTITIES.json [--json]: what the differential export
// decides about each entity of such a file.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/label_converter.hpp"
#include "sketchboard/delta_publisher/register_entities.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "tools/commands.hpp"

namespace kal::tools {

namespace {

namespace dp = sketchboard::delta_publisher;
namespace dl = sketchboard::drawing_loader;

/// Parses the options: one positional argument and one flag or option.
bool parse_args(const std::vector<std::string>& args, const char* command, const std::string& option,
                bool option_takes_value, std::string& path, std::string& value, bool& flag) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option) {
            if (!option_takes_value) {
                flag = true;
                continue;
            }
            if (i + 1 >= args.size()) {
                std::cerr << "kalviron " << command << ": po " << option << " podaj sciezke pliku\n";
                return false;
            }
            value = args[++i];
        } else if (path.empty()) {
            path = args[i];
        } else {
            std::cerr << "kalviron " << command << ": za duzo argumentow\n";
            return false;
        }
    }
    if (path.empty()) {
        std::cerr << "kalviron " << command << ": podaj plik\n";
        return false;
    }
    return true;
}

int run_entities(const std::vector<std::string>& args) {
    std::string path;
    std::string out;
    bool unused = false;
    if (!parse_args(args, "entities", "--out", true, path, out, unused)) {
        return 2;
    }
    dp::register_least_feature_bridge();
    dl::RORIZUImporter reader;
    dl::ObjectList records;
    {
        // The reader's console lines go to stderr, so stdout holds the document alone.
        console::ConsoleCapture capture;
        records = reader.import_file(path);
        std::cerr << capture.text();
    }
    for (const auto& error : reader.errors) {
        std::cerr << "kalviron entities: " << error << "\n";
    }
    const auto entities = dp::entities_from_register_objects(records);
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 1;
    const std::string text = json::dumps(dp::entities_to_json(entities), options) + "\n";
    if (out.empty()) {
        std::cout << text;
    } else {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::cerr << "kalviron entities: nie mozna zapisac pliku " << out << "\n";
            return 1;
        }
        std::cerr << "Zapisano " << entities.size() << " encji do " << out << "\n";
    }
    return reader.errors.empty() ? 0 : 1;
}

Value verdict_value(const dp::Entity& ent, const dp::EntityVerdict& verdict) {
    ValueList changes;
    for (const auto& line : verdict.changes) {
        changes.push_back(Value(line));
    }
    return Value::map({{"gml_local_id", Value(ent.gml_local_id)},
                       {"gml_code", Value(ent.gml_code)},
                       {"baza", Value(verdict.baza)},
                       {"object_type", Value(verdict.object_type)},
                       {"status", Value(verdict.status)},
                       {"source_closed", Value(verdict.source_closed)},
                       {"label", Value(verdict.report_label)},
                       {"changes", Value::list(std::move(changes))},
                       {"noop", Value(verdict.noop)}});
}

int run_changes(const std::vector<std::string>& args) {
    std::string path;
    std::string unused;
    bool as_json = false;
    if (!parse_args(args, "changes", "--json", false, path, unused, as_json)) {
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "kalviron changes: nie mozna otworzyc pliku " << path << "\n";
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    dp::EntityList entities;
    try {
        entities = dp::entities_from_json(json::parse(text.str()));
    } catch (const JsonDecodeError& error) {
        std::cerr << "kalviron changes: plik " << path << " nie jest poprawnym JSON: " << error.what() << "\n";
        return 1;
    } catch (const dp::EntityFileError& error) {
        std::cerr << "kalviron changes: " << error.what() << "\n";
        return 1;
    }
    std::vector<dp::EntityVerdict> verdicts;
    {
        console::ConsoleCapture capture;
        verdicts = dp::classify_entities(entities);
        std::cerr << capture.text();
    }
    if (as_json) {
        ValueList items;
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            items.push_back(verdict_value(*entities[i], verdicts[i]));
        }
        json::DumpOptions options;
        options.ensure_ascii = false;
        options.indent = 1;
        std::cout << json::dumps(Value::list(std::move(items)), options) << "\n";
        return 0;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const auto& v = verdicts[i];
        std::cout << "[" << i << "] " << v.report_label << " | rejestr: " << (v.baza.empty() ? "-" : v.baza)
                  << " | klasa: " << (v.object_type.empty() ? "-" : v.object_type) << " | status: " << v.status
                  << " | zamkniety w rejestrze: " << (v.source_closed ? "tak" : "nie")
                  << " | bez zmian (no-op): " << (v.noop ? "tak" : "nie") << "\n";
        for (const auto& line : v.changes) {
            std::cout << "    " << line << "\n";
        }
        changed += v.changes.empty() ? 0 : 1;
    }
    std::cout << "Encje: " << verdicts.size() << ", ze zmianami: " << changed << "\n";
    return 0;
}

const CommandRegistration entities_registration(Command{
    "entities",
    "SOURCE.gml [--out ENTITIES.json]",
    "zapisuje encje rysunku pliku GML rejestru w postaci JSON (stan z importu rowny biezacemu)",
    run_entities,
    nullptr,
});

const CommandRegistration changes_registration(Command{
    "changes",
    "ENTITIES.json [--json]",
    "dla kazdej encji z pliku: rejestr, klasa, status, zamkniecie w rejestrze, raport zmian i werdykt no-op",
    run_changes,
    nullptr,
});

} // namespace
} // namespace kal::tools
