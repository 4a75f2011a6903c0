/*
 * Works out which land-use groups in the extent need a new label, finds a free place for each one,
 * and reports the new labels together with the old ones to drop. generate_klasouzytki builds the
 * groups, maps the existing labels to them, and then goes through the groups in priority order
 * with up to three placement attempts: full height, reduced heights, and moving suggested labels
 * aside. The attempts share one collision index, so a label placed early limits the later groups,
 * and labels due to go must leave the index before the search starts. Removals are only listed in
 * the report, but the index and any suggested labels moved aside are changed in place.
 */
#include "sketchboard/window_cutter/landuse_generation.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/landuse_groups.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/landuse_placement.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::host::sheet_items::EntityPtr;

/// Groups placed between two cancellation polls.
constexpr std::size_t PLACEMENT_CANCEL_STRIDE = 32;
/// The reduced heights tried after the full one, as fractions of it.
constexpr double REDUCED_HEIGHT_FACTORS[] = {0.9, 0.8, 0.75};
/// At this factor and below the 5-degree angle grid joins the rotations.
constexpr double ANGLE_GRID_FACTOR_LIMIT = 0.750000001;

// A counter missing from the map starts at 0; one that is present must hold an integer, since it
// is read with as_int.
void add_to_stat(kal::ValueMap& stats, const char* name, std::int64_t amount = 1) {
    kal::Value& counter = stats.setdefault(name, kal::Value(0));
    counter = kal::Value(counter.as_int() + amount);
}

/// The sort key of duplicate land-use labels: the tallest first, then the
/// lower left insert point, then the smaller rotation.
std::tuple<double, double, double, double> duplicate_order_key(const Entity& label) {
    // A label without insert points is ordered as if it stood at the origin.
    const double x = label.points.empty() ? 0.0 : label.points.front().first;
    const double y = label.points.empty() ? 0.0 : label.points.front().second;
    // The height is negated so that an ascending sort puts the tallest first: heights 2.5 and 1.8
    // give -2.5 and -1.8. Coordinates and rotation are rounded to 9 places, so that differences
    // below that do not decide; the height is compared unrounded.
    return {-label.text_height, kal::py::py_round(x, 9), kal::py::py_round(y, 9),
            kal::py::py_round(label.text_rotation, 9)};
}

// The code or the layer alone is enough, and both are compared in upper case, so the spelling in
// the drawing may vary in case.
bool is_landuse_label(const Entity& entity) {
    if (entity.entity_type != "TEXT" && entity.entity_type != "MTEXT")
        return false;
    return kal::text::upper(entity.gml_code) == KLASOUZYTEK_LABEL_CODE ||
           kal::text::upper(entity.layer) == KLASOUZYTKI_LAYER;
}

/// Puts a label taken out of the index back at its own place, owned by itself.
void register_again(LabelCollisionIndex& index, const EntityPtr& label) {
    // Without an insert point there is no place to register the label at.
    if (label->points.empty())
        return;
    const auto [x, y] = label->points.front();
    index.register_label(x, y, label->text_content, label->text_height,
                         {.rotation = label->text_rotation, .owner = label});
}

/// The polygon parts of the visible geometry, the largest first (equal
/// areas keep their order).
std::vector<kal::geom::Geometry> parts_by_area(const std::optional<kal::geom::Geometry>& visible) {
    // An empty result makes generate_klasouzytki skip the placement attempts and count the group
    // as unplaced.
    if (!visible)
        return {};
    // The area is negated because the helper orders ascending.
    return detail::stably_ordered(polygon_parts(&*visible),
                                  [](const kal::geom::Geometry& part) { return -part.area(); });
}

/// Where a new label goes: insert point, height and rotation.
struct Placement {
    std::pair<double, double> position;
    double text_height;
    double rotation;
};

