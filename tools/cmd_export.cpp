// kalviron export-full SOURCE.gml OUT_DIR BASE_NAME [--registers EGIB,BDOT500,GESUT]
//     [--xsd-dir DIR] [--catalog FILE]... [--timings]
// Reads a register GML file with drawing_loader, carries its unmodelled
// source features along, and writes the full export of every register it
// holds (one validated file per register, published as one set).  Prints the
// result as JSON, alone on standard output (console lines and progress go to
// standard error): the written files, the source defects and schema warnings
// the export collected, and the reader's errors.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "host/register_features/register_features.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/exports.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"
#include "tools/commands.hpp"
#include "tools/schema_folders.hpp"

namespace kal::tools {

namespace {

namespace dl = sketchboard::drawing_loader;
namespace rf = host::register_features;
namespace sg = host::schema_gate;
namespace sw = sketchboard::schema_writer;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Value text_list(const std::vector<std::string>& texts) {
    ValueList items;
    for (const auto& text : texts) {
        items.push_back(Value(text));
    }
    return Value::list(std::move(items));
}

std::string srs_name_for(int epsg_code) {
    for (const auto& [code, name] : sw::SRS_NAMES()) {
        if (code == epsg_code) {
            return name;
        }
    }
    return epsg_code > 0 ? "urn:ogc:def:crs:EPSG::" + std::to_string(epsg_code)
                         : std::string(sw::DEFAULT_SRS_NAME);
}

struct ExportArgs {
    std::string source;
    std::string output_dir;
    std::string base_name;
    std::optional<std::vector<rf::GMLNamespace>> registers;
    std::optional<std::string> xsd_dir;
    std::vector<std::string> catalogs;
    bool timings = false;
};

/// The registers of `--registers`, or nothing when a name is none of them.
std::optional<std::vector<rf::GMLNamespace>> registers_of(const std::string& text) {
    std::string unknown;
    const auto names = register_names(text, unknown);
    if (!names) {
        return std::nullopt;
    }
    std::vector<rf::GMLNamespace> registers;
    for (const std::string& name : *names) {
        registers.push_back(*rf::namespace_from_value(name));
    }
    return registers;
}

const OptionTable kOptions{
    .before = "SOURCE.gml OUT_DIR BASE_NAME",
    .rows = {registers_row(),
             {.name = "--xsd-dir", .placeholder = "DIR", .missing = "po --xsd-dir podaj wartość"},
             catalog_row(),
             {.name = "--timings", .kind = OptionKind::flag}},
    .positional = true,
    .unknown = "nieznana opcja ",
};

/// Parses the arguments; prints the complaint and returns nothing on a mistake.
std::optional<ExportArgs> parse_args(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("export-full", kOptions, args, values)) {
        return std::nullopt;
    }
    const std::vector<std::string>& positional = values.positional();
    if (positional.size() != 3) {
        std::cerr << "kalviron export-full: podaj SOURCE.gml OUT_DIR BASE_NAME\n";
        return std::nullopt;
    }
    ExportArgs parsed;
    if (values.given("--registers")) {
        parsed.registers = registers_of(values.text("--registers"));
    }
    parsed.xsd_dir = values.given_text("--xsd-dir");
    parsed.catalogs = values.all("--catalog");
    parsed.timings = values.given("--timings");
    parsed.source = positional[0];
    parsed.output_dir = positional[1];
    parsed.base_name = positional[2];
    return parsed;
}

int run_export_full(const std::vector<std::string>& args) {
    const auto parsed = parse_args(args);
    if (!parsed) {
        return 2;
    }
    if (refuse_stale_schema_setting("export-full", parsed->xsd_dir)) {
        return 1;
    }
    const JsonOutput json_output;
    // The schema service of this host: the folder and catalogs given here,
    // with its check timed so that --timings can tell it from the export.
    auto gate = register_schema_service(parsed->xsd_dir, parsed->catalogs);
    double schema_seconds = 0.0;
    const sg::ValidateXsd check = gate->validate_xsd;
    gate->validate_xsd = [check, &schema_seconds](const std::string& path, const std::string& type,
                                                  const std::optional<std::string>& schema_path) {
        const auto start = Clock::now();
        auto result = check(path, type, schema_path);
        schema_seconds += seconds_since(start);
        return result;
    };

    const auto read_start = Clock::now();
    dl::RORIZUImporter reader;
    reader.worker_threads = worker_threads();
    dl::ObjectList records;
    {
        const Stage stage("odczyt " + parsed->source);
        records = reader.import_file(parsed->source);
    }
    const double read_seconds = seconds_since(read_start);

    // Nothing was edited between reading and writing: the host hands the
    // records over as unchanged, so that each is written from its source
    // feature and keeps the register's identifiers byte for byte.
    for (const auto& obj : records) {
        if (obj->change_type.empty()) {
            obj->change_type = "unchanged";
        }
    }

    const auto restore_start = Clock::now();
    Value report = Value::map();
    sw::shared::PassthroughOptions passthrough;
    passthrough.report = &report;
    std::vector<rf::GMLObjectPtr> objects;
    {
        const Stage stage("przywracanie obiektów źródła");
        // The reading above serves the passthrough too: the source is read once.
        objects = sw::shared::restore_source_passthrough_features(records, parsed->source, reader,
                                                                  records, passthrough);
    }
    const double restore_seconds = seconds_since(restore_start);

    const auto export_start = Clock::now();
    sw::ExportAllOptions options;
    options.srs_name = srs_name_for(reader.epsg_code);
    options.namespaces = parsed->registers;
    options.protected_paths = {parsed->source};
    sw::ExportAllResult written;
    {
        const Stage stage("eksport pełny do " + parsed->output_dir);
        written = sw::export_all_gml(objects, parsed->output_dir, parsed->base_name, options);
    }
    const double export_seconds = seconds_since(export_start);

    ValueList files;
    for (const auto& [path, ok] : written) {
        files.push_back(Value(path));
    }
    auto result = Value::map({
        {"pliki", Value::list(std::move(files))},
        {"obiekty", Value(static_cast<std::int64_t>(objects.size()))},
        {"wady_zrodla", text_list(sw::pop_source_defect_warnings())},
        {"ostrzezenia_xsd", text_list(sw::pop_program_xsd_warnings())},
        {"bledy_odczytu", text_list(reader.errors)},
    });
    if (parsed->timings) {
        result.set("czasy_s", Value::map({
                                  {"odczyt", Value(read_seconds)},
                                  {"przywrocenie_zrodla", Value(restore_seconds)},
                                  {"eksport_bez_walidacji", Value(export_seconds - schema_seconds)},
                                  {"walidacja_xsd", Value(schema_seconds)},
                              }));
    }
    json::DumpOptions dump;
    dump.ensure_ascii = false;
    dump.indent = 1;
    std::cout << json::dumps(result, dump) << "\n";
    return 0;
}

const CommandRegistration registration(
    Command{
        "export-full",
        {},
        "eksport pełny: czyta GML rejestru i zapisuje pliki <BASE_NAME>-<rejestr>.gml sprawdzone "
        "schematem XSD (JSON: pliki, wady źródła, ostrzeżenia)",
        &run_export_full,
        {Writes{.user_file = true, .when = {}}},
    },
    kOptions);

} // namespace
} // namespace kal::tools
