// kalviron demo [EXAMPLES [OUT_DIR]]: the surveyor's job on the bundled
// example data, step by step, each through the subcommand a user would run:
// the register file read, imported to drawing entities, edited as a user
// would edit it (a building changed, a new one drawn, a parcel divided, the
// fence removed), exported as the versioned differential files of those
// changes, the written files validated and audited against the source, one
// sheet cut with the clip-to-extent pipeline and the legibility pass, then
// the operat: a project from the register file, the new state and the field
// lists, a second one of the same files with the register file as the state
// before the division (for the land-change workbooks), the plan, the point
// mapping and the documents, each saved in the operat's catalogue, which is
// listed last.
// The edit is the user's part (the drawing editor of the host); everything
// else is the subcommands' own.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "host/config/config.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "tools/commands.hpp"
#include "tools/document_save.hpp"
#include "tools/entity_files.hpp"
#include "tools/output_files.hpp"
#include "tools/schema_folders.hpp"

namespace kal::tools {

namespace {

namespace sg = host::schema_gate;
namespace si = host::sheet_items;
namespace stdfs = std::filesystem;

constexpr const char* kCommand = "demo";
/// The base name of the demo's export files.
constexpr const char* kBaseName = "demo";

/// `arg` as a POSIX shell reads it back: as it is when it holds only
/// letters, digits and "_@%+=:,./-" (and other letters than ASCII), else in
/// single quotes (a quote inside as '\'').
std::string shell_word(const std::string& arg) {
    const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) != 0 ||
               std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
    });
    if (plain) {
        return arg;
    }
    std::string quoted = "'";
    for (const char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

/// Runs one step: the subcommand `name` with `args`, shown as the command
/// line a user would type (each argument as the shell reads it back).  Its
/// exit status.
int run_step(int number, const std::string& title, const std::string& name,
             const std::vector<std::string>& args) {
    std::cout << "\n== " << number << ". " << title << "\n$ kalviron " << name;
    for (const auto& arg : args) {
        std::cout << " " << shell_word(arg);
    }
    std::cout << std::endl;
    int rc = 2;
    for (const auto& command : commands()) {
        if (command.name == name) {
            rc = command.run(args);
            break;
        }
    }
    console::flush();
    std::cout << "== " << number << ": kod wyjścia " << rc << std::endl;
    return rc;
}

/// The first entity that is not a decoration, of the given type and code,
/// with at least `min_points` vertices; null when there is none.
si::EntityPtr find_entity(const sketchboard::delta_publisher::EntityList& entities,
                          const std::string& type, const std::string& code,
                          std::size_t min_points) {
    for (const auto& entity : entities) {
        if (entity && !entity->is_decoration && entity->entity_type == type &&
            entity->gml_code == code && entity->gml_status == "from_gml" &&
            entity->points.size() >= min_points) {
            return entity;
        }
    }
    return nullptr;
}

/// "(x, y)" in centimetres.
std::string point_text(const si::Point& point) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << "(" << point.first << ", " << point.second << ")";
    return text.str();
}

/// The parcel of the drawing with the full identifier `id`; null when there
/// is none.
si::EntityPtr find_parcel(const sketchboard::delta_publisher::EntityList& entities,
                          const std::string& id) {
    for (const auto& entity : entities) {
        if (entity && !entity->is_decoration && entity->entity_type == "LWPOLYLINE" &&
            entity->gml_code == "EGDE" && entity->gml_status == "from_gml" &&
            entity->gml_attributes.is_map() &&
            py::text_or_empty(entity->gml_attributes.get_or("identyfikator_dzialki")) == id) {
            return entity;
        }
    }
    return nullptr;
}

/// The registration unit and the precinct the surveyor gives the new
/// parcels: the extract's parcels carry both relations empty, so the new
/// ones have nothing to take over (the same references stand in the
/// bundled new state).
constexpr const char* kUnitHref =
    "PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000010_2024-03-01T10-00-00";
constexpr const char* kPrecinctHref =
    "PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000011_2024-03-01T10-00-00";

