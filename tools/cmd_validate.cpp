// kalviron validate FILE.gml [--template T.json] [--type EGIB] [--no-xsd]
//     [--comprehensive [--base BASE.gml]] [--json]
//     [--xsd-dir DIR] [--catalog FILE]... [--templates DIR]
// checks a register GML file against the control template of its register
// (with --comprehensive: every register it holds, and the topology checks)
// and prints the result; the exit status is 1 when the result counts errors
// (schema texts and control entries; topology findings are shown beside them
// and do not count).  --xsd-dir, --catalog and --templates set the host's
// schema folder, schema catalogs and template folder.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/core/errors.hpp"
#include "common/core/memory_error.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/publication_set.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "host/rulebook_loader/rulebook_loader.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "tools/commands.hpp"
#include "tools/kept_until_exit.hpp"
#include "tools/schema_folders.hpp"

namespace kal::tools {

namespace {

namespace cr = conformance::conformance_runner;
namespace sg = host::schema_gate;
namespace rl = host::rulebook_loader;

// Carries the checked command line from parse_args to the rest of the run. The optional members
// keep "not given" apart from "given as an empty text", which their option rows allow; `base`
// needs no such difference, so an empty string there means no base file.
struct ValidateArgs {
    std::string file;
    std::optional<std::string> template_path;
    std::optional<std::string> type;
    // Holds the opposite of its option: --no-xsd turns it to false.
    bool run_xsd = true;
    bool comprehensive = false;
    std::string base;
    bool json = false;
    std::optional<std::string> xsd_dir;
    std::vector<std::string> catalogs;
    std::optional<std::string> template_dir;
};

// Works on its own copy of the row from catalog_row(), so clearing the usage text changes this
// command's table and nothing else.
OptionRow validate_catalog_row() {
    OptionRow row = catalog_row();
    row.usage.clear();
    return row;
}

// The usage texts of --comprehensive and --base share one pair of outer brackets: the first opens
// it and the second closes it, giving "[--comprehensive [--base BASE.gml]]". The two rows
// therefore have to stay next to each other and in this order.
const OptionTable kOptions{
    .before = "FILE.gml",
    .rows = {{.name = "--template",
              .placeholder = "T.json",
              .description = "szablon kontroli T.json zamiast najnowszego szablonu rejestru",
              .may_be_empty = true,
              .missing = "po --template podaj wartość"},
             {.name = "--type",
              .placeholder = "EGIB|GESUT|BDOT500",
              .description =
                  "rejestr pliku (domyślnie rozpoznany); z --comprehensive wymaga --template",
              .may_be_empty = true,
              .missing = "po --type podaj wartość",
              .check = [](const std::string& type) -> std::optional<std::string> {
                  // An empty optional accepts the value, a text refuses it with that message. The
                  // comparison is case-sensitive, so "egib" gives "nieznany typ 'egib' (EGIB,
                  // GESUT, BDOT500)".
                  if (type == "EGIB" || type == "GESUT" || type == "BDOT500") {
                      return std::nullopt;
                  }
                  return "nieznany typ '" + type + "' (EGIB, GESUT, BDOT500)";
              }},
             {.name = "--no-xsd", .kind = OptionKind::flag},
             {.name = "--comprehensive",
              .kind = OptionKind::flag,
              .description = "wszystkie rejestry pliku, każdy ze swoim schematem i szablonem, oraz "
                             "kontrole topologii",
              .usage = "[--comprehensive"},
             {.name = "--base",
              .placeholder = "BASE.gml",
              .description = "plik GML bazowy kontroli topologii (z --comprehensive)",
              .usage = "[--base BASE.gml]]",
              .missing = "po --base podaj wartość"},
             {.name = "--json", .kind = OptionKind::flag},
             {.name = "--xsd-dir",
              .placeholder = "DIR",
              .may_be_empty = true,
              .missing = "po --xsd-dir podaj wartość"},
             validate_catalog_row(),
             {.name = "--templates",
              .placeholder = "DIR",
              .description = "folder szablonów (domyślnie szablony bieżącego folderu, a bez niego "
                             "szablony przykładów zainstalowanych z programem)",
              .may_be_empty = true,
              .missing = "po --templates podaj wartość"}},
    .positional = true,
    .unknown = "nieznana opcja ",
    .details = "Z --comprehensive --type wymaga --template: szablon dla rejestru, który --type "
               "wskazuje.",
};

/// The option `name` when it was given.
std::optional<std::string> given_text(const OptionValues& values, std::string_view name) {
    // text() alone yields a plain string, in which an absent option could not be told from one
    // given with an empty value.
    if (!values.given(name)) {
        return std::nullopt;
    }
    return values.text(name);
}

// Returns nothing after a failure, which run_validate turns into exit status 2. Rules that involve
// a single option sit in kOptions; those that tie several options together are checked here, once
// all values are read.
std::optional<ValidateArgs> parse_args(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("validate", kOptions, args, values)) {
        return std::nullopt;
    }
    ValidateArgs parsed;
    parsed.template_path = given_text(values, "--template");
    parsed.type = given_text(values, "--type");
    parsed.base = values.text("--base");
    parsed.xsd_dir = given_text(values, "--xsd-dir");
    parsed.catalogs = values.all("--catalog");
    parsed.template_dir = given_text(values, "--templates");
    parsed.run_xsd = !values.given("--no-xsd");
    parsed.comprehensive = values.given("--comprehensive");
    parsed.json = values.given("--json");
    // Exactly one file is accepted, and front() at the end relies on this test.
    if (values.positional().size() != 1) {
        std::cerr << "kalviron validate: podaj jeden plik GML\n";
        return std::nullopt;
    }
    // run_validate passes the base file on only in its comprehensive branch, so without this test
    // the option would be dropped without a word.
    if (!parsed.base.empty() && !parsed.comprehensive) {
        std::cerr << "kalviron validate: --base działa tylko z --comprehensive\n";
        return std::nullopt;
    }
    // In a comprehensive run the type does no more than pick the register that --template applies
    // to. Without a template it would have no effect, so the pair is demanded here.
    if (parsed.comprehensive && parsed.type && !parsed.template_path) {
        std::cerr << "kalviron validate: z --comprehensive --type wskazuje rejestr szablonu z "
                     "--template\n";
        return std::nullopt;
    }
    parsed.file = values.positional().front();
    return parsed;
}

/// The first of template_folders() that is there; nothing when none is
/// (the templates' own default stays).
std::optional<std::filesystem::path> template_folder() {
    // The order of template_folders() is the order of preference, since the search stops at the
    // first directory found.
    for (const auto& folder : template_folders()) {
        // With an error_code, is_directory reports a folder that cannot be examined as not there
        // instead of throwing, and the search goes on to the next one.
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
            return folder;
        }
    }
    return std::nullopt;
}

