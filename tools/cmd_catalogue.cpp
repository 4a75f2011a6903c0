// kalviron catalogue --project DB.sqlite [--id N] [--json]: the documents of
// project N (every project without --id), each with its list record, its
// custom category name, its place in the saved operat order and the length
// of each content column (never the content itself); "folder" prints the
// folder a document's project writes to, "attach DOC_ID FILE" makes a
// user's file the content of a document; "import", "category" and "order"
// in tools/cmd_catalogue_list.cpp.

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/store/store.hpp"
#include "host/config/config.hpp"
#include "host/database/database.hpp"
#include "tools/cmd_catalogue_list.hpp"
#include "tools/cmd_catalogue_read.hpp"
#include "tools/cmd_catalogue_save.hpp"
#include "tools/commands.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace stdfs = std::filesystem;

constexpr const char* kUsage =
    "--project DB.sqlite [--id N] [--json] | --project DB.sqlite --id N folder [--projects-root "
    "DIR] [--cloud] "
    "[--json] | --project DB.sqlite attach DOC_ID FILE [--projects-root DIR] [--json]"
    // save and replace
    " | --project DB.sqlite [--id N] save TYP NAZWA FILE [--metadata M.json] [--json]"
    " | --project DB.sqlite replace DOC_ID FILE [--json]"
    // list, categories, import and order
    " | --project DB.sqlite [--id N] import FILE [--name NAZWA] [--category K] [--category-name "
    "NAZWA] "
    "[--after DOC_ID] [--json] | --project DB.sqlite category K DOC_ID... [--category-name NAZWA] "
    "[--json] | "
    "--project DB.sqlite [--id N] order DOC_ID... [--json]"
    // reading actions
    " | --project DB.sqlite read DOC_ID --out FILE [--json] | --project DB.sqlite path DOC_ID "
    "[--json]"
    " | --project DB.sqlite --id N materialize [--json] | --project DB.sqlite delete DOC_ID "
    "[--complete] [--json]";

struct CatalogueArgs {
    std::string database;
    std::optional<std::int64_t> id;
    bool json = false;
    bool cloud = false;
    std::string projects_root;
    /// Empty (list), "folder" or "attach".
    std::string action;
    std::optional<std::int64_t> attach_id;
    std::string attach_file;
    // save, replace
    std::vector<std::string> positional;
    std::string metadata;
    // list, categories, import and order
    catalogue_list::ListArgs list;
    // reading actions
    CatalogueReadOptions read;
};

/// The arguments, or the sentence of what is wrong with them.
std::optional<std::string> parse_args(const std::vector<std::string>& args, CatalogueArgs& out) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& target) { return option_value(args, i, target); };
        std::optional<std::string> problem;
        if (arg == "--project") {
            problem = value(out.database);
        } else if (arg == "--projects-root") {
            problem = value(out.projects_root);
        } else if (arg == "--id") {
            std::string text;
            problem = value(text);
            if (!problem) {
                out.id = whole_number(text);
                if (!out.id) {
                    problem = "--id wymaga liczby całkowitej, podano '" + text + "'";
                }
            }
        } else if (arg == "--json") {
            out.json = true;
        } else if (arg == "--cloud") {
            out.cloud = true;
        } else if (arg == "--metadata") {
            problem = value(out.metadata);
        } else if (catalogue_list::take_option(args, i, out.list, problem)) {
            // An option of import or category, taken.
            // reading actions
        } else if (arg == "--out") {
            problem = value(out.read.out);
        } else if (arg == "--complete") {
            out.read.complete = true;
        } else if (!arg.empty() && arg[0] == '-') {
            problem = "nieznana opcja " + arg;
        } else {
            positional.push_back(arg);
        }
        if (problem) {
            return problem;
        }
    }
    if (out.database.empty()) {
        return "podaj --project DB.sqlite";
    }
    if (positional.empty()) {
        return std::nullopt;
    }
    out.action = positional[0];
    out.positional = positional;
    if (!out.metadata.empty() && out.action != "save") {
        return "--metadata dotyczy tylko save";
    }
    if (catalogue_list::is_action(out.action)) {
        return catalogue_list::parse_words(positional, out.list);
    }
    if (!out.list.options.empty()) {
        return "opcja " + out.list.options.begin()->first + " nie dotyczy działania " + out.action;
    }
    if (catalogue_save::handles(out.action)) {
        return catalogue_save::check(positional, out.metadata);
    }
    // reading actions
    if (is_catalogue_read_action(out.action)) {
        return check_catalogue_read_args(positional, out.id, out.read);
    }
    if (!out.read.out.empty() || out.read.complete) {
        return std::string(out.read.complete ? "--complete" : "--out") + " nie dotyczy działania " +
               out.action;
    }
    if (out.action == "folder") {
        if (positional.size() != 1 || !out.id) {
            return "folder wymaga --id N i niczego więcej";
        }
        return std::nullopt;
    }
    if (out.action == "attach") {
        if (positional.size() != 3) {
            return "attach wymaga DOC_ID i FILE";
        }
        out.attach_id = whole_number(positional[1]);
        if (!out.attach_id) {
            return "DOC_ID musi być liczbą całkowitą, podano '" + positional[1] + "'";
        }
        out.attach_file = positional[2];
        return std::nullopt;
    }
    return "nieznane działanie '" + out.action + "'";
}