/// A new parcel of the division of `parent`, drawn like it and marked with
/// the parcel it comes from, as the editor's division marks it: the ring of
/// (Y, X) corners, its area in hectares (one arable land use).
si::EntityPtr new_parcel(const si::DxfEntity& parent, const std::string& local_id,
                         const std::string& id, const std::vector<si::Point>& ring,
                         const char* area) {
    auto parcel = std::make_shared<si::DxfEntity>();
    parcel->entity_type = "LWPOLYLINE";
    parcel->layer = parent.layer;
    parcel->color = parent.color;
    parcel->lineweight = parent.lineweight;
    parcel->gml_code = "EGDE";
    parcel->gml_status = "new";
    parcel->gml_local_id = local_id;
    parcel->is_closed = true;
    parcel->points = ring;
    parcel->gml_attributes =
        Value::map({{"numer_dzialki", Value(id)},
                    {"identyfikator_dzialki", Value(id)},
                    {"pole_ewidencyjne", Value(std::stod(area))},
                    {"dokladnosc_reprezentacji_pola", Value("1")},
                    {"dzialka_przed_podzialem_local_id", Value(parent.gml_local_id)},
                    {"jrg2_ref", Value(kUnitHref)},
                    {"lokalizacja_dzialki_ref", Value(kPrecinctHref)},
                    {"klasouzytki", Value::list({Value::map({{"ofu", Value("R")},
                                                             {"ozu", Value("R")},
                                                             {"ozk", Value("IVa")},
                                                             {"powierzchnia", Value(area)}})})}});
    return parcel;
}

/// A new boundary point, marked like `like`, at (Y, X) `at`.
si::EntityPtr new_point(const si::DxfEntity& like, const std::string& local_id,
                        const std::string& number, const si::Point& at, const char* mark) {
    auto point = std::make_shared<si::DxfEntity>();
    point->entity_type = "CIRCLE";
    point->layer = like.layer;
    point->color = like.color;
    point->fill_color = like.fill_color;
    point->radius = like.radius;
    point->gml_code = "EGPG";
    point->gml_status = "new";
    point->gml_local_id = local_id;
    point->points = {at};
    point->gml_attributes = Value::map({{"id_punktu", Value(number)},
                                        {"spd", Value("1")},
                                        {"isd", Value("1")},
                                        {"stb", Value("1")},
                                        {"ozn_w_materiale_zrodlowym", Value(mark)}});
    return point;
}

/// The user's edit of the imported drawing: a vertex of the building moved,
/// parcel 809/2 divided into 809/3 and 809/4 along a new boundary with two
/// new boundary points, a new building drawn in 809/3, the fence deleted.
/// What was done, one line each; nothing when the drawing lacks the
/// building, the fence, parcel 809/2 or a boundary point.
std::optional<std::vector<std::string>>
edit_drawing(sketchboard::delta_publisher::EntityList& entities) {
    const auto building = find_entity(entities, "LWPOLYLINE", "EGBU", 4);
    const auto fence = find_entity(entities, "LWPOLYLINE", "OTOO", 2);
    const auto divided = find_parcel(entities, "061304_5.0012.809/2");
    const auto point = find_entity(entities, "CIRCLE", "EGPG", 1);
    if (!building || !fence || !divided || !point) {
        return std::nullopt;
    }
    std::vector<std::string> done;

    auto& vertex = building->points[2];
    const auto before = vertex;
    vertex.first += 0.50;
    vertex.second += 0.40;
    building->gml_status = "modified";
    done.push_back("budynek " + building->gml_local_id + ": wierzchołek 3 przesunięty z " +
                   point_text(before) + " do " + point_text(vertex));

    auto drawn = std::make_shared<si::DxfEntity>();
    drawn->entity_type = "LWPOLYLINE";
    drawn->layer = building->layer;
    drawn->color = building->color;
    drawn->lineweight = building->lineweight;
    drawn->gml_code = "EGBU";
    drawn->gml_status = "new";
    drawn->is_closed = true;
    drawn->points = {{8430750.0, 5724110.0},
                     {8430764.0, 5724110.0},
                     {8430764.0, 5724120.0},
                     {8430750.0, 5724120.0},
                     {8430750.0, 5724110.0}};
    drawn->gml_attributes =
        Value::map({{"rodzaj_budynku", Value("m")},
                    {"liczba_kondygnacji", Value(static_cast<std::int64_t>(1))},
                    {"liczba_kondygnacji_podziemnych", Value(static_cast<std::int64_t>(0))},
                    {"powierzchnia_zabudowy", Value(140.0)}});
    // The division line at Y = 8430770 leaves the new building in 809/3.
    divided->gml_status = "deleted";
    entities.push_back(new_parcel(*divided, "5d3a0c21-7e44-4b9a-9f10-000000000008",
                                  "061304_5.0012.809/3",
                                  {{8430740.0, 5724100.0},
                                   {8430770.0, 5724100.0},
                                   {8430770.0, 5724140.0},
                                   {8430740.0, 5724140.0},
                                   {8430740.0, 5724100.0}},
                                  "0.12"));
    entities.push_back(new_parcel(*divided, "5d3a0c21-7e44-4b9a-9f10-000000000009",
                                  "061304_5.0012.809/4",
                                  {{8430770.0, 5724100.0},
                                   {8430780.0, 5724100.0},
                                   {8430780.0, 5724140.0},
                                   {8430770.0, 5724140.0},
                                   {8430770.0, 5724100.0}},
                                  "0.04"));
    entities.push_back(new_point(*point, "5d3a0c21-7e44-4b9a-9f10-000000000106", "1004.7",
                                 {8430770.0, 5724100.0}, "7"));
    entities.push_back(new_point(*point, "5d3a0c21-7e44-4b9a-9f10-000000000107", "1004.8",
                                 {8430770.0, 5724140.0}, "8"));
    done.emplace_back(
        "działka 809/2 podzielona na 809/3 (0,12 ha) i 809/4 (0,04 ha); nowe punkty graniczne "
        "1004.7 i 1004.8");

    entities.push_back(drawn);
    done.emplace_back("nowy budynek mieszkalny 14 x 10 m w działce 809/3");

    fence->gml_status = "deleted";
    done.push_back("ogrodzenie " + fence->gml_local_id + ": usunięte");
    return done;
}