/// After a result that misses a register's template: the line naming the
/// folders looked in and how to name another.
void tell_template_folders(const cr::ValidationResult& result, const ValidateArgs& parsed) {
    // A missing template is recognised only by the opening words of a text in xsd_errors. The
    // prefix must match the runner's message letter by letter, or the hint is no longer printed.
    const bool missing = std::any_of(result.xsd_errors.begin(), result.xsd_errors.end(),
                                     [](const std::string& error) {
                                         return error.rfind("Brak szablonu kontroli dla: ", 0) == 0;
                                     });
    if (!missing) {
        return;
    }
    // The folder read, else every folder looked for.
    std::string folders;
    // Follows the same order of choice as register_services, the option first and then the first
    // existing folder, so the line names the folder that was registered for this run.
    if (parsed.template_dir) {
        folders = *parsed.template_dir;
    } else if (const auto folder = template_folder()) {
        folders = folder->string();
    } else {
        for (const auto& candidate : template_folders()) {
            // The separator goes in front of every folder but the first: "a" and "b" become "a,
            // b".
            folders += (folders.empty() ? "" : ", ") + candidate.string();
        }
    }
    // Goes to standard error, so a --json result on standard output stays parseable.
    std::cerr << "kalviron validate: szablonów kontroli szukano w: " << folders
              << "; inny folder szablonów wskaż opcją --templates DIR\n";
}

