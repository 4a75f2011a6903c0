// The land-use label groups of a generated drawing, built with the contour
// candidates found through STR-trees and by the plain scans of every
// contour, in one process.  The drawing is a square grid of parcels of
// 20 x 20 m, each with one land-use contour (shifted half a parcel east,
// so it meets two parcels) and one soil-class contour (shifted half a parcel
// north); every second parcel stores its land-use rows, the others take
// them from the contours.  The extent leaves out one row of parcels at each
// side.
//
//   bench_window_cutter_landuse_groups [parcels per side]
//
// Prints both times, the number of groups and the ratio; exits 1 when the
// two builds give different groups, or when the indexed build is slower
// than the plain one.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/window_cutter_drawing.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/landuse_groups.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace {

namespace wc = kal::sketchboard::window_cutter;
using kal::Value;

constexpr double CELL = 20.0;

wc::EntityPtr contour(const char* code, const std::string& id, double x, double y,
                      Value attributes) {
    wc::EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = "LWPOLYLINE";
    e->is_closed = true;
    e->gml_code = code;
    e->gml_local_id = id;
    e->points = {{x, y}, {x + CELL, y}, {x + CELL, y + CELL}, {x, y + CELL}};
    e->gml_attributes = std::move(attributes);
    return e;
}

std::vector<wc::EntityPtr> drawing(int side) {
    const char* uses[] = {"R", "B", "ps", "Ls", "W"};
    const char* classes[] = {"IIIa", "IVb", "V"};
    std::vector<wc::EntityPtr> entities;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            const int n = i * side + j;
            const double x = CELL * i;
            const double y = CELL * j;
            const char* use = uses[n % 5];
            const char* soil = classes[n % 3];
            const std::string id = std::to_string(n);
            Value parcel = Value::map();
            if (n % 2 == 0) {
                parcel = Value::map(
                    {{"klasouzytki",
                      Value::list({Value::map({{"OFU", Value(use)},
                                               {"OZU", Value(n % 5 == 0 ? "R" : "")},
                                               {"OZK", Value(n % 5 == 0 ? soil : "")}})})}});
            }
            entities.push_back(contour("EGDE", "D" + id, x, y, std::move(parcel)));
            entities.push_back(
                contour("EGUG", "U" + id, x + CELL / 2, y, Value::map({{"OFU", Value(use)}})));
            entities.push_back(contour("EGKK", "K" + id, x, y + CELL / 2,
                                       Value::map({{"OZU", Value("R")}, {"OZK", Value(soil)}})));
        }
    }
    return entities;
}

struct Run {
    double seconds = 0.0;
    wc::KlasouzytekGroupMap groups;
};

Run build(const std::vector<wc::EntityPtr>& entities, const kal::geom::Geometry& extent,
          wc::detail::CandidateSearch search) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    run.groups = wc::detail::build_klasouzytek_groups(entities, extent, {}, search);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

bool same_groups(const wc::KlasouzytekGroupMap& a, const wc::KlasouzytekGroupMap& b) {
    if (a.keys() != b.keys()) {
        return false;
    }
    auto other = b.begin();
    for (const wc::KlasouzytekGroup& group : a) {
        if (group.text != other->text || group.fragments.size() != other->fragments.size() ||
            group.full_relation_area != other->full_relation_area) {
            return false;
        }
        ++other;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 100;
    if (side < 3) {
        std::fprintf(
            stderr, "uzycie: bench_window_cutter_landuse_groups [dzialki na bok, co najmniej 3]\n");
        return 2;
    }
    kal::bench::register_window_cutter_standins();

    const std::vector<wc::EntityPtr> entities = drawing(side);
    const kal::geom::Geometry extent =
        kal::geom::box(CELL, CELL, CELL * (side - 1), CELL * (side - 1));
    const Run indexed = build(entities, extent, wc::detail::CandidateSearch::spatial_index);
    const Run plain = build(entities, extent, wc::detail::CandidateSearch::plain_scan);
    const bool same = same_groups(indexed.groups, plain.groups);
    std::printf("dzialki: %d, grupy: %zu\n", side * side, indexed.groups.size());
    std::printf("z indeksem: %.3f s, bez indeksu: %.3f s, stosunek %.1f\n", indexed.seconds,
                plain.seconds, plain.seconds / (indexed.seconds > 0.0 ? indexed.seconds : 1e-9));
    if (!same) {
        std::fprintf(stderr, "grupy z indeksem i bez niego roznia sie\n");
        return 1;
    }
    return indexed.seconds <= plain.seconds ? 0 : 1;
}
