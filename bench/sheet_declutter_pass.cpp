// The legibility pass of a large drawing: times drawing_loader's read of a
// register file, makes the drawing entities with the drawing import (labels,
// land-use and soil-class contours included), then times uczytelnij_mape in
// "replace" mode to an extent over a quarter of the drawing (the
// south-western one): the cut, the classification, the placement of every
// label and the land-use labels.
//
//   bench_sheet_declutter_pass <file>
//
// Prints the counts, the pass's statistics, the time of each stage, the
// times and their ratio; exits 1 when the pass takes more than 2 times the
// read.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/timed_read.hpp"
#include "bench/window_cutter_drawing.hpp"
#include "bench/window_cutter_import.hpp"
#include "common/core/log.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_sheet_declutter_pass <plik>\n";
        return 2;
    }
    namespace fb = kal::sketchboard::feature_bridge;
    namespace sd = kal::sketchboard::sheet_declutter;
    kal::bench::register_import_and_cut_standins();
    sd::load();

    const kal::bench::TimedRead read = kal::bench::timed_register_read(argv[1]);
    const fb::EntityList entities = kal::bench::import_drawing(argv[1]);

    const auto [minx, miny, maxx, maxy] = kal::bench::drawing_box(entities);
    const kal::geom::Geometry extent =
        kal::geom::box(minx - 1.0, miny - 1.0, (minx + maxx) / 2.0, (miny + maxy) / 2.0);
    sd::LegibilityOptions options;
    options.klasouzytki_mode = kal::Value("replace");

    using clock = std::chrono::steady_clock;
    std::vector<std::pair<std::string, clock::time_point>> stages;
    options.progress_callback = [&stages](const std::string& text, int) {
        stages.emplace_back(text, clock::now());
    };
    std::vector<std::string> lines;
    const kal::log::Handler previous = kal::log::set_handler(
        [&lines](const std::string& logger, kal::log::Level, const std::string& message) {
            if (logger == sd::MODULE_NAME) {
                lines.push_back(message);
            }
        });
    const auto start = clock::now();
    const sd::LegibilityResult result = sd::uczytelnij_mape(entities, extent, options);
    const auto end = clock::now();
    kal::log::set_handler(previous);
    const double pass_s = std::chrono::duration<double>(end - start).count();

    const double ratio = read.seconds > 0 ? pass_s / read.seconds : 0.0;
    std::printf("obiekty: %zu, encje: %zu, wynik: %zu\n", read.records.size(), entities.size(),
                result.entities.size());
    for (const auto& line : lines) {
        std::printf("  %s\n", line.c_str());
    }
    for (const auto& [name, value] : result.stats.items()) {
        std::printf("  %s: %lld\n", name.c_str(), static_cast<long long>(value));
    }
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const auto until = i + 1 < stages.size() ? stages[i + 1].second : end;
        std::printf("  %-36s %.3f s\n", stages[i].first.c_str(),
                    std::chrono::duration<double>(until - stages[i].second).count());
    }
    std::printf(
        "odczyt drawing_loader: %.3f s, uczytelnij_mape: %.3f s, stosunek: %.3f (limit 2.0)\n",
        read.seconds, pass_s, ratio);
    return ratio <= 2.0 ? 0 : 1;
}
