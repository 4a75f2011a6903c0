// The change classification on a large register file, for the
// differential-export benchmark: reads the file with drawing_loader (timed),
// makes the drawing entities, marks every hundredth entity modified (one
// vertex moved by 1 cm), then times the working copy and, for every entity,
// its export status, change report and no-op test.
//
//   bench_delta_publisher_changes <file>
//
// Prints both times and their ratio; exits 1 when the classification takes
// more than half the read.

#include <chrono>
#include <cstdio>
#include <iostream>

#include "bench/delta_publisher_standins.hpp"
#include "bench/timed_read.hpp"
#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_delta_publisher_changes <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dpd = kal::sketchboard::delta_publisher::detail;
    kal::bench::load_delta_publisher();

    using clock = std::chrono::steady_clock;
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);

    auto entities = dp::entities_from_register_objects(records);
    std::size_t marked = 0;
    for (std::size_t i = 0; i < entities.size(); i += 100) {
        auto& ent = *entities[i];
        if (ent.gml_status != "from_gml" || ent.points.empty()) {
            continue;
        }
        ent.gml_status = "modified";
        ent.points[ent.points.size() / 2].first += 0.01;
        ++marked;
    }

    const auto classify_start = clock::now();
    const auto working =
        dpd::without_source_closed_entities(dpd::clone_entities_for_diff_export(entities));
    std::size_t changed = 0;
    std::size_t noops = 0;
    std::size_t missing = 0;
    for (const auto& ent : working) {
        missing += dpd::base_entity_status_for_export(*ent) == "missing_status" ? 1 : 0;
        changed += dpd::modified_entity_change_report(*ent).changes.empty() ? 0 : 1;
        noops += dpd::is_noop_modified_entity(*ent) ? 1 : 0;
    }
    const double classify_s = std::chrono::duration<double>(clock::now() - classify_start).count();
    const double ratio = read_s > 0 ? classify_s / read_s : 0.0;
    std::printf("obiekty: %zu, encje robocze: %zu, oznaczone: %zu, ze zmianami: %zu, no-op: %zu, "
                "bez statusu: %zu\n",
                records.size(), working.size(), marked, changed, noops, missing);
    std::printf("odczyt drawing_loader: %.3f s, klasyfikacja: %.3f s, stosunek: %.3f (limit 0.5)\n",
                read_s, classify_s, ratio);
    return ratio <= 0.5 ? 0 : 1;
}
