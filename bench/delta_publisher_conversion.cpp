// The versioned object builder on a large register file, for the
// differential-export benchmark: reads the file with drawing_loader (timed),
// makes the drawing entities, drops their source snapshots and times their
// hydration from the file, marks every hundredth entity modified (one vertex
// moved by 1 cm), then times the conversion of every entity into its register object (each
// snapshot read once, modified objects with their baseline) and, apart, the
// carry-forward of the modified objects' features.
//
//   bench_delta_publisher_conversion <file>
//
// Prints the times, their ratios to the read and the peak memory; exits 1
// when the hydration takes longer than 1.5 times the read, the conversion
// longer than the read, or the peak memory exceeds twice the read's.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sys/resource.h>

#include "bench/delta_publisher_standins.hpp"
#include "bench/timed_read.hpp"
#include "common/core/console.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace {

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_delta_publisher_conversion <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dpd = kal::sketchboard::delta_publisher::detail;
    namespace sw = kal::sketchboard::schema_writer;
    kal::bench::load_delta_publisher();

    using clock = std::chrono::steady_clock;
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);
    const double read_peak = peak_mb();

    auto entities = dp::entities_from_register_objects(records);
    records.clear();

    // The snapshots come back from the file, as an export from a project does.
    const std::string& feature_key = dpd::bound().SOURCE_FEATURE_XML_ATTR;
    const std::string& presentation_key = dpd::bound().SOURCE_PRESENTATION_XMLS_ATTR;
    for (const auto& ent : entities) {
        for (kal::Value* attrs : {&ent->gml_attributes, &ent->gml_original_attributes}) {
            if (attrs->is_map()) {
                attrs->erase(feature_key);
                attrs->erase(presentation_key);
            }
        }
    }
    const auto hydrate_start = clock::now();
    const auto hydration = dpd::hydrate_source_snapshots_from_gml(entities, argv[1]);
    const double hydrate_s = std::chrono::duration<double>(clock::now() - hydrate_start).count();
    const double hydrate_peak = peak_mb();
    if (!hydration.message.empty()) {
        std::cerr << hydration.message << "\n";
        return 1;
    }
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

    const std::string stamp = "2025-03-01T12:00:00";
    const dpd::SnapshotReadings readings;
    const auto convert_start = clock::now();
    std::vector<dpd::GMLObjectPtr> objects;
    objects.reserve(entities.size());
    dp::EntityList no_labels;
    std::size_t failed = 0;
    for (const auto& ent : entities) {
        try {
            if (auto obj = dpd::entity_to_gml_object(ent, no_labels, "PL.PZGIK.BENCH", stamp)) {
                objects.push_back(std::move(obj));
            }
        } catch (const kal::Error&) {
            ++failed;
        }
    }
    const double convert_s = std::chrono::duration<double>(clock::now() - convert_start).count();
    const double convert_peak = peak_mb();

    sw::shared::reset_export_state(sw::shared::ExportReset::versioned_file);
    auto& state = sw::shared::export_state();
    for (const auto& obj : objects) {
        if (!obj->gml_id.empty()) {
            state.export_object_by_gml_id.set(obj->gml_id, obj);
            if (!obj->lokalny_id.empty()) {
                state.export_gml_id_by_local_id.set(obj->lokalny_id, obj->gml_id);
            }
        }
    }
    sw::shared::register_export_objects(objects);
    // The writer's plain member of each modified object, for reference.
    const auto plain_start = clock::now();
    {
        kal::console::ConsoleMute mute;
        for (const auto& obj : objects) {
            if (obj->change_type != "modified" || !obj->namespace_) {
                continue;
            }
            try {
                const sw::shared::ExportStateSnapshot restore;
                (void)sw::shared::build_feature_element(*obj, sw::NS_PREFIX(*obj->namespace_),
                                                        "urn:ogc:def:crs:EPSG::2177");
            } catch (const kal::Error&) {
                // A member the writer refuses only drops out of this reference timing.
            }
        }
    }
    const double plain_s = std::chrono::duration<double>(clock::now() - plain_start).count();
    const auto carry_start = clock::now();
    std::size_t carried = 0;
    std::size_t plain = 0;
    {
        kal::console::ConsoleMute mute;
        for (const auto& obj : objects) {
            if (obj->change_type != "modified" || !obj->namespace_) {
                continue;
            }
            try {
                const auto member = dpd::carry_forward_member(*obj, sw::NS_PREFIX(*obj->namespace_),
                                                              "urn:ogc:def:crs:EPSG::2177");
                (member ? carried : plain) += 1;
            } catch (const kal::Error&) {
                ++plain;
            }
        }
    }
    const double carry_s = std::chrono::duration<double>(clock::now() - carry_start).count();
    const double ratio = read_s > 0 ? convert_s / read_s : 0.0;
    std::printf(
        "encje: %zu, obiekty: %zu, zmienione: %zu, bledy konwersji: %zu, odczytane migawki: %zu\n",
        entities.size(), objects.size(), marked, failed, readings.parse_count());
    std::printf("przeniesione: %zu, bez przeniesienia: %zu\n", carried, plain);
    std::printf(
        "odczyt drawing_loader: %.3f s, konwersja: %.3f s, stosunek: %.3f (limit 1.0), "
        "przeniesienie zmienionych: %.3f s (%.3f odczytu; sam zapis ich elementow: %.3f s)\n",
        read_s, convert_s, ratio, carry_s, read_s > 0 ? carry_s / read_s : 0.0, plain_s);
    const double hydrate_ratio = read_s > 0 ? hydrate_s / read_s : 0.0;
    const double memory_ratio = read_peak > 0 ? peak_mb() / read_peak : 0.0;
    std::printf(
        "odtworzenie migawek z pliku bazowego: %lld encji, %.3f s, stosunek: %.3f (limit 1.5), "
        "pamiec szczytowa po nim %.1f MB\n",
        static_cast<long long>(hydration.restored), hydrate_s, hydrate_ratio, hydrate_peak);
    std::printf("pamiec szczytowa: po odczycie %.1f MB, po konwersji %.1f MB, na koniec %.1f MB, "
                "stosunek %.2f (limit 2)\n",
                read_peak, convert_peak, peak_mb(), memory_ratio);
    return ratio <= 1.0 && hydrate_ratio <= 1.5 && memory_ratio <= 2.0 ? 0 : 1;
}
