// The kind "wzde-punkty-multi" of `kalviron document`: the boundary-point
// change lists of several parcels of one project from one point mapping.
//
//   kalviron document wzde-punkty-multi --project DB.sqlite [--id N] --dzialki ID,...
//       [--source gml|txt] [--division] [--pairs EVENTS.json] [--mapping MAPPING.json]
//       [--mimo-brakow] [--out-dir DIR] [--save [--nazwa NAZWA]] [--data-dokumentu D] [--json]
//
// With --mapping the stored mapping record (as `kalviron point-mapping --out`
// writes it) is used, and must still fit the project's sources; without it
// the mapping is made by the run with manual pairing, whose dialog accepts
// the events of EVENTS.json (as for `point-mapping`) or, without --pairs,
// the events it opens with.  Attribute errors of the changed and new points
// stop the run (the box is closed by Enter) unless --mimo-brakow.  Each
// document goes to DIR (default: the current folder) as
// wzde_punkty_<parcel id>.docx; a parcel listed again gets
// wzde_punkty_<parcel id>_<n>.docx for its n-th list.  Every file is written
// before any file of the folder is replaced.  One line per file,
// "<file>: działka <number>", or with --json the metadata of the documents
// (a list, each with its file name) alone on standard output; console lines
// go to standard error.  --save stores each document with its metadata in the
// project database under the name NAZWA (default the kind's own name)
// followed by " (działka ID=<parcel id>)", so the lists of different parcels
// are separate documents and a parcel's later list a new version of its
// earlier one, all lists as one save (a failure saves none of them); the
// files are then written only when --out-dir is given.
// Errors print their message and exit 1; bad arguments exit 2.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/console_quiet.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"
#include "host/review_windows/review_windows.hpp"
#include "tools/commands.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_parcel_ids.hpp"
#include "tools/document_save.hpp"
#include "tools/failure_text.hpp"
#include "tools/input_fields.hpp"
#include "tools/output_files.hpp"
#include "tools/pairs_file.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace ppw = host::point_pairing_window;
namespace windows = host::review_windows;
namespace stdfs = std::filesystem;

constexpr const char* kName = "kalviron document wzde-punkty-multi";
const OptionTable kOptions{
    .rows = point_mapping_rows(
        {{.name = "--mapping",
          .placeholder = "MAPPING.json",
          .description = "zapisane mapowanie punktów (kalviron point-mapping --out) zamiast "
                         "mapowania wykonywanego teraz",
          .fields = &POINT_MAPPING},
         {.name = "--mimo-brakow", .kind = OptionKind::flag},
         {.name = "--out-dir",
          .placeholder = "DIR",
          .description =
              "folder, do którego idą pliki dokumentów (domyślnie bieżący; z --save tylko "
              "podany)"},
         {.name = "--save",
          .kind = OptionKind::flag,
          .description = "zapisuje dokumenty w bazie projektu (nowa wersja dokumentu tej "
                         "samej nazwy); pliki wtedy tylko z --out-dir",
          .usage = "[--save"},
         document_nazwa_row(),
         document_date_row(),
         {.name = "--json",
          .kind = OptionKind::flag,
          .description = "metadane dokumentów (lista, każdy z nazwą pliku) jako JSON"}}),
};

const OptionTableRegistration kOptionsHelp("document wzde-punkty-multi", kOptions);

struct MultiArgs {
    PointMappingSelection selection;
    std::string mapping;
    bool mimo_brakow = false;
    std::string out_dir;
    bool json = false;
    DocumentSaveOption save;
    Value ids = Value::list();
    std::optional<std::string> data_dokumentu;
};

