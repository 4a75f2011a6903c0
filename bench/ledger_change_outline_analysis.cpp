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

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench/timed_read.hpp"
#include "bench/window_cutter_import.hpp"
#include "common/core/console.hpp"
#include "common/value/py.hpp"
#include "host/area_balance_window/area_balance_window.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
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

/// Keeps the register state of an entity and marks it modified.
void mark_modified(lco::Entity& ent) {
    if (ent.gml_original_points.empty()) {
        ent.gml_original_points = ent.points;
    }
    if (!kal::py::truthy(ent.gml_original_attributes)) {
        ent.gml_original_attributes = ent.gml_attributes;
    }
    ent.gml_status = "modified";
}

/// Moves the first vertex (and the closing one, when the outline repeats it)
/// 0.5 m along the first edge.
void move_first_vertex(lco::PointList& points) {
    if (points.size() < 2) {
        return;
    }
    const auto first = points.front();
    const double dx = points[1].first - first.first;
    const double dy = points[1].second - first.second;
    const double length = std::hypot(dx, dy);
    if (length <= 0.0) {
        return;
    }
    const std::pair<double, double> moved{first.first + 0.5 * dx / length, first.second + 0.5 * dy / length};
    if (points.back() == first) {
        points.back() = moved;
    }
    points.front() = moved;
}

struct Edits {
    std::size_t parcels = 0;
    std::size_t buildings = 0;
    std::size_t points = 0;
    std::size_t moved_parcels = 0;
    std::size_t moved_buildings = 0;
    std::size_t moved_points = 0;
    std::size_t new_points = 0;
};

Edits edit_drawing(lco::EntityList& entities) {
    Edits edits;
    std::vector<lco::EntityPtr> designated;
    for (const lco::EntityPtr& ent : entities) {
        if (!lco::is_main(*ent) || ent->points.empty()) {
            continue;
        }
        if (ent->gml_code == "EGDE") {
            if (edits.parcels++ % 100 == 0) {
                mark_modified(*ent);
                move_first_vertex(ent->points);
                ent->invalidate_bbox();
                ++edits.moved_parcels;
            }
        } else if (ent->gml_code == "EGBU") {
            if (edits.buildings++ % 100 == 0) {
                mark_modified(*ent);
                move_first_vertex(ent->points);
                ent->invalidate_bbox();
                ++edits.moved_buildings;
            }
        } else if (ent->gml_code == "EGPG") {
            if (edits.points++ % 100 == 0) {
                mark_modified(*ent);
                ent->points.front().first += 0.3;
                ent->points.front().second += 0.4;
                ent->invalidate_bbox();
                ++edits.moved_points;
            }
            if (ent->gml_attributes.is_map() && ent->gml_attributes.contains("id_punktu")) {
                designated.push_back(ent);
            }
        }
    }
    // 1,000 new points spread over the designated ones, each repeating the
    // designation of the point it stands 1 m beside.
    const std::size_t wanted = designated.empty() ? 0 : 1000;
    for (std::size_t k = 0; k < wanted; ++k) {
        const lco::Entity& source = *designated[k * designated.size() / wanted];
        auto point = kal::host::sheet_items::make_entity();
        point->entity_type = source.entity_type;
        point->gml_code = "EGPG";
        point->gml_status = "new";
        point->gml_przestrzen_nazw = source.gml_przestrzen_nazw;
        point->gml_local_id = "nowy_punkt_" + std::to_string(k + 1);
        point->points = {{source.points.front().first + 1.0, source.points.front().second}};
        point->gml_attributes = kal::Value::map({{"id_punktu", source.gml_attributes["id_punktu"]}});
        entities.push_back(point);
        ++edits.new_points;
    }
    return edits;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_ledger_change_outline_analysis <plik>\n";
        return 2;
    }
    kal::bench::register_import_and_cut_standins();
    kal::host::building_sheet_choices::register_standin();
    kal::host::planning_adapter::register_standin();
    kal::host::area_balance_window::register_standin();
    kal::host::ellipsoid_area::register_standin();
    lco::load();
    kal::operat::ledger_schema_outline::load();

    const kal::bench::TimedRead read = kal::bench::timed_register_read(argv[1]);
    const double read_peak = peak_mb();

    lco::EntityList entities;
    const auto import_start = clock_type::now();
    entities = kal::bench::import_drawing(argv[1]);
    const double import_s = seconds_since(import_start);
    const double import_peak = peak_mb();
    const Edits edits = edit_drawing(entities);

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
        timed("stan_encji(stary)", [&] {
            return lco::stan_encji(entities, "stary").size();
        });
        timed("analizuj_dzialki", [&] { return lco::analizuj_dzialki(entities).size(); });
        timed("analizuj_budynki", [&] { return lco::analizuj_budynki(entities).size(); });
        timed("analizuj_punkty", [&] { return lco::analizuj_punkty(entities).size(); });
        timed("kolizje_oznaczen_punktow", [&] { return lco::kolizje_oznaczen_punktow(entities).size(); });
    }

    std::printf("obiekty: %zu, encje: %zu (dzialki %zu, budynki %zu, punkty graniczne %zu)\n",
                read.records.size(), entities.size(), edits.parcels, edits.buildings, edits.points);
    std::printf("zmiany: %zu dzialek, %zu budynkow, %zu punktow przesunietych o 0.5 m, %zu nowych punktow\n",
                edits.moved_parcels, edits.moved_buildings, edits.moved_points, edits.new_points);
    std::printf("analiza: %zu dzialek, %zu budynkow, %zu punktow, %zu kolizji oznaczen\n",
                analysis["dzialki"].size(), analysis["budynki"].size(), analysis["punkty"].size(),
                analysis["kolizje_oznaczen"].size());
    for (const Part& part : parts) {
        std::printf("  %-28s %.3f s (%zu)\n", part.name, part.seconds, part.records);
    }
    const double ratio = read.seconds > 0 ? analysis_s / read.seconds : 0.0;
    std::printf("import rysunku: %.3f s\n", import_s);
    std::printf("pamiec szczytowa: po odczycie %.0f MB, po imporcie %.0f MB, po analizie %.0f MB\n", read_peak,
                import_peak, analysis_peak);
    std::printf("odczyt drawing_loader: %.3f s, analizuj_bg: %.3f s, stosunek: %.3f (limit 1.0)\n", read.seconds,
                analysis_s, ratio);
    return ratio <= 1.0 ? 0 : 1;
}