/// The export files of this run: `<base>-<register>.gml` in `folder`
/// written since `since`.
std::vector<stdfs::path> export_files(const stdfs::path& folder, stdfs::file_time_type since) {
    std::vector<stdfs::path> written;
    std::error_code error;
    for (const char* suffix : {"EGiB", "BDOT500", "GESUT", "PRPOG"}) {
        const auto path = folder / (std::string(kBaseName) + "-" + suffix + ".gml");
        if (stdfs::is_regular_file(path, error) && stdfs::last_write_time(path, error) >= since) {
            written.push_back(path);
        }
    }
    return written;
}

/// The land-change workbooks `wykaz_zmian_gruntowych_<n>.xlsx` in `folder`
/// written since `since`, in the order of their numbers.
std::vector<std::string> workbook_files(const stdfs::path& folder, stdfs::file_time_type since) {
    std::vector<std::string> written;
    std::error_code error;
    for (int n = 1;; ++n) {
        const auto path = folder / ("wykaz_zmian_gruntowych_" + std::to_string(n) + ".xlsx");
        if (!stdfs::is_regular_file(path, error) || stdfs::last_write_time(path, error) < since) {
            return written;
        }
        written.push_back(path.string());
    }
}

/// Writes `text` to `path` (the demo's own files) through the one
/// replacement path; false after the complaint.
bool write_text(const std::string& path, const std::string& text) {
    return write_output_file(kCommand, path, [&text](std::ostream& out) { out << text; });
}

int stop(int number, int rc) {
    std::cout << "\nkalviron demo: przerwano po kroku " << number << " (kod " << rc << ")\n";
    return 1;
}

/// The folders and files of one demo run, the schema choice and what the
/// steps have written so far.
struct DemoRun {
    stdfs::path examples;
    stdfs::path output;
    stdfs::path source;
    stdfs::path sheet;
    stdfs::path new_state;
    stdfs::path export_dir;
    std::string entities;
    std::string edited;
    std::string cut;
    std::string legible;
    std::optional<SchemaChoice> schemas;
    std::vector<std::string> schema_args;
    std::vector<stdfs::path> written;
    stdfs::path documents;
    std::string db;
    std::string plan;
    std::string mapping;
    std::string building_spec;
    std::string report_data;
    /// The number of the next step.
    int number = 1;
};

/// Whether the step `number` ended with status 0; else false after saying where the demo stopped.
bool passed(int number, int rc) {
    if (rc != 0) {
        stop(number, rc);
        return false;
    }
    return true;
}

/// The demo's data in an examples folder, as its help names them.
constexpr const char* kDemoFiles = "demo/zasob.gml, demo/zasob-nowy.gml i demo/arkusz.dxf";

