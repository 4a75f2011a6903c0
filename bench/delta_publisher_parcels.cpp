// The parcel lists and recalculations on a large register file, for the
// differential-export benchmark: reads the file with drawing_loader (timed),
// makes the drawing entities, changes every hundredth parcel (one vertex
// moved 0.5 m) and every hundredth boundary point (moved 0.3 m), then times
// the skipped-parcel list, the parcel choice list, the area list and both
// recalculations (area and land-use rows) for every parcel of the area list.
//
//   bench_delta_publisher_parcels <file>
//
// Prints the times and their ratio to the read; exits 1 when the lists and
// recalculations together take more than half the read.

#include <chrono>
#include <cstdio>
#include <iostream>

#include "bench/delta_publisher_standins.hpp"
#include "bench/timed_read.hpp"
#include "common/core/console.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_delta_publisher_parcels <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dpd = kal::sketchboard::delta_publisher::detail;
    kal::bench::load_delta_publisher();

    using clock = std::chrono::steady_clock;
    const auto seconds = [](clock::time_point since) {
        return std::chrono::duration<double>(clock::now() - since).count();
    };
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);

    auto entities = dp::entities_from_register_objects(records);
    std::size_t parcels = 0;
    std::size_t points = 0;
    std::size_t changed_parcels = 0;
    std::size_t changed_points = 0;
    for (const auto& ent : entities) {
        if (ent->gml_status != "from_gml" || ent->points.empty()) {
            continue;
        }
        if (dpd::entity_is_egib_parcel(*ent) && parcels++ % 100 == 0) {
            ent->gml_status = "modified";
            ent->points[ent->points.size() / 2].first += 0.5;
            ++changed_parcels;
        } else if (dpd::entity_is_egib_boundary_point(*ent) && points++ % 100 == 0) {
            ent->gml_status = "modified";
            ent->points[0].second += 0.3;
            ++changed_points;
        }
    }

    const auto timed = [&](auto&& step) {
        const auto start = clock::now();
        const auto size = step();
        return std::make_pair(seconds(start), size);
    };
    const auto [skipped_s, skipped] =
        timed([&] { return dp::znajdz_pomijane_dzialki_egib(entities).size(); });
    const auto [choices_s, choices] =
        timed([&] { return dp::znajdz_dzialki_egib_do_wyboru(entities).size(); });
    kal::Value keys = kal::Value::list();
    const auto [areas_s, areas] = timed([&] {
        const auto rows = dp::znajdz_dzialki_egib_do_przeliczenia_pola(entities);
        for (const auto& row : rows) {
            keys.push_back(row["key"]);
        }
        return rows.size();
    });
    const auto [recalc_s, recalculated] =
        timed([&] { return dp::zastosuj_przeliczenie_pola_dzialek_egib(entities, keys).size(); });
    const auto [landuse_s, updated] = timed(
        [&] { return dp::zastosuj_aktualizacje_klasouzytkow_egib(entities, keys, keys).size(); });
    const double total_s = skipped_s + choices_s + areas_s + recalc_s + landuse_s;
    const double ratio = read_s > 0 ? total_s / read_s : 0.0;
    std::printf(
        "obiekty: %zu, dzialki: %zu (zmienione %zu), punkty graniczne: %zu (zmienione %zu)\n",
        records.size(), parcels, changed_parcels, points, changed_points);
    std::printf(
        "pomijane: %zu w %.3f s, do wyboru: %zu w %.3f s, do przeliczenia pola: %zu w %.3f s, "
        "przeliczone pola: %zu w %.3f s, klasouzytki: %zu w %.3f s\n",
        skipped, skipped_s, choices, choices_s, areas, areas_s, recalculated, recalc_s, updated,
        landuse_s);
    std::printf(
        "odczyt drawing_loader: %.3f s, listy i przeliczenia: %.3f s, stosunek: %.3f (limit 0.5)\n",
        read_s, total_s, ratio);
    return ratio <= 0.5 ? 0 : 1;
}