/// The host's settings for this run: the schema and template folders given
/// here, or those already registered.
void register_services(const ValidateArgs& parsed) {
    // Has to run before the runner is built and used. A setting that is neither given nor found is
    // left alone, so what the registry already holds stays in force.
    auto& registry = plugin::Registry::instance();
    register_schema_service(parsed.xsd_dir, parsed.catalogs);
    // A folder named by the option is registered as given, without a test here that it exists, and
    // the default folders are then not looked at.
    if (parsed.template_dir) {
        rl::register_standin(*parsed.template_dir);
    } else if (const auto folder = template_folder()) {
        rl::register_standin(folder->string());
    }
    // Fills the topology provider only when there is none, so a checker registered earlier is
    // kept.
    if (!registry.has(cr::TOPOLOGY_CHECKER_PROVIDER)) {
        cr::register_topology_checker(cr::run_topology_checker);
    }
    // Comes last, when the schema, template and topology providers are in place.
    cr::load();
}

// ordered_json writes keys in the order they are first assigned, so the order of the statements
// here is the order of the output. It keeps an object's members in a vector, and adding a key to
// `out` may move them: a reference such as `controls` must not be used once the next key has been
// added.
nlohmann::ordered_json to_json(const cr::ValidationResult& result) {
    nlohmann::ordered_json out;
    out["gml_type"] = result.gml_type;
    out["template_version"] = result.template_version;
    out["xsd_sources"] = result.xsd_sources;
    out["template_sources"] = result.template_sources;
    // Three outcomes: null when the schema check was not run, otherwise true or false.
    out["xsd_valid"] =
        result.xsd_valid ? nlohmann::ordered_json(*result.xsd_valid) : nlohmann::ordered_json();
    out["xsd_errors"] = result.xsd_errors;
    // Set to an array explicitly, since without any control the value would otherwise be null
    // instead of [].
    auto& controls = out["control_results"] = nlohmann::ordered_json::array();
    for (const auto& control : result.control_results) {
        nlohmann::ordered_json item;
        item["control_id"] = control.control_id;
        item["control_name"] = control.control_name;
        item["gml_class"] = control.gml_class;
        item["error_phrase"] = control.error_phrase;
        item["executed"] = control.executed;
        auto& errors = item["errors"] = nlohmann::ordered_json::array();
        for (const auto& error : control.errors) {
            // A brace list made up only of pairs that begin with a string becomes a JSON object,
            // so each finding is appended as one object with four keys.
            errors.push_back({{"gml_id", error.gml_id},
                              {"error_phrase", error.error_phrase},
                              {"detail", error.detail},
                              {"technical", error.technical}});
        }
        // The move comes after the last use of `errors`, which refers into `item`.
        controls.push_back(std::move(item));
    }
    auto& topology = out["topology_results"] = nlohmann::ordered_json::array();
    for (const auto& check : result.topology_results) {
        nlohmann::ordered_json item;
        item["check_id"] = check.check_id;
        item["check_name"] = check.check_name;
        auto& errors = item["errors"] = nlohmann::ordered_json::array();
        for (const auto& error : check.errors) {
            errors.push_back({{"gml_id", error.gml_id},
                              {"gml_id_2", error.gml_id_2},
                              {"message", error.message},
                              {"severity", error.severity}});
        }
        topology.push_back(std::move(item));
    }
    // Each identifier once, where it first stands, with the last status given
    // for it, as operator[] keeps them; appended without operator[]'s linear
    // search, which makes a county file's map quadratic.
    auto& statuses = out["object_status_map"] = nlohmann::ordered_json::object();
    // Direct access to the vector of pairs behind the JSON object, needed to append without a
    // search.
    auto& entries = statuses.get_ref<nlohmann::ordered_json::object_t&>();
    // The views point at the identifiers inside `result`, which does not change during the loop.
    // Views of the keys in `entries` would not do, because the vector moves its strings when it
    // grows.
    std::unordered_map<std::string_view, std::size_t> places;
    places.reserve(result.object_status_map.size());
    for (const auto& [gml_id, status] : result.object_status_map) {
        // Records the position the entry is about to get. For the pairs (A, x), (B, x), (A, y), A
        // gets place 0 and B place 1; the third pair finds A at 0 and overwrites its status,
        // leaving A: y, B: x.
        const auto [place, added] = places.try_emplace(gml_id, entries.size());
        if (added) {
            entries.emplace_back(gml_id, status);
        } else {
            (entries.begin() + static_cast<std::ptrdiff_t>(place->second))->second = status;
        }
    }
    out["total_errors"] = result.total_errors();
    out["total_topology_errors"] = result.total_topology_errors();
    return out;
}

