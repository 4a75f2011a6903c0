/*
 * Runs a whole sheet cut: it settles the land-use mode and the extent, clips the entities, repairs
 * and adds labels, then assembles the result list with its label check and counters.
 * clip_to_extent drives the steps and hands one ClipRun from step to step, each reading what the
 * earlier ones left in it. The label steps share a single collision index, which must be filled
 * after the cut and before labels are suggested, moved or generated. Each progress report also
 * polls for cancellation, so a run can end between steps.
 */
#include "sketchboard/window_cutter/clip_pipeline.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "host/trimmed_caption_review/trimmed_caption_review.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

// Names and values are paired by position alone: this array must keep the order of
// CLIP_STAT_NAMES, and a new counter has to go into both at the same place. The loop is bounded by
// the names, so there must be a value for each.
std::vector<std::pair<std::string, long long>> ClipStats::items() const {
    const long long values[] = {zachowane,
                                usuniete,
                                sugestie_etykiet,
                                klasouzytki,
                                klasouzytki_unplaced,
                                klasouzytki_scaled,
                                klasouzytki_groups,
                                klasouzytki_reused_existing,
                                przesuniete_etykiety,
                                dopasowane_etykiety_powierzchniowe,
                                usuniete_niepasujace_etykiety,
                                usuniete_opisy_konturow_egib,
                                odnosniki,
                                techniczne_zakresy_pominiete};
    std::vector<std::pair<std::string, long long>> result;
    for (std::size_t i = 0; i < CLIP_STAT_NAMES.size(); ++i) {
        result.emplace_back(CLIP_STAT_NAMES[i], values[i]);
    }
    return result;
}

kal::Value ClipStats::as_map() const {
    kal::Value map = kal::Value::map();
    for (const auto& [key, value] : items()) {
        map.mutable_map().set(key, kal::Value(value));
    }
    return map;
}

// Builds the frame from the exterior ring only; holes in the extent leave no trace in it.
EntityPtr create_extent_entity(const kal::geom::Geometry& extent) {
    std::vector<kal::geom::Coord> ring = extent.exterior_ring_coords();
    // is_closed already joins the last vertex to the first, so a repeated closing vertex is
    // dropped: a square given as five coordinates becomes four points. The size test keeps a
    // single-vertex ring intact and guards the access on an empty one.
    if (ring.size() > 1 && ring.back() == ring.front()) {
        ring.pop_back();
    }
    EntityPtr frame = kal::host::sheet_items::make_entity();
    frame->entity_type = "LWPOLYLINE";
    frame->layer = "Zakres";
    frame->color = 5;
    for (const auto& vertex : ring) {
        frame->points.emplace_back(vertex.x, vertex.y);
    }
    frame->is_closed = true;
    frame->linetype = "DASHED";
    frame->lineweight = 35;
    frame->printable = true;
    frame->technical_role = "clip_result_extent";
    frame->draw_order = 500.0;
    frame->gml_attributes = kal::Value::map({{"_clip_result_extent_v1", kal::Value(true)}});
    return frame;
}

