// The kind "sprawozdanie" of `kalviron document`: the technical report of a
// project, or only its comparison-map check.
//
//   kalviron document sprawozdanie --project DB.sqlite [--id N] --data REPORT.json
//                                  [--out FILE.docx] [--save [--nazwa NAZWA]] [--data-dokumentu D]
//                                  [--json]
//   kalviron document sprawozdanie --project DB.sqlite [--id N] --check-map
//
// REPORT.json holds the report data as a JSON object ("typ_pomiaru" and
// "pliki_bazy" required).  The warnings of the report are printed one a
// line after "Ostrzeżenie: " (the host sends those lines to standard error),
// or with --json as one JSON list alone on standard output; the path of the
// file written is the result line.  --check-map prints, when the
// work goal needs a comparison map that the documents lack, the message and
// the question for the surveyor, and exits 1.  Errors exit 1, bad arguments
// 2; a failed run leaves any file at FILE.docx as it was.  --save stores the
// report in the project database (a new version of the stored report of the
// same name); the file is then written only when --out is given.
// --data-dokumentu sets the document date of the run, as for every kind: the
// report's date when the report data give no "data_zakonczenia".  Report
// data without a "data_pomiaru" take the project's survey date.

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
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "operat/report_outline/report_outline.hpp"
#include "tools/commands.hpp"
#include "tools/document_dates.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_save.hpp"
#include "tools/output_files.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = kal::host::database;
constexpr const char* kName = "kalviron document sprawozdanie";

struct ReportArgs {
    std::string project;
    std::optional<std::int64_t> id;
    std::string data;
    std::string out;
    std::optional<std::string> data_dokumentu;
    DocumentSaveOption save;
    bool json = false;
    bool check_map = false;
};

/// The arguments, or the message of a usage error.
std::optional<std::string> parse_report_args(const std::vector<std::string>& args,
                                             ReportArgs& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            out.json = true;
            continue;
        }
        if (arg == "--check-map") {
            out.check_map = true;
            continue;
        }
        std::optional<std::string> save_problem;
        if (read_document_save_option(args, i, out.save, save_problem)) {
            if (save_problem) {
                return save_problem;
            }
            continue;
        }
        if (arg != "--project" && arg != "--id" && arg != "--data" && arg != "--out" &&
            arg != "--data-dokumentu") {
            return "nieznany argument " + arg;
        }
        if (i + 1 >= args.size()) {
            return "po " + arg + " podaj wartość";
        }
        const std::string& value = args[++i];
        if (arg == "--project") {
            out.project = value;
        } else if (arg == "--id") {
            out.id = whole_number(value);
            if (!out.id) {
                return "--id musi być liczbą całkowitą, a jest: " + value;
            }
        } else if (arg == "--data") {
            out.data = value;
        } else if (arg == "--data-dokumentu") {
            if (out.data_dokumentu) {
                return "opcja --data-dokumentu podana dwa razy";
            }
            out.data_dokumentu = value;
        } else {
            out.out = value;
        }
    }
    if (out.project.empty()) {
        return "podaj bazę projektu: --project DB.sqlite";
    }
    if (!out.check_map && out.data.empty()) {
        return "podaj dane sprawozdania: --data REPORT.json";
    }
    if (auto save_problem = check_document_save_option(out.save)) {
        return save_problem;
    }
    if (out.check_map && out.data_dokumentu) {
        return "--check-map nie tworzy dokumentu (--data-dokumentu)";
    }
    if (out.check_map && out.save.save) {
        return "--check-map nie zapisuje dokumentu (--save)";
    }
    if (out.out.empty() && !out.save.save) {
        out.out = "sprawozdanie.docx";
    }
    return std::nullopt;
}

/// The report data of the file; ValueError (Polish, naming the file) when it
/// cannot be read, is no standard JSON or holds no object.
Value report_data(const std::string& path) {
    Value data;
    try {
        data = json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError("Nie odczytano danych sprawozdania z pliku " + path + " (" + e.what() +
                         ")");
    }
    if (!data.is_map()) {
        throw ValueError("Plik danych sprawozdania " + path + " musi zawierać obiekt JSON");
    }
    return data;
}

/// The report data with the project's survey date (dd.mm.rrrr) where they
/// give none or an empty one, as the report planner gives it.
Value with_project_survey_date(Value data, std::int64_t projekt_id) {
    if (py::truthy(data.get_or("data_pomiaru"))) {
        return data;
    }
    const auto api = plugin::require_module<db::Api>(db::MODULE_NAME);
    db::DbSession session(api->engine);
    const auto projekt =
        session.query<db::Projekt>().filter(db::col("id") == Value(projekt_id)).first();
    const std::string date =
        projekt ? operat::report_outline::fmt_date(projekt->get_or("data_pomiaru")) : "";
    if (!date.empty()) {
        data.set("data_pomiaru", Value(date));
    }
    return data;
}

