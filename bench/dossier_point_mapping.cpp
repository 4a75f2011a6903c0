// The point mapping input, the automatic matching and the mapping signature
// of every parcel of a project seeded from a large register file, against
// register_reader's parse_gml of the same file in the same run.
//
//   bench_dossier_point_mapping move <register.gml> <moved.gml>
//   bench_dossier_point_mapping <register.gml> <projekt.sqlite> <projekt id>
//
// "move" writes a copy of the register file in which the first vertex of
// every eighth parcel outline (and its closing repeat) lies 0.008 m further
// north: about 1 % of the boundary points, each still within the matching
// tolerance but beyond the change tolerance, so that it maps as "modified".
//
// The second form times parse_gml of the file (the reference), then, in
// one go, zbierz_punkty_do_mapowania of all parcels of the project (the
// cached GML data checked against their source files),
// dopasuj_punkty_automatycznie of its points and
// mapowanie_punktow_signature of the same parcels.  Prints the times and
// the events by kind; exit 1 when the three take more than 1 times the parse,
// or when the moved points are not exactly the "modified" events.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/dossier_bench.hpp"
#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace db = kal::host::database;
namespace dc = kal::dossier_core;
using kal::Value;

constexpr std::size_t EVERY = 8;

/// "n e n e ... n e" with the first and the last northing moved.
std::string moved_list(const std::string& list) {
    std::istringstream in(list);
    std::vector<std::string> numbers;
    for (std::string token; in >> token;) {
        numbers.push_back(token);
    }
    if (numbers.size() < 4) {
        return list;
    }
    char buffer[40];
    for (const std::size_t at : {std::size_t{0}, numbers.size() - 2}) {
        std::snprintf(buffer, sizeof buffer, "%.3f", std::stod(numbers[at]) + 0.008);
        numbers[at] = buffer;
    }
    std::string out;
    for (const std::string& number : numbers) {
        out += (out.empty() ? "" : " ") + number;
    }
    return out;
}

int move(const char* from, const char* to, std::size_t& moved) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !out) {
        std::cerr << "nie mozna odczytac " << from << " lub zapisac " << to << "\n";
        return 1;
    }
    std::size_t parcels = 0;
    bool in_parcel = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("<gml:Polygon gml:id=\"PP.") != std::string::npos) {
            in_parcel = true;
        } else if (in_parcel && line.find("<gml:posList") != std::string::npos) {
            in_parcel = false;
            if (parcels++ % EVERY == 0) {
                const std::size_t open = line.find('>', line.find("<gml:posList")) + 1;
                const std::size_t close = line.find("</gml:posList>", open);
                line = line.substr(0, open) + moved_list(line.substr(open, close - open)) +
                       line.substr(close);
                ++moved;
            }
        }
        out << line << '\n';
    }
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "move") {
        std::size_t moved = 0;
        const int rc = move(argv[2], argv[3], moved);
        std::cout << "przesuniete punkty: " << moved << "\n";
        return rc;
    }
    if (argc != 4) {
        std::cerr
            << "uzycie: bench_dossier_point_mapping <plik.gml> <projekt.sqlite> <id projektu>\n"
               "        bench_dossier_point_mapping move <plik.gml> <przesuniety.gml>\n";
        return 2;
    }
    kal::bench::register_dossier_standins(argv[2]);
    const Value projekt_id(static_cast<std::int64_t>(std::stoll(argv[3])));
    const auto engine = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME)->engine;

    auto start = std::chrono::steady_clock::now();
    Value extract;
    {
        kal::console::ConsoleMute quiet;
        extract = kal::register_reader::parse_gml(argv[1]);
    }
    const double parse_s = kal::bench::seconds_since(start);

    Value ids = Value::list();
    {
        db::DbSession session(engine);
        for (const auto& row :
             session.query<db::Dzialka>().filter(db::col("projekt_id") == projekt_id).all()) {
            ids.push_back(Value(*row->id()));
        }
    }

    start = std::chrono::steady_clock::now();
    dc::MappingInput input;
    Value events;
    std::string signature;
    {
        kal::console::ConsoleMute quiet;
        input = dc::detail::zbierz_punkty_do_mapowania(projekt_id, ids);
        events = dc::detail::dopasuj_punkty_automatycznie(input.unique_base_points,
                                                          input.all_new_points);
        db::DbSession session(engine);
        const auto projekt = dc::pobierz_dane_projektu(projekt_id, session);
        signature = dc::detail::mapowanie_punktow_signature(dc::RecordRef(*projekt), ids,
                                                            Value("gml"), Value(false));
    }
    const double mapping_s = kal::bench::seconds_since(start);

    std::map<std::string, std::size_t> by_kind;
    for (const Value& event : events.elements()) {
        ++by_kind[event["typ"].as_str()];
    }
    const std::size_t expected_moved = (ids.size() + EVERY - 1) / EVERY;
    const double ratio = parse_s > 0 ? mapping_s / parse_s : 0.0;
    std::cout << "dzialki: " << ids.size() << ", punkty bazowe: " << input.unique_base_points.size()
              << ", punkty nowe: " << input.all_new_points.size() << "\n"
              << "zdarzenia:";
    for (const auto& [kind, count] : by_kind) {
        std::cout << " " << kind << " " << count;
    }
    std::cout << "\n"
              << "parse_gml:                     " << kal::py::fixed(parse_s, 2) << " s\n"
              << "zbieranie+dopasowanie+podpis:  " << kal::py::fixed(mapping_s, 2) << " s (podpis "
              << signature.substr(0, 12) << "...)\n"
              << "razem: " << kal::py::fixed(ratio, 2) << " x parse_gml (limit 1.0)\n";
    const bool moved_ok =
        by_kind["modified"] == expected_moved && by_kind["deleted"] == 0 && by_kind["new"] == 0;
    if (!moved_ok) {
        std::cout << "oczekiwano " << expected_moved << " zdarzen modified i zadnych deleted/new\n";
    }
    return ratio <= 1.0 && moved_ok && signature.size() == 64 ? 0 : 1;
}