namespace detail {

// A mode that is given overrides both flags. Without one, generation off means off even when
// contour labels are hidden; generation on gives "replace" if they are hidden and the
// preserve-fill mode if not.
std::string effective_klasouzytki_mode(const ClipPipelineOptions& options) {
    if (!options.klasouzytki_mode) {
        if (!options.generate_klasouzytki) {
            return KLASOUZYTKI_MODE_OFF;
        }
        return options.hide_egib_contour_labels ? KLASOUZYTKI_MODE_REPLACE
                                                : KLASOUZYTKI_MODE_PRESERVE_FILL;
    }
    // Unlike the generator's own reading, a mode given as the empty text is refused.
    if (options.klasouzytki_mode->empty()) {
        throw kal::ValueError(UNKNOWN_KLASOUZYTKI_MODE_MESSAGE);
    }
    return normalize_klasouzytki_mode(options.klasouzytki_mode);
}

// Returns the text after the last dot, or nullopt when the label is to stay as it is. With the
// code EGDE a single dot is enough: "1.57" becomes "57". With another code the text needs an
// underscore and two dots: "100000_1.0001.12/3" becomes "12/3", while "12.5" is left alone.
std::optional<std::string> shortened_parcel_number(const Entity& label) {
    if (label.entity_type != "TEXT" && label.entity_type != "MTEXT") {
        return std::nullopt;
    }
    const std::string text = kal::text::py_strip(label.text_content);
    if (text.empty() || text.find('.') == std::string::npos) {
        return std::nullopt;
    }
    // A full parcel identifier: unit, precinct and number.
    const bool full_identifier =
        text.find('_') != std::string::npos && std::count(text.begin(), text.end(), '.') >= 2;
    if (label.gml_code != "EGDE" && !full_identifier) {
        return std::nullopt;
    }
    return text.substr(text.rfind('.') + 1);
}

// Takes the labels named in the report out of both lists and the index. Matching is by address, so
// the report must point to the very objects held in the lists; an equal clone would stay.
long long drop_retired_labels(std::vector<EntityPtr>& kept,
                              std::vector<EntityPtr>& label_suggestions,
                              LabelCollisionIndex& collision_index,
                              const KlasouzytkiGenerationResult& report) {
    std::vector<EntityPtr> labels_to_remove = report.source_labels_to_remove;
    labels_to_remove.insert(labels_to_remove.end(), report.stale_labels_to_remove.begin(),
                            report.stale_labels_to_remove.end());
    if (labels_to_remove.empty()) {
        return 0;
    }
    // The addresses stay valid during the filtering because labels_to_remove holds the pointers
    // until the function returns.
    std::unordered_set<const Entity*> remove_ids;
    for (const auto& label : labels_to_remove) {
        remove_ids.insert(label.get());
        // Without this, later collision tests would still meet a label that is no longer on the
        // sheet.
        collision_index.remove_owner(label);
    }
    const auto without = [&](const std::vector<EntityPtr>& list) {
        std::vector<EntityPtr> result;
        result.reserve(list.size());
        for (const auto& entity : list) {
            if (!remove_ids.contains(entity.get())) {
                result.push_back(entity);
            }
        }
        return result;
    };
    kept = without(kept);
    label_suggestions = without(label_suggestions);
    // Only the source labels are counted; stale ones leave the lists but do not show in the
    // returned number.
    return static_cast<long long>(report.source_labels_to_remove.size());
}

} // namespace detail