/// Whether `folder` holds the demo's data.
bool holds_demo_data(const stdfs::path& folder) {
    std::error_code error;
    return stdfs::is_regular_file(folder / "demo" / "zasob.gml", error) &&
           stdfs::is_regular_file(folder / "demo" / "zasob-nowy.gml", error) &&
           stdfs::is_regular_file(folder / "demo" / "arkusz.dxf", error);
}

/// The folders looked in for the example data without EXAMPLES: "examples"
/// of the working folder, then example_folders().
std::vector<stdfs::path> examples_folders() {
    std::vector<stdfs::path> folders{stdfs::absolute("examples").lexically_normal()};
    for (const auto& examples : example_folders()) {
        folders.push_back(examples);
    }
    return folders;
}

/// The arguments of the demo, as its help describes them.
void print_demo_arguments(std::ostream& out) {
    out << "\nArgumenty:\n"
        << "  EXAMPLES: folder danych przykładowych (" << kDemoFiles
        << ", demo/pomiar.txt,\n      demo/szczegoly.txt, szablony kontroli w validation/); "
           "domyślnie examples bieżącego folderu,\n      a bez niego przykłady zainstalowane z "
           "programem: "
        << installed_examples().string()
        << "\n      albo przykłady drzewa źródeł programu z drzewa budowania: "
        << example_folders().back().string() << "\n"
        << "  OUT_DIR: folder plików wynikowych (domyślnie "
        << (stdfs::temp_directory_path() / "kalviron-demo").string()
        << "); nowy, pusty albo folder\n      wcześniejszego dema (z plikiem .kalviron-demo), "
           "którego pliki demo zastępuje\n";
}

const HelpAppendixRegistration demo_arguments_help("demo", print_demo_arguments);

/// The example data and the output folder of the arguments.
DemoRun demo_paths(const std::vector<std::string>& args) {
    DemoRun run;
    if (args.empty()) {
        const auto folders = examples_folders();
        const auto found = std::find_if(folders.begin(), folders.end(), holds_demo_data);
        run.examples = found == folders.end() ? folders.front() : *found;
    } else {
        run.examples = stdfs::absolute(args[0]).lexically_normal();
    }
    run.output = stdfs::absolute(args.size() > 1 ? stdfs::path(args[1])
                                                 : stdfs::temp_directory_path() / "kalviron-demo");
    run.source = run.examples / "demo" / "zasob.gml";
    run.sheet = run.examples / "demo" / "arkusz.dxf";
    run.new_state = run.examples / "demo" / "zasob-nowy.gml";
    run.export_dir = run.output / "eksport";
    return run;
}

/// Makes `folder` and the folders above it that are missing, each synced
/// into its parent; false after the complaint naming it and the reason.
bool made_folder(const stdfs::path& folder) {
    try {
        kal::fs::make_folders(folder);
        return true;
    } catch (const kal::OsError& error) {
        std::cerr << "kalviron " << kCommand << ": " << error.what() << "\n";
        return false;
    }
}

/// The file that marks a folder as the demo's own: only such a folder, an
/// empty one or a new one is written (the demo replaces what it finds there).
constexpr const char* kMarker = ".kalviron-demo";

/// Takes the output folder: an absent or empty one is made the demo's own
/// with the marker; one holding the marker is the demo's already; any other
/// is the user's and refused.  False after the complaint.
bool claim_output(const DemoRun& run) {
    std::error_code error;
    const stdfs::path marker = run.output / kMarker;
    if (stdfs::is_regular_file(marker, error)) {
        return true;
    }
    const bool exists = stdfs::exists(run.output, error);
    if (exists && !stdfs::is_directory(run.output, error)) {
        std::cerr << "kalviron " << kCommand << ": " << run.output.string()
                  << " nie jest folderem: podaj pusty lub nowy folder\n";
        return false;
    }
    if (exists && !stdfs::is_empty(run.output, error)) {
        std::cerr << "kalviron " << kCommand << ": folder " << run.output.string()
                  << " nie jest pusty i nie jest folderem dema (brak pliku " << kMarker
                  << "); nic w nim nie zmieniono: podaj pusty lub nowy folder\n";
        return false;
    }
    if (!made_folder(run.output)) {
        return false;
    }
    return write_text(marker.string(), "Folder wyników kalviron demo: kolejne demo go nadpisze.\n");
}

