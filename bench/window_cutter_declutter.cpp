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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "bench/feature_bridge_drawing.hpp"
#include "bench/timed_read.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "host/dash_offsets/dash_offsets.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_ledger/lot_ledger.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/oval_outline/oval_outline.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "host/utility_caption_text/utility_caption_text.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/window_cutter/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_window_cutter_declutter <plik>\n";
        return 2;
    }
    namespace fb = kal::sketchboard::feature_bridge;
    namespace wc = kal::sketchboard::window_cutter;
    kal::bench::register_feature_bridge_standins();
    kal::host::zoning_plan_reader::register_standin();
    kal::host::height_caption_sharing::register_standin();
    kal::host::older_schema_preview::register_standin();
    kal::host::utility_height_merge::register_standin();
    kal::host::landuse_areas::register_standin();
    kal::host::lot_ledger::register_standin();
    kal::host::utility_caption_text::register_standin();
    kal::host::caption_metrics::register_standin();
    kal::host::oval_outline::register_standin();
    kal::host::multipart_marks::register_standin();
    kal::host::sheet_reader::register_standin();
    kal::host::dash_offsets::register_standin();
    kal::host::aerial_line_stations::register_standin();
    wc::load();

    const kal::bench::TimedRead read = kal::bench::timed_register_read(argv[1]);
    fb::GmlFileImporter importer;
    fb::EntityList entities;
    {
        const kal::console::ConsoleMute mute;
        entities = importer.import_gml(argv[1]);
    }

    std::size_t labels = 0;
    double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
    for (const auto& e : entities) {
        for (const auto& [x, y] : e->points) {
            minx = std::min(minx, x), maxx = std::max(maxx, x);
            miny = std::min(miny, y), maxy = std::max(maxy, y);
        }
        if ((e->entity_type == "TEXT" || e->entity_type == "MTEXT") && !e->points.empty()) {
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
