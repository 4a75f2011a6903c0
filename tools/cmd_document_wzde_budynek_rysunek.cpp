// The kind "wzde-budynek-rysunek" of `kalviron document`: the list of
// changes of building data made from one change record of the drawing
// editor.
//
//   kalviron document wzde-budynek-rysunek --project DB.sqlite [--id N] --change CHANGE.json
//            [--entities ENTITIES.json] [--options OPTIONS.json] [--out FILE.docx]
//            [--save [--nazwa NAZWA]] [--data-dokumentu D] [--json]
//
// CHANGE.json holds the change record as a JSON object ("status", "numer",
// "local_id", "old_points", "new_points" as lists of (Y, X) pairs or {x, y}
// maps, "old_attributes", "new_attributes"); a malformed field is named.
// ENTITIES.json holds the drawing's entities as `kalviron entities` writes
// them; OPTIONS.json the options ("nieujawniony", "identyfikator").  The
// document goes to FILE.docx (default wzde_budynku.docx); then the metadata
// the host keeps with it and the outline warnings are printed, or with
// --json one JSON object {"metadane": ..., "ostrzezenia": [...]} alone on
// standard output (the console lines then go to standard error).  Errors
// exit 1 (the warnings gathered so far are still printed), bad arguments 2;
// a failed run leaves any file at FILE.docx as it was.  --save stores the
// list with its metadata in the project database under NAZWA (default the
// kind's own name); the file is then written only when --out is given.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/fields.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/drawing_lists/drawing_building_list.hpp"
#include "host/database/database.hpp"
#include "tools/commands.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_save.hpp"
#include "tools/entity_files.hpp"
#include "tools/failure_text.hpp"
#include "tools/output_files.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = kal::host::database;
constexpr const char* kCommand = "document wzde-budynek-rysunek";
constexpr const char* kName = "kalviron document wzde-budynek-rysunek";

struct DrawingBuildingArgs {
    std::string project;
    std::optional<std::int64_t> id;
    std::string change;
    std::string entities;
    std::string options;
    std::string out;
    DocumentSaveOption save;
    bool json = false;
    std::optional<std::string> data_dokumentu;
};

const OptionTable kOptions{
    .rows = {project_row(),
             project_id_row(),
             {.name = "--change",
              .placeholder = "CHANGE.json",
              .description = "plik JSON rekordu zmiany budynku z edytora rysunku",
              .required = true},
             {.name = "--entities",
              .placeholder = "ENTITIES.json",
              .description = "plik encji rysunku (jak zapisuje kalviron entities)"},
             {.name = "--options",
              .placeholder = "OPTIONS.json",
              .description = "plik JSON opcji (nieujawniony, identyfikator)"},
             document_out_row("wzde_budynku.docx"),
             document_save_row(),
             document_nazwa_row(),
             document_date_row(),
             {.name = "--json",
              .kind = OptionKind::flag,
              .description = "metadane i ostrzeżenia jako jeden obiekt JSON"}},
};

const OptionTableRegistration kOptionsHelp(kCommand, kOptions);

/// The arguments, or the message of a usage error.
std::optional<std::string> parse_args(const std::vector<std::string>& args,
                                      DrawingBuildingArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem = read_options(kOptions, args, values)) {
        return problem;
    }
    out.project = values.text("--project");
    out.id = values.number("--id");
    out.change = values.text("--change");
    out.entities = values.text("--entities");
    out.options = values.text("--options");
    out.out = values.text("--out");
    out.json = values.given("--json");
    out.save = document_save_option(values);
    out.data_dokumentu = values.given_text("--data-dokumentu");
    if (out.project.empty()) {
        return "podaj bazę projektu: --project DB.sqlite";
    }
    if (out.change.empty()) {
        return "podaj rekord zmiany budynku: --change CHANGE.json";
    }
    if (auto save_problem = check_document_save_option(out.save)) {
        return save_problem;
    }
    if (out.out.empty() && !out.save.save) {
        out.out = "wzde_budynku.docx";
    }
    return std::nullopt;
}

/// The JSON object of a file; ValueError (Polish, naming the file and what
/// it holds) when it cannot be read, is no standard JSON or holds no object.
Value json_object(const std::string& path, const std::string& what) {
    Value value;
    try {
        value = json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError("Nie odczytano " + what + " z pliku " + path + " (" + e.what() + ")");
    }
    if (!value.is_map()) {
        throw ValueError("Plik " + path + " (" + what + ") musi zawierać obiekt JSON");
    }
    return value;
}

