// The EGiB boundary-point list of 1,000 parcels of a project seeded from a
// large register file, worked out parcel by parcel from one given point
// mapping, against register_reader's parse_gml of the same file in the same
// run.
//
//   bench_dossier_wykaz_egib <register.gml> <projekt.sqlite> <projekt id>
//
// The project's new state is the copy of bench_dossier_point_mapping move
// (about 1 % of the boundary points moved).  The run times parse_gml of the
// file (the reference), makes the automatic mapping of the first 1,000
// parcels (not timed: the host hands the mapping in), then times
// zbierz_punkty_do_wykazu_egib_per_dzialka with that mapping (its freshness
// check hashes both source files and the cached texts in full, the change
// lists are looked for, the result parcels and every parcel's boundary
// walked) and the list of the three categories.  Prints the times and the
// sizes of the categories; exit 1 when the list takes more than 0.5 times
// the parse, or when no point is listed in a or in b.

#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>

#include "bench/dossier_bench.hpp"
#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "host/review_windows/review_windows.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace db = kal::host::database;
namespace dc = kal::dossier_core;
using kal::Value;

constexpr std::size_t PARCELS = 1000;
constexpr double LIMIT = 0.5;

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "uzycie: bench_dossier_wykaz_egib <plik.gml> <projekt.sqlite> <id projektu>\n";
        return 2;
    }
    kal::bench::register_dossier_standins(argv[2]);
    kal::host::review_windows::register_standin()->echo = false;
    const Value projekt_id(static_cast<std::int64_t>(std::stoll(argv[3])));
    const auto engine = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME)->engine;

    auto start = std::chrono::steady_clock::now();
    {
        kal::console::ConsoleMute quiet;
        const Value extract = kal::register_reader::parse_gml(argv[1]);
    }
    const double parse_s = kal::bench::seconds_since(start);

    Value ids = Value::list();
    {
        db::DbSession session(engine);
        for (const auto& row : session.query_columns(db::Dzialka::info(), {db::col("id")})
                                   .filter(db::col("projekt_id") == projekt_id)
                                   .order_by(db::asc(db::col("id")))
                                   .all()) {
            if (ids.size() < PARCELS) {
                ids.push_back(row.at(0));
            }
        }
    }

    start = std::chrono::steady_clock::now();
    Value mapping;
    {
        kal::console::ConsoleMute quiet;
        mapping = dc::wykonaj_automatyczne_mapowanie_punktow(projekt_id, ids).to_value();
    }
    const double mapping_s = kal::bench::seconds_since(start);

    start = std::chrono::steady_clock::now();
    dc::EgibListCategories categories;
    std::string document;
    {
        kal::console::ConsoleMute quiet;
        categories = dc::zbierz_punkty_do_wykazu_egib_per_dzialka(projekt_id, mapping);
    }
    const double categories_s = kal::bench::seconds_since(start);
    {
        kal::console::ConsoleMute quiet;
        document = dc::generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii(
            projekt_id, categories.punkty_a, categories.punkty_b, categories.punkty_c);
    }
    const double list_s = kal::bench::seconds_since(start);

    const double ratio = parse_s > 0 ? list_s / parse_s : 0.0;
    std::cout << "dzialki: " << ids.size()
              << ", zdarzenia mapowania: " << mapping["wydarzenia"].size() << "\n"
              << "kategorie: a=" << categories.punkty_a.size()
              << ", b=" << categories.punkty_b.size() << ", c=" << categories.punkty_c.size()
              << "; dokument "
              << kal::py::fixed(static_cast<double>(document.size()) / 1048576.0, 2) << " MB\n"
              << "parse_gml:                                  " << kal::py::fixed(parse_s, 2)
              << " s\n"
              << "mapowanie (poza pomiarem):                  " << kal::py::fixed(mapping_s, 2)
              << " s\n"
              << "zbierz_punkty_do_wykazu_egib_per_dzialka:   " << kal::py::fixed(categories_s, 2)
              << " s\n"
              << "z wykazem z kategorii:                      " << kal::py::fixed(list_s, 2)
              << " s\n"
              << "razem: " << kal::py::fixed(ratio, 2) << " x parse_gml (limit "
              << kal::py::fixed(LIMIT, 1) << ")\n";
    const bool listed = !categories.punkty_a.empty() && !categories.punkty_b.empty();
    if (!listed) {
        std::cout << "oczekiwano punktow w kategoriach a i b\n";
    }
    return ratio <= LIMIT && listed ? 0 : 1;
}