/// Checks that the example data is there, takes the output folder and makes
/// the export folder; false after the complaint.
bool prepare_folders(const DemoRun& run, bool examples_given) {
    std::error_code error;
    if (!holds_demo_data(run.examples)) {
        std::string searched;
        for (const auto& folder :
             examples_given ? std::vector<stdfs::path>{run.examples} : examples_folders()) {
            searched += (searched.empty() ? "" : ", ") + folder.string();
        }
        std::cerr << "kalviron " << kCommand << ": brak danych przykładowych (" << kDemoFiles
                  << ") w: " << searched
                  << "; folder przykładów podaj jako EXAMPLES: kalviron demo EXAMPLES [OUT_DIR]\n";
        return false;
    }
    if (!claim_output(run)) {
        return false;
    }
    return made_folder(run.export_dir);
}

/// Says what the demo runs on and chooses the register schemas, or says the check is off.
void choose_demo_schemas(DemoRun& run) {
    std::cout << "kalviron " << host::config::project_version() << ": demo na danych przykładowych "
              << run.examples.string() << "\nPliki wynikowe: " << run.output.string() << "\n";
    run.schemas = choose_schemas(std::nullopt, {});
    const auto& schemas = run.schemas;
    if (schemas) {
        std::cout << "Schematy rejestrów: " << schemas->registers;
        run.schema_args = {"--xsd-dir", schemas->registers};
        if (!schemas->catalogs.empty()) {
            std::cout << " (katalog OGC: " << schemas->catalogs.front() << ")";
            run.schema_args.insert(run.schema_args.end(), {"--catalog", schemas->catalogs.front()});
        }
        std::cout << "\n";
    } else {
        std::cout << "Nie znaleziono schematów rejestrów (EGIB.XSD, BDOT500.XSD, GESUT.XSD) w:";
        for (const auto& folder : schema_folders()) {
            std::cout << " " << folder.string();
        }
        std::cout << "\nKroki przebiegają BEZ sprawdzenia schematem XSD.  Aby je włączyć, wskaż "
                     "folder schematów "
                  << "zmienną " << XSD_DIR_SETTING
                  << " (schematy rejestrów w nim albo w jego folderze registers/, "
                  << "katalog schematów OGC w ogc/catalog.xml).\n";
        run.schema_args = {"--no-xsd"};
    }

    run.entities = (run.output / "encje.json").string();
    run.edited = (run.output / "encje-po-edycji.json").string();
    run.cut = (run.output / "arkusz.json").string();
    run.legible = (run.output / "arkusz-czytelny.json").string();
}

/// Steps 1 and 2: the register file read and imported to drawing entities.
bool import_register(DemoRun& run) {
    if (!passed(1, run_step(1, "Odczyt pliku rejestru", "read", {run.source.string()}))) {
        return false;
    }
    return passed(2, run_step(2, "Import do encji rysunku", "entities",
                              {run.source.string(), "--out", run.entities}));
}

/// Step 3: the user's edit of the imported drawing, written as the edited entity file.
bool edit_imported_drawing(DemoRun& run) {
    std::cout << "\n== 3. Edycja rysunku (jak w edytorze): " << run.entities << " -> " << run.edited
              << "\n";
    auto drawing = read_entity_file(kCommand, run.entities);
    const auto done = drawing ? edit_drawing(*drawing) : std::nullopt;
    if (!done) {
        std::cerr << "kalviron " << kCommand << ": w rysunku " << run.entities
                  << " brak budynku, ogrodzenia, działki 809/2 lub punktu granicznego do edycji\n";
        stop(3, 1);
        return false;
    }
    for (const auto& line : *done) {
        std::cout << "  " << line << "\n";
    }
    if (!write_entity_file(kCommand, run.edited, *drawing)) {
        stop(3, 1);
        return false;
    }
    std::cout << "== 3: kod wyjścia 0" << std::endl;
    return true;
}

/// Step 4: the versioned differential export of the edits, and the files it wrote.
bool export_changes(DemoRun& run) {
    const auto export_start = stdfs::file_time_type::clock::now();
    std::vector<std::string> export_args = {run.edited, run.source.string(),
                                            run.export_dir.string(), kBaseName};
    export_args.insert(export_args.end(), run.schema_args.begin(), run.schema_args.end());
    const int rc = run_step(4, "Eksport różnicowy wersjonowany zmian", "export-diff", export_args);
    run.written = export_files(run.export_dir, export_start);
    if (rc != 0 || run.written.empty()) {
        stop(4, rc != 0 ? rc : 1);
        return false;
    }
    run.number = 5;
    return true;
}

