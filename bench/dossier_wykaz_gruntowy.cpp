// The land-change list of 1,000 divided parcels of one large register file
// against register_reader's parse_gml of the same file in the same run, for
// the documentation benchmark.
//
//   bench_dossier_wykaz_gruntowy <register.gml> <work dir>
//
// Reads the file once with parse_gml (timed: the reference) and seeds a
// project database in the work folder as `kalviron project init` would: the
// file's parcels as the cached base state and as the stored GML before
// division (stamped with the file), its first 1,000 parcels as the subject
// parcels.  The new state is a register file written here holding the two
// halves of each of them (cut along the north-south line through the middle
// of each box, with one land use each) and the parents' ended versions,
// the old states; the parcel mapping names each parent's halves.  Then times
// generuj_wykaz_zmian_gruntowych, and once more for a copy of the project
// whose new-state file lacks the history, so that every old state comes
// from the GML before division (the large file, read once).  Prints the
// times and counts; exit 1 when the list takes more than 1.5 times the
// parse, or when a group is missing.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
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
#include "dossier_core/dossier_core.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/lot_state_history/lot_state_history.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace db = kal::host::database;
using kal::Value;

constexpr std::size_t PARCELS = 1000;

/// The two halves of a parcel as register members; none when the cut does
/// not give two polygons.
std::vector<std::pair<std::string, std::string>> halves(const Value& parcel, std::size_t index) {
    const auto polygon = kal::host::shape_builders::parcel_dict_to_polygon(parcel);
    if (!polygon) {
        return {};
    }
    const kal::geom::Bounds box = polygon->bounds();
    const double middle = (box.minx + box.maxx) / 2.0;
    std::vector<std::pair<std::string, std::string>> out;
    int part = 1;
    for (const auto& [x0, x1] :
         {std::pair{box.minx - 1, middle}, std::pair{middle, box.maxx + 1}}) {
        const auto cutter = kal::host::shape_builders::polygon_from_points(kal::bench::ring_points(
            {{x0, box.miny - 1}, {x1, box.miny - 1}, {x1, box.maxy + 1}, {x0, box.maxy + 1}}));
        const kal::geom::Geometry piece = polygon->intersection(*cutter);
        if (piece.geom_type() != "Polygon") {
            return {};
        }
        const std::string nr = parcel["nr"].as_str() + "/" + std::to_string(part);
        const std::string pow = kal::py::fixed(piece.area() / 10000.0, 4);
        std::string pos;
        for (const auto& c : piece.exterior_ring_coords()) {
            pos += (pos.empty() ? "" : " ") + kal::py::fixed(c.x, 2) + " " + kal::py::fixed(c.y, 2);
        }
        out.emplace_back(
            nr,
            "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"N" + std::to_string(index) +
                "_" + std::to_string(part) + "\"><egb:idDzialki>" + parcel["id_full"].as_str() +
                "/" + std::to_string(part) +
                "</egb:idDzialki><egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>"
                "<gml:posList>" +
                pos +
                "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>"
                "<egb:poleEwidencyjne uom=\"ha\">" +
                pow +
                "</egb:poleEwidencyjne><egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU>"
                "<egb:OZU>R</egb:OZU><egb:OZK>IV</egb:OZK><egb:powierzchnia uom=\"ha\">" +
                pow +
                "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>"
                "</egb:EGB_DzialkaEwidencyjna></gml:featureMember>\n");
        ++part;
    }
    return out;
}

