// The kind "wzde-punkty" of `kalviron document`: the list of changes of the
// boundary-point data of one parcel of a project.
//
//   kalviron document wzde-punkty --project DB.sqlite [--id N] --dzialki ID
//                                 [--source gml|txt] [--division] [--pairs EVENTS.json]
//                                 [--mimo-brakow] [--out FILE.docx] [--save [--nazwa NAZWA]]
//                                 [--data-dokumentu D] [--json]
//
// The points are paired in the pairing dialog, which closes accepted with
// what it was opened with (outside division mode the automatic matching of
// the two point sequences, as a surveyor accepting the proposed pairs), or
// with the events of EVENTS.json (a list of events, an empty one pairing
// nothing; or a map with "akceptuj" (false: the dialog is cancelled) and
// "wydarzenia").  --mimo-brakow generates even when the result GML lacks
// register data of changed points.  The document goes to FILE.docx (default
// wzde_punkty_<ID>.docx), written beside and renamed, so a failed run leaves
// a file already there as it was; the path of the file written goes alone to
// standard output, or with --json the metadata record as JSON, console lines
// to standard error.  --save stores the document with its metadata in
// the project database under the name NAZWA (default the kind's own name)
// followed by " (działka ID=<ID>)", a new version of the stored list of the
// same parcel; the file is then written only when --out is given.  Bad
// arguments exit 2, a failed generation prints its message and exits 1.

#include <cstdint>
#include <exception>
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
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "host/database/database.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"
#include "tools/commands.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_parcel_ids.hpp"
#include "tools/document_save.hpp"
#include "tools/failure_text.hpp"
#include "tools/output_files.hpp"
#include "tools/pairs_file.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace ppw = host::point_pairing_window;
namespace stdfs = std::filesystem;

constexpr const char* kName = "kalviron document wzde-punkty";
// The command as write_output_file names it after "kalviron ".
constexpr const char* kCommand = "document wzde-punkty";

/// The one parcel id of a --dzialki value, or the sentence of what is wrong
/// with it in `problem`.
std::optional<std::int64_t> one_parcel_id(const std::string& text, std::string& problem) {
    std::vector<std::string> ids;
    for (const std::string& part : text::py_split(text, ",")) {
        if (!text::py_strip(part).empty()) {
            ids.push_back(text::py_strip(part));
        }
    }
    if (ids.size() != 1) {
        problem = "--dzialki: wykaz zmian punktów powstaje dla jednej działki naraz, podano " +
                  std::to_string(ids.size());
        return std::nullopt;
    }
    const std::optional<std::int64_t> id = whole_number(ids.front());
    if (!id) {
        problem =
            "--dzialki przyjmuje identyfikator działki (liczbę całkowitą), a nie " + ids.front();
    }
    return id;
}

const OptionTable kOptions{
    .rows = point_mapping_rows(
        {{.name = "--mimo-brakow", .kind = OptionKind::flag},
         document_out_row("wzde_punkty_<ID działki>.docx"),
         document_save_row(),
         document_nazwa_row(),
         document_date_row(),
         {.name = "--json",
          .kind = OptionKind::flag,
          .description = "metadane dokumentu jako JSON"},
         {.name = "--previous", .refused = "--previous dotyczy tylko polecenia point-mapping"}},
        {.name = "--dzialki",
         .placeholder = "ID",
         .description = "id wiersza jednej działki (Dzialka) projektu",
         .required = true,
         .check = [](const std::string& value) -> std::optional<std::string> {
             std::string problem;
             if (one_parcel_id(value, problem)) {
                 return std::nullopt;
             }
             return problem;
         }}),
};

const OptionTableRegistration kOptionsHelp(kCommand, kOptions);

struct WzdePunktyArgs {
    PointMappingSelection selection;
    std::int64_t dzialka = 0;
    bool mimo_brakow = false;
    bool json = false;
    std::string out;
    std::optional<std::string> data_dokumentu;
    DocumentSaveOption save;
};

/// The arguments, or the sentence of what is wrong with them.
std::optional<std::string> parse_args(const std::vector<std::string>& args, WzdePunktyArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem =
            read_point_mapping_selection(kOptions, args, values, out.selection)) {
        return problem;
    }
    std::string unused;
    out.dzialka = *one_parcel_id(out.selection.dzialki, unused);
    out.mimo_brakow = values.given("--mimo-brakow");
    out.json = values.given("--json");
    out.out = values.text("--out");
    out.data_dokumentu = values.given_text("--data-dokumentu");
    out.save = document_save_option(values);
    if (auto save_problem = check_document_save_option(out.save)) {
        return save_problem;
    }
    // With --save the file is written only where --out asks for it.
    if (out.out.empty() && !out.save.save) {
        out.out = "wzde_punkty_" + std::to_string(out.dzialka) + ".docx";
    }
    return std::nullopt;
}