namespace {

using EntityList = std::vector<EntityPtr>;

/// The extent drawing's frame polygon, through the host's reader bound at load.
kal::geom::Geometry extent_from_file(const std::optional<std::string>& dxf_path) {
    const auto& make_reader = detail::bound().DxfImporter;
    std::vector<EntityPtr> extent_entities;
    try {
        // Checked inside the try on purpose of a single error form: a missing reader reaches the
        // caller as the same ValueError as an unreadable file, with the cause after the line
        // break.
        if (!make_reader) {
            kal::plugin::missing_name("DxfImporter", kal::host::sheet_reader::MODULE_NAME);
        }
        const auto importer = make_reader();
        extent_entities = importer->import_file(dxf_path.value_or(""));
    } catch (const std::exception& error) {
        throw kal::ValueError(std::string(EXTENT_FILE_UNREADABLE_MESSAGE) + "\n" + error.what());
    }
    // Borrowed pointers with null entries left out; extent_entities owns the objects and outlives
    // the extraction below.
    std::vector<const Entity*> drawing;
    for (const auto& entity : extent_entities) {
        if (entity) {
            drawing.push_back(entity.get());
        }
    }
    auto extent = extract_extent_polygon(drawing);
    if (!extent) {
        throw kal::ValueError(EXTENT_FILE_WITHOUT_POLYLINE_MESSAGE);
    }
    return std::move(*extent);
}

/// Every label bearing a full parcel identifier (or a parcel label's dotted
/// number) becomes a clone in its place showing the parcel number alone.
void shorten_parcel_numbers(EntityList& kept) {
    for (auto& entity : kept) {
        if (!entity) {
            continue;
        }
        if (auto number = detail::shortened_parcel_number(*entity)) {
            // The short text goes on a clone, so anyone else holding the entity still reads the
            // full identifier.
            EntityPtr cloned = entity->clone();
            cloned->text_content = std::move(*number);
            entity = std::move(cloned);
        }
    }
}

/// The codes of the entities, less "EGDE" and the empty text.
kal::Value other_codes_of(const EntityList& kept, const EntityList& entities) {
    // The set removes duplicates and sorts, so the outcome does not depend on the order of the
    // entities. suggest_labels passes it as the codes to skip, which leaves the parcel code "EGDE"
    // to be analysed.
    std::set<std::string> codes;
    for (const EntityList* list : {&kept, &entities}) {
        for (const auto& entity : *list) {
            if (entity && !entity->gml_code.empty() && entity->gml_code != "EGDE") {
                codes.insert(entity->gml_code);
            }
        }
    }
    kal::ValueList items;
    for (const auto& code : codes) {
        items.emplace_back(code);
    }
    return kal::Value::set(std::move(items));
}

/// A count of the generator's report made an integer; 0 when absent.
long long count_of(const kal::ValueMap& stats, const char* key) {
    const kal::Value* value = stats.find(key);
    return value == nullptr ? 0 : kal::py::py_int(*value);
}

/// The host's label check, bound now (a missing module or name fails the call).
kal::Value check_labels(const EntityList& entities, const EntityList& final_entities,
                        const kal::geom::Geometry& extent, const ClipPipelineOptions& options) {
    namespace review = kal::host::trimmed_caption_review;
    // Resolved only when the check is due, so a missing module surfaces after the cutting and
    // label steps have already run.
    const auto api = kal::plugin::require_module<review::Api>(review::MODULE_NAME);
    kal::plugin::require_function(api->check_clipped_labels, "check_clipped_labels",
                                  review::MODULE_NAME);
    return api->check_clipped_labels(entities, final_entities, extent, options.is_cancelled,
                                     options.hidden_layers);
}

/// Tells the caller's callback how far the cut has come and polls the
/// cancellation.
void report_progress(const ClipPipelineOptions& options, const std::string& text, int pct) {
    // The callback comes before the poll, so a cancel requested inside it is seen at once, before
    // the announced step starts.
    if (options.progress_callback) {
        options.progress_callback(text, pct);
    }
    check_cancel(options.is_cancelled);
}

/// What the steps of a cut hand on to each other.
struct ClipRun {
    // The entities now standing on the sheet. Several steps replace this list, so what a step sees
    // depends on its place in the order.
    EntityList kept;
    // What the cut took away; the label analysis reads it, and its size becomes a counter.
    EntityList removed;
    // Set by the first normalising step and added to after decluttering, so it covers both passes.
    long long surface_moved = 0;
    long long surface_removed = 0;
    long long contour_labels_removed = 0;
    // Held apart from `kept` so that the two can be counted separately; steps that need both join
    // them in a temporary list.
    EntityList label_suggestions;
    // The call's one collision index and the colours of the source labels.
    LabelCollisionIndex collision_index;
    kal::Value colors_by_parent = kal::Value::map();
    kal::Value colors_by_code = kal::Value::map();
    long long declutter_moved = 0;
    EntityList declutter_odnosniki;
    EntityList klasouzytki_labels;
    // Stands for a run without land-use labels: "unplaced" is 0 and the other counters are absent,
    // which count_of also reads as 0.
    KlasouzytkiGenerationResult klasouzytki_report{.stats =
                                                       kal::ValueMap{{"unplaced", kal::Value(0)}}};
};

/// The extent: the polygon given, else the frame read from the drawing's
/// file into `read_extent`.
const kal::geom::Geometry& clip_extent(const ClipPipelineOptions& options,
                                       std::optional<kal::geom::Geometry>& read_extent) {
    // A polygon passed by the caller wins over the file, which is then not read at all.
    if (!options.extent_polygon) {
        report_progress(options, "Wczytywanie zakresu...", 5);
        read_extent = extent_from_file(options.dxf_path);
    }
    // The reference points into either `options` or `read_extent`, so both must outlive its use.
    // That is why the caller supplies the storage.
    return options.extent_polygon ? *options.extent_polygon : *read_extent;
}

/// The cut, then the parcel numbers.
void cut_to_extent(ClipRun& run, const EntityList& entities, const kal::geom::Geometry& extent,
                   const ClipPipelineOptions& options) {
    report_progress(options, "Przycinanie obiektów...", 20);
    auto [kept, removed] =
        classify_and_clip(entities, extent, options.drawing_scale, options.is_cancelled);
    run.kept = std::move(kept);
    run.removed = std::move(removed);
    // Done right after the cut, so that the index and the label analysis work with the short
    // texts. The removed entities keep their full identifiers.
    shorten_parcel_numbers(run.kept);
}

/// Surface labels back into their polygons, orphans dropped.
void normalise_kept_surface_labels(ClipRun& run) {
    auto normalised = normalize_surface_labels_to_polygons(run.kept);
    run.kept = std::move(normalised.entities);
    // This assigns where the pass after decluttering adds, so it has to run first or that later
    // count would be lost.
    run.surface_moved = normalised.moved;
    run.surface_removed = normalised.removed;
}

/// Fills the collision index with the kept labels and takes the colours of
/// the source labels.
void seed_label_index(ClipRun& run, const EntityList& entities) {
    // The kept labels go in after any normalising, so the index holds their corrected positions.
    run.collision_index.add_from_entities(run.kept);
    // Colours are taken from the uncut input, so labels that the cut removed still contribute
    // theirs.
    std::tie(run.colors_by_parent, run.colors_by_code) = source_label_color_context(entities);
}

/// Labels for kept objects whose labels were cut away (or, without the label
/// analysis, the parcel numbers only).
void suggest_labels(ClipRun& run, const EntityList& entities, const kal::geom::Geometry& extent,
                    const ClipPipelineOptions& options, const std::string& mode, bool indexed) {
    const int scale = options.drawing_scale;
    const bool suppress_egib_contour_labels = mode == KLASOUZYTKI_MODE_REPLACE;
    // With neither option set, no label is suggested and the list stays empty.
    if (options.analyze_labels) {
        report_progress(options, "Analiza etykiet...", 50);
        // In "replace" the generator labels the contours.
        kal::Value skip_codes;
        if (suppress_egib_contour_labels) {
            skip_codes = kal::Value::set({kal::Value("EGUG"), kal::Value("EGKK")});
        }
        run.label_suggestions =
            analyze_labels(run.kept, run.removed, extent, entities,
                           {&run.collision_index, scale, skip_codes, run.colors_by_parent,
                            run.colors_by_code, options.is_cancelled});
    } else if (options.restore_parcel_labels) {
        report_progress(options, "Numery dzialek na arkuszu...", 50);
        // The index is still empty here when neither the analysis nor the generator asked for it.
        // Seeding it regardless would add the kept labels a second time.
        if (!indexed) {
            seed_label_index(run, entities);
        }
        // Same analysis as above, but with the other codes found among the kept and source
        // entities skipped, which narrows it to parcel labels.
        run.label_suggestions =
            analyze_labels(run.kept, run.removed, extent, entities,
                           {&run.collision_index, scale, other_codes_of(run.kept, entities),
                            run.colors_by_parent, run.colors_by_code, options.is_cancelled});
    }
}

/// Colliding labels moved apart; surface labels of new and modified objects
/// pushed out of their polygons go back in, in place.
void declutter_sheet_labels(ClipRun& run, const kal::geom::Geometry& extent,
                            const ClipPipelineOptions& options) {
    report_progress(options, "Rozplecanie etykiet...", 55);
    // A joined list of pointers to the same objects, so a label moved in place also changes in
    // run.kept and run.label_suggestions, with no copying back.
    EntityList all_current = run.kept;
    all_current.insert(all_current.end(), run.label_suggestions.begin(),
                       run.label_suggestions.end());
    const auto running = [&options](long long done, long long total) {
        // Spreads this step over 55 to 70 percent: 40 of 120 gives 55 + 15 * 40 / 120 = 60. The
        // max avoids a division by zero when there is nothing to do. Each report also polls for
        // cancellation, so a long declutter can be stopped midway.
        report_progress(options,
                        "Rozplatanie etykiet " + std::to_string(done) + "/" +
                            std::to_string(total) + "...",
                        55 + static_cast<int>(15 * done / std::max<long long>(1, total)));
    };
    auto decluttered = declutter_labels(all_current, extent, run.collision_index, {running});
    run.declutter_moved = decluttered.moved;
    run.declutter_odnosniki = std::move(decluttered.leaders);
    NormalizeSurfaceLabelsOptions back_in;
    back_in.collision_index = &run.collision_index;
    // Only the count of this pass is used and its entity list is discarded, so a moved clone would
    // be lost; the labels have to be changed in place.
    back_in.clone_on_move = false;
    // A label dropped here would vanish only from the discarded list and still stand in the run,
    // so nothing may be removed.
    back_in.remove_orphans = false;
    back_in.enforce_statuses = std::set<std::string>{"new", "modified"};
    run.surface_moved += normalize_surface_labels_to_polygons(all_current, back_in).moved;
}

/// Land-use labels; the labels they retire leave the lists by identity.
void generate_land_use_labels(ClipRun& run, const EntityList& entities,
                              const kal::geom::Geometry& extent, const ClipPipelineOptions& options,
                              const std::string& mode) {
    report_progress(options, "Generowanie klasoużytków...", 70);
    KlasouzytkiGenerationOptions generation;
    generation.collision_index = &run.collision_index;
    // The suggestions go along with the kept entities, so the generator also knows of labels that
    // are proposed but not yet in the result.
    generation.kept_entities = run.kept;
    generation.kept_entities.insert(generation.kept_entities.end(), run.label_suggestions.begin(),
                                    run.label_suggestions.end());
    generation.drawing_scale = options.drawing_scale;
    generation.mode = mode;
    // The report is needed below, as it names the labels that the new ones retire.
    generation.return_report = true;
    generation.is_cancelled = options.is_cancelled;
    generation.label_colors_by_parent = run.colors_by_parent;
    generation.label_colors_by_code = run.colors_by_code;
    // Like the collision index, this is a pointer to data owned elsewhere; `generation` must not
    // be used beyond this call.
    generation.replace_polygons = &options.klasouzytki_replace_polygons;
    run.klasouzytki_report = generate_klasouzytki(entities, extent, generation);
    run.klasouzytki_labels = run.klasouzytki_report.labels;

    // Runs before the result is compiled and counted, so retired labels appear in neither.
    run.contour_labels_removed = detail::drop_retired_labels(
        run.kept, run.label_suggestions, run.collision_index, run.klasouzytki_report);
}

/// The result list: kept, suggestions, leaders, land-use labels, frame.
void compile_result_entities(ClipResult& result, const ClipRun& run,
                             const kal::geom::Geometry& extent,
                             const ClipPipelineOptions& options) {
    report_progress(options, "Kompilowanie wyniku...", 90);
    for (const EntityList* part :
         {&run.kept, &run.label_suggestions, &run.declutter_odnosniki, &run.klasouzytki_labels}) {
        result.entities.insert(result.entities.end(), part->begin(), part->end());
    }
    // The frame is handed back in extent_entity in either case; the option only decides whether it
    // also stands last in the entity list.
    result.extent_entity = create_extent_entity(extent);
    if (options.add_extent_entity) {
        result.entities.push_back(result.extent_entity);
    }
}

/// The counters of the cut.
void fill_clip_stats(ClipStats& stats, const ClipRun& run, const EntityList& entities) {
    const auto size = [](const EntityList& list) { return static_cast<long long>(list.size()); };
    // Taken from the final list, after orphans and retired labels have gone, so kept and removed
    // need not add up to the number of input entities.
    stats.zachowane = size(run.kept);
    stats.usuniete = size(run.removed);
    stats.sugestie_etykiet = size(run.label_suggestions);
    stats.klasouzytki = size(run.klasouzytki_labels);
    stats.klasouzytki_unplaced = count_of(run.klasouzytki_report.stats, "unplaced");
    stats.klasouzytki_scaled = count_of(run.klasouzytki_report.stats, "adaptive_scaled");
    stats.klasouzytki_groups = count_of(run.klasouzytki_report.stats, "groups_total");
    stats.klasouzytki_reused_existing = count_of(run.klasouzytki_report.stats, "reused_existing");
    stats.przesuniete_etykiety = run.declutter_moved;
    stats.dopasowane_etykiety_powierzchniowe = run.surface_moved;
    stats.usuniete_niepasujace_etykiety = run.surface_removed;
    stats.usuniete_opisy_konturow_egib = run.contour_labels_removed;
    stats.odnosniki = size(run.declutter_odnosniki);
    // Counted over the input, not the kept list, with null entries passed over.
    stats.techniczne_zakresy_pominiete = static_cast<long long>(
        std::count_if(entities.begin(), entities.end(),
                      [](const EntityPtr& e) { return e && is_technical_extent_entity(*e); }));
}

} // namespace