std::string dumps(const Value& value) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 2;
    return json::dumps(value, options);
}

int run_catalogue(const std::vector<std::string>& args) {
    CatalogueArgs parsed;
    if (const auto problem = parse_args(args, parsed)) {
        std::cerr << "kalviron catalogue: " << *problem << "\n"
                  << "użycie: kalviron catalogue " << kUsage << "\n";
        return 2;
    }
    // Standard output carries the answer alone (the JSON document with
    // --json); the store's console lines go to standard error.
    const JsonOutput answer_alone;
    auto fail = [&](const std::string& message) {
        console::flush();
        if (parsed.json) {
            Value doc = Value::map();
            doc.set("blad", Value(message));
            std::cout << dumps(doc) << "\n";
        }
        std::cerr << "kalviron catalogue: " << message << "\n";
        return 1;
    };
    std::error_code error;
    if (!stdfs::is_regular_file(parsed.database, error)) {
        return fail("nie znaleziono bazy danych " + parsed.database);
    }
    try {
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api) {
            api = db::register_standin();
        }
        // The listing only reads; every action may write (a repair, a binding).
        api->engine->set_database_path(stdfs::absolute(parsed.database).string(),
                                       parsed.action.empty() ? db::OpenMode::ReadOnly
                                                             : db::OpenMode::ReadWrite);
        if (!parsed.projects_root.empty() || parsed.cloud) {
            host::config::Settings settings;
            if (!parsed.projects_root.empty()) {
                settings.projekty_path = stdfs::absolute(parsed.projects_root);
            }
            settings.cloud_mode = parsed.cloud;
            host::config::register_standin(settings);
        }
        dossier_core::ensure_loaded();
        Value doc = Value::map();
        std::string text;
        if (parsed.action.empty()) {
            doc = catalogue_list::listing(api->engine, parsed.id, text);
        } else if (catalogue_list::is_action(parsed.action)) {
            doc = catalogue_list::run_action(parsed.list, api->engine, parsed.id, text);
        } else if (parsed.action == "folder") {
            db::DbSession session(api->engine);
            const auto dokument =
                dossier_core::detail::load_operat_dokument_light(session, Value(*parsed.id));
            if (!dokument) {
                return fail("nie znaleziono dokumentu " + std::to_string(*parsed.id));
            }
            auto projekt = session.get<db::Projekt>(dokument->get_or("projekt_id").is_int()
                                                        ? dokument->get_or("projekt_id").as_int()
                                                        : -1,
                                                    db::bez_ciezkich_kolumn_projektu());
            const auto folder = dossier_core::require_project_folder_for_write(session, projekt);
            doc.set("folder", folder ? Value(folder->string()) : Value());
            text = (folder ? folder->string() : std::string("content columns")) + "\n";
        } else if (catalogue_save::handles(parsed.action)) {
            doc = catalogue_save::run(parsed.positional, parsed.id, parsed.metadata, api->engine,
                                      text);
            // reading actions
        } else if (is_catalogue_read_action(parsed.action)) {
            if (const auto problem = run_catalogue_read_action(parsed.positional, parsed.id,
                                                               parsed.read, doc, text)) {
                return fail(*problem);
            }
        } else {
            const std::string written = dossier_core::podlacz_plik_dokumentu_z_dysku(
                Value(*parsed.attach_id), parsed.attach_file);
            doc.set("sciezka", Value(written));
            text = written + "\n";
        }
        console::flush();
        std::cout << (parsed.json ? dumps(doc) + "\n" : text);
        return 0;
    } catch (const kal::Error& failure) {
        return fail(failure.what());
    } catch (const std::exception& failure) {
        return fail(std::string("nieoczekiwany błąd (") + failure.what() + ")");
    }
}

const CommandRegistration catalogue_registration(Command{
    "catalogue",
    kUsage,
    "wypisuje dokumenty operatu z bazy (bez ich treści), folder zapisu dokumentu, podłącza plik "
    "użytkownika, "
    "importuje plik zewnętrzny, ustawia kategorie i kolejność dokumentów, zapisuje dokumenty i ich "
    "nowe wersje",
    run_catalogue,
    {Writes{.database = true, .project_file = true, .when = "folder"},
     Writes{.database = true, .project_file = true, .when = "attach"},
     Writes{.database = true, .project_file = true, .when = "save"},
     Writes{.database = true, .project_file = true, .when = "replace"},
     Writes{.database = true, .project_file = true, .when = "import"},
     Writes{.database = true, .when = "category"}, Writes{.database = true, .when = "order"},
     Writes{.database = true, .project_file = true, .user_file = true, .when = "read"},
     Writes{.database = true, .project_file = true, .when = "path"},
     Writes{.database = true, .project_file = true, .when = "materialize"},
     Writes{.database = true, .project_file = true, .when = "delete"}},
});

} // namespace

} // namespace kal::tools
