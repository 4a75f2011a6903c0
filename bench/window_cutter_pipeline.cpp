// The whole clip of a large drawing: times drawing_loader's read of a
// register file, makes the drawing entities with the drawing import (labels,
// land-use and soil-class contours included), then times clip_to_extent in
// "replace" mode to an extent over a quarter of the drawing (the
// south-western one): the cut, the label passes, the land-use labels, the
// frame and the label check.
//
//   bench_window_cutter_pipeline <file>
//
// Prints the counts, the run's statistics, the times and their ratio; exits
// 1 when the clip takes more than 2 times the read.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/timed_read.hpp"
#include "bench/window_cutter_drawing.hpp"
#include "bench/window_cutter_import.hpp"
#include "host/trimmed_caption_overlap/trimmed_caption_overlap.hpp"
#include "host/trimmed_caption_review/trimmed_caption_review.hpp"
#include "sketchboard/window_cutter/clip_pipeline.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_window_cutter_pipeline <plik>\n";
        return 2;
    }
    namespace fb = kal::sketchboard::feature_bridge;
    namespace wc = kal::sketchboard::window_cutter;
    kal::bench::register_import_and_cut_standins();
    kal::host::trimmed_caption_review::register_standin();
    kal::host::trimmed_caption_overlap::register_standin();

    const kal::bench::TimedRead read = kal::bench::timed_register_read(argv[1]);
    const fb::EntityList entities = kal::bench::import_drawing(argv[1]);

    // What the land-use labels work on: outlines and labels of parcels and contours.
    std::map<std::string, std::pair<long long, long long>> by_code;
    for (const auto& e : entities) {
        if (e->gml_code == "EGDE" || e->gml_code == "EGUG" || e->gml_code == "EGKK") {
            const bool text = e->entity_type == "TEXT" || e->entity_type == "MTEXT";
            auto& counts = by_code[e->gml_code];
            (text ? counts.second : counts.first) += e->is_decoration ? 0 : 1;
        }
    }
    const auto [minx, miny, maxx, maxy] = kal::bench::drawing_box(entities);
    wc::ClipPipelineOptions options;
    options.extent_polygon =
        kal::geom::box(minx - 1.0, miny - 1.0, (minx + maxx) / 2.0, (miny + maxy) / 2.0);
    options.klasouzytki_mode = wc::KLASOUZYTKI_MODE_REPLACE;

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    // The time at which each stage report came (the running decluttering reports are left out).
    std::vector<std::pair<std::string, clock::time_point>> stages;
    options.progress_callback = [&stages](const std::string& text, int) {
        if (text.rfind("Rozplatanie etykiet ", 0) != 0) {
            stages.emplace_back(text, clock::now());
        }
    };
    const wc::ClipResult result = wc::clip_to_extent(entities, options);
    const double clip_s = std::chrono::duration<double>(clock::now() - start).count();

    const double ratio = read.seconds > 0 ? clip_s / read.seconds : 0.0;
    std::printf("obiekty: %zu, encje: %zu, wynik: %zu\n", read.records.size(), entities.size(),
                result.entities.size());
    for (const auto& [code, counts] : by_code) {
        std::printf("%s: obrysy %lld, opisy %lld\n", code.c_str(), counts.first, counts.second);
    }
    for (const auto& [name, value] : result.stats.items()) {
        std::printf("  %s: %lld\n", name.c_str(), value);
    }
    for (std::size_t i = 0; i + 1 < stages.size(); ++i) {
        std::printf("  %-36s %.3f s\n", stages[i].first.c_str(),
                    std::chrono::duration<double>(stages[i + 1].second - stages[i].second).count());
    }
    std::printf(
        "odczyt drawing_loader: %.3f s, clip_to_extent: %.3f s, stosunek: %.3f (limit 2.0)\n",
        read.seconds, clip_s, ratio);
    return ratio <= 2.0 ? 0 : 1;
}