// Takes the first free place, not the best one: all rotations of the largest polygon are tried
// before the next polygon is looked at. The place found is not registered here; the caller does
// that once the label exists.
std::optional<Placement> full_height_placement(LabelCollisionIndex& index,
                                               const std::vector<kal::geom::Geometry>& polygons,
                                               const std::string& text, double text_h) {
    for (const kal::geom::Geometry& polygon : polygons) {
        for (double rotation : klasouzytek_rotation_candidates(polygon)) {
            if (auto position =
                    index.find_free_in_polygon(polygon, text, text_h, {.rotation = rotation})) {
                return Placement{*position, text_h, rotation};
            }
        }
    }
    return std::nullopt;
}

// The height is the outermost loop, so a taller label in a small part wins over a shorter one in
// the largest part. For a full height of 2.0 the heights tried are 1.8, 1.6 and 1.5, each over all
// parts and rotations.
std::optional<Placement> reduced_height_placement(LabelCollisionIndex& index,
                                                  const std::vector<kal::geom::Geometry>& polygons,
                                                  const std::string& text, double text_h) {
    // Per polygon the rotations without and with the angle grid, each found once.
    std::vector<std::array<std::optional<std::vector<double>>, 2>> rotations_of(polygons.size());
    for (double factor : REDUCED_HEIGHT_FACTORS) {
        const double candidate_h = text_h * factor;
        // Only the last factor, 0.75, turns the grid on; 0.9 and 0.8 share the rotation list
        // without it. The limit lies slightly above 0.75 so that the comparison does not hang on
        // exact equality.
        const bool with_grid = factor <= ANGLE_GRID_FACTOR_LIMIT;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            const kal::geom::Geometry& polygon = polygons[i];
            std::optional<std::vector<double>>& rotations = rotations_of[i][with_grid ? 1 : 0];
            if (!rotations) {
                rotations =
                    klasouzytek_rotation_candidates(polygon, {.include_angle_grid = with_grid});
                // The rectangle's directions first, the horizontal last.
                if (!rotations->empty()) {
                    // Moves the first entry to the end: {0, 30, 120} becomes {30, 120, 0}. It is
                    // done only when the list is first stored, as turning a cached list again
                    // would change the order between heights.
                    std::rotate(rotations->begin(), rotations->begin() + 1, rotations->end());
                }
            }
            for (double rotation : *rotations) {
                if (auto position = index.find_free_in_polygon(polygon, text, candidate_h,
                                                               {.rotation = rotation})) {
                    return Placement{*position, candidate_h, rotation};
                }
            }
        }
    }
    return std::nullopt;
}

// A hit has side effects: the suggested labels in that polygon have already been moved and
// registered at their new places, so the returned placement has to be used. A miss leaves them
// registered where they were. Each polygon goes through its own series of heights from full size
// downwards, so the height returned may be smaller than text_h.
std::optional<Placement> backtracked_placement(LabelCollisionIndex& index,
                                               const std::vector<kal::geom::Geometry>& polygons,
                                               const std::string& text, double text_h) {
    for (const kal::geom::Geometry& polygon : polygons) {
        if (auto candidate =
                try_local_klasouzytek_suggestion_backtrack(index, polygon, text, text_h)) {
            return Placement{candidate->anchor, candidate->text_height, candidate->rotation};
        }
    }
    return std::nullopt;
}

// The label carries both the layer and the code that is_landuse_label looks for, so a later run
// over the drawing recognises it as a land-use label. Both heights are needed because the metadata
// stores their ratio.
EntityPtr new_landuse_label(const KlasouzytekGroup& group, const Placement& placement,
                            double text_h, const KlasouzytkiGenerationOptions& options) {
    EntityPtr label = kal::host::sheet_items::make_entity();
    label->entity_type = "TEXT";
    label->layer = KLASOUZYTKI_LAYER;
    label->color =
        generated_klasouzytek_color(group, {.colors_by_parent = options.label_colors_by_parent,
                                            .colors_by_code = options.label_colors_by_code});
    label->points = {placement.position};
    label->text_content = group.text;
    label->text_height = placement.text_height;
    label->text_rotation = placement.rotation;
    label->gml_code = KLASOUZYTEK_LABEL_CODE;
    label->gml_attributes =
        kal::Value(klasouzytek_label_metadata(group, placement.text_height, text_h));
    return label;
}

