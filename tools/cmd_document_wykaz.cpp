// The kind "wykaz-gruntowy" of `kalviron document`: the land-change list of
// one project, one workbook per group of parcels.
//
//   kalviron document wykaz-gruntowy --project DB.sqlite [--id N] [--out-dir DIR]
//                                    [--save [--nazwa NAZWA]]
//
// Each workbook goes to DIR (default: the current folder) as
// wykaz_zmian_gruntowych_<n>.xlsx, n counting the groups in their order
// from 1; the file names never come from the labels.  One line per workbook,
// "<file>: <label>", names what was written.  Bad arguments exit 2; a
// generation that fails prints its message and exits 1 before any file is
// written; so does a workbook that cannot be written, before any file of
// the folder is replaced.  --save stores each workbook in the project
// database as "<NAZWA> <n>.xlsx" (NAZWA by default the kind's own name), a
// new version of the stored workbook of the same name, all workbooks as one
// save (a failure saves none of them); the workbooks are then written to
// files only when --out-dir is given.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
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
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_save.hpp"
#include "tools/failure_text.hpp"
#include "tools/output_files.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = kal::host::database;
constexpr const char* kName = "kalviron document wykaz-gruntowy";
/// The list's refusal of a project without the GML before division, and the
/// host's sentence after it: which option of the project gives that file.
constexpr const char* kNoOldGml =
    "Brak danych GML przed podzialem. Wczytaj ponownie plik GML do projektu.";
constexpr const char* kNoOldGmlHint = "Projekt założono bez pliku GML przed podziałem: ten plik "
                                      "podaje opcja --przed-podzialem OLD.gml "
                                      "polecenia kalviron project init.";

struct WykazArgs {
    std::string project;
    std::optional<std::int64_t> id;
    std::string out_dir;
    DocumentSaveOption save;
};

const OptionTable kOptions{
    .rows = {with_missing_po(project_row()),
             project_id_row(python_whole_number),
             // An empty folder is refused with its own sentence.
             with_missing_po({.name = "--out-dir",
                              .placeholder = "DIR",
                              .description = "folder, do którego idą pliki dokumentów (domyślnie "
                                             "bieżący; z --save tylko podany)",
                              .may_be_empty = true,
                              .check = [](const std::string& value) -> std::optional<std::string> {
                                  if (value.empty()) {
                                      return "--out-dir nie może być pusty";
                                  }
                                  return std::nullopt;
                              }}),
             {.name = "--save",
              .kind = OptionKind::flag,
              .description = "zapisuje dokumenty w bazie projektu (nowa wersja dokumentu tej "
                             "samej nazwy); pliki wtedy tylko z --out-dir",
              .usage = "[--save"},
             document_nazwa_row()},
    .unknown_end = " dokumentu wykaz-gruntowy",
};

const OptionTableRegistration kOptionsHelp("document wykaz-gruntowy", kOptions);

std::optional<std::string> parse_wykaz_args(const std::vector<std::string>& args, WykazArgs& out) {
    OptionValues values(kOptions);
    if (std::optional<std::string> problem = read_options(kOptions, args, values)) {
        return problem;
    }
    out.project = values.text("--project");
    out.id = python_project_id(values);
    out.out_dir = values.text("--out-dir");
    out.save = document_save_option(values);
    if (out.project.empty()) {
        return "podaj bazę projektu: --project DB.sqlite";
    }
    if (auto save_problem = check_document_save_option(out.save)) {
        return save_problem;
    }
    // With --save the workbooks go to files only where --out-dir asks for them.
    if (out.out_dir.empty() && !out.save.save) {
        out.out_dir = ".";
    }
    return std::nullopt;
}

/// The label of a group of the land-change list as the lines about its
/// file show it: the general group has none of its own.
std::string group_label(const std::string& label) {
    return label.empty() ? std::string("grupa ogólna (działki bez podziału)") : label;
}

/// The file of the N-th workbook (from 1) in the --out-dir folder.
std::string workbook_file(const std::string& out_dir, std::size_t number) {
    return (std::filesystem::path(out_dir) /
            ("wykaz_zmian_gruntowych_" + std::to_string(number) + ".xlsx"))
        .lexically_normal()
        .string();
}

/// The name the N-th workbook (from 1) is saved under in the project.
std::string saved_workbook_name(const std::string& nazwa, std::size_t number) {
    return nazwa + " " + std::to_string(number) + ".xlsx";
}

