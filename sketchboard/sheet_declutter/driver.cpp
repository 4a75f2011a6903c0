// The legibility pass: clipping, label separation, classification,
// placement, label entities and the land-use labels, in that order, with
// the result list and its counts.

#include <cstddef>
#include <string>
#include <unordered_set>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"

namespace kal::sketchboard::sheet_declutter {

namespace {

namespace wc = kal::sketchboard::window_cutter;

/// The land-use mode the pass runs with: an explicit mode in its text form,
/// trimmed and lower-cased (tested only by the generator), else the flags.
std::string effective_klasouzytki_mode(const LegibilityOptions& options) {
    // An explicit mode wins over both flags, which are read only when the mode is none. In that
    // case a false generate_klasouzytki gives the off mode whatever hide_egib_contour_labels says,
    // and with generation on the hide flag picks replace over preserve-fill.
    if (options.klasouzytki_mode.is_none()) {
        if (!options.generate_klasouzytki)
            return wc::KLASOUZYTKI_MODE_OFF;
        return options.hide_egib_contour_labels ? wc::KLASOUZYTKI_MODE_REPLACE
                                                : wc::KLASOUZYTKI_MODE_PRESERVE_FILL;
    }
    // The text is normalised but not checked against the known modes: " Replace " becomes
    // "replace", and an unknown word passes through as it is.
    return kal::text::lower(kal::text::py_strip(kal::py::py_str(options.klasouzytki_mode)));
}

std::int64_t count(std::size_t n) { return static_cast<std::int64_t>(n); }

/// The entities of `list` that are none of `remove_ids`, in their order.
std::vector<EntityPtr> without(const std::vector<EntityPtr>& list,
                               const std::unordered_set<const detail::Entity*>& remove_ids) {
    std::vector<EntityPtr> kept;
    kept.reserve(list.size());
    for (const EntityPtr& entity : list) {
        // The test compares addresses, not contents, so a clone with the same text and position
        // stays in the list.
        if (remove_ids.count(entity.get()) == 0)
            kept.push_back(entity);
    }
    return kept;
}

} // namespace

std::vector<std::pair<std::string, std::int64_t>> LegibilityStats::items() const {
    // Names and fields are paired by position, so a change in the order of LEGIBILITY_STAT_NAMES
    // must be matched here or counts appear under the wrong name.
    return {{LEGIBILITY_STAT_NAMES[0], zachowane_geom},
            {LEGIBILITY_STAT_NAMES[1], zachowane_etykiety},
            {LEGIBILITY_STAT_NAMES[2], usuniete_etykiety},
            {LEGIBILITY_STAT_NAMES[3], usuniete_obiekty},
            {LEGIBILITY_STAT_NAMES[4], nowe_etykiety},
            {LEGIBILITY_STAT_NAMES[5], kolizje},
            {LEGIBILITY_STAT_NAMES[6], klasouzytki},
            {LEGIBILITY_STAT_NAMES[7], usuniete_opisy_konturow_egib}};
}

LegibilityResult uczytelnij_mape(const std::vector<EntityPtr>& entities,
                                 const kal::geom::Geometry& extent_polygon,
                                 const LegibilityOptions& options) {
    // Binding comes first, so a dependency that cannot be loaded ends the call before any progress
    // is reported.
    const detail::Bindings& names = detail::bound();
    const auto progress = [&options](const std::string& text, int pct) {
        if (options.progress_callback)
            options.progress_callback(text, pct);
    };

    const std::string effective_kl_mode = effective_klasouzytki_mode(options);
    // Any mode other than off turns generation on, including a text not known here; judging it is
    // left to the generator.
    const bool generate_klasouzytki = effective_kl_mode != wc::KLASOUZYTKI_MODE_OFF;

    progress("Przycinanie do zakresu...", 5);
    // Of the removed entities only the number is used later; everything below works on the kept
    // ones, except the generator, which is given the full input list again.
    auto [kept, removed] =
        names.cutter.classify_and_clip(entities, extent_polygon, options.drawing_scale, {});
    // Shortening swaps clones into the list, so it has to run before the split: the lists made
    // from it share its pointers, and later matching relies on them. A text such as
    // "141201_1.0001.123/4" becomes "123/4".
    detail::shorten_egde_labels(kept);

    progress("Separacja etykiet...", 15);
    // Each kept entity lands in exactly one of the three lists. Old labels feed the classification
    // and are then left out of the result, since the placed labels take over from them.
    auto [geometry_entities, old_labels, preserved_labels] = detail::separate_geometry_labels(kept);
    detail::log().info("Uczytelnij: geometria=" + std::to_string(geometry_entities.size()) +
                       ", stare_etykiety=" + std::to_string(old_labels.size()) +
                       ", zachowane=" + std::to_string(preserved_labels.size()));

    progress("Klasyfikacja obiektów...", 25);
    std::vector<detail::ObjectInfo> objects = detail::deduplicate_objects(
        detail::classify_objects(geometry_entities, options.drawing_scale, old_labels));
    std::int64_t contour_labels_removed = 0;
    std::size_t n_polygon = 0;
    std::size_t n_line = 0;
    std::size_t n_point = 0;
    // These totals serve the log line only. The strings are the ones the placement selects on, so
    // an object with another geometry type is counted in none of them and gets no label.
    for (const detail::ObjectInfo& object : objects) {
        n_polygon += object.geometry_type == "polygon" ? 1 : 0;
        n_line += object.geometry_type == "line" ? 1 : 0;
        n_point += object.geometry_type == "point" ? 1 : 0;
    }
    detail::log().info("Uczytelnij: " + std::to_string(objects.size()) +
                       " obiektów do etykietowania (polygon=" + std::to_string(n_polygon) +
                       ", line=" + std::to_string(n_line) + ", point=" + std::to_string(n_point) +
                       ")");

    progress("Umieszczanie etykiet...", 35);
    wc::LabelCollisionIndex collision_index = names.cutter.LabelCollisionIndex();
    // Preserved labels must be registered before placement, or new labels could be put on top of
    // them. Old labels are not registered: they leave the sheet, so their space is free to use.
    collision_index.add_from_entities(preserved_labels);
    // Placement fills in the position, flags and label entity of each object, which the next call
    // and the counts below read; an object without a usable position stays unplaced.
    detail::place_labels_vector(objects, collision_index);
    std::vector<EntityPtr> temp_labels = detail::build_label_entities(objects);

    std::size_t n_placed = 0;
    std::size_t n_colliding = 0;
    for (const detail::ObjectInfo& object : objects) {
        n_placed += object.placed ? 1 : 0;
        // A colliding label is still placed and still goes into the result; the flag only feeds
        // the count.
        n_colliding += object.placed && object.has_collision ? 1 : 0;
    }
    detail::log().info("Uczytelnij faza 4: " + std::to_string(n_placed) + " umieszczonych, " +
                       std::to_string(n_colliding) + " z kolizjami");

    std::vector<EntityPtr> klasouzytki_labels;
    if (generate_klasouzytki) {
        progress("Generowanie klasoużytków...", 70);
        wc::KlasouzytkiGenerationOptions generation;
        // The generator gets a pointer to this local index, which by now holds the footprints of
        // both the preserved and the new labels. The index has to outlive the call below.
        generation.collision_index = &collision_index;
        generation.kept_entities.reserve(geometry_entities.size() + preserved_labels.size() +
                                         temp_labels.size());
        // The lists are joined by copying pointers, not entities, so a label the generator names
        // for removal can be found again by its address.
        for (const auto* list : {&geometry_entities, &preserved_labels, &temp_labels}) {
            generation.kept_entities.insert(generation.kept_entities.end(), list->begin(),
                                            list->end());
        }
        generation.drawing_scale = options.drawing_scale;
        generation.mode = effective_kl_mode;
        generation.return_report = true;
        wc::KlasouzytkiGenerationResult kl_report =
            names.cutter.generate_klasouzytki(entities, extent_polygon, generation);
        // Only the labels are moved out; the two removal lists of the report are still read below.
        klasouzytki_labels = std::move(kl_report.labels);

        // Removals are matched by identity: the generator hands back the very
        // entity objects it was given among the kept entities.
        std::unordered_set<const detail::Entity*> remove_ids;
        // Both removal lists go into one set, so an entity named in both is dropped once.
        for (const auto* list :
             {&kl_report.source_labels_to_remove, &kl_report.stale_labels_to_remove}) {
            for (const EntityPtr& entity : *list)
                remove_ids.insert(entity.get());
        }
        if (!remove_ids.empty()) {
            // Only the two label lists are filtered. The geometry list stays whole, so its count
            // does not depend on the generator.
            temp_labels = without(temp_labels, remove_ids);
            preserved_labels = without(preserved_labels, remove_ids);
        }
        // This counts the source labels the generator listed, without the stale ones, and stays 0
        // when generation is off.
        contour_labels_removed = count(kl_report.source_labels_to_remove.size());
    }

    progress("Kompilowanie wyniku...", 85);
    LegibilityResult result;
    result.entities.reserve(geometry_entities.size() + preserved_labels.size() +
                            temp_labels.size() + klasouzytki_labels.size());
    // The order of the result is fixed: geometry, preserved labels, new labels, then land-use
    // labels.
    for (const auto* list :
         {&geometry_entities, &preserved_labels, &temp_labels, &klasouzytki_labels}) {
        result.entities.insert(result.entities.end(), list->begin(), list->end());
    }
    result.stats.zachowane_geom = count(geometry_entities.size());
    // Taken after the generator's removals, so it agrees with what the result holds.
    result.stats.zachowane_etykiety = count(preserved_labels.size());
    result.stats.usuniete_etykiety = count(old_labels.size());
    result.stats.usuniete_obiekty = count(removed.size());
    // Taken right after placement, before the generator's removals: with 10 labels placed and 2 of
    // them retired, this says 10 while 8 are in the result.
    result.stats.nowe_etykiety = count(n_placed);
    result.stats.kolizje = count(n_colliding);
    result.stats.klasouzytki = count(klasouzytki_labels.size());
    result.stats.usuniete_opisy_konturow_egib = contour_labels_removed;

    progress("Gotowe.", 100);
    return result;
}

} // namespace kal::sketchboard::sheet_declutter
