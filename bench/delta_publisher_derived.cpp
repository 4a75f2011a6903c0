// The derived versions of the differential export on a large register file:
// reads the file with drawing_loader (timed), makes the drawing entities and
// modifies every hundredth parcel (its first vertex moved 0.3 m along its
// first edge, together with a boundary point of the file put there; a
// neighbour parcel across that edge and a land-use contour over the neighbour
// are added with a vertex at the former position), then times the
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
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_delta_publisher_derived <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dpd = kal::sketchboard::delta_publisher::detail;
    kal::bench::load_delta_publisher(true);

    using clock = std::chrono::steady_clock;
    const auto seconds_since = [](clock::time_point start) {
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);
    auto entities = dp::entities_from_register_objects(records);
    records.clear();

    // Every hundredth parcel: its first vertex and a boundary point of the
    // file (put there first, as its position at import) move 0.3 m along the
    // parcel's first edge.
    dp::EntityList free_points;
    dp::EntityList free_contours;
    for (const auto& ent : entities) {
        if (ent->gml_status == "from_gml" && ent->gml_code == "EGPG" && ent->points.size() == 1) {
            free_points.push_back(ent);
        } else if (ent->gml_status == "from_gml" && ent->gml_code == "EGUG") {
            free_contours.push_back(ent);
        }
    }
    dp::EntityList changed;
    dp::EntityList added;
    std::size_t parcels = 0;
    for (const auto& ent : entities) {
        if (ent->gml_status != "from_gml" || ent->gml_code != "EGDE" || ent->points.size() < 3 ||
            parcels++ % 100 != 0 || changed.size() * 6 >= free_points.size() ||
            changed.size() >= free_contours.size()) {
            continue;
        }
        const auto before = ent->points[0];
        const auto next = ent->points[1];
        const double dx = next.first - before.first;
        const double dy = next.second - before.second;
        const double length = std::hypot(dx, dy);
        if (length < 1.0) {
            continue;
        }
        const std::pair<double, double> after{before.first + 0.3 * dx / length,
                                              before.second + 0.3 * dy / length};
        // The neighbour across the first edge and a land-use contour over
        // it, both with a vertex at the moved one's former position.
        double cx = 0.0;
        double cy = 0.0;
        for (const auto& [x, y] : ent->points) {
            cx += x / static_cast<double>(ent->points.size());
            cy += y / static_cast<double>(ent->points.size());
        }
        double px = -dy / length * 10.0;
        double py = dx / length * 10.0;
        if ((before.first + px - cx) * px + (before.second + py - cy) * py < 0.0) {
            px = -px;
            py = -py;
        }
        const dpd::PointList ring = {before,
                                     next,
                                     {next.first + px, next.second + py},
                                     {before.first + px, before.second + py},
                                     before};
        auto neighbour = ent->clone();
        neighbour->gml_local_id += "-sasiad";
        neighbour->points = ring;
        neighbour->gml_original_points = ring;
        auto contour = free_contours[changed.size()]->clone();
        contour->gml_local_id += "-sasiad";
        contour->points = ring;
        contour->gml_original_points = ring;
        added.push_back(neighbour);
        added.push_back(contour);

        ent->points[0] = after;
        if (ent->points.back() == before) {
            ent->points.back() = after;
        }
        ent->gml_status = "modified";
        const auto& point = free_points[changed.size() * 6];
        point->gml_original_points = {before};
        point->points = {after};
        point->gml_status = "modified";
        changed.push_back(ent);
    }
    entities.insert(entities.end(), added.begin(), added.end());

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
        objects =
            dpd::build_standard_objects(set, {}, "PL.PZGIK.BENCH", "2025-03-01T12:00:00", options);
        standard_s = seconds_since(start);
    }
    const double total_s = neighbours_s + contours_s + support_s + standard_s;
    const double ratio = read_s > 0 ? total_s / read_s : 0.0;
    std::printf("encje: %zu, dzialki: %zu, zmienione dzialki: %zu, syntetyczni sasiedzi: %zu, "
                "syntetyczne kontury: "
                "%zu, punkty wspierajace: %zu, obiekty zestawu: %zu\n",
                entities.size(), parcels, changed.size(), neighbours.size(), contours.size(),
                support.first.size(), objects.size());
    std::printf("odczyt drawing_loader: %.3f s; sasiedzi %.3f s, kontury %.3f s, punkty %.3f s, "
                "zestaw %.3f s; "
                "razem %.3f s, stosunek: %.3f (limit 1.0)\n",
                read_s, neighbours_s, contours_s, support_s, standard_s, total_s, ratio);
    return ratio <= 1.0 && !changed.empty() && objects.size() >= changed.size() ? 0 : 1;
}
