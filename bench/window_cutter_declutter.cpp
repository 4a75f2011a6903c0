// The label road of a clip run on a large drawing: times drawing_loader's
// read of a register file, makes the drawing entities with the drawing
// import (labels included), shifts every label up by half its height, then times
// the road over the whole drawing with an extent over its western half: the
// surface labels brought into their polygons, an index seeded, the colliding
// labels moved apart, the labels of new and modified objects brought in again.
//
//   bench_window_cutter_declutter <file>
//
// Prints the counts, the times and their ratio; exits 1 when the road takes
// longer than the read.

#include <chrono>
#include <cstdio>
#include <iostream>

#include "bench/timed_read.hpp"
#include "bench/window_cutter_drawing.hpp"
#include "bench/window_cutter_import.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_window_cutter_declutter <plik>\n";
        return 2;
    }
    namespace fb = kal::sketchboard::feature_bridge;
    namespace wc = kal::sketchboard::window_cutter;
    kal::bench::register_import_and_cut_standins();

    const kal::bench::TimedRead read = kal::bench::timed_register_read(argv[1]);
    const fb::EntityList entities = kal::bench::import_drawing(argv[1]);

    const auto [minx, miny, maxx, maxy] = kal::bench::drawing_box(entities);
    std::size_t labels = 0;
    for (const auto& e : entities) {
        if (wc::is_text_label(*e) && !e->points.empty()) {
            e->points[0].second += e->text_height / 2.0;
            e->invalidate_bbox();
            ++labels;
        }
    }
    const auto extent = kal::geom::box(minx - 1.0, miny - 1.0, (minx + maxx) / 2.0, maxy + 1.0);
    const long long colliding = wc::count_colliding_labels(entities);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto road = wc::declutter_sheet_labels(entities, extent);
    const double road_s = std::chrono::duration<double>(clock::now() - start).count();

    const double ratio = read.seconds > 0 ? road_s / read.seconds : 0.0;
    std::printf("obiekty: %zu, encje: %zu, opisy: %zu, kolidujace: %lld\n", read.records.size(),
                entities.size(), labels, colliding);
    std::printf("przesuniete do wielokatow: %lld, rozsuniete: %lld, ponownie: %lld, usuniete: "
                "%lld, odnosniki: %zu\n",
                road.first.moved, road.declutter.moved, road.second.moved,
                road.first.removed + road.second.removed, road.declutter.leaders.size());
    std::printf("odczyt drawing_loader: %.3f s, droga opisow: %.3f s, stosunek: %.3f (limit 1.0)\n",
                read.seconds, road_s, ratio);
    return ratio <= 1.0 ? 0 : 1;
}
