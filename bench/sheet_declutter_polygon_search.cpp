// The free label position of a large parcel: a 1,000 m x 500 m rectangle
// whose representative point and centroid are taken by labels registered
// there, so that the grid search over the whole parcel decides.  Times
// find_label_pos_in_polygon for a parcel-number label at the scales 1:500
// and 1:1000 (a few runs each, the fastest counted) and prints the point
// found, whether the label fits and the number of grid points.
//
//   bench_sheet_declutter_polygon_search [runs, default 3]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>

#include "bench/window_cutter_drawing.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (argc > 2 || runs <= 0) {
        std::cerr << "uzycie: bench_sheet_declutter_polygon_search [liczba przebiegow]\n";
        return 2;
    }
    namespace sd = kal::sketchboard::sheet_declutter;
    kal::bench::register_window_cutter_standins();
    sd::load();
    const auto& cutter = sd::detail::bound().cutter;

    const kal::geom::Geometry parcel = kal::geom::box(0.0, 0.0, 1000.0, 500.0);
    const std::string text = "1234/56";
    for (const int scale : {500, 1000}) {
        const double height = cutter.get_label_text_height("EGDE", scale);
        double best = -1.0;
        std::optional<std::tuple<double, double, bool>> found;
        for (int run = 0; run < runs; ++run) {
            sd::detail::LabelCollisionIndex index = cutter.LabelCollisionIndex();
            for (const kal::geom::Geometry& taken :
                 {parcel.point_on_surface(), parcel.centroid()}) {
                const kal::geom::Coord at = taken.coords().front();
                index.register_label(at.x, at.y, text, height);
            }
            const auto start = std::chrono::steady_clock::now();
            found = sd::detail::find_label_pos_in_polygon(parcel, text, height, 0.0, index);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = best < 0.0 ? seconds : std::min(best, seconds);
        }
        const double step = std::max(1.5 * height, 0.5);
        const double points = std::ceil(1000.0 / step) * std::ceil(500.0 / step);
        if (!found) {
            std::printf(
                "1:%d: wysokosc %.3f, krok %.3f, ~%.0f punktow siatki: brak pozycji, %.3f s\n",
                scale, height, step, points, best);
            return 1;
        }
        const auto [x, y, fits] = *found;
        std::printf(
            "1:%d: wysokosc %.3f, krok %.3f, ~%.0f punktow siatki: (%.3f, %.3f) %s, %.3f s\n",
            scale, height, step, points, x, y, fits ? "miesci sie" : "nie miesci sie", best);
    }
    return 0;
}