/// Each written file validated, then all of them audited against the source.
bool check_export(DemoRun& run) {
    for (const auto& file : run.written) {
        std::vector<std::string> validate_args = {
            file.string(),       "--comprehensive", "--base",
            run.source.string(), "--templates",     (run.examples / "validation").string()};
        validate_args.insert(validate_args.end(), run.schema_args.begin(), run.schema_args.end());
        if (!passed(run.number, run_step(run.number, "Walidacja " + file.filename().string(),
                                         "validate", validate_args))) {
            return false;
        }
        ++run.number;
    }
    std::vector<std::string> audit_args;
    for (const auto& file : run.written) {
        audit_args.push_back(file.string());
    }
    audit_args.insert(audit_args.end(), {"--base", run.source.string()});
    if (!passed(run.number, run_step(run.number, "Audyt zapisanych plików względem źródła", "audit",
                                     audit_args))) {
        return false;
    }
    ++run.number;
    return true;
}

/// The sheet cut with the clip-to-extent pipeline, then the legibility pass.
bool cut_sheet(DemoRun& run) {
    if (!passed(run.number,
                run_step(run.number, "Arkusz: przycięcie do zakresu (pipeline)", "clip",
                         {run.edited, run.sheet.string(), "--pipeline", "--out", run.cut}))) {
        return false;
    }
    ++run.number;
    if (!passed(run.number, run_step(run.number, "Arkusz: uczytelnienie mapy", "legibility",
                                     {run.edited, run.sheet.string(), "--out", run.legible}))) {
        return false;
    }
    ++run.number;
    return true;
}

/// The arguments of `project init` of the operat's project: the register
/// file, the new state (with `before_division`, the register file as the GML
/// before the division too), the parcel mapping found between the two, the
/// field lists, the subject parcels, the folder and the fields of the work.
std::vector<std::string> project_init_args(const DemoRun& run, const stdfs::path& folder,
                                           bool before_division) {
    std::vector<std::string> args = {
        "init", run.db, "--gml", run.source.string(), "--stan-nowy", run.new_state.string()};
    if (before_division) {
        args.insert(args.end(), {"--przed-podzialem", run.source.string()});
    }
    args.insert(
        args.end(),
        {"--mapping",
         "auto",
         "--txt",
         (run.examples / "demo" / "pomiar.txt").string(),
         "--txt-teren",
         (run.examples / "demo" / "szczegoly.txt").string(),
         "--subject",
         "809/1, 809/2",
         "--folder",
         folder.string(),
         "--set",
         "nazwa_pracy=Podział działki 809/2 i aktualizacja budynków na działkach 809/1 i 809/2",
         "--set",
         "numer_zgloszenia=GK.6640.1.2024",
         "--set",
         "zgl_cel=aktualizacja bazy EGiB",
         "--set",
         "zgl_jednostka=Przykładowo",
         "--set",
         "zgl_obreb=Obręb 0012",
         "--set",
         "zgl_wykonawca_nazwa=Geo-Pomiar",
         "--set",
         "zgl_kierownik=Jan Nowak",
         "--set",
         "kierownik_nr_upr=12345"});
    return args;
}

/// The operat's project made afresh from the register file, the new state, the mapping and the
/// field lists; then, in the same database, the project of the land-change workbooks.
bool init_project(DemoRun& run) {
    // The operat: a project of its own in the output folder, made afresh at
    // every run (the demo's own files there are replaced).  Its parcel
    // change list sets the register file's parcels beside the new state by
    // the parcel mapping, so it has no GML before the division.
    std::error_code error;
    const stdfs::path database = run.output / "projekt.sqlite";
    const stdfs::path operat = run.output / "operat";
    const stdfs::path division = run.output / "operat-podzial";
    run.documents = run.output / "dokumenty";
    stdfs::remove(database, error);
    stdfs::remove_all(operat, error);
    stdfs::remove_all(division, error);
    stdfs::remove_all(run.documents, error);
    if (!made_folder(run.documents)) {
        return false;
    }
    run.db = database.string();
    if (!passed(run.number,
                run_step(run.number, "Projekt operatu: stan z zasobu, stan nowy i wykazy pomiaru",
                         "project", project_init_args(run, operat, false)))) {
        return false;
    }
    ++run.number;
    // The land-change workbooks read the old state of a parcel that the new
    // state's history lacks from the GML before the division, which the
    // register file is: a second project of the same files with it.
    if (!passed(run.number, run_step(run.number,
                                     "Projekt wykazów zmian gruntowych: te same pliki i GML "
                                     "przed podziałem (id 2)",
                                     "project", project_init_args(run, division, true)))) {
        return false;
    }
    ++run.number;
    return true;
}

