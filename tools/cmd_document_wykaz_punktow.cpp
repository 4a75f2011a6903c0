// The kinds "wykaz-szczegolow" and "wykaz-egib" of `kalviron document`: the
// coordinate lists of a project's detail points and EGiB boundary points.
//
//   kalviron document wykaz-szczegolow --project DB.sqlite [--id N] [--points POINTS.json]
//                                      [--out FILE.docx] [--save [--nazwa NAZWA]] [--data-dokumentu
//                                      D]
//   kalviron document wykaz-egib --project DB.sqlite [--id N] --wzde DOC_ID
//                                [--out FILE.docx] [--save [--nazwa NAZWA]] [--data-dokumentu D]
//   kalviron document wykaz-egib --project DB.sqlite [--id N] --mapping MAPPING.json
//                                [--tylko-przed-podzialem] [--json] [--out FILE.docx]
//                                [--data-dokumentu D]
//   kalviron document wykaz-egib --project DB.sqlite [--id N] --categories CATS.json
//                                [--out FILE.docx] [--data-dokumentu D]
//
// wykaz-szczegolow lists the project's stored field list, or the points of
// POINTS.json (a list of point records, or the document `kalviron points`
// prints, whose "punkty" it takes).  wykaz-egib lists the boundary points of
// the project's stored boundary-point change list DOC_ID; or the categories
// worked out parcel by parcel from the point mapping of MAPPING.json (as
// `kalviron point-mapping --out` writes it; --tylko-przed-podzialem accepts
// a mapping of the GML before the division alone), which --json prints
// alone on standard output (as an object of "punkty_a", "punkty_b" and
// "punkty_c") instead of writing the list; or the three categories of
// CATS.json (such an object, or a list of three lists).  The document goes
// to FILE.docx (default wykaz_szczegolow.docx, wykaz_egib.docx), written
// beside and renamed, so a failed run leaves a file already there as it was;
// console lines go to standard error.  A failed generation prints its
// message and exits 1; bad arguments exit 2.  --save [--nazwa NAZWA] (not
// with --json) stores the list in the project database under NAZWA (default
// the kind's own name), a new version of the stored list of the same name;
// the file is then written only when --out is given.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/fields.hpp"
#include "common/value/json.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "tools/commands.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_save.hpp"
#include "tools/failure_text.hpp"
#include "tools/input_fields.hpp"
#include "tools/output_files.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

