// kalviron export-diff ENTITIES.json SOURCE.gml OUT_DIR BASE_NAME [--mode MODE]
//     [--registers EGIB,BDOT500,...] [--xsd-dir DIR] [--catalog FILE]...
//     [--choices FILE] [--no-xsd] [--json]
// The versioned differential export of the drawing entities of an entity
// file against their base GML: prints the result record and the change
// count; progress goes to standard error on a terminal.  Exit 0 only for a
// success without a schema finding in an edited object.  --no-xsd switches
// the host's schema check off (for a machine without the register schemas):
// the files are written unchecked, and standard error says so.

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/kept_until_exit.hpp"
#include "tools/schema_folders.hpp"

namespace kal::tools {

namespace {

namespace dp = sketchboard::delta_publisher;
namespace sg = host::schema_gate;

constexpr const char* kCommand = "export-diff";

struct DiffArgs {
    std::string entities;
    std::string source;
    std::string output_dir;
    std::string base_name;
    std::string mode = "aktualizacja";
    std::vector<std::string> registers = {"EGIB", "BDOT500", "GESUT"};
    std::optional<std::string> xsd_dir;
    std::vector<std::string> catalogs;
    std::optional<std::string> choices;
    bool check_schema = true;
    bool json = false;
};

const OptionTable kOptions{
    .before = "ENTITIES.json SOURCE.gml OUT_DIR BASE_NAME",
    .rows = {{.name = "--mode",
              .placeholder = "MODE",
              .description =
                  "rodzaj pracy: aktualizacja (domyślnie) albo mdcp (mapa do celów projektowych)",
              .default_value = "aktualizacja",
              .may_be_empty = true,
              .missing = "po --mode podaj wartość"},
             registers_row(),
             {.name = "--xsd-dir", .placeholder = "DIR", .missing = "po --xsd-dir podaj wartość"},
             catalog_row(),
             {.name = "--choices",
              .placeholder = "FILE",
              .description =
                  "plik JSON odpowiedzi na listy kalviron choices (nazwy parametrów eksportu)",
              .missing = "po --choices podaj wartość"},
             {.name = "--no-xsd", .kind = OptionKind::flag},
             {.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .unknown = "nieznana opcja ",
};

std::optional<DiffArgs> parse_args(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args(kCommand, kOptions, args, values)) {
        return std::nullopt;
    }
    const std::vector<std::string>& positional = values.positional();
    if (positional.size() != 4) {
        std::cerr << "kalviron " << kCommand
                  << ": podaj ENTITIES.json SOURCE.gml OUT_DIR BASE_NAME\n";
        return std::nullopt;
    }
    // The schema options name what the check reads: without it they would be taken in silence.
    if (values.given("--no-xsd") && (values.given("--xsd-dir") || values.given("--catalog"))) {
        std::cerr << "kalviron " << kCommand
                  << ": --no-xsd wyłącza sprawdzenie schematem, więc nie przyjmuje "
                  << (values.given("--xsd-dir") ? "--xsd-dir" : "--catalog") << "\n";
        return std::nullopt;
    }
    DiffArgs parsed;
    parsed.mode = values.text("--mode");
    if (values.given("--registers")) {
        std::string unknown;
        parsed.registers = *register_names(values.text("--registers"), unknown);
    }
    parsed.xsd_dir = values.given_text("--xsd-dir");
    parsed.catalogs = values.all("--catalog");
    parsed.choices = values.given_text("--choices");
    parsed.check_schema = !values.given("--no-xsd");
    parsed.json = values.given("--json");
    parsed.entities = positional[0];
    parsed.source = positional[1];
    parsed.output_dir = positional[2];
    parsed.base_name = positional[3];
    return parsed;
}

/// The answers of a choices file: a JSON object whose keys are the export's
/// parameter names.  False after a message on a mistake.
bool apply_choices(const std::string& path, dp::DiffExportOptions& options) {
    Value choices;
    try {
        choices = json::parse_strict(fs::read_file_bytes(path));
    } catch (const kal::Error& error) {
        std::cerr << "kalviron " << kCommand << ": nie można odczytać pliku wyborów " << path
                  << ": " << error.what() << "\n";
        return false;
    }
    if (!choices.is_map()) {
        std::cerr << "kalviron " << kCommand << ": plik wyborów " << path
                  << " nie jest obiektem JSON\n";
        return false;
    }
    for (const auto& key : choices.keys()) {
        const Value& value = choices[key];
        if (key == "force_non_survey_egib_parcel_keys") {
            options.force_non_survey_egib_parcel_keys = value;
        } else if (key == "force_contour_affected_egib_parcel_keys") {
            options.force_contour_affected_egib_parcel_keys = value;
        } else if (key == "force_egib_building_cluster_keys") {
            options.force_egib_building_cluster_keys = value;
        } else if (key == "force_egib_parcel_keys") {
            options.force_egib_parcel_keys = value;
        } else if (key == "recalculate_area_egib_parcel_keys") {
            options.recalculate_area_egib_parcel_keys = value;
        } else if (key == "recalculate_klasouzytki_egib_parcel_keys") {
            options.recalculate_klasouzytki_egib_parcel_keys = value;
        } else if (key == "dzialki_przedmiotowe") {
            options.dzialki_przedmiotowe = value;
        } else if (key == "egib_address_assignments") {
            options.egib_address_assignments = value;
        } else if (key == "egib_jrg2_assignments") {
            options.egib_jrg2_assignments = value;
        } else if (key == "egib_kw_assignments") {
            options.egib_kw_assignments = value;
        } else if (key == "srs_name" || key == "egib_mode" || key == "gesut_przestrzen_nazw" ||
                   key == "numer_operatu_pracy") {
            std::string& target = key == "srs_name"                ? options.srs_name
                                  : key == "egib_mode"             ? options.egib_mode
                                  : key == "gesut_przestrzen_nazw" ? options.gesut_przestrzen_nazw
                                                                   : options.numer_operatu_pracy;
            target = py::text_or_empty(value);
        } else if (key == "skip_non_survey_egib_parcels") {
            options.skip_non_survey_egib_parcels = py::truthy(value);
        } else if (key == "archive_modified") {
            options.archive_modified = py::truthy(value);
        } else if (key == "gesut_legacy_relations") {
            options.gesut_legacy_relations = py::truthy(value);
        } else if (key == "coordinate_decimals") {
            options.coordinate_decimals = value;
        } else if (key == "data_pomiaru_pracy") {
            options.data_pomiaru_pracy = value;
        } else if (key == "iip_namespaces" && value.is_map()) {
            for (const auto& baza : value.keys()) {
                options.iip_namespaces[baza] = py::text_or_empty(value[baza]);
            }
        } else {
            std::cerr << "kalviron " << kCommand << ": nieznany wybór '" << key << "' w pliku "
                      << path << "\n";
            return false;
        }
    }
    return true;
}

bool has_own_schema_finding(const Value& result) {
    for (const auto& warning : result.get_or("ostrzezenia", Value::list()).elements()) {
        if (warning.is_str() &&
            warning.as_str().find("wynik niezgodny z XSD") != std::string::npos) {
            return true;
        }
    }
    return false;
}

int run_export_diff(const std::vector<std::string>& args) {
    const auto parsed = parse_args(args);
    if (!parsed) {
        return 2;
    }
    // Without the schema check the setting is not read.
    if (parsed->check_schema && refuse_stale_schema_setting(kCommand, parsed->xsd_dir)) {
        return 1;
    }
    auto entities = read_entity_file(kCommand, parsed->entities);
    if (!entities) {
        // A file that is not there or not in the entity form: the input
        // failed, as for every command that reads an entity file.
        return 1;
    }
    dp::DiffExportOptions options;
    options.source_gml_path = parsed->source;
    // The drawing and the run's state are the command's last; the exit frees them whole.
    options.keep_state = [](std::shared_ptr<void> state) { keep_until_exit(std::move(state)); };
    if (parsed->choices && !apply_choices(*parsed->choices, options)) {
        return 2;
    }
    const auto registered_gate = register_schema_service(parsed->xsd_dir, parsed->catalogs);
    if (!parsed->check_schema) {
        sg::switch_off_schema_check(*registered_gate);
        std::cerr
            << "kalviron " << kCommand
            << ": sprawdzenie schematem XSD wyłączone (--no-xsd): pliki nie będą sprawdzone\n";
    }
    // The label texts the export expects of new and edited objects are the
    // drawing import's, as `changes` and the building list of `choices` take
    // them: the import is loaded here, whatever ran before in the process, and
    // a failure to load it stops the command with its message.  The least
    // converter of shared_with_feature_bridge.hpp is never registered by the host.
    sketchboard::feature_bridge::ensure_loaded();
    if (::isatty(STDERR_FILENO)) {
        options.progress_callback = [](int percent, const std::string& stage,
                                       const std::string& detail) {
            std::cerr << "\r[" << percent << "%] " << stage << ": " << detail << "\x1b[K"
                      << std::flush;
            if (percent >= 100) {
                std::cerr << "\n";
            }
        };
    }
    const std::optional<JsonOutput> json_output =
        parsed->json ? std::optional<JsonOutput>(std::in_place) : std::nullopt;
    // The drawing's counts first: the export then works on the drawing itself
    // rather than on a copy of it.
    const Value counts = dp::podlicz_zmiany(*entities);
    Value result;
    try {
        result = dp::eksportuj_gml_roznicowy(std::move(*entities), parsed->mode, parsed->registers,
                                             parsed->output_dir, parsed->base_name, options);
    } catch (const GmlExportCancelled& cancelled) {
        std::cerr << "kalviron " << kCommand << ": " << cancelled.what() << "\n";
        return 1;
    }
    // Why the export failed or what it warns of: on standard error, whatever
    // standard output carries.
    for (const char* key : {"bledy", "ostrzezenia"}) {
        for (const auto& line : result.get_or(key, Value::list()).elements()) {
            std::cerr << key << ": " << py::py_str(line) << "\n";
        }
    }
    if (parsed->json) {
        json::DumpOptions dump;
        dump.indent = 2;
        dump.ensure_ascii = false;
        dump.default_str = true;
        std::cout << json::dumps(Value::map({{"wynik", result}, {"zmiany", counts}}), dump) << "\n";
    } else if (!result.get_or("bledy", Value::list()).empty() &&
               result.get_or("pliki", Value::list()).empty()) {
        // A run that published nothing has no counts to tell: its reasons
        // stand on standard error.
    } else {
        for (const char* key : {"nowe", "zmodyfikowane", "usuniete", "zweryfikowane"}) {
            std::cout << key << ": " << py::py_str(result.get_or(key)) << "\n";
        }
        for (const char* key : {"pliki", "raport_zmian"}) {
            for (const auto& line : result.get_or(key, Value::list()).elements()) {
                std::cout << key << ": " << py::py_str(line) << "\n";
            }
        }
        if (result.contains("no_changes")) {
            std::cout << "brak zmian do eksportu\n";
        }
        std::cout << "podlicz_zmiany: " << json::dumps(counts) << "\n";
    }
    const bool success =
        result.get_or("bledy", Value::list()).empty() && !has_own_schema_finding(result);
    return success ? 0 : 1;
}

const CommandRegistration registration(
    Command{
        kCommand,
        {},
        "eksport różnicowy wersjonowany: zmiany rysunku względem GML bazowego jako pliki "
        "<BASE_NAME>-<rejestr>.gml, sprawdzone i opublikowane razem (wynik i podlicz_zmiany)",
        &run_export_diff,
        {Writes{.user_file = true, .when = {}}},
    },
    kOptions);

} // namespace

} // namespace kal::tools
