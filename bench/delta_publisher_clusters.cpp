// The EGiB building clusters on a large drawing, for the differential-export
// benchmark: 20,000 buildings, each with a block and an attached object; the
// block names its building by gml:id or lokalnyId, the attached object names
// a building that is not in the drawing (half of them lie inside their
// building, half beside it within 15 m), so half of the 40,000 parts find
// their building by position.  Every hundredth cluster has a modified block
// (one vertex moved by 1 cm).
//
// Times, in the same run and on the same entities, the working copy, the
// building choice list and the cluster augmentation of the changed entities
// (the smallest CPU time of five interleaved rounds each); prints the times
// and exits 1 when the choice list and the augmentation together take more
// than three times the working copy.
//
//   bench_delta_publisher_clusters [buildings, default 20000]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench/delta_publisher_standins.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"

namespace {

namespace dp = kal::sketchboard::delta_publisher;
namespace dpd = kal::sketchboard::delta_publisher::detail;
using kal::Value;

const char* const kNamespace = "PL.BENCH.EGIB";
const char* const kVersion = "2023-06-01T08:00:00";

dp::EntityPtr entity(const char* code, const std::string& local_id, dpd::PointList points,
                     Value attrs) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = "from_gml";
    ent->gml_local_id = local_id;
    ent->gml_version_id = kVersion;
    ent->gml_start_obiekt = kVersion;
    ent->gml_przestrzen_nazw = kNamespace;
    ent->is_closed = true;
    ent->from_gml = true;
    ent->points = points;
    ent->gml_original_points = std::move(points);
    ent->gml_attributes = attrs;
    ent->gml_original_attributes = std::move(attrs);
    return ent;
}

dpd::PointList rectangle(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
}

/// The CPU time of this thread that the run takes.
double cpu_seconds(const std::function<void()>& run) {
    const auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    const double start = now();
    run();
    return now() - start;
}

} // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    if (count <= 0) {
        std::fprintf(stderr, "uzycie: bench_delta_publisher_clusters [liczba budynkow]\n");
        return 2;
    }
    kal::bench::load_delta_publisher();

    const long columns = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(count))));
    dp::EntityList entities;
    entities.reserve(static_cast<std::size_t>(count) * 3);
    std::size_t marked = 0;
    for (long i = 0; i < count; ++i) {
        const double x = 5400000.0 + 45.0 * static_cast<double>(i % columns);
        const double y = 6500000.0 + 45.0 * static_cast<double>(i / columns);
        const std::string id = "bud-" + std::to_string(i);
        const std::string gml_id = std::string(kNamespace) + "_" + id + "_2023-06-01T08-00-00";
        entities.push_back(
            entity("EGBU", id, rectangle(x, y, 14, 10),
                   Value::map({{"id_budynku", Value("146501_1.0001." + std::to_string(i) + "_BUD")},
                               {"gml_id", Value(gml_id)},
                               {"liczba_kondygnacji_nadziemnych", Value(2)}})));
        const std::string ref = i % 2 == 0 ? "#" + gml_id : id;
        auto part =
            entity("EGBL", "blk-" + std::to_string(i), rectangle(x + 1, y + 1, 6, 8),
                   Value::map({{"budynek_ref", Value(ref)}, {"liczba_kondygnacji", Value(1)}}));
        if (i % 100 == 0) {
            part->gml_status = "modified";
            part->points[1].first += 0.01;
            ++marked;
        }
        entities.push_back(std::move(part));
        // The attached object names a building that is not in the drawing.
        const double ox = i % 2 == 0 ? x + 9 : x + 14 + 6;
        entities.push_back(entity(
            "EGBO", "obj-" + std::to_string(i), rectangle(ox, y + 2, 4, 3),
            Value::map({{"budynekZElementamiZwiazanymi", Value("brak-" + std::to_string(i))}})));
    }

    // Five rounds of the three runs, interleaved so that the load of the
    // machine weighs on all three alike; each figure is the smallest CPU time
    // of its runs.  Each run keeps its result, so that no timed stretch frees
    // an earlier one.
    std::vector<dp::EntityList> copies;
    std::vector<Value> row_runs;
    std::vector<dp::EntityList> augment_runs;
    dp::EntityList export_list;
    double copy_s = 1e300;
    double choices_s = 1e300;
    double augment_s = 1e300;
    for (int round = 0; round < 5; ++round) {
        copy_s = std::min(copy_s, cpu_seconds([&] {
                              copies.push_back(dpd::clone_entities_for_diff_export(entities));
                          }));
        const dp::EntityList& working = copies.back();
        export_list.clear();
        for (const auto& ent : working) {
            if (ent->gml_status == "new" || ent->gml_status == "modified" ||
                ent->gml_status == "deleted") {
                export_list.push_back(ent);
            }
        }
        choices_s = std::min(choices_s, cpu_seconds([&] {
                                 row_runs.push_back(dp::znajdz_budynki_egib_do_wyboru(working));
                             }));
        augment_s = std::min(augment_s, cpu_seconds([&] {
                                 augment_runs.push_back(
                                     dpd::augment_egib_building_clusters(export_list, working));
                             }));
    }
    const Value& rows = row_runs.front();
    const dp::EntityList& augmented = augment_runs.front();

    std::size_t changed_rows = 0;
    for (const Value& row : rows) {
        changed_rows += row["sort"].as_int() == 0 ? 1 : 0;
    }
    const double ratio = copy_s > 0 ? (choices_s + augment_s) / copy_s : 0.0;
    std::printf("budynki: %ld, encje: %zu, zmienione bloki: %zu, wiersze: %zu (zmienione: %zu), "
                "eksport: %zu -> %zu\n",
                count, entities.size(), marked, rows.size(), changed_rows, export_list.size(),
                augmented.size());
    std::printf("kopia robocza: %.3f s, lista wyboru: %.3f s, uzupelnienie klastrow: %.3f s, "
                "stosunek (lista + uzupelnienie) / kopia: %.2f (limit 3)\n",
                copy_s, choices_s, augment_s, ratio);
    const bool complete = rows.size() == static_cast<std::size_t>(count) &&
                          augmented.size() == export_list.size() + 2 * marked;
    if (!complete) {
        std::printf("niezgodny wynik: oczekiwano %ld wierszy i %zu encji po uzupelnieniu\n", count,
                    export_list.size() + 2 * marked);
        return 1;
    }
    return ratio <= 3.0 ? 0 : 1;
}
