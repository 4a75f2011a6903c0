// The derived versions of the differential export on a large register file:
// reads the file with drawing_loader (timed), makes the drawing entities and
// modifies every hundredth parcel (its first vertex moved 0.3 m along its
// first edge, together with a boundary point standing there), then times the
// synthetic neighbour versions, the synthetic contour versions, the
// supporting boundary points of the changed parcels and their neighbours, and
// the standard object set of all of them, as the area mode of the export
// builds it.
//
//   bench_delta_publisher_derived <file>
//
// Prints the times and their ratio to the read; exits 1 when the four take
// longer than the read together.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "bench/delta_publisher_standins.hpp"
#include "bench/timed_read.hpp"
#include "common/core/console.hpp"
#include "sketchboard/delta_publisher/internal.hpp"
#include "sketchboard/delta_publisher/register_entities.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_delta_publisher_derived <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dpd = kal::sketchboard::delta_publisher::detail;
    kal::bench::register_delta_publisher_standins();
    dp::load();

    using clock = std::chrono::steady_clock;
    const auto seconds_since = [](clock::time_point start) {
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);
    const auto entities = dp::entities_from_register_objects(records);
    records.clear();

    // Every hundredth parcel: its first vertex and the boundary point written
    // last before it (put there first, as its position at import) move 0.3 m
    // along the parcel's first edge.
    dp::EntityList changed;
    dp::EntityPtr last_point;
    std::size_t parcels = 0;
    for (const auto& ent : entities) {
        if (ent->gml_status != "from_gml") {
            continue;
        }
        if (ent->gml_code == "EGPG" && !ent->points.empty()) {
            last_point = ent;
            continue;
        }
        if (ent->gml_code != "EGDE" || ent->points.size() < 3 || parcels++ % 100 != 0 || !last_point) {
            continue;
        }
        const auto before = ent->points[0];
        const auto next = ent->points[1];
        const double length = std::hypot(next.first - before.first, next.second - before.second);
        if (length < 1.0) {
            continue;
        }
        const std::pair<double, double> after{before.first + 0.3 * (next.first - before.first) / length,
                                              before.second + 0.3 * (next.second - before.second) / length};
        ent->points[0] = after;
        if (ent->points.back() == before) {
            ent->points.back() = after;
        }
        ent->gml_status = "modified";
        last_point->gml_original_points = {before};
        last_point->points = {after};
        last_point->gml_status = "modified";
        changed.push_back(ent);
        last_point = nullptr;
    }

    dp::EntityList neighbours;
    dp::EntityList contours;
    std::pair<dp::EntityList, dpd::StatusOverrides> support;
    std::vector<dpd::GMLObjectPtr> objects;
    double neighbours_s = 0.0;
    double contours_s = 0.0;
    double support_s = 0.0;
    double standard_s = 0.0;
    {
        kal::console::ConsoleMute mute;
        auto start = clock::now();
        neighbours = dpd::build_synthetic_modified_neighbors(changed, entities);
        neighbours_s = seconds_since(start);

        start = clock::now();
        contours = dpd::build_synthetic_modified_kontury(changed, entities);
        contours_s = seconds_since(start);

        start = clock::now();
        dp::EntityList parcels_out = changed;
        parcels_out.insert(parcels_out.end(), neighbours.begin(), neighbours.end());
        support = dpd::collect_supporting_boundary_points(parcels_out, entities);
        support_s = seconds_since(start);

        start = clock::now();
        dp::EntityList set = parcels_out;
        set.insert(set.end(), contours.begin(), contours.end());
        set.insert(set.end(), support.first.begin(), support.first.end());
        dpd::StandardObjectsOptions options;
        options.status_overrides = &support.second;
        options.zurovide_empty_building_parcel_refs = true;
        objects = dpd::build_standard_objects(set, {}, "PL.PZGIK.BENCH", "2025-03-01T12:00:00", options);
        standard_s = seconds_since(start);
    }
    const double total_s = neighbours_s + contours_s + support_s + standard_s;
    const double ratio = read_s > 0 ? total_s / read_s : 0.0;
    std::printf("encje: %zu, dzialki: %zu, zmienione dzialki: %zu, syntetyczni sasiedzi: %zu, syntetyczne kontury: "
                "%zu, punkty wspierajace: %zu, obiekty zestawu: %zu\n",
                entities.size(), parcels, changed.size(), neighbours.size(), contours.size(), support.first.size(),
                objects.size());
    std::printf("odczyt drawing_loader: %.3f s; sasiedzi %.3f s, kontury %.3f s, punkty %.3f s, zestaw %.3f s; "
                "razem %.3f s, stosunek: %.3f (limit 1.0)\n",
                read_s, neighbours_s, contours_s, support_s, standard_s, total_s, ratio);
    return ratio <= 1.0 && !changed.empty() && objects.size() >= changed.size() ? 0 : 1;
}
