// The land-use recalculation and the spatial parcel mapping on one large
// register file, against register_reader's parse_gml of the same file in the
// same run, for the documentation benchmark.
//
//   bench_dossier_core_landuse <file>
//
// Reads the file once with parse_gml (timed: the reference), then times
// (1) refresh_state_new_klasouzytki_from_project_contours of every parcel
// against the file's contours (stored in the project as the register load
// stores them) and (2) wykryj_mapowanie_dzialek_przestrzennie of the parcels
// onto a copy in which every hundredth parcel is divided in two.  Prints the
// three times and the counts; exit 1 when (1) + (2) exceed the parse.

#include <chrono>
#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/dossier_bench.hpp"
#include "common/core/console.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "register_reader/register_reader.hpp"

namespace {

/// The halves of a parcel cut along the north-south line through the middle
/// of its box; none when the cut does not give two polygons.
std::vector<kal::Value> halves(const kal::Value& parcel) {
    const auto polygon = kal::host::shape_builders::parcel_dict_to_polygon(parcel);
    if (!polygon) {
        return {};
    }
    const kal::geom::Bounds box = polygon->bounds();
    const double middle = (box.minx + box.maxx) / 2.0;
    std::vector<kal::Value> out;
    int part = 1;
    for (const auto& [x0, x1] :
         {std::pair{box.minx - 1, middle}, std::pair{middle, box.maxx + 1}}) {
        const auto cutter = kal::host::shape_builders::polygon_from_points(kal::bench::ring_points(
            {{x0, box.miny - 1}, {x1, box.miny - 1}, {x1, box.maxy + 1}, {x0, box.maxy + 1}}));
        const kal::geom::Geometry piece = polygon->intersection(*cutter);
        if (piece.geom_type() != "Polygon") {
            return {};
        }
        kal::Value half =
            kal::Value::map({{"nr", parcel["nr"].as_str() + "/" + std::to_string(part++)},
                             {"_points", kal::bench::ring_points(piece.exterior_ring_coords())}});
        out.push_back(half);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_dossier_core_landuse <plik>\n";
        return 2;
    }
    kal::host::shape_builders::register_standin();
    kal::host::ledger_timeline_reader::register_standin();
    kal::host::landuse_ordering::register_standin();
    kal::host::coordinate_rounding::register_standin();
    kal::host::ellipsoid_area::register_standin();
    kal::host::database::register_standin();

    kal::Value extract;
    auto start = std::chrono::steady_clock::now();
    {
        kal::console::ConsoleMute quiet;
        extract = kal::register_reader::parse_gml(argv[1]);
    }
    const double parse_s = kal::bench::seconds_since(start);
    const kal::Value& parcels = extract["parcels"];

    // The project as the register load leaves it: the contours as JSON text.
    auto projekt = std::make_shared<kal::host::database::Projekt>();
    projekt->set("gml_kontury_uzytkow_json",
                 kal::Value(kal::json::dumps(extract["kontury_uzytkow"])));
    projekt->set("gml_kontury_klasyfikacyjne_json",
                 kal::Value(kal::json::dumps(extract["kontury_klasyfikacyjne"])));

    start = std::chrono::steady_clock::now();
    kal::Value refreshed;
    {
        kal::console::ConsoleMute quiet;
        // The generated register areas differ from the outlines by more than
        // 1 m2: the surveyor answers "geometria" for every parcel, so that
        // each one goes the whole road to its rounded rows.
        refreshed = kal::dossier_core::refresh_state_new_klasouzytki_from_project_contours(
            projekt, parcels, kal::dossier_core::BasePolygons(),
            [](const std::string&, double, double) { return kal::Value("geometria"); });
    }
    const double refresh_s = kal::bench::seconds_since(start);
    std::size_t recalculated = 0;
    for (const kal::Value& parcel : refreshed.elements()) {
        recalculated += parcel.is_map() && parcel.contains("_klasouzytki_z_przeciecia") ? 1 : 0;
    }

    kal::Value divided = kal::Value::list();
    std::vector<std::string> cut_numbers;
    for (std::size_t i = 0; i < parcels.size(); ++i) {
        std::vector<kal::Value> parts =
            i % 100 == 0 ? halves(parcels.at(i)) : std::vector<kal::Value>();
        if (parts.empty()) {
            divided.push_back(parcels.at(i));
            continue;
        }
        cut_numbers.push_back(parcels.at(i)["nr"].as_str());
        for (auto& part : parts) {
            divided.push_back(std::move(part));
        }
    }
    start = std::chrono::steady_clock::now();
    const kal::Value mapping =
        kal::dossier_core::wykryj_mapowanie_dzialek_przestrzennie(parcels, divided);
    const double mapping_s = kal::bench::seconds_since(start);
    std::size_t to_halves = 0;
    for (const std::string& nr : cut_numbers) {
        to_halves += mapping.get_or(nr) == kal::Value::list({nr + "/1", nr + "/2"}) ? 1 : 0;
    }
    const std::size_t cut = cut_numbers.size();

    const double ratio = parse_s > 0 ? (refresh_s + mapping_s) / parse_s : 0.0;
    std::cout << "dzialki: " << parcels.size()
              << ", kontury uzytkow: " << extract["kontury_uzytkow"].size()
              << ", kontury klasyfikacyjne: " << extract["kontury_klasyfikacyjne"].size() << "\n"
              << "parse_gml:                       " << kal::py::fixed(parse_s, 2) << " s\n"
              << "przeliczenie klasouzytkow:       " << kal::py::fixed(refresh_s, 2) << " s ("
              << recalculated << " dzialek przeliczonych)\n"
              << "mapowanie przestrzenne:          " << kal::py::fixed(mapping_s, 2) << " s ("
              << cut << " dzialek podzielonych, " << to_halves << " mapuje na obie polowy)\n"
              << "razem: " << kal::py::fixed(ratio, 2) << " x parse_gml (limit 1)\n";
    return ratio <= 1.0 && recalculated == parcels.size() && to_halves == cut ? 0 : 1;
}
