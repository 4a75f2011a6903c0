// Label matching on a large register file, for the differential-export
// benchmark: reads the file with drawing_loader (timed), makes the drawing
// entities and the labels of their presentations, marks every hundredth
// labelled object modified with its label moved 5 cm by an edit, then times
// the pre-assignment of all labels to all objects and the marking of label
// presentation changes.
//
//   bench_delta_publisher_labels <file>
//
// Prints both times and their ratio; exits 1 when the label matching takes
// more than half the read, or when an object does not get its own label.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <unordered_map>

#include "bench/delta_publisher_standins.hpp"
#include "bench/timed_read.hpp"
#include "common/core/console.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_delta_publisher_labels <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dpd = kal::sketchboard::delta_publisher::detail;
    kal::bench::load_delta_publisher(true);

    using clock = std::chrono::steady_clock;
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);

    const auto entities =
        dpd::without_source_closed_entities(dp::entities_from_register_objects(records));
    const auto labels = dp::presentation_label_entities(entities);
    std::unordered_map<std::string, dp::EntityPtr> label_of;
    for (const auto& lbl : labels) {
        label_of[lbl->gml_attributes.get_or("label_parent_local_id").as_str()] = lbl;
    }
    std::size_t edited = 0;
    std::size_t labelled_seen = 0;
    for (const auto& ent : entities) {
        const auto it = label_of.find(ent->gml_local_id);
        if (it == label_of.end() || labelled_seen++ % 100 != 0) {
            continue;
        }
        ent->gml_status = "modified";
        it->second->points.front().first += 0.05;
        it->second->gml_status = "modified";
        ++edited;
    }
    dp::EntityList all = entities;
    all.insert(all.end(), labels.begin(), labels.end());

    const auto match_start = clock::now();
    std::vector<dpd::LabelMatchItem> items;
    items.reserve(entities.size());
    for (const auto& ent : entities) {
        items.push_back({ent, std::nullopt, std::nullopt});
    }
    const auto assigned = dpd::preassign_current_label_entities(items, labels);
    const auto map =
        dpd::collect_label_entities_by_baza(all, {"EGIB", "BDOT500", "GESUT", "PRPOG"});
    const auto marked = dpd::apply_presentation_label_changes_for_export(
        all, {"EGIB", "BDOT500", "GESUT", "PRPOG"}, map);
    const double match_s = std::chrono::duration<double>(clock::now() - match_start).count();

    std::size_t own = 0;
    for (const auto& ent : entities) {
        const auto want = label_of.find(ent->gml_local_id);
        const auto got = assigned.find(ent.get());
        if (want != label_of.end() && got != assigned.end() && got->second == want->second) {
            ++own;
        }
    }
    const double ratio = read_s > 0 ? match_s / read_s : 0.0;
    std::printf(
        "obiekty: %zu, encje: %zu, etykiety: %zu, przypisane: %zu, wlasne: %zu, poprawione: %zu, "
        "oznaczone: %zu\n",
        records.size(), entities.size(), labels.size(), assigned.size(), own, edited,
        marked.size());
    std::printf(
        "odczyt drawing_loader: %.3f s, dopasowanie etykiet: %.3f s, stosunek: %.3f (limit 0.5)\n",
        read_s, match_s, ratio);
    return ratio <= 0.5 && own == labels.size() && marked.size() == edited ? 0 : 1;
}