/// The report's warnings, taken from the module, printed as asked.
void print_warnings(bool as_json) {
    const std::vector<std::string> warnings = dossier_core::pobierz_ostrzezenia_sprawozdania();
    if (as_json) {
        Value list = Value::list({});
        for (const std::string& warning : warnings) {
            list.mutable_elements().emplace_back(warning);
        }
        json::DumpOptions options;
        options.ensure_ascii = false;
        std::cout << json::dumps(list, options) << "\n";
        return;
    }
    for (const std::string& warning : warnings) {
        std::cout << "Ostrzeżenie: " << warning << "\n";
    }
}

int check_map(std::int64_t projekt_id) {
    try {
        const bool has_map =
            dossier_core::waliduj_mape_porownania_przed_sprawozdaniem(Value(projekt_id));
        std::cout << (has_map ? "Mapa porównania z terenem jest wśród dokumentów projektu."
                              : "Mapa porównania z terenem nie jest wymagana.")
                  << "\n";
        return 0;
    } catch (const kal::BrakMapyPorownaniaDlaMdcpError& e) {
        std::cout << e.what() << "\n\n" << dossier_core::PYTANIE_MDCP_BEZ_ZMIAN << "\n";
        return 1;
    }
}

int generate(const ReportArgs& args, std::int64_t projekt_id) {
    std::string bytes;
    bool failed = false;
    try {
        // The control sentence on a detail or a boundary point asks the
        // report outline by name; this host has it, as the application does.
        operat::report_outline::ensure_loaded();
        const Value data = with_project_survey_date(report_data(args.data), projekt_id);
        std::optional<dossier_core::ustaw_date_dokumentu> date_scope;
        if (args.data_dokumentu) {
            date_scope.emplace(Value(*args.data_dokumentu));
        }
        bytes = dossier_core::generuj_sprawozdanie_techniczne(Value(projekt_id), data);
        const Value completed = dossier_core::normalizuj_date_zakonczenia(
            data.is_map() ? data.get_or("data_zakonczenia") : Value());
        if (args.data_dokumentu && completed.is_str()) {
            std::cerr << overridden_date_line("sprawozdanie", completed.as_str(),
                                              "pola data_zakonczenia danych sprawozdania",
                                              *args.data_dokumentu)
                      << "\n";
        }
    } catch (const kal::KeyError& e) {
        std::cerr << kName << ": brak klucza " << e.what() << " w danych sprawozdania ("
                  << args.data << ")\n";
        failed = true;
    } catch (const kal::TypeError& e) {
        // A value of the wrong kind in the report data: a list given as a
        // text, a map where a list belongs.
        std::cerr << kName << ": dane sprawozdania w pliku " << args.data
                  << " mają wartość złego rodzaju (" << e.what() << ")\n";
        failed = true;
    } catch (const kal::Error& e) {
        std::cerr << e.what() << "\n";
        failed = true;
    }
    print_warnings(args.json);
    if (failed) {
        return 1;
    }
    if (args.save.save) {
        const auto kind = saved_document_kind("sprawozdanie");
        if (!save_generated_document("document sprawozdanie", args.save, projekt_id, kind->first,
                                     kind->second, bytes)) {
            return 1;
        }
        if (args.out.empty()) {
            return 0;
        }
    }
    const bool written = write_output_file("document", args.out, [&](std::ostream& stream) {
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    if (written && !args.json) {
        std::cout << args.out << "\n";
    }
    return written ? 0 : 1;
}

int run_report(const std::vector<std::string>& args) {
    ReportArgs parsed;
    if (const auto usage = parse_report_args(args, parsed)) {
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
        return parsed.check_map ? check_map(*projekt_id) : generate(parsed, *projekt_id);
    } catch (const kal::Error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << kName << ": nie wygenerowano sprawozdania (" << e.what() << ")\n";
        return 1;
    }
}

const DocumentSetKindRegistration sprawozdanie_registration(DocumentSetKind{
    "sprawozdanie",
    "--project DB.sqlite [--id N] --data REPORT.json [--out FILE.docx] [--save [--nazwa NAZWA]] "
    "[--data-dokumentu D] [--json] | --project DB.sqlite [--id N] --check-map",
    run_report,
});

} // namespace

} // namespace kal::tools