/// Keeps the first of several land-use labels of one group (see
/// duplicate_order_key) and appends the others to `stale`.
void retire_duplicate_labels(KlasouzytekGroupMap& groups, LabelList& stale,
                             std::unordered_set<const Entity*>& duplicate_ids) {
    // Sorting works on a copy, since the group's own list is then cut down to the winner. The
    // losers are also noted in `duplicate_ids`, so that the caller's sweep for unclaimed labels
    // does not list them a second time.
    for (KlasouzytekGroup& group : groups) {
        if (group.egkl_labels.size() < 2)
            continue;
        LabelList ordered = group.egkl_labels;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const EntityPtr& a, const EntityPtr& b) {
                             return duplicate_order_key(*a) < duplicate_order_key(*b);
                         });
        group.egkl_labels.assign(ordered.begin(), ordered.begin() + 1);
        for (auto it = ordered.begin() + 1; it != ordered.end(); ++it) {
            duplicate_ids.insert(it->get());
            stale.push_back(*it);
        }
    }
}

/// The register contour labels of the group mapped to it alone, each once,
/// land-use contour labels first.
LabelList labels_of_group_alone(const KlasouzytekGroup& group,
                                const KlasouzytekLabelGroups& label_groups) {
    // Labels shared with another group are left out because the caller lifts the result out of the
    // index: a shared label may have to stay for the other group, and its space must not be given
    // away.
    LabelList labels;
    std::unordered_set<const Entity*> seen;
    for (const LabelList* list : {&group.egug_labels, &group.egkk_labels}) {
        for (const EntityPtr& label : *list) {
            // A label standing in both lists is judged once, at its first appearance.
            if (!seen.insert(label.get()).second)
                continue;
            const auto entry = label_groups.find(label.get());
            if (entry == label_groups.end() || entry->second.size() != 1 ||
                *entry->second.begin() != group.key) {
                continue;
            }
            labels.push_back(label);
        }
    }
    return labels;
}

} // namespace

// A missing or empty mode means replace. Otherwise case and surrounding white space are ignored,
// and an unknown mode throws ValueError with the text as it was given, not the normalized one.
std::string normalize_klasouzytki_mode(const std::optional<std::string>& mode) {
    if (!mode || mode->empty())
        return KLASOUZYTKI_MODE_REPLACE;
    std::string normalized = kal::text::lower(kal::text::py_strip(*mode));
    if (normalized != KLASOUZYTKI_MODE_OFF && normalized != KLASOUZYTKI_MODE_PRESERVE_FILL &&
        normalized != KLASOUZYTKI_MODE_REPLACE) {
        throw kal::ValueError(UNKNOWN_KLASOUZYTKI_MODE_MESSAGE + *mode);
    }
    return normalized;
}

kal::ValueMap klasouzytek_label_metadata(const KlasouzytekGroup& group, double chosen_text_h,
                                         double text_h) {
    kal::ValueList parcel_ids;
    // A set of texts iterates in code-point order, which is the order wanted.
    for (const std::string& id : group.parcel_local_ids)
        parcel_ids.emplace_back(id);
    kal::ValueMap metadata;
    metadata.set("_clip_generated", kal::Value(true));
    metadata.set("_clip_generator_version", kal::Value(KLASOUZYTEK_GENERATOR_VERSION));
    metadata.set("_clip_klasouzytek_key", kal::Value(group.key.as_dict()));
    metadata.set("_clip_source_parcel_local_ids", kal::Value::list(std::move(parcel_ids)));
    // A label of height 1.8 where 2.0 is standard stores 0.9. A standard height of zero stores 1.0
    // instead of dividing by it.
    metadata.set("_clip_text_scale",
                 kal::Value(text_h == 0.0 ? 1.0 : kal::py::py_round(chosen_text_h / text_h, 6)));
    return metadata;
}