/// The metadata (null after a failure) and the warnings, printed as asked.
void print_result(const Value& metadata, bool as_json) {
    Value warnings = Value::list();
    for (const std::string& warning : dossier_core::pobierz_ostrzezenia_wzde_budynku()) {
        warnings.push_back(Value(warning));
    }
    json::DumpOptions options;
    options.ensure_ascii = false;
    if (as_json) {
        std::cout << json::dumps(Value::map({{"metadane", metadata}, {"ostrzezenia", warnings}}),
                                 options)
                  << "\n";
        return;
    }
    if (!metadata.is_none()) {
        std::cerr << "Metadane: " << json::dumps(metadata, options) << "\n";
    }
    for (const Value& warning : warnings.elements()) {
        std::cerr << "Ostrzeżenie: " << warning.as_str() << "\n";
    }
}

int generate(const DrawingBuildingArgs& args, std::int64_t projekt_id) {
    std::string bytes;
    Value metadata;
    try {
        const dossier_core::DrawingChangeRecord zmiana = dossier_core::czytaj_rekord_zmiany(
            json_object(args.change, "rekordu zmiany"), "Rekord zmiany z pliku " + args.change);
        std::vector<host::sheet_items::EntityPtr> entities;
        if (!args.entities.empty()) {
            auto read = read_entity_file(kCommand, args.entities);
            if (!read) {
                print_result(Value(), args.json);
                return 1;
            }
            entities = std::move(*read);
        }
        const Value opcje =
            args.options.empty() ? Value() : json_object(args.options, "opcji wykazu");
        if (!opcje.is_none()) {
            const fields::Record checked(opcje, "Plik " + args.options + " (opcji wykazu)");
            checked.only_keys({"nieujawniony", "identyfikator"});
            static_cast<void>(checked.truth("nieujawniony", true));
            static_cast<void>(checked.text("identyfikator"));
        }
        bytes =
            dossier_core::generuj_wzde_budynku_z_encji(Value(projekt_id), zmiana, entities, opcje);
        metadata = dossier_core::metadane_wzde_budynku(zmiana, entities, opcje);
    } catch (const kal::Error& e) {
        std::cerr << kName << ": " << e.what() << "\n";
        print_result(Value(), args.json);
        return 1;
    }
    if (args.save.save) {
        const auto kind = saved_document_kind("wzde-budynek-rysunek");
        const std::string nazwa = drawing_list_name("wzde-budynek-rysunek", kind->second,
                                                    json_object(args.change, "rekordu zmiany"));
        if (!save_generated_document(kCommand, args.save, projekt_id, kind->first, nazwa, bytes,
                                     metadata)) {
            print_result(Value(), args.json);
            return 1;
        }
    }
    const bool written =
        args.out.empty() || write_output_file(kCommand, args.out, [&](std::ostream& stream) {
            stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        });
    print_result(written ? metadata : Value(), args.json);
    if (written && !args.out.empty() && !args.json) {
        // The result: the file written.
        std::cout << args.out << "\n";
    }
    return written ? 0 : 1;
}

int run_drawing_building(const std::vector<std::string>& args) {
    DrawingBuildingArgs parsed;
    if (const auto usage = parse_args(args, parsed)) {
        std::cerr << kName << ": " << *usage << "\n";
        return 2;
    }
    if (parsed.json) {
        console::set_stream(console::Stream::standard_error);
        set_json_result(true);
    }
    try {
        const std::optional<std::int64_t> projekt_id =
            open_command_project(kName, parsed.project, parsed.id);
        if (!projekt_id) {
            return 1;
        }
        std::optional<dossier_core::ustaw_date_dokumentu> date_scope;
        if (parsed.data_dokumentu) {
            date_scope.emplace(Value(*parsed.data_dokumentu));
        }
        return generate(parsed, *projekt_id);
    } catch (const kal::Error& e) {
        std::cerr << kName << ": " << failure_text(e) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << kName << ": nie wygenerowano wykazu zmian budynku (" << e.what() << ")\n";
        return 1;
    }
}

const DocumentSetKindRegistration wzde_budynek_rysunek_registration(DocumentSetKind{
    "wzde-budynek-rysunek",
    kOptions.usage(),
    run_drawing_building,
    document_writes(),
});

} // namespace

} // namespace kal::tools
