// The parcel change list of 1,000 parcels of one large register file, each
// divided in two, against register_reader's parse_gml of the same file in
// the same run, for the documentation benchmark.
//
//   bench_dossier_wzde_dzialki <register.gml> <template.docx> <work dir>
//
// Reads the file once with parse_gml (timed: the reference), seeds a project
// database in the work folder with the file's contours, its first 1,000
// parcels as the project's parcels and, as the stored new state, their
// halves (cut along the north-south line through the middle of each box),
// mapped each to its two halves; the new-state source is a register file
// without contours, so the land uses come from the file's own contours.
// Then times generuj_wzde_dzialki of the 1,000 parcels with the answers
// scripted (the first area question answered "Przelicz z geometrii" for all
// parcels, every land-use dialog accepted).  Prints the times and counts;
// exit 1 when the list takes more than 0.5 times the parse, or when a
// relation lacks its rows.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/dossier_bench.hpp"
#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/landuse_editor_window/landuse_editor_window.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/review_windows/review_windows.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace db = kal::host::database;
using kal::Value;

constexpr std::size_t PARCELS = 1000;

/// The two halves of a parcel as new-state records; none when the cut does
/// not give two polygons.
std::vector<Value> halves(const Value& parcel) {
    const auto polygon = kal::host::shape_builders::parcel_dict_to_polygon(parcel);
    if (!polygon) {
        return {};
    }
    const kal::geom::Bounds box = polygon->bounds();
    const double middle = (box.minx + box.maxx) / 2.0;
    std::vector<Value> out;
    int part = 1;
    for (const auto& [x0, x1] :
         {std::pair{box.minx - 1, middle}, std::pair{middle, box.maxx + 1}}) {
        const auto cutter = kal::host::shape_builders::polygon_from_points(kal::bench::ring_points(
            {{x0, box.miny - 1}, {x1, box.miny - 1}, {x1, box.maxy + 1}, {x0, box.maxy + 1}}));
        const kal::geom::Geometry piece = polygon->intersection(*cutter);
        if (piece.geom_type() != "Polygon") {
            return {};
        }
        const std::string suffix = "/" + std::to_string(part++);
        out.push_back(
            Value::map({{"nr", parcel["nr"].as_str() + suffix},
                        {"id_full", parcel.get_or("id_full", Value("")).as_str() + suffix},
                        {"pow", kal::py::fixed(piece.area() / 10000.0, 4)},
                        {"dokladnosc_reprezentacji_pola", "1"},
                        {"klasouzytki", Value::list()},
                        {"_points", kal::bench::ring_points(piece.exterior_ring_coords())}}));
    }
    return out;
}

/// The text of a cell's w:t elements.
std::string cell_text(const kal::dossier_core::docx::Cell& cell) {
    std::string text;
    cell.element().walk([&text](const kal::xml::Element& node) {
        if (node.is(kal::dossier_core::docx::W_NS, "t")) {
            text += node.text_or_empty();
        }
        return true;
    });
    return text;
}

struct WrittenRows {
    std::size_t rows = 0;
    /// Rows whose new-state number (cell 6) and new land use (cell 8) are filled.
    std::size_t with_new_state = 0;
};

