// The kinds "wzde-dzialka-rysunek" and "wzde-podzial-rysunek" of `kalviron
// document`: the list of changes of one parcel, and that of a parcel
// divided into child parcels, made from the drawing editor's change records.
//
//   kalviron document wzde-dzialka-rysunek --project DB.sqlite [--id N] --change CHANGE.json
//                                          [--landuse-old OLD.json] [--landuse-new NEW.json]
//                                          [--out FILE.docx] [--save [--nazwa NAZWA]]
//                                          [--data-dokumentu D] [--json]
//   kalviron document wzde-podzial-rysunek --project DB.sqlite [--id N] --parent P.json --children
//   C.json
//                                          [--landuse-parent LP.json] [--landuse-children LC.json]
//                                          [--out FILE.docx] [--save [--nazwa NAZWA]]
//                                          [--data-dokumentu D] [--json]
//
// CHANGE.json and P.json hold one change record (a JSON object: "status",
// "numer", "old_attributes", "new_attributes", "powierzchnia_stara",
// "powierzchnia_nowa", ...), C.json a list of them.  OLD.json, NEW.json and
// LP.json hold a list of land-use rows (objects with "ofu", "ozu", "ozk" and
// "powierzchnia_ha"), LC.json an object from a child's parcel number to such
// a list.  A malformed file is refused with a message naming its field.  The
// document goes to FILE.docx (default wzde_dzialka_rysunek.docx or
// wzde_podzial_rysunek.docx), written beside and renamed, so a failed run
// leaves a file already there as it was.  With --json a JSON object naming
// the file and its size goes alone to standard output and the console lines
// to standard error.  --save stores the list in the project database under
// NAZWA (default the kind's own name), a new version of the stored list of
// the same name, its id then under "dokument_id" of the JSON object, with
// "dzialka_numer", the parcel the list names (of a division the divided
// parcel), in its metadata; the file is written only when --out is given.  Bad arguments exit 2, a
// failed generation prints its message and exits 1.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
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
#include "dossier_core/drawing_lists/drawing_change_record.hpp"
#include "host/database/database.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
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

/// The options of a kind: the project, the kind's file options (a
/// required one unbracketed), the document's file, its save and date.
OptionTable rysunek_options(const std::string& name, std::vector<OptionRow> files) {
    std::string file = name;
    std::replace(file.begin(), file.end(), '-', '_');
    OptionTable table{.rows = {project_row(), project_id_row()}};
    table.rows.insert(table.rows.end(), files.begin(), files.end());
    table.rows.insert(table.rows.end(), {document_out_row(file + ".docx"), document_save_row(),
                                         document_nazwa_row(), document_date_row(),
                                         OptionRow{.name = "--json",
                                                   .kind = OptionKind::flag,
                                                   .description = "metadane dokumentu jako JSON"}});
    return table;
}

/// What one of the two kinds reads.
struct RysunekKind {
    std::string name;
    /// The kind's file options.
    std::vector<OptionRow> files;
    OptionTable options = rysunek_options(name, files);
};

struct RysunekArgs {
    std::string database;
    std::optional<std::int64_t> id;
    std::map<std::string, std::string> files;
    std::string out;
    std::optional<std::string> data_dokumentu;
    bool json = false;
    DocumentSaveOption save;
};

/// The arguments, or the sentence of what is wrong with them.
std::optional<std::string> parse_args(const RysunekKind& kind, const std::vector<std::string>& args,
                                      RysunekArgs& out) {
    OptionValues values(kind.options);
    if (std::optional<std::string> problem = read_options(kind.options, args, values)) {
        return problem;
    }
    out.database = values.text("--project");
    out.id = values.number("--id");
    out.out = values.text("--out");
    out.json = values.given("--json");
    out.save = document_save_option(values);
    out.data_dokumentu = values.given_text("--data-dokumentu");
    for (const OptionRow& file : kind.files) {
        if (values.given(file.name)) {
            out.files[file.name] = values.text(file.name);
        }
    }
    if (out.database.empty()) {
        return "podaj --project DB.sqlite";
    }
    for (const OptionRow& file : kind.files) {
        if (file.required && out.files.count(file.name) == 0) {
            return "podaj " + file.name;
        }
    }
    if (auto problem = check_document_save_option(out.save)) {
        return problem;
    }
    if (out.out.empty() && !out.save.save) {
        std::string name = kind.name;
        std::replace(name.begin(), name.end(), '-', '_');
        out.out = name + ".docx";
    }
    return std::nullopt;
}

