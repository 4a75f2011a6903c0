// The planner's drawing analysis of a large drawing: times drawing_loader's
// read of a register file, makes the drawing entities with the drawing
// import, edits them as a surveyor would (one vertex of every hundredth
// parcel and building moved 0.5 m, every hundredth boundary point moved
// 0.5 m, 1,000 new boundary points carrying the designation of an existing
// one, 1 m beside it), then times analizuj_bg over them, with a timer for
// each of its parts (the parcels, the buildings, the boundary points, the
// designation collisions) timed again apart.
//
//   bench_ledger_change_outline_analysis <file>
//
// Prints the counts, the times, the ratio of the analysis to the read and
// the peak memory after the read, after the import and at the end; exits 1
// when the analysis takes more than 1 times the read.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "bench/ledger_change_outline_edits.hpp"
#include "bench/timed_read.hpp"
#include "bench/window_cutter_import.hpp"
#include "common/core/console.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace {

namespace lco = kal::operat::ledger_change_outline;
using clock_type = std::chrono::steady_clock;

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_ledger_change_outline_analysis <plik>\n";
        return 2;
    }
    kal::bench::register_planner_standins_and_load();

    const kal::bench::TimedRead read = kal::bench::timed_register_read(argv[1]);
    const double read_peak = peak_mb();

    lco::EntityList entities;
    const auto import_start = clock_type::now();
    entities = kal::bench::import_drawing(argv[1]);
    const double import_s = seconds_since(import_start);
    const double import_peak = peak_mb();
    const kal::bench::PlannerEdits edits = kal::bench::edit_planner_drawing(entities);

    kal::Value analysis;
    double analysis_s = 0.0;
    {
        const kal::console::ConsoleMute mute;
        const auto start = clock_type::now();
        analysis = lco::analizuj_bg(entities);
        analysis_s = seconds_since(start);
    }
    const double analysis_peak = peak_mb();

    // Where the time goes: the parts of the analysis, each timed apart.
    struct Part {
        const char* name;
        double seconds;
        std::size_t records;
    };
    std::vector<Part> parts;
    {
        const kal::console::ConsoleMute mute;
        const auto timed = [&parts](const char* name, auto&& step) {
            const auto start = clock_type::now();
            const std::size_t records = step();
            parts.push_back({name, seconds_since(start), records});
        };
        timed("stan_encji(stary)", [&] { return lco::stan_encji(entities, "stary").size(); });
        timed("analizuj_dzialki", [&] { return lco::analizuj_dzialki(entities).size(); });
        timed("analizuj_budynki", [&] { return lco::analizuj_budynki(entities).size(); });
        timed("analizuj_punkty", [&] { return lco::analizuj_punkty(entities).size(); });
        timed("kolizje_oznaczen_punktow",
              [&] { return lco::kolizje_oznaczen_punktow(entities).size(); });
    }

    std::printf("obiekty: %zu, encje: %zu (dzialki %zu, budynki %zu, punkty graniczne %zu)\n",
                read.records.size(), entities.size(), edits.parcels, edits.buildings, edits.points);
    std::printf("zmiany: %zu dzialek, %zu budynkow, %zu punktow przesunietych o 0.5 m, %zu nowych "
                "punktow\n",
                edits.moved_parcels, edits.moved_buildings, edits.moved_points, edits.new_points);
    std::printf("analiza: %zu dzialek, %zu budynkow, %zu punktow, %zu kolizji oznaczen\n",
                analysis["dzialki"].size(), analysis["budynki"].size(), analysis["punkty"].size(),
                analysis["kolizje_oznaczen"].size());
    for (const Part& part : parts) {
        std::printf("  %-28s %.3f s (%zu)\n", part.name, part.seconds, part.records);
    }
    const double ratio = read.seconds > 0 ? analysis_s / read.seconds : 0.0;
    std::printf("import rysunku: %.3f s\n", import_s);
    std::printf("pamiec szczytowa: po odczycie %.0f MB, po imporcie %.0f MB, po analizie %.0f MB\n",
                read_peak, import_peak, analysis_peak);
    std::printf("odczyt drawing_loader: %.3f s, analizuj_bg: %.3f s, stosunek: %.3f (limit 1.0)\n",
                read.seconds, analysis_s, ratio);
    return ratio <= 1.0 ? 0 : 1;
}