KlasouzytkiGenerationResult generate_klasouzytki(const std::vector<EntityPtr>& entities,
                                                 const kal::geom::Geometry& extent,
                                                 const KlasouzytkiGenerationOptions& options) {
    const std::string normalized_mode = normalize_klasouzytki_mode(options.mode);
    KlasouzytkiGenerationResult report = new_generation_report();
    // This comes before any group is built, so the mode leaves the index and the entities
    // untouched.
    if (normalized_mode == KLASOUZYTKI_MODE_OFF) {
        if (!options.return_report)
            report.stats.clear();
        return report;
    }

    KlasouzytekGroupMap groups =
        build_klasouzytek_groups(entities, extent, {.is_cancelled = options.is_cancelled});
    report.stats.set("groups_total", kal::Value(static_cast<std::int64_t>(groups.size())));

    // The groups whose source labels may give way to a land-use label: all of them in replace
    // mode, otherwise just those in the given replacement areas, if any.
    std::set<KlasouzytekKey> replace_keys;
    if (normalized_mode == KLASOUZYTKI_MODE_REPLACE) {
        for (const KlasouzytekGroup& group : groups)
            replace_keys.insert(group.key);
    } else if (options.replace_polygons) {
        replace_keys = klasouzytek_keys_in_areas(groups, *options.replace_polygons);
    }

    const std::vector<EntityPtr>& target_entities = options.kept_entities;
    const KlasouzytekLabelGroups label_groups =
        map_existing_klasouzytek_labels(groups, target_entities);

    std::unordered_set<const Entity*> duplicate_ids;
    // Has to follow the mapping, which supplies the labels per group, and precede the sweep below,
    // which relies on `duplicate_ids`.
    retire_duplicate_labels(groups, report.stale_labels_to_remove, duplicate_ids);
    for (const EntityPtr& entity : target_entities) {
        if (!entity || !is_landuse_label(*entity))
            continue;
        // A land-use label that no group claims is stale. Duplicates are skipped because they are
        // on the list already.
        if (label_groups.contains(entity.get()) || duplicate_ids.contains(entity.get()))
            continue;
        report.stale_labels_to_remove.push_back(entity);
    }

    // Declared outside the branch because `index` may point to it until the end of the function.
    // With a caller's index, the removals and registrations made here remain in it after the
    // return.
    LabelCollisionIndex own_index;
    LabelCollisionIndex* index = options.collision_index;
    if (!index) {
        own_index.add_from_entities(target_entities);
        index = &own_index;
    }
    // Done before any search, so that labels about to disappear do not block places for new ones.
    for (const EntityPtr& label : report.stale_labels_to_remove)
        index->remove_owner(label);

    // The pointers refer to elements of `groups`, which must not gain or lose entries while this
    // list is in use.
    std::vector<std::pair<KlasouzytekPlacementPriority, KlasouzytekGroup*>> ordered;
    ordered.reserve(groups.size());
    for (KlasouzytekGroup& group : groups) {
        ordered.emplace_back(klasouzytek_placement_priority(group, options.drawing_scale), &group);
    }
    // The lower priority value is served first and gets the first choice of free space; equal ones
    // keep the order of the groups.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const double text_h = get_label_text_height("EGKK", options.drawing_scale);
    // Groups that end up with a land-use label, whether reused or new. The last step removes
    // source labels on the strength of this set.
    std::set<KlasouzytekKey> successful_keys;
    for (std::size_t group_index = 0; group_index < ordered.size(); ++group_index) {
        if (group_index % PLACEMENT_CANCEL_STRIDE == 0)
            check_cancel(options.is_cancelled);
        KlasouzytekGroup& group = *ordered[group_index].second;
        const KlasouzytekKey& key = group.key;
        const bool has_source = !group.egug_labels.empty() || !group.egkk_labels.empty();
        // The second kind of source label is required only when the key names an egkk_local_id;
        // with an empty one, an egug label alone makes the source complete. A complete source also
        // rules out the reduced and backtracked attempts below, so such a group gets a full-height
        // label or none.
        const bool complete_source =
            !group.egug_labels.empty() && (key.egkk_local_id.empty() || !group.egkk_labels.empty());

        // A reused label counts as success too, so in a replaced group the source labels can still
        // be removed at the end.
        if (!group.egkl_labels.empty()) {
            add_to_stat(report.stats, "reused_existing");
            successful_keys.insert(key);
            continue;
        }
        const bool group_replace = replace_keys.contains(key);
        // When filling gaps, a group with a complete source is left as it is, one with a partial
        // source is counted and goes on to placement, and one with no source goes on uncounted.
        if (normalized_mode == KLASOUZYTKI_MODE_PRESERVE_FILL && has_source && !group_replace) {
            if (complete_source)
                continue;
            add_to_stat(report.stats, "partial_existing");
        }

        LabelList ignored_source_labels;
        if (group_replace)
            ignored_source_labels = labels_of_group_alone(group, label_groups);
        // The labels that the new one would replace must not block its place. They stay out of the
        // index if the placement succeeds and return to it if it fails.
        for (const EntityPtr& label : ignored_source_labels)
            index->remove_owner(label);

        const std::vector<kal::geom::Geometry> polygons = parts_by_area(group.visible_geometry);
        std::optional<Placement> placement;
        if (!polygons.empty()) {
            placement = full_height_placement(*index, polygons, group.text, text_h);
            if (!placement && !complete_source) {
                placement = reduced_height_placement(*index, polygons, group.text, text_h);
                if (placement)
                    add_to_stat(report.stats, "adaptive_scaled");
            }
            if (!placement && !complete_source) {
                placement = backtracked_placement(*index, polygons, group.text, text_h);
                // Backtracking tries the full height first, so a hit is not necessarily scaled.
                // The tolerance keeps rounding noise from being counted as a reduction.
                if (placement && text_h != 0.0 && placement->text_height < text_h - 1e-9) {
                    add_to_stat(report.stats, "adaptive_scaled");
                }
            }
        }
        if (!placement) {
            // The source labels remain in the drawing after a failure, so the groups that follow
            // must see their space as taken again.
            for (const EntityPtr& label : ignored_source_labels)
                register_again(*index, label);
            add_to_stat(report.stats, "unplaced");
            continue;
        }

        EntityPtr label = new_landuse_label(group, *placement, text_h, options);
        report.labels.push_back(label);
        add_to_stat(report.stats, "generated");
        successful_keys.insert(key);
        // Registered at once, before the next group searches, or later labels could be placed on
        // top of this one.
        index->register_label(placement->position.first, placement->position.second, group.text,
                              placement->text_height,
                              {.rotation = placement->rotation, .owner = label});
    }

    // With no key to replace, no source label could pass the test below, so the pass is skipped.
    if (!replace_keys.empty()) {
        // The mapping's entries in the order their labels stand in the list.
        std::unordered_set<const Entity*> visited;
        for (const EntityPtr& entity : target_entities) {
            // An entity that stands in the list twice is reported for removal only once.
            if (!entity || !visited.insert(entity.get()).second)
                continue;
            const auto entry = label_groups.find(entity.get());
            if (entry == label_groups.end() || !is_egib_contour_label(*entity))
                continue;
            const std::set<KlasouzytekKey>& related_keys = entry->second;
            // A label shared by several groups goes only when each of them is both replaced and
            // served. If it belongs to groups A and B and B stayed unplaced, it is kept, as B
            // would otherwise lose its description.
            const bool all_served =
                std::all_of(related_keys.begin(), related_keys.end(), [&](const auto& k) {
                    return successful_keys.contains(k) && replace_keys.contains(k);
                });
            // The test for emptiness is needed because all_of is true for an empty set.
            if (!related_keys.empty() && all_served)
                report.source_labels_to_remove.push_back(entity);
        }
        report.stats.set("source_labels_removed", kal::Value(static_cast<std::int64_t>(
                                                      report.source_labels_to_remove.size())));
    }

    // The new labels are returned in either case; only the removal lists and the counters are
    // dropped.
    if (!options.return_report) {
        report.source_labels_to_remove.clear();
        report.stale_labels_to_remove.clear();
        report.stats.clear();
    }
    return report;
}

} // namespace kal::sketchboard::window_cutter