WrittenRows written_rows(const std::string& bytes) {
    const auto document = kal::dossier_core::docx::Document::open(bytes, "wykaz");
    WrittenRows out;
    const auto rows = document.tables().front().rows();
    out.rows = rows.size();
    // The template's two header rows and its model row come first.
    for (std::size_t i = 3; i < rows.size(); ++i) {
        const auto cells = rows[i].cells_in_order();
        if (cells.size() >= 11 && !cell_text(cells[6]).empty() && !cell_text(cells[8]).empty()) {
            ++out.with_new_state;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr
            << "uzycie: bench_dossier_wzde_dzialki <plik.gml> <szablon.docx> <katalog roboczy>\n";
        return 2;
    }
    const std::filesystem::path work = argv[3];
    kal::bench::register_dossier_standins((work / "projekt.sqlite").string());
    auto boxes = std::make_shared<kal::host::review_windows::HeadlessReviewWindows>();
    boxes->question_answers.push_back(kal::host::review_windows::ScriptedQuestion{"accept", true});
    kal::host::review_windows::provide(boxes);
    auto editor = kal::host::landuse_editor_window::register_standin();
    std::filesystem::create_directories(work / "szablony" / "operat");
    std::filesystem::copy_file(argv[2], work / "szablony" / "operat" / "wzde_dzialki_nowy.docx",
                               std::filesystem::copy_options::overwrite_existing);
    kal::fs::set_module_dir(kal::dossier_core::MODULE_NAME, work);

    Value extract;
    auto start = std::chrono::steady_clock::now();
    {
        kal::console::ConsoleMute quiet;
        extract = kal::register_reader::parse_gml(argv[1]);
    }
    const double parse_s = kal::bench::seconds_since(start);

    // The new state's source: a register file of the division without
    // contours of its own.
    const std::filesystem::path stan_nowy = work / "stan_nowy.gml";
    kal::fs::write_file_bytes(
        stan_nowy, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\"/>\n");
    const std::string digest = kal::hash::sha256_file_hex(stan_nowy);

    Value selected = Value::list();
    Value new_state = Value::list();
    Value mapping = Value::map();
    for (const Value& parcel : extract["parcels"].elements()) {
        if (selected.size() == PARCELS) {
            break;
        }
        std::vector<Value> parts = halves(parcel);
        if (parts.size() != 2) {
            continue;
        }
        selected.push_back(parcel);
        Value numbers = Value::list();
        for (Value& part : parts) {
            numbers.push_back(part["nr"]);
            part.set("_operat_source_sha256", Value(digest));
            new_state.push_back(std::move(part));
        }
        mapping.set(parcel["nr"].as_str(), numbers);
    }

    std::int64_t projekt_id = 0;
    Value ids = Value::list();
    {
        auto api = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        db::DbSession session(api->engine);
        auto projekt = std::make_shared<db::Projekt>();
        projekt->set("nazwa_pracy", Value("Podzial 1000 dzialek"));
        projekt->set("zgl_jednostka", Value("Przykładowo"));
        projekt->set("zgl_obreb", Value("Obręb Drugi"));
        projekt->set("zgl_id_obreb", Value("061304_5.0012"));
        projekt->set("gml_kontury_uzytkow_json",
                     Value(kal::json::dumps(extract["kontury_uzytkow"])));
        projekt->set("gml_kontury_klasyfikacyjne_json",
                     Value(kal::json::dumps(extract["kontury_klasyfikacyjne"])));
        projekt->set("gml_stan_nowy_path", Value(stan_nowy.string()));
        projekt->set("gml_stan_nowy_data", Value(kal::json::dumps(new_state)));
        projekt->set("mapowanie_dzialek_json", Value(kal::json::dumps(mapping)));
        session.add(projekt);
        session.flush();
        projekt_id = *projekt->id();
        std::vector<std::shared_ptr<db::Dzialka>> rows;
        for (const Value& parcel : selected.elements()) {
            auto dzialka = std::make_shared<db::Dzialka>();
            dzialka->set("projekt_id", Value(projekt_id));
            dzialka->set("czy_przedmiotowa", Value(true));
            dzialka->set("numer_dzialki", parcel["nr"]);
            dzialka->set("identyfikator_pelny", parcel.get_or("id_full"));
            dzialka->set("powierzchnia", Value(kal::py::py_str(parcel.get_or("pow", Value("")))));
            dzialka->set("klasouzytki_json",
                         Value(kal::json::dumps(parcel.get_or("klasouzytki", Value::list()))));
            dzialka->set("geometria_json",
                         Value(kal::json::dumps(parcel.get_or("_points", Value::list()))));
            session.add(dzialka);
            rows.push_back(dzialka);
        }
        session.commit();
        for (const auto& row : rows) {
            ids.push_back(Value(*row->id()));
        }
    }

    std::string document;
    start = std::chrono::steady_clock::now();
    {
        kal::console::ConsoleMute quiet;
        document = kal::dossier_core::generuj_wzde_dzialki(Value(projekt_id), ids);
    }
    const double list_s = kal::bench::seconds_since(start);
    const WrittenRows rows = written_rows(document);

    const double ratio = parse_s > 0 ? list_s / parse_s : 0.0;
    std::cout << "dzialki w pliku: " << extract["parcels"].size()
              << ", kontury uzytkow: " << extract["kontury_uzytkow"].size()
              << ", kontury klasyfikacyjne: " << extract["kontury_klasyfikacyjne"].size() << "\n"
              << "dzialki wykazu: " << selected.size() << " (stan nowy: " << new_state.size()
              << " dzialek)\n"
              << "parse_gml:            " << kal::py::fixed(parse_s, 2) << " s\n"
              << "generuj_wzde_dzialki: " << kal::py::fixed(list_s, 2) << " s (" << rows.rows
              << " wierszy tabeli, " << rows.with_new_state << " ze stanem nowym, "
              << boxes->questions.size() << " pytan o powierzchnie, " << editor->shown.size()
              << " okien klasouzytkow, " << document.size() / 1024 << " KiB)\n"
              << "razem: " << kal::py::fixed(ratio, 2) << " x parse_gml (limit 0.5)\n";
    return ratio <= 0.5 && selected.size() == PARCELS && editor->shown.size() == PARCELS &&
                   rows.with_new_state == PARCELS
               ? 0
               : 1;
}
