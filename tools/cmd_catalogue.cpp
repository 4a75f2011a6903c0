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

/// The rows of the listing and of folder and attach, then those the
/// actions of the other files add; the forms in the order the synopsis
/// shows them.
OptionTable catalogue_options() {
    // One table serves every action, so read_options accepts an option such as --metadata whatever
    // the action word; the checks that depend on the action are left to parse_args.
    OptionTable table{
        .rows = {project_row(),
                 project_id_row(),
                 {.name = "--json", .kind = OptionKind::flag},
                 {.name = "--projects-root",
                  .placeholder = "DIR",
                  .description = "folder projektów instalacji (ustawienie hosta)"},
                 {.name = "--cloud",
                  .kind = OptionKind::flag,
                  .description = "instalacja trzyma projekty w folderze chmury"}},
        .positional = true,
        .unknown = "nieznana opcja ",
        .single_dash_options = true,
        .forms =
            {{{"--project"}, {"--id"}, {"--json"}},
             {{"--project"},
              {"--id", true},
              {"folder"},
              {"--projects-root"},
              {"--cloud"},
              {"--json"}},
             {{"--project"}, {"attach"}, {"DOC_ID"}, {"FILE"}, {"--projects-root"}, {"--json"}}},
    };
    const auto add = [&table](std::vector<OptionRow> rows,
                              std::vector<std::vector<UsagePart>> forms) {
        table.rows.insert(table.rows.end(), rows.begin(), rows.end());
        table.forms.insert(table.forms.end(), forms.begin(), forms.end());
    };
    add(catalogue_save::option_rows(), catalogue_save::usage_forms());
    add(catalogue_list::option_rows(), catalogue_list::usage_forms());
    add(catalogue_read_option_rows(), catalogue_read_usage_forms());
    return table;
}

// Has to be defined above catalogue_registration: both are initialised at start-up in the order in
// which they stand here, and the registration takes this table. Parsing and the usage text read it
// too, so a change to the table reaches all three.
const OptionTable kOptions = catalogue_options();

// Filled by parse_args and then only read by run_catalogue. Which fields mean something depends on
// the action: attach_id is set for attach, and id is sure to be set for folder.
struct CatalogueArgs {
    std::string database;
    // Selects a project for the listing, but a document for folder, which passes it to
    // load_operat_dokument_light.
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
    OptionValues values(kOptions);
    if (std::optional<std::string> problem = read_options(kOptions, args, values)) {
        return problem;
    }
    out.database = values.text("--project");
    out.id = values.number("--id");
    out.json = values.given("--json");
    out.cloud = values.given("--cloud");
    out.projects_root = values.text("--projects-root");
    out.metadata = values.text("--metadata");
    catalogue_list::take_options(values, out.list);
    out.read = catalogue_read_options(values);
    const std::vector<std::string>& positional = values.positional();
    if (out.database.empty()) {
        return "podaj --project DB.sqlite";
    }
    // With no word the action stays empty, which run_catalogue takes as the listing.
    if (positional.empty()) {
        return std::nullopt;
    }
    out.action = positional[0];
    // The action word stays at index 0, so the counts checked below include it.
    out.positional = positional;
    if (!out.metadata.empty() && out.action != "save") {
        return "--metadata dotyczy tylko save";
    }
    // List actions leave here, so they do not meet the next test, which turns away list options
    // given with some other action.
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
    // Reading actions have returned by now, so either option is out of place here. With both
    // given, the message names --complete.
    if (!out.read.out.empty() || out.read.complete) {
        return std::string(out.read.complete ? "--complete" : "--out") + " nie dotyczy działania " +
               out.action;
    }
    if (out.action == "folder") {
        // One word means folder alone, without further arguments. Requiring --id here is what
        // allows run_catalogue to dereference it in the folder branch.
        if (positional.size() != 1 || !out.id) {
            return "folder wymaga --id N i niczego więcej";
        }
        return std::nullopt;
    }
    if (out.action == "attach") {
        if (positional.size() != 3) {
            return "attach wymaga DOC_ID i FILE";
        }
        // Converted before the database is opened, so a DOC_ID that is not a whole number ends as
        // a usage error with status 2.
        out.attach_id = whole_number(positional[1]);
        if (!out.attach_id) {
            return "DOC_ID musi być liczbą całkowitą, podano '" + positional[1] + "'";
        }
        out.attach_file = positional[2];
        return std::nullopt;
    }
    // Unknown words must stop here, because the last branch of run_catalogue takes whatever is
    // left to be attach.
    return "nieznane działanie '" + out.action + "'";
}

std::string dumps(const Value& value) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 2;
    return json::dumps(value, options);
}