/// The update plan of the operat, then the point mapping of the subject parcels.
bool plan_and_map_points(DemoRun& run) {
    run.plan = (run.output / "plan.json").string();
    if (!passed(run.number, run_step(run.number, "Plan aktualizacji operatu", "plan",
                                     {run.edited, "--out", run.plan}))) {
        return false;
    }
    ++run.number;
    run.mapping = (run.output / "mapowanie-punktow.json").string();
    if (!passed(run.number,
                run_step(run.number, "Mapowanie punktów granicznych działek", "point-mapping",
                         {"--project", run.db, "--dzialki", "1,2", "--division", "--out",
                          run.mapping}))) {
        return false;
    }
    ++run.number;
    return true;
}

/// Writes the building choice and the report data the documents read.
bool write_document_inputs(DemoRun& run) {
    run.building_spec = (run.output / "budynek.json").string();
    run.report_data = (run.output / "sprawozdanie.json").string();
    if (!write_text(run.building_spec, "{\"typ\": \"baza\", \"id\": 1}\n") ||
        !write_text(run.report_data,
                    "{\"typ_pomiaru\": \"osnowa\", \"nr_punktu_osnowy\": \"1203\", "
                    "\"opis_prac\": \"Pomierzono budynki na działkach 809/1 i 809/2 i wyznaczono "
                    "granicę podziału działki 809/2 na działki 809/3 i 809/4.\", "
                    "\"data_pomiaru\": \"06.05.2024\", \"data_zakonczenia\": \"2024-05-10\", "
                    "\"inne_osoby\": \"brak\", \"bez_zmian\": false, "
                    "\"pliki_bazy\": [\"zasob.gml\", \"pomiar.txt\", \"szczegoly.txt\"], "
                    "\"mdcp_granice_zgodne\": true}\n")) {
        stop(run.number, 1);
        return false;
    }
    return true;
}

/// One document of the operat: its title, its arguments and the file or folder it is written to.
struct DocumentStep {
    const char* title;
    std::vector<std::string> args;
    std::string file;
};

/// The land-change workbooks of the second project saved into the operat's
/// catalogue under the type and the names their own --save gives them, one
/// step each.
bool save_workbooks(DemoRun& run, const std::vector<std::string>& workbooks) {
    const auto kind = saved_document_kind("wykaz-gruntowy");
    for (std::size_t n = 0; n < workbooks.size(); ++n) {
        ++run.number;
        const std::string nazwa = kind->second + " " + std::to_string(n + 1) + ".xlsx";
        if (!passed(run.number, run_step(run.number,
                                         "Wykaz zmian gruntowych " + std::to_string(n + 1) +
                                             " w katalogu operatu",
                                         "catalogue",
                                         {"--project", run.db, "--id", "1", "save", kind->first,
                                          nazwa, workbooks[n]}))) {
            return false;
        }
    }
    return true;
}