int run_wykaz(const std::vector<std::string>& args) {
    WykazArgs parsed;
    if (const auto usage = parse_wykaz_args(args, parsed)) {
        std::cerr << kName << ": " << *usage << "\n";
        return 2;
    }
    std::vector<dossier_core::LandChangeWorkbook> wyniki;
    std::int64_t saved_project = 0;
    try {
        const std::optional<std::int64_t> projekt_id =
            open_command_project(kName, parsed.project, parsed.id);
        if (!projekt_id) {
            return 1;
        }
        saved_project = *projekt_id;
        wyniki = dossier_core::generuj_wykaz_zmian_gruntowych(Value(*projekt_id));
    } catch (const dossier_core::LandChangeWorkbookError& e) {
        // The file the user asked for: the one in --out-dir, else the
        // document --save would have stored.
        if (!parsed.out_dir.empty()) {
            std::cerr << kName << ": nie zapisano pliku "
                      << workbook_file(parsed.out_dir, e.workbook()) << " (" << e.what() << ")\n";
        } else {
            const auto kind = saved_document_kind("wykaz-gruntowy");
            std::cerr << kName << ": nie zapisano dokumentu „"
                      << saved_workbook_name(parsed.save.nazwa ? *parsed.save.nazwa : kind->second,
                                             e.workbook())
                      << "” w projekcie " << parsed.project << " (" << e.what() << ")\n";
        }
        return 1;
    } catch (const kal::Error& e) {
        std::cerr << failure_text(e) << "\n";
        if (std::string(e.what()) == kNoOldGml) {
            std::cerr << kNoOldGmlHint << "\n";
        }
        return 1;
    } catch (const std::exception& e) {
        std::cerr << kName << ": nie wygenerowano wykazu zmian gruntowych (" << e.what() << ")\n";
        return 1;
    }
    if (parsed.save.save) {
        const auto kind = saved_document_kind("wykaz-gruntowy");
        const std::string nazwa = parsed.save.nazwa ? *parsed.save.nazwa : kind->second;
        // Every workbook stored as one save.
        std::vector<dossier_core::DocumentToSave> workbooks;
        for (std::size_t n = 0; n < wyniki.size(); ++n) {
            // The group, which the operat's contents name the workbook by.
            workbooks.push_back({Value(kind->first), Value(saved_workbook_name(nazwa, n + 1)),
                                 wyniki[n].second,
                                 Value::map({{"grupa", Value(wyniki[n].first)}})});
        }
        std::vector<std::string> outputs;
        for (std::size_t n = 0; n < wyniki.size() && !parsed.out_dir.empty(); ++n) {
            outputs.push_back(workbook_file(parsed.out_dir, n + 1));
        }
        if (!save_generated_documents("document wykaz-gruntowy", saved_project, workbooks,
                                      outputs)) {
            return 1;
        }
        console::flush();
        if (parsed.out_dir.empty()) {
            for (std::size_t n = 0; n < wyniki.size(); ++n) {
                std::cerr << kName << ": " << saved_workbook_name(nazwa, n + 1) << ": "
                          << group_label(wyniki[n].first) << "\n";
            }
            return 0;
        }
    }
    try {
        kal::fs::make_folders(parsed.out_dir);
    } catch (const kal::Error& failure) {
        std::cerr << kName << ": " << failure.what() << "\n";
        return 1;
    }
    // Every workbook written before any file of the folder is replaced.
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t n = 0; n < wyniki.size(); ++n) {
        files.emplace_back(workbook_file(parsed.out_dir, n + 1), std::move(wyniki[n].second));
    }
    if (!write_output_files("document", files)) {
        return 1;
    }
    // The result: the files, each as it opens from here; their groups beside, under -q too.
    console::flush();
    for (std::size_t n = 0; n < wyniki.size(); ++n) {
        std::cerr << kName << ": " << files[n].first << ": " << group_label(wyniki[n].first)
                  << "\n";
    }
    for (const auto& file : files) {
        std::cout << file.first << "\n";
    }
    return 0;
}

const DocumentSetKindRegistration wykaz_registration(DocumentSetKind{
    "wykaz-gruntowy",
    kOptions.usage(),
    run_wykaz,
    document_writes("--out-dir"),
});

} // namespace

} // namespace kal::tools