/// The arguments, or the sentence of what is wrong with them.
std::optional<std::string> parse_args(const std::vector<std::string>& args, MultiArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem =
            read_point_mapping_selection(kOptions, args, values, out.selection)) {
        return problem;
    }
    out.mapping = values.text("--mapping");
    out.mimo_brakow = values.given("--mimo-brakow");
    out.out_dir = values.text("--out-dir");
    out.json = values.given("--json");
    out.save = document_save_option(values);
    out.data_dokumentu = values.given_text("--data-dokumentu");
    if (!out.mapping.empty() && !out.selection.pairs.empty()) {
        return "--pairs dotyczy tylko mapowania wykonywanego teraz (bez --mapping)";
    }
    if (auto save_problem = check_document_save_option(out.save)) {
        return save_problem;
    }
    // With --save the files are written only where --out-dir asks for them.
    if (out.out_dir.empty() && !out.save.save) {
        out.out_dir = ".";
    }
    return parse_parcel_ids(out.selection.dzialki, out.ids);
}

Value read_json(const std::string& path, const char* what) {
    try {
        return json::parse(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError(std::string("Nie odczytano ") + what + " z " + path + " (" + e.what() +
                         ")");
    }
}

/// The file names of the documents: one per parcel id, numbered from the
/// second list of the same parcel on.
std::vector<std::string>
file_names(const std::vector<dossier_core::WzdePunktowDokument>& documents) {
    std::vector<std::string> names;
    std::map<std::string, int> seen;
    for (const dossier_core::WzdePunktowDokument& document : documents) {
        const std::string id = py::py_str(document.dzialka_id);
        const int n = ++seen[id];
        names.push_back("wzde_punkty_" + id + (n > 1 ? "_" + std::to_string(n) : std::string()) +
                        ".docx");
    }
    return names;
}

int run_wzde_punkty_multi(const std::vector<std::string>& args) {
    MultiArgs parsed;
    if (const auto problem = parse_args(args, parsed)) {
        std::cerr << kName << ": " << *problem << "\n"
                  << "użycie: " << kName << " " << kOptions.usage() << "\n";
        return 2;
    }
    const JsonOutput lines_to_stderr(parsed.json);
    auto fail = [&](const std::string& message) {
        console::flush();
        std::cerr << message << "\n";
        return 1;
    };
    std::error_code error;
    if (!stdfs::is_regular_file(parsed.selection.database, error)) {
        return fail("Nie ma pliku bazy projektu " + parsed.selection.database + ".");
    }
    std::vector<dossier_core::WzdePunktowDokument> documents;
    std::int64_t projekt_id = 0;
    try {
        dossier_core::GenerujWzdePunktowMultiOptions options;
        options.zrodlo_danych = parsed.selection.source;
        options.tryb_podzialu = parsed.selection.division;
        options.generuj_mimo_brakow = parsed.mimo_brakow;
        if (!parsed.mapping.empty()) {
            options.mapowanie_dane = read_json(parsed.mapping, "mapowania punktów");
            // An absent mapping (null) would have one made now instead of the one asked for.
            check_point_mapping(options.mapowanie_dane, "Plik " + parsed.mapping + " (--mapping)");
        }
        std::optional<ppw::ScriptedPairing> pairing;
        if (!parsed.selection.pairs.empty()) {
            pairing = read_pairs_file(parsed.selection.pairs);
        }
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api) {
            api = db::register_standin();
        }
        api->engine->set_database_path(stdfs::absolute(parsed.selection.database).string());
        auto boxes = std::make_shared<windows::HeadlessReviewWindows>();
        boxes->echo = true;
        windows::provide(boxes);
        dossier_core::ensure_loaded();
        const std::optional<std::int64_t> chosen =
            project_id_or_first(api->engine, parsed.selection.id);
        if (!chosen) {
            return fail("W bazie " + parsed.selection.database + " nie ma projektu.");
        }
        require_project_parcels(*chosen, parsed.ids);
        const auto dialogs = ppw::register_headless_dialogs();
        if (pairing) {
            dialogs->answers.push_back(*pairing);
        }
        options.pary_automatyczne = !pairing;
        projekt_id = *chosen;
        std::optional<dossier_core::ustaw_date_dokumentu> date_scope;
        if (parsed.data_dokumentu) {
            date_scope.emplace(Value(*parsed.data_dokumentu));
        }
        documents =
            dossier_core::generuj_wzde_punktow_multi(Value(projekt_id), parsed.ids, options);
    } catch (const kal::Error& failure) {
        return fail(failure_text(failure));
    } catch (const std::exception& failure) {
        return fail(std::string("Nieoczekiwany błąd (") + failure.what() + ")");
    }
    // Each list stored under the name of its parcel, all as one save,
    // before any file is written.
    std::vector<Value> saved(documents.size());
    if (parsed.save.save) {
        const auto kind = saved_document_kind("wzde-punkty-multi");
        std::vector<dossier_core::DocumentToSave> lists;
        for (const dossier_core::WzdePunktowDokument& document : documents) {
            lists.push_back(
                {Value(kind->first),
                 Value(parcel_document_name(parsed.save, kind->second, document.dzialka_id)),
                 document.dokument, document.metadane});
        }
        std::vector<std::string> outputs;
        if (!parsed.out_dir.empty()) {
            for (const std::string& name : file_names(documents)) {
                outputs.push_back((stdfs::path(parsed.out_dir) / name).lexically_normal().string());
            }
        }
        const auto results =
            save_generated_documents("document wzde-punkty-multi", projekt_id, lists, outputs);
        if (!results) {
            return 1;
        }
        for (std::size_t n = 0; n < documents.size(); ++n) {
            saved[n] = (*results)[n].get_or("dokument_id");
        }
    }
    std::vector<std::string> names;
    // Each file as it opens from here.
    std::vector<std::string> paths;
    if (!parsed.out_dir.empty()) {
        try {
            kal::fs::make_folders(parsed.out_dir);
        } catch (const kal::Error& failure) {
            return fail(std::string(kName) + ": " + failure.what());
        }
        names = file_names(documents);
        std::vector<std::pair<std::string, std::string>> files;
        for (std::size_t n = 0; n < documents.size(); ++n) {
            paths.push_back((stdfs::path(parsed.out_dir) / names[n]).lexically_normal().string());
            files.emplace_back(paths.back(), documents[n].dokument);
        }
        if (!write_output_files("document wzde-punkty-multi", files)) {
            return 1;
        }
    }
    console::flush();
    if (parsed.json) {
        Value out = Value::list();
        for (std::size_t n = 0; n < documents.size(); ++n) {
            Value entry = Value::map({{"plik", names.empty() ? Value() : Value(names[n])},
                                      {"dzialka_id", documents[n].dzialka_id},
                                      {"dzialka_numer", documents[n].dzialka_numer},
                                      {"metadane", documents[n].metadane}});
            if (parsed.save.save) {
                entry.set("dokument_id", saved[n]);
            }
            out.push_back(entry);
        }
        json::DumpOptions dump;
        dump.ensure_ascii = false;
        dump.indent = 2;
        std::cout << json::dumps(out, dump) << "\n";
    } else {
        // The result: the files, each as it opens from here; their parcels beside, under -q
        // too (a quiet run still says which file is which).
        for (std::size_t n = 0; n < documents.size(); ++n) {
            const std::string what =
                paths.empty() ? "dokument ID=" + py::py_str(saved[n]) : paths[n];
            std::cerr << kName << ": " << what << ": działka "
                      << py::py_str(documents[n].dzialka_numer) << "\n";
        }
        for (const std::string& path : paths) {
            std::cout << path << "\n";
        }
    }
    return 0;
}

const DocumentSetKindRegistration wzde_punkty_multi_registration(DocumentSetKind{
    "wzde-punkty-multi",
    kOptions.usage(),
    run_wzde_punkty_multi,
    document_writes("--out-dir"),
});

} // namespace

} // namespace kal::tools
