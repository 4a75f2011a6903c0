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
#include "common/value/fields.hpp"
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

const OptionTable kOptions{
    .rows =
        {with_missing_po(project_row()),
         project_id_row([](const std::string& value) { return whole_number(value).has_value(); }),
         with_missing_po(
             {.name = "--data",
              .placeholder = "REPORT.json",
              .description = "plik JSON danych sprawozdania (wymagane typ_pomiaru i pliki_bazy)"}),
         with_missing_po(document_out_row("sprawozdanie.docx")),
         document_save_row(),
         document_nazwa_row(),
         with_missing_po(document_date_row()),
         {.name = "--json",
          .kind = OptionKind::flag,
          .description = "ostrzeżenia sprawozdania jako jedna lista JSON"},
         {.name = "--check-map",
          .kind = OptionKind::flag,
          .description = "tylko sprawdza, czy cel pracy wymaga mapy porównania, której "
                         "brak wśród dokumentów"}},
    .forms = {{{"--project"},
               {"--id"},
               {"--data", true},
               {"--out"},
               {"--save"},
               {"--nazwa"},
               {"--data-dokumentu"},
               {"--json"}},
              {{"--project"}, {"--id"}, {"--check-map", true}}},
};

const OptionTableRegistration kOptionsHelp("document sprawozdanie", kOptions);

/// The arguments, or the message of a usage error.
std::optional<std::string> parse_report_args(const std::vector<std::string>& args,
                                             ReportArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem = read_options(kOptions, args, values)) {
        return problem;
    }
    out.project = values.text("--project");
    out.id = values.number("--id");
    out.data = values.text("--data");
    out.out = values.text("--out");
    out.data_dokumentu = values.given_text("--data-dokumentu");
    out.save = document_save_option(values);
    out.json = values.given("--json");
    out.check_map = values.given("--check-map");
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
    for (const char* option : {"--out", "--json", "--data"}) {
        if (out.check_map && values.given(option)) {
            return std::string("--check-map nie tworzy dokumentu (") + option + ")";
        }
    }
    if (out.out.empty() && !out.save.save) {
        out.out = "sprawozdanie.docx";
    }
    return std::nullopt;
}

/// A control-measurement record: its numbers those of positions and of
/// deviations in metres.
void check_control_record(const fields::Record& record) {
    for (const char* field : {"pikieta_x", "pikieta_y", "pikieta_h", "gml_x", "gml_y", "gml_h"}) {
        static_cast<void>(record.number(field, fields::COORDINATE));
    }
    for (const char* field : {"dx", "dy", "dl", "dh"}) {
        static_cast<void>(record.number(field, fields::METRES));
    }
    for (const char* field : {"pikieta_nr", "gml_nr", "nr_punktu", "nr"}) {
        static_cast<void>(record.text_or_number(field));
    }
    for (const char* field : {"gml_kod", "gml_opis"}) {
        static_cast<void>(record.text(field));
    }
}

/// The records of a list field, each a JSON object checked by `check`.
void check_records(const fields::Record& data, const char* field,
                   void (*check)(const fields::Record&)) {
    const Value listed = data.list(field);
    if (!listed.is_list()) {
        return;
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        check(fields::Record(listed.elements()[i], data.where() + ", pole \u201e" + field +
                                                       "\u201d, rekord [" + std::to_string(i) +
                                                       "]"));
    }
}

/// The fields of the report data, each checked as the report reads it; a
/// key the report does not read refused.
void check_report_data(const fields::Record& data) {
    data.only_keys({"typ_pomiaru",
                    "pliki_bazy",
                    "data_pomiaru",
                    "data_zakonczenia",
                    "data_rozpoczecia",
                    "opis_prac",
                    "inne_osoby",
                    "bez_zmian",
                    "mdcp_granice_zgodne",
                    "pomin_liste_wykazow",
                    "liczba_przedmiotowych",
                    "nr_punktu_osnowy",
                    "h_punktu_osnowy",
                    "nr_punktu_kontrolnego",
                    "rodzaj_szczegolu",
                    "sprzet",
                    "pomiary_kontrolne",
                    "pomiary_kontrolne_pg",
                    "zdania_profilu",
                    "dokumenty_podgladu"});
    // Any text: besides ogolne and osnowa the report takes a detail's form.
    if (!data.text("typ_pomiaru")) {
        throw ValueError(data.where() + ": brak pola \u201etyp_pomiaru\u201d (oczekiwano tekstu: "
                                        "ogolne, osnowa, szczegol albo inny pomiar szczegółu)");
    }
    if (data.find("pliki_bazy") == nullptr) {
        throw ValueError(data.where() + ": brak pola \u201epliki_bazy\u201d (lista nazw plików)");
    }
    static_cast<void>(data.texts("pliki_bazy"));
    // A survey of several days is dated by the range of its days.
    static_cast<void>(data.date("data_pomiaru", true));
    static_cast<void>(data.date("data_zakonczenia"));
    static_cast<void>(data.date("data_rozpoczecia"));
    for (const char* field : {"opis_prac", "inne_osoby", "rodzaj_szczegolu"}) {
        static_cast<void>(data.text(field));
    }
    static_cast<void>(data.truth("bez_zmian", true));
    static_cast<void>(data.truth("mdcp_granice_zgodne", true));
    static_cast<void>(data.truth("pomin_liste_wykazow", true));
    static_cast<void>(data.integer("liczba_przedmiotowych", 0, 1000000));
    static_cast<void>(data.text_or_number("nr_punktu_osnowy"));
    static_cast<void>(data.text_or_number("nr_punktu_kontrolnego"));
    // A null height says the control point's height is not known.
    static_cast<void>(data.number("h_punktu_osnowy", fields::COORDINATE, fields::Null::taken));
    const Value sprzet = data.object("sprzet");
    if (sprzet.is_map()) {
        const fields::Record equipment(sprzet, data.where() + ", pole \u201esprzet\u201d");
        equipment.only_keys({"odbiornik_gnss", "strumien_rtn"});
        static_cast<void>(equipment.text("odbiornik_gnss"));
        static_cast<void>(equipment.text("strumien_rtn"));
    }
    check_records(data, "pomiary_kontrolne", check_control_record);
    check_records(data, "pomiary_kontrolne_pg", check_control_record);
    static_cast<void>(data.texts("zdania_profilu"));
    check_records(data, "dokumenty_podgladu", [](const fields::Record& preview) {
        preview.only_keys({"typ_dokumentu", "nazwa", "metadane"});
        static_cast<void>(preview.text("typ_dokumentu", true));
        static_cast<void>(preview.text("nazwa"));
        static_cast<void>(preview.object("metadane"));
    });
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
    check_report_data(fields::Record(data, "Plik danych sprawozdania " + path));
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
    kOptions.usage(),
    run_report,
    document_writes(),
});

} // namespace

} // namespace kal::tools