/// The JSON of a file named by an option; ValueError (Polish) for a file
/// that cannot be read or is not standard JSON (NaN and Infinity refused).
Value json_file(const std::string& flag, const std::string& path) {
    try {
        return json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError("Nie odczytano pliku " + path + " (" + flag + "): " + e.what());
    }
}

/// A change record of a file, through the record's own check.
Value change_record(const Value& value, const std::string& what) {
    return dossier_core::czytaj_rekord_zmiany(value, what).to_value();
}

/// A list of land-use rows, checked through their table.
Value land_use_rows(const Value& value, const std::string& what) {
    LAND_USE_ROWS.check(value, what);
    return value;
}

/// The optional land-use list of `flag`; null without the option.
Value optional_land_uses(const RysunekArgs& parsed, const std::string& flag) {
    const auto found = parsed.files.find(flag);
    if (found == parsed.files.end()) {
        return Value();
    }
    return land_use_rows(json_file(flag, found->second),
                         "Plik " + found->second + " (" + flag + ")");
}

std::string generate_parcel(const RysunekArgs& parsed, std::int64_t projekt_id) {
    const std::string& path = parsed.files.at("--change");
    const Value zmiana = change_record(json_file("--change", path), "Plik " + path + " (--change)");
    const Value stare = optional_land_uses(parsed, "--landuse-old");
    const Value nowe = optional_land_uses(parsed, "--landuse-new");
    operat::ledger_change_outline::ensure_loaded();
    return dossier_core::generuj_wzde_dzialki_z_encji(Value(projekt_id), zmiana, stare, nowe);
}

std::string generate_division(const RysunekArgs& parsed, std::int64_t projekt_id) {
    const std::string& parent_path = parsed.files.at("--parent");
    const std::string& children_path = parsed.files.at("--children");
    const Value parent =
        change_record(json_file("--parent", parent_path), "Plik " + parent_path + " (--parent)");
    const Value listed = json_file("--children", children_path);
    const std::string children_what = "Plik " + children_path + " (--children)";
    if (!listed.is_list()) {
        throw ValueError(children_what + " musi zawierać listę rekordów zmian, a zawiera: " +
                         py::rodzaj_wartosci(listed));
    }
    Value children = Value::list();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        children.push_back(change_record(listed.elements()[i],
                                         children_what + ", rekord [" + std::to_string(i) + "]"));
    }
    const Value ku_parent = optional_land_uses(parsed, "--landuse-parent");
    Value ku_children;
    if (const auto found = parsed.files.find("--landuse-children"); found != parsed.files.end()) {
        ku_children = json_file("--landuse-children", found->second);
        const std::string what = "Plik " + found->second + " (--landuse-children)";
        LAND_USE_CHILDREN.check(ku_children, what);
        // A number no child record has would drop its rows in silence.
        for (const std::string& numer : ku_children.keys()) {
            bool named = false;
            for (const Value& child : children.elements()) {
                named = named || dossier_core::numer_dzialki_wynikowej(child) == numer;
            }
            if (!named) {
                throw ValueError(what + ", klucz \u201e" + numer +
                                 "\u201d: żaden rekord --children nie ma działki o tym numerze");
            }
        }
    }
    return dossier_core::generuj_wykaz_zmian_gruntowych_z_encji(Value(projekt_id), parent, children,
                                                                ku_parent, ku_children);
}