int run_wzde_punkty(const std::vector<std::string>& args) {
    WzdePunktyArgs parsed;
    if (const auto problem = parse_args(args, parsed)) {
        std::cerr << kName << ": " << *problem << "\n"
                  << "użycie: " << kName << " " << kOptions.usage() << "\n";
        return 2;
    }
    const JsonOutput lines_to_stderr(parsed.json);
    auto fail = [](const std::string& message) {
        console::flush();
        std::cerr << message << "\n";
        return 1;
    };
    std::error_code error;
    if (!stdfs::is_regular_file(parsed.selection.database, error)) {
        return fail("Nie ma pliku bazy projektu " + parsed.selection.database + ".");
    }
    try {
        std::optional<ppw::ScriptedPairing> pairing;
        if (!parsed.selection.pairs.empty()) {
            pairing = read_pairs_file(parsed.selection.pairs);
        }
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api) {
            api = db::register_standin();
        }
        api->engine->set_database_path(stdfs::absolute(parsed.selection.database).string());
        dossier_core::ensure_loaded();
        const std::optional<std::int64_t> chosen =
            project_id_or_first(api->engine, parsed.selection.id);
        if (!chosen) {
            return fail("W bazie " + parsed.selection.database + " nie ma projektu.");
        }
        require_project_parcels(*chosen, Value::list({Value(parsed.dzialka)}));
        // The pairing dialog's stand-in plays the surveyor who presses OK on
        // the proposed pairs: the automatic matching over the two sequences
        // it is shown (in division mode it keeps the division matching it
        // opens with); a pairs file closes it with its events instead.
        const auto dialogs = ppw::register_headless_dialogs();
        dialogs->proposal = [](const Value& punkty_bazowe, const Value& punkty_nowe) {
            return dossier_core::detail::dopasuj_punkty_automatycznie(punkty_bazowe, punkty_nowe);
        };
        if (pairing) {
            dialogs->answers.push_back(*pairing);
        }
        std::optional<dossier_core::ustaw_date_dokumentu> date_scope;
        if (parsed.data_dokumentu) {
            date_scope.emplace(Value(*parsed.data_dokumentu));
        }
        dossier_core::GenerujWzdePunktowOptions options;
        options.zrodlo_danych = parsed.selection.source;
        options.tryb_podzialu = parsed.selection.division;
        options.generuj_mimo_brakow = parsed.mimo_brakow;
        options.pary_automatyczne = !pairing;
        const dossier_core::WzdePointsDocument wykaz = dossier_core::generuj_wzde_punktow(
            Value(*chosen), Value::list({Value(parsed.dzialka)}), options);
        if (parsed.save.save) {
            const auto kind = saved_document_kind("wzde-punkty");
            if (!save_generated_document(
                    kCommand, DocumentSaveOption{true, std::nullopt, parsed.save.out}, *chosen,
                    kind->first,
                    parcel_document_name(parsed.save, kind->second, Value(parsed.dzialka)),
                    wykaz.bytes, wykaz.metadata)) {
                return 1;
            }
        }
        if (!parsed.out.empty() &&
            !write_output_file(kCommand, parsed.out, [&](std::ostream& file) {
                file.write(wykaz.bytes.data(), static_cast<std::streamsize>(wykaz.bytes.size()));
            })) {
            return 1;
        }
        console::flush();
        if (parsed.json) {
            json::DumpOptions dump;
            dump.ensure_ascii = false;
            dump.indent = 2;
            std::cout << json::dumps(wykaz.metadata, dump) << "\n";
        } else if (!parsed.out.empty()) {
            // The result: the file written.
            std::cout << parsed.out << "\n";
        }
        return 0;
    } catch (const kal::Error& failure) {
        return fail(failure_text(failure));
    } catch (const std::exception& failure) {
        return fail(std::string("Nieoczekiwany błąd (") + failure.what() + ")");
    }
}

const DocumentSetKindRegistration wzde_punkty_registration(DocumentSetKind{
    "wzde-punkty", kOptions.usage(), run_wzde_punkty, document_writes()});

} // namespace

} // namespace kal::tools