// Parses the arguments, points the database engine at the file, runs one action and prints its
// answer. Status 2 means wrong arguments, 1 a failure while working and 0 success. Each branch is
// given doc and text to fill and only one of them is printed, so a new action has to supply both.
int run_catalogue(const std::vector<std::string>& args) {
    CatalogueArgs parsed;
    // Problems with the arguments go to standard error only, together with the usage, even under
    // --json; the error document comes from fail, which is defined further down.
    if (const auto problem = parse_args(args, parsed)) {
        std::cerr << "kalviron catalogue: " << *problem << "\n"
                  << "użycie: kalviron catalogue " << kOptions.usage() << "\n";
        return 2;
    }
    // Standard output carries the answer alone (the JSON document with
    // --json); the store's console lines go to standard error.
    const JsonOutput answer_alone;
    // Flushes the console first, so lines waiting there come out ahead of the error. With --json a
    // document with the key blad goes to standard output; the sentence goes to standard error
    // either way. Returns 1 so that callers can return its result directly.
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
    // This test stands outside the try block, so it uses the form that reports through an error
    // code instead of throwing. A folder is refused as well as a missing path.
    if (!stdfs::is_regular_file(parsed.database, error)) {
        return fail("nie znaleziono bazy danych " + parsed.database);
    }
    try {
        // An Api already in the registry is used as it is; one is registered only when there is
        // none.
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api) {
            api = db::register_standin();
        }
        // The listing only reads; every action may write (a repair, a binding).
        api->engine->set_database_path(stdfs::absolute(parsed.database).string(),
                                       parsed.action.empty() ? db::OpenMode::ReadOnly
                                                             : db::OpenMode::ReadWrite);
        // Without either option no settings are registered here. Once one is given, a fresh
        // Settings object is registered, so --projects-root alone also sets cloud_mode to false.
        // This comes before ensure_loaded, so the settings are in place when dossier_core loads.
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
            // A document whose projekt_id is not an integer gives the id -1, so as_int is not
            // called on such a value.
            auto projekt = session.get<db::Projekt>(dokument->get_or("projekt_id").is_int()
                                                        ? dokument->get_or("projekt_id").as_int()
                                                        : -1,
                                                    db::bez_ciezkich_kolumn_projektu());
            const auto folder = dossier_core::require_project_folder_for_write(session, projekt);
            // Having no folder is a valid result: the JSON document then holds an empty value and
            // the text reads "content columns".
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
            // Reached only for attach, since parse_args refuses unknown words and has set
            // attach_id. A new action needs its own branch above, or it would run as attach.
            const std::string written = dossier_core::podlacz_plik_dokumentu_z_dysku(
                Value(*parsed.attach_id), parsed.attach_file);
            doc.set("sciezka", Value(written));
            text = written + "\n";
        }
        console::flush();
        std::cout << (parsed.json ? dumps(doc) + "\n" : text);
        return 0;
    } catch (const kal::Error& failure) {
        // A kal::Error keeps its own sentence, while other standard exceptions are reported as
        // unexpected.
        return fail(failure.what());
    } catch (const std::exception& failure) {
        return fail(std::string("nieoczekiwany błąd (") + failure.what() + ")");
    }
}

// Each Writes entry is tied to an action word by its when field. The bare listing has no entry, in
// line with its read-only opening. folder has one although it only prints a path, since it opens
// the database for writing and asks for a project folder to write to. A new action that writes
// needs an entry here.
const CommandRegistration catalogue_registration(
    Command{"catalogue",
            "",
            "wypisuje dokumenty operatu z bazy (bez ich treści), folder zapisu dokumentu, podłącza "
            "plik "
            "użytkownika, "
            "importuje plik zewnętrzny, ustawia kategorie i kolejność dokumentów, zapisuje "
            "dokumenty i ich "
            "nowe wersje",
            run_catalogue,
            {Writes{.database = true, .project_file = true, .when = "folder"},
             Writes{.database = true, .project_file = true, .when = "attach"},
             Writes{.database = true, .project_file = true, .when = "save"},
             Writes{.database = true, .project_file = true, .when = "replace"},
             Writes{.database = true, .project_file = true, .when = "import"},
             Writes{.database = true, .when = "category"},
             Writes{.database = true, .when = "order"},
             Writes{.database = true, .project_file = true, .user_file = true, .when = "read"},
             Writes{.database = true, .project_file = true, .when = "path"},
             Writes{.database = true, .project_file = true, .when = "materialize"},
             Writes{.database = true, .project_file = true, .when = "delete"}}},
    kOptions);

} // namespace

} // namespace kal::tools