/// The parcel list stamped with a file's digest, as stored data.
std::string stamped(const Value& parcels, const std::string& digest) {
    Value out = Value::list();
    for (const Value& parcel : parcels.elements()) {
        Value record = parcel;
        record.set("_operat_source_sha256", Value(digest));
        out.push_back(std::move(record));
    }
    return kal::json::dumps(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uzycie: bench_dossier_wykaz_gruntowy <plik.gml> <katalog roboczy>\n";
        return 2;
    }
    const std::filesystem::path work = argv[2];
    std::filesystem::create_directories(work);
    kal::host::lot_state_history::register_standin();
    kal::bench::register_dossier_standins((work / "projekt.sqlite").string());

    Value extract;
    auto start = std::chrono::steady_clock::now();
    {
        kal::console::ConsoleMute quiet;
        extract = kal::register_reader::parse_gml(argv[1]);
    }
    const double parse_s = kal::bench::seconds_since(start);

    // The new state: the halves of the first 1,000 parcels that cut in two,
    // once with the parents' ended versions (the history of a register's
    // file after the division) and once without them.
    const std::filesystem::path stan_nowy = work / "stan_nowy.gml";
    const std::filesystem::path bez_historii = work / "stan_nowy_bez_historii.gml";
    std::vector<Value> selected;
    Value mapping = Value::map();
    Value new_records = Value::list();
    {
        std::ofstream with(stan_nowy, std::ios::binary);
        std::ofstream without(bez_historii, std::ios::binary);
        const std::string head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
            "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
            "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\" gml:id=\"NOWY\">\n";
        with << head;
        without << head;
        for (const Value& parcel : extract["parcels"].elements()) {
            if (selected.size() == PARCELS) {
                break;
            }
            // A parent's number holds no "/": its successors' numbers name it before their first
            // "/".
            if (parcel["nr"].as_str().find('/') != std::string::npos) {
                continue;
            }
            const auto parts = halves(parcel, selected.size());
            if (parts.size() != 2) {
                continue;
            }
            const std::string pow = kal::py::py_str(parcel.get_or("pow", Value("0.1")));
            with << "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"S" << selected.size()
                 << "\"><egb:idDzialki>" << parcel["id_full"].as_str()
                 << "</egb:idDzialki><egb:poleEwidencyjne>" << pow
                 << "</egb:poleEwidencyjne><egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</"
                    "egb:OFU>"
                 << "<egb:OZU>R</egb:OZU><egb:OZK>IV</egb:OZK><egb:powierzchnia>" << pow
                 << "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>"
                 << "<egb:koniecWersjaObiekt>2025-01-10T10:00:00</egb:koniecWersjaObiekt>"
                 << "</egb:EGB_DzialkaEwidencyjna></gml:featureMember>\n";
            Value numbers = Value::list();
            for (const auto& [nr, member] : parts) {
                numbers.push_back(Value(nr));
                new_records.push_back(Value::map({{"nr", nr}}));
                with << member;
                without << member;
            }
            mapping.set(parcel["nr"].as_str(), numbers);
            selected.push_back(parcel);
        }
        with << "</gml:FeatureCollection>\n";
        without << "</gml:FeatureCollection>\n";
    }
    const std::string old_digest = kal::hash::sha256_file_hex(argv[1]);
    const std::string cache = kal::json::dumps(extract["parcels"]);
    const std::string stored_old = stamped(extract["parcels"], old_digest);
    extract = Value();

    const auto seed = [&](const std::filesystem::path& new_state) {
        auto api = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        db::DbSession session(api->engine);
        auto projekt = std::make_shared<db::Projekt>();
        projekt->set("nazwa_pracy", Value("Podzial 1000 dzialek"));
        projekt->set("gml_cache_json", Value(cache));
        projekt->set("gml_stan_nowy_path", Value(new_state.string()));
        projekt->set("gml_stan_nowy_data",
                     Value(stamped(new_records, kal::hash::sha256_file_hex(new_state))));
        projekt->set("gml_przed_podzialem_path",
                     Value(std::filesystem::absolute(argv[1]).string()));
        projekt->set("gml_przed_podzialem_data", Value(stored_old));
        projekt->set("mapowanie_dzialek_json", Value(kal::json::dumps(mapping)));
        session.add(projekt);
        session.flush();
        const std::int64_t id = *projekt->id();
        for (const Value& parcel : selected) {
            auto dzialka = std::make_shared<db::Dzialka>();
            dzialka->set("projekt_id", Value(id));
            dzialka->set("czy_przedmiotowa", Value(true));
            dzialka->set("numer_dzialki", parcel["nr"]);
            dzialka->set("identyfikator_pelny", parcel.get_or("id_full"));
            dzialka->set("numer_kw", parcel.get_or("kw", Value("")));
            dzialka->set("jrg_nr", parcel.get_or("jrg_nr", Value("")));
            session.add(dzialka);
        }
        session.commit();
        return id;
    };
    const std::int64_t with_history = seed(stan_nowy);
    const std::int64_t without_history = seed(bez_historii);

    struct Run {
        double seconds = 0;
        std::size_t workbooks = 0;
        std::size_t divisions = 0;
        std::size_t bytes = 0;
    };
    const auto run = [](std::int64_t id) {
        Run out;
        const auto begin = std::chrono::steady_clock::now();
        std::vector<kal::dossier_core::LandChangeWorkbook> wyniki;
        {
            kal::console::ConsoleMute quiet;
            wyniki = kal::dossier_core::generuj_wykaz_zmian_gruntowych(Value(id));
        }
        out.seconds = kal::bench::seconds_since(begin);
        out.workbooks = wyniki.size();
        for (const auto& [label, data] : wyniki) {
            out.bytes += data.size();
            out.divisions += label.rfind("dzialka ", 0) == 0 ? 1 : 0;
        }
        return out;
    };
    const Run main_run = run(with_history);
    const Run fallback = run(without_history);

    const auto ratio = [parse_s](const Run& r) { return parse_s > 0 ? r.seconds / parse_s : 0.0; };
    const auto describe = [](const Run& r) {
        return kal::py::fixed(r.seconds, 2) + " s (" + std::to_string(r.workbooks) +
               " skoroszytow, " + std::to_string(r.divisions) + " grup podzialowych, " +
               std::to_string(r.bytes / 1024) + " KiB)";
    };
    std::cout << "dzialki przedmiotowe: " << selected.size()
              << " (stan nowy: " << new_records.size() << " dzialek)\n"
              << "parse_gml:                      " << kal::py::fixed(parse_s, 2) << " s\n"
              << "generuj_wykaz_zmian_gruntowych: " << describe(main_run) << "\n"
              << "razem: " << kal::py::fixed(ratio(main_run), 2) << " x parse_gml (limit 1.5)\n"
              << "bez historii w GML po podziale (stany z GML przed podzialem): "
              << describe(fallback) << ", " << kal::py::fixed(ratio(fallback), 2)
              << " x parse_gml\n";
    const auto complete = [](const Run& r) {
        return r.workbooks == PARCELS && r.divisions == PARCELS;
    };
    return ratio(main_run) <= 1.5 && selected.size() == PARCELS && complete(main_run) &&
                   complete(fallback)
               ? 0
               : 1;
}