/// The documents of the operat, each saved in the project's catalogue, and the files they wrote.
bool make_documents(DemoRun& run) {
    // The ids of a fresh project: parcels 1 and 2, building 1, and the
    // boundary-point change list saved fourth.  The contents come last, to
    // list every other document of the operat.
    const auto in_documents = [&](const char* name) { return (run.documents / name).string(); };
    const std::vector<DocumentStep> steps = {
        {"Okładka", {"okladka"}, in_documents("okladka.docx")},
        {"Wykaz zmian danych ewidencyjnych działek",
         {"wzde-dzialki", "--dzialki", "1,2"},
         in_documents("wzde-dzialki.docx")},
        {"Wykaz zmian danych ewidencyjnych budynku",
         {"wzde-budynek", "--spec", run.building_spec},
         in_documents("wzde-budynek.docx")},
        {"Wykaz zmian danych ewidencyjnych punktów granicznych",
         {"wzde-punkty", "--dzialki", "1"},
         in_documents("wzde-punkty.docx")},
        {"Wykaz współrzędnych punktów granicznych",
         {"wykaz-egib", "--wzde", "4"},
         in_documents("wykaz-egib.docx")},
        {"Wykaz współrzędnych punktów szczegółów",
         {"wykaz-szczegolow"},
         in_documents("wykaz-szczegolow.docx")},
        {"Wykaz zmian gruntowych (projekt 2)", {"wykaz-gruntowy"}, run.documents.string()},
        {"Sprawozdanie techniczne",
         {"sprawozdanie", "--data", run.report_data},
         in_documents("sprawozdanie.docx")},
        {"Spis treści", {"spis-tresci"}, in_documents("spis-tresci.docx")},
    };
    for (const auto& step : steps) {
        std::vector<std::string> document_args = step.args;
        document_args.insert(document_args.begin() + 1, {"--project", run.db});
        // The land-change list writes one workbook per group of parcels
        // into a folder; the report takes its dates from its data.
        const bool workbooks = step.args.front() == "wykaz-gruntowy";
        if (!workbooks && step.args.front() != "sprawozdanie") {
            document_args.insert(document_args.end(), {"--data-dokumentu", "10.05.2024"});
        }
        if (workbooks) {
            // Written from the second project, saved below into the operat's.
            document_args.insert(document_args.begin() + 3, {"--id", "2"});
            document_args.insert(document_args.end(), {"--out-dir", step.file});
        } else {
            document_args.insert(document_args.end(), {"--out", step.file, "--save"});
        }
        const auto step_start = stdfs::file_time_type::clock::now();
        if (!passed(run.number, run_step(run.number, step.title, "document", document_args))) {
            return false;
        }
        if (workbooks) {
            const auto written_workbooks = workbook_files(run.documents, step_start);
            if (written_workbooks.empty()) {
                stop(run.number, 1);
                return false;
            }
            if (!save_workbooks(run, written_workbooks)) {
                return false;
            }
        }
        ++run.number;
    }
    return true;
}

/// The last step: the documents listed from the project's catalogue.
bool list_catalogue(const DemoRun& run) {
    return passed(run.number, run_step(run.number, "Dokumenty operatu w bazie projektu",
                                       "catalogue", {"--project", run.db}));
}

/// Lists every file the demo wrote: each file of its output folder (its own
/// mark left out; the folder is the demo's, whose files each run replaces),
/// in path order.
void list_written_files(const DemoRun& run) {
    std::vector<stdfs::path> files;
    std::error_code error;
    const std::string database = stdfs::path(run.db).filename().string();
    for (auto it = stdfs::recursive_directory_iterator(run.output, error);
         !error && it != stdfs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code status;
        // The database's write-ahead log and index are its own while it is
        // open, gone when the run ends.
        const std::string name = it->path().filename().string();
        const bool transient =
            name == database + "-wal" || name == database + "-shm" || name == database + "-journal";
        if (it->is_regular_file(status) && name != kMarker && !transient) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    const std::set<stdfs::path> exported(run.written.begin(), run.written.end());
    std::cout << "\nZapisane pliki (" << files.size() << "):\n";
    for (const auto& file : files) {
        std::cout << "  " << file.string()
                  << (exported.count(file) != 0 && !run.schemas ? " (bez sprawdzenia schematem XSD)"
                                                                : "")
                  << "\n";
    }
}

} // namespace

int run_demo(const std::vector<std::string>& args) {
    if (args.size() > 2) {
        std::cerr << "kalviron " << kCommand << ": podaj [EXAMPLES [OUT_DIR]]\n";
        return 2;
    }
    DemoRun run = demo_paths(args);
    if (!prepare_folders(run, !args.empty())) {
        return 1;
    }
    choose_demo_schemas(run);
    if (!import_register(run) || !edit_imported_drawing(run) || !export_changes(run) ||
        !check_export(run) || !cut_sheet(run) || !init_project(run) || !plan_and_map_points(run) ||
        !write_document_inputs(run) || !make_documents(run) || !list_catalogue(run)) {
        return 1;
    }
    list_written_files(run);
    std::cout << "kalviron demo: wszystkie kroki zakończone\n";
    return 0;
}

const Command& demo_command() {
    static const Command demo{
        "demo",
        "[EXAMPLES [OUT_DIR]]",
        "cała praca geodety na danych przykładowych, krok po kroku, każdy krok przez swoje "
        "polecenie; na końcu lista zapisanych plików",
        run_demo,
        // Its project (database and folder), exports and documents: all in its
        // own output folder.
        {Writes{.database = true, .project_file = true, .user_file = true, .when = {}}}};
    return demo;
}

} // namespace kal::tools