void print_text(const cr::ValidationResult& result) {
    std::cout << "Typ GML: " << result.gml_type << "\n";
    std::cout << "Wersja szablonu: " << result.template_version << "\n";
    for (const auto& source : result.template_sources) {
        std::cout << "Szablon: " << source << "\n";
    }
    for (const auto& source : result.xsd_sources) {
        std::cout << "Schemat XSD: " << source << "\n";
    }
    // The outer test asks whether there is a value at all, the inner one what it is; reading the
    // value first would be undefined when the schema check was not run.
    std::cout << "Walidacja XSD: "
              << (!result.xsd_valid ? "nie wykonano"
                                    : (*result.xsd_valid ? "poprawny" : "niepoprawny"))
              << "\n";
    // This list also takes messages of the run itself, such as a missing control template, so it
    // can hold lines even when the schema check was not run.
    if (!result.xsd_errors.empty()) {
        std::cout << "Błędy XSD i przebiegu (" << result.xsd_errors.size() << "):\n";
        for (const auto& text : result.xsd_errors) {
            std::cout << "  " << text << "\n";
        }
    }
    for (const auto& control : result.control_results) {
        // The two marks are independent: a control without findings that did not run to its end
        // prints "OK, nie wykonana w całości".
        std::cout << "Kontrola " << control.control_id << " (" << control.gml_class
                  << "): " << control.control_name << ": "
                  << (control.ok() ? "OK"
                                   : "liczba błędów " + std::to_string(control.errors.size()))
                  << (control.executed ? "" : ", nie wykonana w całości") << "\n";
        // A technical finding shows its detail, any other its error phrase; the JSON form carries
        // both together with the flag.
        for (const auto& error : control.errors) {
            std::cout << "  " << error.gml_id << ": "
                      << (error.technical ? error.detail : error.error_phrase) << "\n";
        }
    }
    for (const auto& check : result.topology_results) {
        std::cout << "Topologia " << check.check_id << ": " << check.check_name << ": "
                  << (check.ok() ? "OK" : "liczba uwag " + std::to_string(check.errors.size()))
                  << "\n";
        for (const auto& error : check.errors) {
            // The second identifier is printed only when there is one: "a / b" for a pair, "a"
            // alone otherwise.
            std::cout << "  [" << error.severity << "] " << error.gml_id
                      << (error.gml_id_2.empty() ? "" : " / " + error.gml_id_2) << ": "
                      << error.message << "\n";
        }
    }
    // A sorted map, so the statuses come out in the same order whatever the order of the objects.
    std::map<std::string, std::size_t> counts;
    for (const auto& [gml_id, status] : result.object_status_map) {
        (void)gml_id;
        ++counts[status];
    }
    std::cout << "Obiekty:";
    for (const auto& [status, number] : counts) {
        std::cout << " " << status << " " << number;
    }
    // With no objects at all the line reads "Obiekty: brak".
    std::cout << (counts.empty() ? " brak" : "") << "\n";
    std::cout << "Razem błędów: " << result.total_errors()
              << "; uwag topologii: " << result.total_topology_errors() << "\n";
}

