// The cut of a large drawing to a sheet extent: reads a register file with
// drawing_loader (timed), makes the drawing entities, adds 1,000 overhead
// line axes with 10,000 poles, then times the cut of the whole drawing to an
// extent over a quarter of it (the south-western one) and the label
// suggestions for the kept objects with a new collision index.
//
//   bench_window_cutter_clip <file>
//
// Prints the times and their ratio; exits 1 when the cut and the
// suggestions take more than 3 times the read.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "bench/window_cutter_drawing.hpp"
#include "common/core/console.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_window_cutter_clip <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace wc = kal::sketchboard::window_cutter;
    kal::bench::register_window_cutter_standins();

    using clock = std::chrono::steady_clock;
    const auto read_start = clock::now();
    kal::sketchboard::drawing_loader::RORIZUImporter reader;
    kal::sketchboard::drawing_loader::ObjectList records;
    {
        kal::console::ConsoleMute mute;
        records = reader.import_file(argv[1]);
    }
    const double read_s = std::chrono::duration<double>(clock::now() - read_start).count();

    auto entities = dp::entities_from_register_objects(records);
    const auto [minx, miny, maxx, maxy] = kal::bench::drawing_box(entities);
    // 1,000 straight overhead axes across the drawing, ten poles on each.
    const double step_y = (maxy - miny) / 1001.0;
    for (int i = 0; i < 1000; ++i) {
        const double y = miny + step_y * (i + 1);
        auto axis = kal::host::sheet_items::make_entity();
        axis->entity_type = "LWPOLYLINE";
        axis->gml_code = "SUEP";
        axis->gml_local_id = "bench-axis-" + std::to_string(i);
        axis->gml_attributes.set("przebieg", "n");
        axis->points = {{minx, y}, {maxx, y}};
        entities.push_back(axis);
        for (int j = 0; j < 10; ++j) {
            auto pole = kal::host::sheet_items::make_entity();
            pole->entity_type = "POINT";
            pole->gml_code = "SUPP";
            pole->points = {{minx + (maxx - minx) * j / 9.0, y}};
            entities.push_back(pole);
        }
    }
    const auto extent =
        kal::geom::box(minx - 1.0, miny - 1.0, (minx + maxx) / 2.0, (miny + maxy) / 2.0);

    const auto clip_start = clock::now();
    const auto [kept, removed] = wc::classify_and_clip(entities, extent);
    const double clip_s = std::chrono::duration<double>(clock::now() - clip_start).count();
    const auto labels_start = clock::now();
    wc::LabelCollisionIndex index;
    const auto suggestions = wc::analyze_labels(kept, removed, extent, entities, {&index});
    const double labels_s = std::chrono::duration<double>(clock::now() - labels_start).count();
    const double ratio = read_s > 0 ? (clip_s + labels_s) / read_s : 0.0;
    std::printf("obiekty: %zu, encje: %zu, zachowane: %zu, usuniete: %zu, sugerowane opisy: %zu\n",
                records.size(), entities.size(), kept.size(), removed.size(), suggestions.size());
    std::printf("odczyt drawing_loader: %.3f s, przyciecie: %.3f s, opisy: %.3f s, stosunek: %.3f "
                "(limit 3.0)\n",
                read_s, clip_s, labels_s, ratio);
    return ratio <= 3.0 ? 0 : 1;
}