namespace {

namespace db = host::database;
namespace stdfs = std::filesystem;

/// What both lists share in their arguments.
struct ListArgs {
    std::string database;
    std::optional<std::int64_t> id;
    std::string out;
    std::optional<std::string> data_dokumentu;
    DocumentSaveOption save;
};

/// The rows of a list: the project, `own`, then the document's file
/// (`default_file` without --out), --save, --nazwa and the document date.
std::vector<OptionRow> list_rows(std::vector<OptionRow> own, const std::string& default_file) {
    std::vector<OptionRow> rows = {project_row(), project_id_row()};
    rows.insert(rows.end(), own.begin(), own.end());
    rows.insert(rows.end(), {document_out_row(default_file), document_save_row(),
                             document_nazwa_row(), document_date_row()});
    return rows;
}

/// The shared arguments of a list as read over its table, or the sentence
/// of what is wrong with them.
std::optional<std::string> read_list_args(const OptionTable& table,
                                          const std::vector<std::string>& args,
                                          OptionValues& values, ListArgs& out) {
    if (std::optional<std::string> problem = read_options(table, args, values)) {
        return problem;
    }
    out.database = values.text("--project");
    out.id = values.number("--id");
    out.out = values.text("--out");
    out.data_dokumentu = values.given_text("--data-dokumentu");
    out.save = document_save_option(values);
    if (out.database.empty()) {
        return "podaj --project DB.sqlite";
    }
    return std::nullopt;
}

/// Opens the project database, chooses the project, generates and writes.
/// A generation that gives no bytes has printed its result and writes no file.
int generate_list(const char* name, const char* command, const char* kind_name,
                  const ListArgs& parsed,
                  const std::function<std::optional<std::string>(std::int64_t)>& generate) {
    // --json never goes with --save: the --save line is a result.
    const JsonOutput lines_to_stderr(false);
    auto fail = [](const std::string& message) {
        console::flush();
        std::cerr << message << "\n";
        return 1;
    };
    std::error_code error;
    if (!stdfs::is_regular_file(parsed.database, error)) {
        return fail(std::string(name) + ": nie ma pliku bazy projektu " + parsed.database + ".");
    }
    try {
        auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        if (!api) {
            api = db::register_standin();
        }
        api->engine->set_database_path(stdfs::absolute(parsed.database).string());
        dossier_core::ensure_loaded();
        const std::optional<std::int64_t> chosen = project_id_or_first(api->engine, parsed.id);
        if (!chosen) {
            return fail(std::string(name) + ": w bazie " + parsed.database + " nie ma projektu.");
        }
        std::optional<dossier_core::ustaw_date_dokumentu> date_scope;
        if (parsed.data_dokumentu) {
            date_scope.emplace(Value(*parsed.data_dokumentu));
        }
        const std::optional<std::string> bytes = generate(*chosen);
        if (bytes && parsed.save.save) {
            const auto kind = saved_document_kind(kind_name);
            if (!save_generated_document(command, parsed.save, *chosen, kind->first, kind->second,
                                         *bytes)) {
                return 1;
            }
        }
        if (bytes && !parsed.out.empty() &&
            !write_output_file(command, parsed.out, [&](std::ostream& file) {
                file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            })) {
            return 1;
        }
        console::flush();
        if (bytes && !parsed.out.empty()) {
            std::cout << parsed.out << "\n";
        }
        return 0;
    } catch (const kal::Error& failure) {
        return fail(failure_text(failure));
    } catch (const std::exception& failure) {
        return fail(std::string(name) + ": nieoczekiwany błąd (" + failure.what() + ")");
    }
}

int usage_error(const char* name, const std::string& usage, const std::string& problem) {
    std::cerr << name << ": " << problem << "\n"
              << "użycie: " << name << " " << usage << "\n";
    return 2;
}

// --- wykaz-szczegolow ---------------------------------------------------------

constexpr const char* kDetailsName = "kalviron document wykaz-szczegolow";
constexpr const char* kDetailsCommand = "document wykaz-szczegolow";
const OptionTable kDetailsOptions{
    .rows = list_rows({{.name = "--points",
                        .placeholder = "POINTS.json",
                        .description = "plik JSON punktów (lista albo wynik kalviron points) "
                                       "zamiast zapisanego wykazu projektu",
                        .fields = &POINTS}},
                      "wykaz_szczegolow.docx"),
};

const OptionTableRegistration kDetailsOptionsHelp(kDetailsCommand, kDetailsOptions);

/// The points of POINTS.json: a list, or the "punkty" of `kalviron points`.
Value read_points(const std::string& path) {
    Value document;
    try {
        document = json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError("Nie odczytano punktów z " + path + " (" + e.what() + ")");
    }
    if (document.is_map() && document.contains("punkty")) {
        document = document["punkty"];
    }
    if (!document.is_list()) {
        throw ValueError("Plik punktów " + path +
                         " musi zawierać listę punktów albo dokument z kluczem \"punkty\"");
    }
    POINTS.check(document, "Plik punktów " + path);
    return document;
}

int run_wykaz_szczegolow(const std::vector<std::string>& args) {
    ListArgs parsed;
    OptionValues values(kDetailsOptions);
    if (auto problem = read_list_args(kDetailsOptions, args, values, parsed)) {
        return usage_error(kDetailsName, kDetailsOptions.usage(), *problem);
    }
    const std::string points = values.text("--points");
    if (auto problem = check_document_save_option(parsed.save)) {
        return usage_error(kDetailsName, kDetailsOptions.usage(), *problem);
    }
    if (parsed.out.empty() && !parsed.save.save) {
        parsed.out = "wykaz_szczegolow.docx";
    }
    return generate_list(
        kDetailsName, kDetailsCommand, "wykaz-szczegolow", parsed, [&](std::int64_t projekt_id) {
            const Value punkty = points.empty() ? Value() : read_points(points);
            return dossier_core::generuj_wykaz_wspolrzednych_szczegolow(Value(projekt_id), punkty);
        });
}

const DocumentSetKindRegistration wykaz_szczegolow_registration(DocumentSetKind{
    "wykaz-szczegolow", kDetailsOptions.usage(), run_wykaz_szczegolow, document_writes()});

// --- wykaz-egib ---------------------------------------------------------------

constexpr const char* kEgibName = "kalviron document wykaz-egib";
constexpr const char* kEgibCommand = "document wykaz-egib";
const OptionTable kEgibOptions{
    .rows = list_rows(
        {{.name = "--wzde",
          .placeholder = "DOC_ID",
          .description = "id zapisanego w bazie wykazu zmian punktów granicznych",
          .usage = "(--wzde DOC_ID",
          .check = [](const std::string& value) -> std::optional<std::string> {
              if (whole_number(value)) {
                  return std::nullopt;
              }
              return "--wzde wymaga identyfikatora dokumentu (liczby całkowitej), podano '" +
                     value + "'";
          }},
         {.name = "--mapping",
          .placeholder = "MAPPING.json",
          .usage = "| --mapping MAPPING.json",
          .fields = &POINT_MAPPING},
         {.name = "--tylko-przed-podzialem",
          .kind = OptionKind::flag,
          .description = "przyjmuje mapowanie samego GML przed podziałem"},
         {.name = "--json",
          .kind = OptionKind::flag,
          .description = "z --mapping: kategorie punktów jako JSON zamiast dokumentu"},
         {.name = "--categories",
          .placeholder = "CATS.json",
          .description = "plik JSON trzech kategorii punktów (obiekt albo lista trzech list)",
          .usage = "| --categories CATS.json)",
          .fields = &EGIB_CATEGORIES}},
        "wykaz_egib.docx"),
};

const OptionTableRegistration kEgibOptionsHelp(kEgibCommand, kEgibOptions);

struct EgibArgs {
    ListArgs list;
    std::optional<std::int64_t> wzde;
    std::string mapping;
    std::string categories;
    bool tylko_przed_podzialem = false;
    bool json = false;
};

std::optional<std::string> parse_egib_args(const std::vector<std::string>& args, EgibArgs& out) {
    OptionValues values(kEgibOptions);
    if (auto problem = read_list_args(kEgibOptions, args, values, out.list)) {
        return problem;
    }
    out.wzde = values.number("--wzde");
    out.mapping = values.text("--mapping");
    out.categories = values.text("--categories");
    out.tylko_przed_podzialem = values.given("--tylko-przed-podzialem");
    out.json = values.given("--json");
    const int sources =
        (out.wzde ? 1 : 0) + (out.mapping.empty() ? 0 : 1) + (out.categories.empty() ? 0 : 1);
    if (sources != 1) {
        return sources == 0
                   ? "podaj --wzde DOC_ID, --mapping MAPPING.json albo --categories CATS.json"
                   : "podaj tylko jedno z --wzde, --mapping i --categories";
    }
    if (out.mapping.empty() && (out.tylko_przed_podzialem || out.json)) {
        return std::string(out.json ? "--json" : "--tylko-przed-podzialem") +
               " dotyczy tylko --mapping";
    }
    if (auto problem = check_document_save_option(out.list.save)) {
        return problem;
    }
    if (out.json && out.list.save.save) {
        return "--json nie zapisuje dokumentu (--save)";
    }
    if (out.list.out.empty() && !out.list.save.save) {
        out.list.out = "wykaz_egib.docx";
    }
    return std::nullopt;
}

/// A JSON file of the command, strictly read; ValueError naming the file.
Value read_json_file(const std::string& path, const char* what) {
    try {
        return json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError(std::string("Nie odczytano ") + what + " z " + path + " (" + e.what() +
                         ")");
    }
}

/// The categories of CATS.json: an object of the three lists, or a list of
/// three lists.
dossier_core::EgibListCategories read_categories(const std::string& path) {
    Value given = read_json_file(path, "kategorii punktów");
    const char* names[] = {"punkty_a", "punkty_b", "punkty_c"};
    if (given.is_list() && given.size() == 3) {
        Value named = Value::map();
        for (std::size_t k = 0; k < 3; ++k) {
            named.set(names[k], given.at(k));
        }
        given = std::move(named);
    }
    if (!given.is_map()) {
        throw ValueError("Plik kategorii " + path +
                         " musi zawierać obiekt z listami punkty_a, punkty_b i "
                         "punkty_c albo listę trzech list");
    }
    EGIB_CATEGORIES.check(given, "Plik kategorii " + path);
    dossier_core::EgibListCategories out;
    out.punkty_a = given["punkty_a"];
    out.punkty_b = given["punkty_b"];
    out.punkty_c = given["punkty_c"];
    return out;
}

int run_wykaz_egib(const std::vector<std::string>& args) {
    EgibArgs parsed;
    if (const auto problem = parse_egib_args(args, parsed)) {
        return usage_error(kEgibName, kEgibOptions.usage(), *problem);
    }
    return generate_list(
        kEgibName, kEgibCommand, "wykaz-egib", parsed.list,
        [&](std::int64_t projekt_id) -> std::optional<std::string> {
            const Value projekt(projekt_id);
            if (parsed.wzde) {
                return dossier_core::generuj_wykaz_wspolrzednych_punktow_egib(projekt,
                                                                              Value(*parsed.wzde));
            }
            dossier_core::EgibListCategories categories;
            if (!parsed.mapping.empty()) {
                const Value mapowanie = read_json_file(parsed.mapping, "mapowania punktów");
                check_point_mapping(mapowanie, "Plik " + parsed.mapping + " (--mapping)");
                dossier_core::ZbierzPunktyDoWykazuEgibPerDzialkaOptions options;
                options.zezwol_na_mapowanie_tylko_przed_podzialem = parsed.tylko_przed_podzialem;
                categories = dossier_core::zbierz_punkty_do_wykazu_egib_per_dzialka(
                    projekt, mapowanie, options);
                if (parsed.json) {
                    json::DumpOptions dump;
                    dump.ensure_ascii = false;
                    dump.indent = 2;
                    const Value printed = Value::map({{"punkty_a", categories.punkty_a},
                                                      {"punkty_b", categories.punkty_b},
                                                      {"punkty_c", categories.punkty_c}});
                    console::flush();
                    std::cout << json::dumps(printed, dump) << "\n";
                    return std::nullopt;
                }
            } else {
                categories = read_categories(parsed.categories);
            }
            return dossier_core::generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii(
                projekt, categories.punkty_a, categories.punkty_b, categories.punkty_c);
        });
}

const DocumentSetKindRegistration wykaz_egib_registration(DocumentSetKind{
    "wykaz-egib", kEgibOptions.usage(), run_wykaz_egib, document_writes()});

} // namespace

} // namespace kal::tools