// Returns 0 for a result without counted errors, and 1 for one with them, for a refused schema
// setting or when memory runs out. A bad command line and any other caught exception give 2.
int run_validate(const std::vector<std::string>& args) {
    const auto parsed = parse_args(args);
    if (!parsed) {
        return 2;
    }
    // The schema setting is looked at only when schemas will be used; --no-xsd skips the question.
    if (parsed->run_xsd && refuse_stale_schema_setting("validate", parsed->xsd_dir)) {
        return 1;
    }
    // Notes about the folder of the checked file are only shown; they neither stop the run nor
    // change its status.
    for (const auto& note :
         kal::fs::interrupted_publication_notes(kal::fs::Path(parsed->file).parent_path())) {
        std::cerr << "kalviron validate: " << note << "\n";
    }
    try {
        // Made before the services and the runner, and alive until the try block is left. On an
        // exception it is destroyed before the handler prints its message.
        const std::optional<JsonOutput> json_output =
            parsed->json ? std::optional<JsonOutput>(std::in_place) : std::nullopt;
        register_services(*parsed);
        const cr::ConformanceRunner runner;
        // The command ends the process: the trees and the findings are left
        // to the exit instead of being freed one node at a time.
        const auto keep = [](std::shared_ptr<void> state) { keep_until_exit(std::move(state)); };
        cr::ValidationResult result;
        // Both branches hand over the same schema switch and keep_state callback; they differ in
        // how the type and the template are passed on.
        if (parsed->comprehensive) {
            cr::ComprehensiveOptions options;
            options.run_xsd = parsed->run_xsd;
            options.base_gml_path = parsed->base;
            options.keep_state = keep;
            if (parsed->template_path) {
                std::map<std::string, std::string> paths;
                for (const char* type : {"BDOT500", "GESUT", "EGIB"}) {
                    // Without --type the one template file is entered for all three registers.
                    // With --type EGIB and --template T.json the map holds only EGIB with T.json.
                    // Without --template the block is skipped and template_paths keeps its
                    // default.
                    if (!parsed->type || *parsed->type == type) {
                        paths[type] = *parsed->template_path;
                    }
                }
                options.template_paths = std::move(paths);
            }
            result = runner.validate_comprehensive(parsed->file, options);
        } else {
            cr::ValidateOptions options;
            options.run_xsd = parsed->run_xsd;
            // Left empty when --type was not given, so the register is recognised from the file.
            options.force_type = parsed->type;
            options.template_path = parsed->template_path;
            options.keep_state = keep;
            result = runner.validate(parsed->file, options);
        }
        if (parsed->json) {
            // Indents by two spaces and leaves non-ASCII letters unescaped. The replace handler
            // writes U+FFFD for bytes that are not valid UTF-8, where the default handler would
            // throw and lose the whole report.
            std::cout << to_json(result).dump(2, ' ', false,
                                              nlohmann::ordered_json::error_handler_t::replace)
                      << "\n";
        } else {
            print_text(result);
        }
        // Pushes the report out before the hint goes to standard error, so the two appear in this
        // order on a shared terminal.
        std::cout.flush();
        tell_template_folders(result, *parsed);
        // Has to be worked out before `result` is moved away on the next statement. Topology
        // findings do not enter into it.
        const int status = result.total_errors() > 0 ? 1 : 0;
        keep_until_exit(std::move(result));
        return status;
    } catch (const std::bad_alloc&) {
        // Memory that ran out is no fault of the file, nor of the command line.
        std::cerr << "kalviron validate: " << kal::out_of_memory_text(parsed->file) << "\n";
        return 1;
    } catch (const kal::MemoryError& error) {
        // The first matching handler wins, so this one stands ahead of the general ones, whose
        // path ends in status 2 instead of 1.
        std::cerr << "kalviron validate: " << error.what() << "\n";
        return 1;
    } catch (const kal::Error& error) {
        std::cerr << "kalviron validate: " << error.what() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "kalviron validate: " << error.what() << "\n";
    }
    // Reached only from the last two handlers, which print their message and fall through.
    return 2;
}

// Building this namespace-scope object registers the command during static initialisation,
// together with the same option table that parse_args reads by.
const CommandRegistration registration(
    Command{
        "validate",
        {},
        "walidacja pliku GML szablonem kontroli rejestru (i schematem XSD); --comprehensive: "
        "wszystkie "
        "rejestry "
        "pliku i kontrole topologii",
        run_validate,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
