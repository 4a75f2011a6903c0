// kalviron demo [EXAMPLES [OUT_DIR]]: the surveyor's job on the bundled
// example data, step by step, each through the subcommand a user would run:
// the register file read, imported to drawing entities, edited as a user
// would edit it (a building changed, a new one drawn, a parcel divided, the
// fence removed), exported as the versioned differential files of those
// changes, the written files validated and audited against the source, one
// sheet cut with the clip-to-extent pipeline and the legibility pass, then
// the operat: a project from the register file (also the state before the
// division), the new state and the field lists, the plan, the point mapping
// and the documents, each saved in the project's catalogue, which is listed
// last.
// The edit is the user's part (the drawing editor of the host); everything
// else is the subcommands' own.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/console.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"
#include "tools/schema_folders.hpp"

#ifndef KAL_VERSION
#define KAL_VERSION "0.0.0"
#endif

namespace kal::tools {

namespace {

namespace sg = host::schema_gate;
namespace si = host::sheet_items;
namespace stdfs = std::filesystem;

constexpr const char* kCommand = "demo";
/// The base name of the demo's export files.
constexpr const char* kBaseName = "demo";

/// Runs one step: the subcommand `name` with `args`, shown as the command
/// line a user would type.  Its exit status.
int run_step(int number, const std::string& title, const std::string& name, const std::vector<std::string>& args) {
    std::cout << "\n== " << number << ". " << title << "\n$ kalviron " << name;
    for (const auto& arg : args) {
        std::cout << " " << arg;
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
si::EntityPtr find_entity(const sketchboard::delta_publisher::EntityList& entities, const std::string& type, const std::string& code,
                          std::size_t min_points) {
    for (const auto& entity : entities) {
        if (entity && !entity->is_decoration && entity->entity_type == type && entity->gml_code == code &&
            entity->gml_status == "from_gml" && entity->points.size() >= min_points) {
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
si::EntityPtr find_parcel(const sketchboard::delta_publisher::EntityList& entities, const std::string& id) {
    for (const auto& entity : entities) {
        if (entity && !entity->is_decoration && entity->entity_type == "LWPOLYLINE" && entity->gml_code == "EGDE" &&
            entity->gml_status == "from_gml" && entity->gml_attributes.is_map() &&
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
constexpr const char* kUnitHref = "PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000010_2024-03-01T10-00-00";
constexpr const char* kPrecinctHref = "PL.PZGiK.1004.EGiB_5d3a0c21-7e44-4b9a-9f10-000000000011_2024-03-01T10-00-00";

/// A new parcel of the division of `parent`, drawn like it and marked with
/// the parcel it comes from, as the editor's division marks it: the ring of
/// (Y, X) corners, its area in hectares (one arable land use).
si::EntityPtr new_parcel(const si::DxfEntity& parent, const std::string& local_id, const std::string& id,
                         const std::vector<si::Point>& ring, const char* area) {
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
    parcel->gml_attributes = Value::map(
        {{"numer_dzialki", Value(id)},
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
si::EntityPtr new_point(const si::DxfEntity& like, const std::string& local_id, const std::string& number,
                        const si::Point& at, const char* mark) {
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
std::optional<std::vector<std::string>> edit_drawing(sketchboard::delta_publisher::EntityList& entities) {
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
    done.push_back("budynek " + building->gml_local_id + ": wierzchołek 3 przesunięty z " + point_text(before) +
                   " do " + point_text(vertex));

    auto drawn = std::make_shared<si::DxfEntity>();
    drawn->entity_type = "LWPOLYLINE";
    drawn->layer = building->layer;
    drawn->color = building->color;
    drawn->lineweight = building->lineweight;
    drawn->gml_code = "EGBU";
    drawn->gml_status = "new";
    drawn->is_closed = true;
    drawn->points = {{8430750.0, 5724110.0}, {8430764.0, 5724110.0}, {8430764.0, 5724120.0},
                     {8430750.0, 5724120.0}, {8430750.0, 5724110.0}};
    drawn->gml_attributes = Value::map({{"rodzaj_budynku", Value("m")},
                                        {"liczba_kondygnacji", Value(static_cast<std::int64_t>(1))},
                                        {"liczba_kondygnacji_podziemnych", Value(static_cast<std::int64_t>(0))},
                                        {"powierzchnia_zabudowy", Value(140.0)}});
    // The division line at Y = 8430770 leaves the new building in 809/3.
    divided->gml_status = "deleted";
    entities.push_back(new_parcel(*divided, "5d3a0c21-7e44-4b9a-9f10-000000000008", "061304_5.0012.809/3",
                                  {{8430740.0, 5724100.0}, {8430770.0, 5724100.0}, {8430770.0, 5724140.0},
                                   {8430740.0, 5724140.0}, {8430740.0, 5724100.0}},
                                  "0.12"));
    entities.push_back(new_parcel(*divided, "5d3a0c21-7e44-4b9a-9f10-000000000009", "061304_5.0012.809/4",
                                  {{8430770.0, 5724100.0}, {8430780.0, 5724100.0}, {8430780.0, 5724140.0},
                                   {8430770.0, 5724140.0}, {8430770.0, 5724100.0}},
                                  "0.04"));
    entities.push_back(
        new_point(*point, "5d3a0c21-7e44-4b9a-9f10-000000000106", "1004.7", {8430770.0, 5724100.0}, "7"));
    entities.push_back(
        new_point(*point, "5d3a0c21-7e44-4b9a-9f10-000000000107", "1004.8", {8430770.0, 5724140.0}, "8"));
    done.emplace_back("działka 809/2 podzielona na 809/3 (0,12 ha) i 809/4 (0,04 ha); nowe punkty graniczne "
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

/// Writes `text` to `path` (the demo's own input files); false after the
/// complaint.
bool write_text(const std::string& path, const std::string& text) {
    try {
        kal::fs::write_file_bytes(path, text);
        return true;
    } catch (const std::exception& failure) {
        std::cerr << "kalviron " << kCommand << ": nie można zapisać pliku " << path << " (" << failure.what() << ")\n";
        return false;
    }
}

int stop(int number, int rc) {
    std::cout << "\nkalviron demo: przerwano po kroku " << number << " (kod " << rc << ")\n";
    return 1;
}

} // namespace

int run_demo(const std::vector<std::string>& args) {
    if (args.size() > 2) {
        std::cerr << "kalviron " << kCommand << ": podaj [EXAMPLES [OUT_DIR]]\n";
        return 2;
    }
    const stdfs::path examples = stdfs::absolute(args.empty() ? "examples" : args[0]).lexically_normal();
    const stdfs::path output =
        stdfs::absolute(args.size() > 1 ? stdfs::path(args[1]) : stdfs::temp_directory_path() / "kalviron-demo");
    const stdfs::path source = examples / "demo" / "zasob.gml";
    const stdfs::path sheet = examples / "demo" / "arkusz.dxf";
    const stdfs::path new_state = examples / "demo" / "zasob-nowy.gml";
    const stdfs::path export_dir = output / "eksport";
    std::error_code error;
    if (!stdfs::is_regular_file(source, error) || !stdfs::is_regular_file(sheet, error) ||
        !stdfs::is_regular_file(new_state, error)) {
        std::cerr << "kalviron " << kCommand << ": brak danych przykładowych " << source.string() << ", "
                  << new_state.string() << " lub " << sheet.string() << "\n";
        return 1;
    }
    stdfs::create_directories(export_dir, error);
    if (error) {
        std::cerr << "kalviron " << kCommand << ": nie można utworzyć folderu " << export_dir.string() << " ("
                  << error.message() << ")\n";
        return 1;
    }

    std::cout << "kalviron " << KAL_VERSION << ": demo na danych przykładowych " << examples.string()
              << "\nPliki wynikowe: " << output.string() << "\n";
    const auto schemas = choose_schemas(std::nullopt, {});
    std::vector<std::string> schema_args;
    if (schemas) {
        std::cout << "Schematy rejestrów: " << schemas->registers;
        schema_args = {"--xsd-dir", schemas->registers};
        if (!schemas->catalogs.empty()) {
            std::cout << " (katalog OGC: " << schemas->catalogs.front() << ")";
            schema_args.insert(schema_args.end(), {"--catalog", schemas->catalogs.front()});
        }
        std::cout << "\n";
    } else {
        std::cout << "Nie znaleziono schematów rejestrów (EGIB.XSD, BDOT500.XSD, GESUT.XSD) w:";
        for (const auto& folder : schema_folders()) {
            std::cout << " " << folder.string();
        }
        std::cout << "\nKroki przebiegają BEZ sprawdzenia schematem XSD.  Aby je włączyć, wskaż folder schematów "
                  << "zmienną " << XSD_DIR_SETTING << " (schematy rejestrów w nim albo w jego folderze registers/, "
                  << "katalog schematów OGC w ogc/catalog.xml).\n";
        schema_args = {"--no-xsd"};
    }

    const std::string entities = (output / "encje.json").string();
    const std::string edited = (output / "encje-po-edycji.json").string();
    const std::string cut = (output / "arkusz.json").string();
    const std::string legible = (output / "arkusz-czytelny.json").string();

    int rc = run_step(1, "Odczyt pliku rejestru", "read", {source.string()});
    if (rc != 0) {
        return stop(1, rc);
    }
    rc = run_step(2, "Import do encji rysunku", "entities", {source.string(), "--out", entities});
    if (rc != 0) {
        return stop(2, rc);
    }

    std::cout << "\n== 3. Edycja rysunku (jak w edytorze): " << entities << " -> " << edited << "\n";
    auto drawing = read_entity_file(kCommand, entities);
    const auto done = drawing ? edit_drawing(*drawing) : std::nullopt;
    if (!done) {
        std::cerr << "kalviron " << kCommand << ": w rysunku " << entities
                  << " brak budynku, ogrodzenia, działki 809/2 lub punktu granicznego do edycji\n";
        return stop(3, 1);
    }
    for (const auto& line : *done) {
        std::cout << "  " << line << "\n";
    }
    if (!write_entity_file(kCommand, edited, *drawing)) {
        return stop(3, 1);
    }
    std::cout << "== 3: kod wyjścia 0" << std::endl;

    const auto export_start = stdfs::file_time_type::clock::now();
    std::vector<std::string> export_args = {edited, source.string(), export_dir.string(), kBaseName};
    export_args.insert(export_args.end(), schema_args.begin(), schema_args.end());
    rc = run_step(4, "Eksport różnicowy wersjonowany zmian", "export-diff", export_args);
    const auto written = export_files(export_dir, export_start);
    if (rc != 0 || written.empty()) {
        return stop(4, rc != 0 ? rc : 1);
    }

    int number = 5;
    for (const auto& file : written) {
        std::vector<std::string> validate_args = {file.string(), "--comprehensive", "--base", source.string(),
                                                  "--templates", (examples / "validation").string()};
        validate_args.insert(validate_args.end(), schema_args.begin(), schema_args.end());
        rc = run_step(number, "Walidacja " + file.filename().string(), "validate", validate_args);
        if (rc != 0) {
            return stop(number, rc);
        }
        ++number;
    }
    std::vector<std::string> audit_args;
    for (const auto& file : written) {
        audit_args.push_back(file.string());
    }
    audit_args.insert(audit_args.end(), {"--base", source.string()});
    rc = run_step(number, "Audyt zapisanych plików względem źródła", "audit", audit_args);
    if (rc != 0) {
        return stop(number, rc);
    }
    ++number;

    rc = run_step(number, "Arkusz: przycięcie do zakresu (pipeline)", "clip",
                  {edited, sheet.string(), "--pipeline", "--out", cut});
    if (rc != 0) {
        return stop(number, rc);
    }
    ++number;
    rc = run_step(number, "Arkusz: uczytelnienie mapy", "legibility", {edited, sheet.string(), "--out", legible});
    if (rc != 0) {
        return stop(number, rc);
    }
    ++number;

    // The operat: a project of its own in the output folder, made afresh at
    // every run (the demo's own files there are replaced), from the bundled
    // register file, which is also the state before the division, the new
    // state with the same edits, the parcel mapping found between the two
    // and the field lists.
    const stdfs::path database = output / "projekt.sqlite";
    const stdfs::path operat = output / "operat";
    const stdfs::path documents = output / "dokumenty";
    stdfs::remove(database, error);
    stdfs::remove_all(operat, error);
    stdfs::remove_all(documents, error);
    stdfs::create_directories(documents, error);
    const std::string db = database.string();
    rc = run_step(number, "Projekt operatu: stan z zasobu, stan nowy i wykazy pomiaru", "project",
                  {"init", db, "--gml", source.string(), "--stan-nowy", new_state.string(), "--przed-podzialem",
                   source.string(), "--mapping", "auto", "--txt",
                   (examples / "demo" / "pomiar.txt").string(), "--txt-teren",
                   (examples / "demo" / "szczegoly.txt").string(), "--subject", "809/1, 809/2", "--folder",
                   operat.string(), "--set",
                   "nazwa_pracy=Podział działki 809/2 i aktualizacja budynków na działkach 809/1 i 809/2",
                   "--set", "numer_zgloszenia=GK.6640.1.2024", "--set", "zgl_cel=aktualizacja bazy EGiB",
                   "--set", "zgl_jednostka=Przykładowo", "--set", "zgl_obreb=Obręb 0012", "--set",
                   "zgl_wykonawca_nazwa=Geo-Pomiar", "--set", "zgl_kierownik=Jan Nowak", "--set",
                   "kierownik_nr_upr=12345"});
    if (rc != 0) {
        return stop(number, rc);
    }
    ++number;
    const std::string plan = (output / "plan.json").string();
    rc = run_step(number, "Plan aktualizacji operatu", "plan", {edited, "--out", plan});
    if (rc != 0) {
        return stop(number, rc);
    }
    ++number;
    const std::string mapping = (output / "mapowanie-punktow.json").string();
    rc = run_step(number, "Mapowanie punktów granicznych działek", "point-mapping",
                  {"--project", db, "--dzialki", "1,2", "--out", mapping});
    if (rc != 0) {
        return stop(number, rc);
    }
    ++number;

    const std::string building_spec = (output / "budynek.json").string();
    const std::string report_data = (output / "sprawozdanie.json").string();
    if (!write_text(building_spec, "{\"typ\": \"baza\", \"id\": 1}\n") ||
        !write_text(report_data, "{\"typ_pomiaru\": \"osnowa\", \"nr_punktu_osnowy\": \"1203\", "
                                 "\"opis_prac\": \"Pomierzono budynki na działkach 809/1 i 809/2 i wyznaczono "
                                 "granicę podziału działki 809/2 na działki 809/3 i 809/4.\", "
                                 "\"data_pomiaru\": \"06.05.2024\", \"data_zakonczenia\": \"2024-05-10\", "
                                 "\"inne_osoby\": \"brak\", \"bez_zmian\": false, "
                                 "\"pliki_bazy\": [\"zasob.gml\", \"pomiar.txt\", \"szczegoly.txt\"], "
                                 "\"mdcp_granice_zgodne\": true}\n")) {
        return stop(number, 1);
    }
    // The documents of the operat, each saved in the project's catalogue;
    // the ids of a fresh project: parcels 1 and 2, building 1, and the
    // boundary-point change list saved fifth.
    struct DocumentStep {
        const char* title;
        std::vector<std::string> args;
        std::string file;
    };
    const auto in_documents = [&](const char* name) { return (documents / name).string(); };
    const std::vector<DocumentStep> steps = {
        {"Okładka", {"okladka"}, in_documents("okladka.docx")},
        {"Spis treści", {"spis-tresci"}, in_documents("spis-tresci.docx")},
        {"Wykaz zmian danych ewidencyjnych działek", {"wzde-dzialki", "--dzialki", "1,2"},
         in_documents("wzde-dzialki.docx")},
        {"Wykaz zmian danych ewidencyjnych budynku", {"wzde-budynek", "--spec", building_spec},
         in_documents("wzde-budynek.docx")},
        {"Wykaz zmian danych ewidencyjnych punktów granicznych", {"wzde-punkty", "--dzialki", "1"},
         in_documents("wzde-punkty.docx")},
        {"Wykaz współrzędnych punktów granicznych", {"wykaz-egib", "--wzde", "5"}, in_documents("wykaz-egib.docx")},
        {"Wykaz współrzędnych punktów szczegółów", {"wykaz-szczegolow"}, in_documents("wykaz-szczegolow.docx")},
        {"Wykaz zmian gruntowych", {"wykaz-gruntowy"}, documents.string()},
        {"Sprawozdanie techniczne", {"sprawozdanie", "--data", report_data}, in_documents("sprawozdanie.docx")},
    };
    std::vector<std::string> document_files;
    for (const auto& step : steps) {
        std::vector<std::string> document_args = step.args;
        document_args.insert(document_args.begin() + 1, {"--project", db});
        // The land-change list writes one workbook per group of parcels
        // into a folder; the report takes its dates from its data.
        const bool workbooks = step.args.front() == "wykaz-gruntowy";
        if (!workbooks && step.args.front() != "sprawozdanie") {
            document_args.insert(document_args.end(), {"--data-dokumentu", "10.05.2024"});
        }
        document_args.insert(document_args.end(), {workbooks ? "--out-dir" : "--out", step.file, "--save"});
        const auto step_start = stdfs::file_time_type::clock::now();
        rc = run_step(number, step.title, "document", document_args);
        if (rc != 0) {
            return stop(number, rc);
        }
        if (workbooks) {
            const auto written_workbooks = workbook_files(documents, step_start);
            if (written_workbooks.empty()) {
                return stop(number, 1);
            }
            document_files.insert(document_files.end(), written_workbooks.begin(), written_workbooks.end());
        } else {
            document_files.push_back(step.file);
        }
        ++number;
    }
    rc = run_step(number, "Dokumenty operatu w bazie projektu", "catalogue", {"--project", db});
    if (rc != 0) {
        return stop(number, rc);
    }

    std::cout << "\nZapisane pliki:\n";
    for (const auto& path : {entities, edited}) {
        std::cout << "  " << path << "\n";
    }
    for (const auto& file : written) {
        std::cout << "  " << file.string() << (schemas ? "" : " (bez sprawdzenia schematem XSD)") << "\n";
    }
    for (const auto& path : {cut, legible, db, plan, mapping}) {
        std::cout << "  " << path << "\n";
    }
    for (const auto& path : document_files) {
        std::cout << "  " << path << "\n";
    }
    std::cout << "kalviron demo: wszystkie kroki zakończone\n";
    return 0;
}

} // namespace kal::tools
