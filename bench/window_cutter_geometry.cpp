// The geometry conversions of the cut to a sheet extent on a large register
// file: reads the file with drawing_loader (timed), makes the drawing
// entities, then times, for every entity, its planar geometry, its simple
// parts and both coverage verdicts against an extent over the western half
// of the drawing (the safe-cover test against the prepared extent, and the
// boundary-along-the-extent test).
//
//   bench_window_cutter_geometry <file>
//
// Prints both times and their ratio; exits 1 when the conversions take more
// than the read.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "bench/timed_read.hpp"
#include "bench/window_cutter_drawing.hpp"
#include "common/core/console.hpp"
#include "common/geom/index.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_window_cutter_geometry <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace wc = kal::sketchboard::window_cutter;
    kal::bench::register_window_cutter_standins();

    using clock = std::chrono::steady_clock;
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);

    const auto entities = dp::entities_from_register_objects(records);
    const auto [minx, miny, maxx, maxy] = kal::bench::drawing_box(entities);
    const auto extent = kal::geom::box(minx - 1.0, miny - 1.0, (minx + maxx) / 2.0, maxy + 1.0);

    const auto convert_start = clock::now();
    const kal::geom::Prepared prepared(extent);
    std::size_t converted = 0, parts = 0, covered = 0, along = 0;
    for (const auto& e : entities) {
        const auto geometry = wc::entity_to_geometry(*e);
        if (!geometry) {
            continue;
        }
        ++converted;
        parts += wc::flatten_geometry(&*geometry).size();
        covered += wc::extent_safely_covers_geometry(*e, *geometry, prepared) ? 1 : 0;
        along += wc::surface_boundary_overlaps_extent(*e, *geometry, extent) ? 1 : 0;
    }
    const double convert_s = std::chrono::duration<double>(clock::now() - convert_start).count();
    const double ratio = read_s > 0 ? convert_s / read_s : 0.0;
    std::printf(
        "obiekty: %zu, encje: %zu, z geometria: %zu, czesci: %zu, w zakresie: %zu, brzeg wzdluz "
        "zakresu: %zu\n",
        records.size(), entities.size(), converted, parts, covered, along);
    std::printf(
        "odczyt drawing_loader: %.3f s, geometria i pokrycie: %.3f s, stosunek: %.3f (limit 1.0)\n",
        read_s, convert_s, ratio);
    return ratio <= 1.0 ? 0 : 1;
}