// The options decide which label steps run. With no label analysis, no parcel restoring and the
// mode off, only the cut, the parcel number shortening, the frame, the label check and the
// counters remain.
ClipResult clip_to_extent(const EntityList& entities, const ClipPipelineOptions& options) {
    // The land-use mode, before anything is reported or read.
    const std::string mode = detail::effective_klasouzytki_mode(options);
    const bool generate = mode != KLASOUZYTKI_MODE_OFF;

    // Declared here because `extent` may refer to it until the end of the run.
    std::optional<kal::geom::Geometry> read_extent;
    const kal::geom::Geometry& extent = clip_extent(options, read_extent);

    ClipRun run;
    cut_to_extent(run, entities, extent, options);
    // The analysis and the generator both need normalised labels and a filled index. Restoring
    // parcel labels alone does not count here: suggest_labels then fills the index itself and the
    // normalising is left out.
    const bool indexed = options.analyze_labels || generate;
    if (indexed) {
        normalise_kept_surface_labels(run);
        report_progress(options, "Budowanie indeksu etykiet...", 40);
        seed_label_index(run, entities);
    }
    suggest_labels(run, entities, extent, options, mode, indexed);
    // Comes after the suggestions, so that new labels are untangled with the old, and before the
    // generator, which then works with the labels where decluttering left them.
    if (options.analyze_labels) {
        declutter_sheet_labels(run, extent, options);
    }
    if (generate) {
        generate_land_use_labels(run, entities, extent, options, mode);
    }

    ClipResult result;
    compile_result_entities(result, run, extent, options);
    report_progress(options, "Kontrola kompletnosci etykiet...", 95);
    // Compares the source with the complete result, so it must follow compile_result_entities; the
    // list it gets includes the frame if that was added.
    result.label_check = check_labels(entities, result.entities, extent, options);
    fill_clip_stats(result.stats, run, entities);

    report_progress(options, "Gotowe.", 100);
    return result;
}

} // namespace kal::sketchboard::window_cutter