int run_kind(const RysunekKind& kind,
             const std::function<std::string(const RysunekArgs&, std::int64_t)>& generate,
             const std::vector<std::string>& args) {
    const std::string name = "kalviron document " + kind.name;
    RysunekArgs parsed;
    if (const auto problem = parse_args(kind, args, parsed)) {
        std::cerr << name << ": " << *problem << "\n"
                  << "użycie: " << name << " " << kind.options.usage() << "\n";
        return 2;
    }
    std::optional<JsonOutput> lines_to_stderr;
    if (parsed.json) {
        lines_to_stderr.emplace();
    }
    auto fail = [](const std::string& message) {
        console::flush();
        std::cerr << message << "\n";
        return 1;
    };
    std::error_code error;
    if (!stdfs::is_regular_file(parsed.database, error)) {
        return fail("Nie ma pliku bazy projektu " + parsed.database + ".");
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
            return fail("W bazie " + parsed.database + " nie ma projektu.");
        }
        std::optional<dossier_core::ustaw_date_dokumentu> date_scope;
        if (parsed.data_dokumentu) {
            date_scope.emplace(Value(*parsed.data_dokumentu));
        }
        const std::string bytes = generate(parsed, *chosen);
        Value dokument_id;
        if (parsed.save.save) {
            const auto stored_kind = saved_document_kind(kind.name);
            const bool division = kind.name == "wzde-podzial-rysunek";
            const std::string flag = division ? "--parent" : "--change";
            const std::string& path = parsed.files.at(flag);
            const Value record = json_file(flag, path);
            // The parcel the technical report names for the list.
            const Value subject = change_record(record, "Plik " + path + " (" + flag + ")");
            const std::optional<Value> saved = save_generated_document(
                "document " + kind.name, parsed.save, *chosen, stored_kind->first,
                drawing_list_name(kind.name, stored_kind->second, record), bytes,
                division ? dossier_core::metadane_wykazu_zmian_gruntowych_z_encji(subject)
                         : dossier_core::metadane_wzde_dzialki_z_encji(subject));
            if (!saved) {
                return 1;
            }
            dokument_id = saved->get_or("dokument_id");
        }
        if (!parsed.out.empty() &&
            !write_output_file("document " + kind.name, parsed.out, [&](std::ostream& file) {
                file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            })) {
            return 1;
        }
        console::flush();
        if (parsed.json) {
            json::DumpOptions dump;
            dump.ensure_ascii = false;
            dump.indent = 2;
            Value printed = Value::map({{"plik", parsed.out.empty() ? Value() : Value(parsed.out)},
                                        {"bajty", Value(static_cast<std::int64_t>(bytes.size()))}});
            if (parsed.save.save) {
                printed.set("dokument_id", dokument_id);
            }
            std::cout << json::dumps(printed, dump) << "\n";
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

const RysunekKind PARCEL_KIND{
    "wzde-dzialka-rysunek",
    {{.name = "--change",
      .placeholder = "CHANGE.json",
      .description = "plik JSON rekordu zmiany działki z edytora rysunku",
      .required = true},
     {.name = "--landuse-old",
      .placeholder = "OLD.json",
      .description = "plik JSON klasoużytków stanu dotychczasowego",
      .fields = &LAND_USE_ROWS},
     {.name = "--landuse-new",
      .placeholder = "NEW.json",
      .description = "plik JSON klasoużytków stanu nowego",
      .fields = &LAND_USE_ROWS}},
};

const RysunekKind DIVISION_KIND{
    "wzde-podzial-rysunek",
    {{.name = "--parent",
      .placeholder = "P.json",
      .description = "plik JSON rekordu działki dzielonej",
      .required = true},
     {.name = "--children",
      .placeholder = "C.json",
      .description = "plik JSON listy rekordów działek po podziale",
      .required = true},
     {.name = "--landuse-parent",
      .placeholder = "LP.json",
      .description = "plik JSON klasoużytków działki dzielonej",
      .fields = &LAND_USE_ROWS},
     {.name = "--landuse-children",
      .placeholder = "LC.json",
      .description = "plik JSON klasoużytków działek po podziale",
      .fields = &LAND_USE_CHILDREN}},
};

const OptionTableRegistration parcel_kind_help("document wzde-dzialka-rysunek",
                                               PARCEL_KIND.options);
const OptionTableRegistration division_kind_help("document wzde-podzial-rysunek",
                                                 DIVISION_KIND.options);

const DocumentSetKindRegistration wzde_dzialka_rysunek_registration(DocumentSetKind{
    PARCEL_KIND.name, PARCEL_KIND.options.usage(),
    [](const std::vector<std::string>& args) {
        return run_kind(PARCEL_KIND, generate_parcel, args);
    },
    document_writes()});

const DocumentSetKindRegistration wzde_podzial_rysunek_registration(DocumentSetKind{
    DIVISION_KIND.name, DIVISION_KIND.options.usage(),
    [](const std::vector<std::string>& args) {
        return run_kind(DIVISION_KIND, generate_division, args);
    },
    document_writes()});

} // namespace

} // namespace kal::tools
