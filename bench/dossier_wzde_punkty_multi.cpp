// The boundary-point change lists of 1,000 parcels of a project seeded from a
// large register file, made from one given point mapping, against
// register_reader's parse_gml of the same file in the same run.
//
//   bench_dossier_wzde_punkty_multi <register.gml> <projekt.sqlite> <projekt id>
//
// The project's new state is the copy of bench_dossier_point_mapping move
// (about 1 % of the boundary points moved).  The run makes the automatic
// mapping of the first 1,000 parcels (not timed: the host hands the mapping
// in), then, in three rounds that alternate so that the load of the machine
// weighs on both alike, times parse_gml of the file (the reference) and
// generuj_wzde_punktow_multi with that mapping: its freshness check, the
// attribute check (its box waived), the split of the events and 1,000
// documents.  Prints every round, the quickest time of each, the documents
// and their events by kind; exit 1 when the quickest change lists take more
// than 1 times the quickest parse, when a round leaves a parcel without a
// document or when no moved point is "modified".

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/dossier_bench.hpp"
#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/database/database.hpp"
#include "host/review_windows/review_windows.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace db = kal::host::database;
namespace dc = kal::dossier_core;
using kal::Value;

constexpr std::size_t PARCELS = 1000;
constexpr int ROUNDS = 3;

/// The processor time of the whole process so far, in seconds.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// The time of one stretch: on the clock and of the processor.
struct Timing {
    double wall = 0.0;
    double cpu = 0.0;
};

template <class Run> Timing timed(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    run();
    return {kal::bench::seconds_since(start), cpu_seconds() - cpu_start};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "uzycie: bench_dossier_wzde_punkty_multi <plik.gml> <projekt.sqlite> <id "
                     "projektu>\n";
        return 2;
    }
    kal::bench::register_dossier_standins(argv[2]);
    kal::host::review_windows::register_standin()->echo = false;
    const Value projekt_id(static_cast<std::int64_t>(std::stoll(argv[3])));
    const auto engine = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME)->engine;

    Value ids = Value::list();
    {
        db::DbSession session(engine);
        for (const auto& row : session.query<db::Dzialka>()
                                   .filter(db::col("projekt_id") == projekt_id)
                                   .order_by(db::asc(db::col("id")))
                                   .all()) {
            if (ids.size() < PARCELS) {
                ids.push_back(Value(*row->id()));
            }
        }
    }

    const auto start = std::chrono::steady_clock::now();
    Value mapping;
    {
        kal::console::ConsoleMute quiet;
        mapping = dc::wykonaj_automatyczne_mapowanie_punktow(projekt_id, ids).to_value();
    }
    const double mapping_s = kal::bench::seconds_since(start);

    dc::GenerujWzdePunktowMultiOptions options;
    options.mapowanie_dane = mapping;
    // The attribute errors are still worked out; the generated register's
    // points lack some attributes, and the box would stop the run.
    options.generuj_mimo_brakow = true;

    double parse_s = 0.0;
    double lists_s = 0.0;
    bool every_round_complete = true;
    std::vector<dc::WzdePunktowDokument> documents;
    for (int round = 1; round <= ROUNDS; ++round) {
        const Timing parse = timed([&] {
            kal::console::ConsoleMute quiet;
            const Value extract = kal::register_reader::parse_gml(argv[1]);
        });
        std::vector<dc::WzdePunktowDokument> made;
        const Timing lists = timed([&] {
            kal::console::ConsoleMute quiet;
            made = dc::generuj_wzde_punktow_multi(projekt_id, ids, options);
        });
        parse_s = round == 1 ? parse.wall : std::min(parse_s, parse.wall);
        lists_s = round == 1 ? lists.wall : std::min(lists_s, lists.wall);
        every_round_complete = every_round_complete && made.size() == ids.size();
        std::cout << "runda " << round << ": parse_gml " << kal::py::fixed(parse.wall, 2)
                  << " s (procesor " << kal::py::fixed(parse.cpu, 2)
                  << " s), generuj_wzde_punktow_multi " << kal::py::fixed(lists.wall, 2)
                  << " s (procesor " << kal::py::fixed(lists.cpu, 2) << " s), " << made.size()
                  << " dokumentow\n";
        // The earlier round's documents go outside the timed stretch.
        documents = std::move(made);
    }

    std::map<std::string, std::size_t> by_kind;
    std::size_t bytes = 0;
    for (const dc::WzdePunktowDokument& document : documents) {
        bytes += document.dokument.size();
        for (const Value& event : document.metadane["mapowanie_punktow"].elements()) {
            ++by_kind[kal::py::py_str(event["typ"])];
        }
    }
    const double ratio = parse_s > 0 ? lists_s / parse_s : 0.0;
    std::cout << "dzialki: " << ids.size() << ", dokumenty: " << documents.size() << " ("
              << kal::py::fixed(static_cast<double>(bytes) / 1048576.0, 1) << " MB)\n"
              << "zdarzenia dokumentow:";
    for (const auto& [kind, count] : by_kind) {
        std::cout << " " << kind << " " << count;
    }
    std::cout << "\n"
              << "mapowanie (poza pomiarem):      " << kal::py::fixed(mapping_s, 2) << " s\n"
              << "parse_gml (najszybsza runda):   " << kal::py::fixed(parse_s, 2) << " s\n"
              << "generuj_wzde_punktow_multi (najszybsza runda): " << kal::py::fixed(lists_s, 2)
              << " s\n"
              << "razem: " << kal::py::fixed(ratio, 2) << " x parse_gml (limit 1.0)\n";
    const bool complete = every_round_complete && by_kind["modified"] > 0;
    if (!complete) {
        std::cout << "oczekiwano dokumentu kazdej dzialki i zdarzen modified\n";
    }
    return ratio <= 1.0 && complete ? 0 : 1;
}
