// Local backtracking of land-use labels: suggested parcel-number labels are
// moved aside, within their polygon, to make room for a new land-use label.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/value/numbers.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/landuse_placement.hpp"

namespace kal::sketchboard::window_cutter {

namespace detail {

BacktrackHook& backtrack_test_hook() {
    thread_local BacktrackHook hook;
    return hook;
}

BacktrackScore
backtrack_arrangement_score(double min_gap,
                            const std::vector<const LocalLabelCandidate*>& positions) {
    BacktrackScore score;
    score.negated_gap = -kal::py::py_round(min_gap, 12);
    double rotation_sum = 0.0;
    for (const LocalLabelCandidate* position : positions) {
        rotation_sum += std::fabs(position->rotation);
        score.positions.push_back(kal::py::py_round(position->anchor.first, 9));
        score.positions.push_back(kal::py::py_round(position->anchor.second, 9));
        score.positions.push_back(kal::py::py_round(position->rotation, 9));
    }
    score.rotation_sum = kal::py::py_round(rotation_sum, 9);
    return score;
}

} // namespace detail

namespace {

using kal::geom::Geometry;

/// The scale factors of the new label's height, tried in this order.
constexpr double SCALE_FACTORS[] = {1.0, 0.9, 0.8, 0.75};

void call_hook(detail::BacktrackStage stage, std::size_t count) {
    if (const detail::BacktrackHook& hook = detail::backtrack_test_hook()) {
        hook(stage, count);
    }
}

LocalLabelCandidate copy_of(const LocalLabelCandidate& candidate) {
    return LocalLabelCandidate{candidate.anchor, candidate.rotation, candidate.text_height,
                               candidate.footprint.clone()};
}

bool is_suggestion_marker(const kal::Value& attributes) {
    if (!attributes.is_map()) {
        return false;
    }
    const kal::Value* marker = attributes.find("_clip_suggestion");
    return marker != nullptr && marker->is_bool() && marker->as_bool();
}

/// A lifted label as it was before the call: what the index needs to hold it
/// again, and the fields a move changes.
struct SavedLabel {
    EntityPtr entity;
    double x = 0.0;
    double y = 0.0;
    double rotation = 0.0;
    kal::host::sheet_items::PointList points;
    double text_rotation = 0.0;
    kal::Value gml_attributes;
};

/// Puts the lifted labels back when an error leaves the call after they were
/// taken out of the index: the moved ones get their fields back, and each
/// lifted label ends with exactly one footprint, at its former place.  The
/// roads that end the call normally dismiss it and register by themselves.
class LiftedLabelsGuard {
public:
    LiftedLabelsGuard(LabelCollisionIndex& index, const std::vector<SavedLabel>& saved)
        : m_index(index), m_saved(saved) {}
    LiftedLabelsGuard(const LiftedLabelsGuard&) = delete;
    LiftedLabelsGuard& operator=(const LiftedLabelsGuard&) = delete;

    void dismiss() noexcept { m_active = false; }
    void moved(std::size_t count) noexcept { m_moved = count; }

    ~LiftedLabelsGuard() {
        if (!m_active) {
            return;
        }
        for (std::size_t i = 0; i < m_saved.size(); ++i) {
            const SavedLabel& label = m_saved[i];
            Entity& entity = *label.entity;
            try {
                if (i < m_moved) {
                    entity.points = label.points;
                    entity.text_rotation = label.text_rotation;
                    entity.gml_attributes = label.gml_attributes;
                    entity.invalidate_bbox();
                }
                m_index.remove_owner(label.entity);
                m_index.register_label(label.x, label.y, entity.text_content, entity.text_height,
                                       {label.rotation, label.entity});
            } catch (...) {
                // the error already on its way is the one the caller sees
            }
        }
    }

private:
    LabelCollisionIndex& m_index;
    const std::vector<SavedLabel>& m_saved;
    std::size_t m_moved = 0;
    bool m_active = true;
};

struct Arrangement {
    detail::BacktrackScore score;
    LocalLabelCandidate class_candidate;
    std::vector<LocalLabelCandidate> packed_suggestions;
};

/// A relation of two footprints worked out once: whether they meet and,
/// when asked, their distance.
struct PairRelation {
    signed char meets = -1; // -1: not yet known
    bool has_distance = false;
    double distance = 0.0;
};

/// The exhaustive search over the lifted labels' positions for one position
/// of the new label at a time, one lifted label per level, pruned by overlap.
/// Every footprint relation is computed at most once per pair, so a
/// complete arrangement costs no geometry operation of its own; the
/// relations are the same as when computed afresh, and so is the result.
class SuggestionSearch {
public:
    SuggestionSearch(const std::vector<std::vector<LocalLabelCandidate>>& candidates,
                     std::optional<Arrangement>& best)
        : m_candidates(candidates), m_best(best) {
        if (m_candidates.size() == 2) {
            m_between.resize(m_candidates[0].size() * m_candidates[1].size());
        }
    }

    /// Runs `assign_suggestions` on level 0 for one position of the new label.
    void search(const LocalLabelCandidate& class_candidate) {
        m_class = &class_candidate;
        m_with_class.assign(m_candidates.size(), {});
        for (std::size_t level = 0; level < m_candidates.size(); ++level) {
            m_with_class[level].resize(m_candidates[level].size());
        }
        m_selected.clear();
        assign_suggestions(0);
    }

private:
    static bool meets(PairRelation& relation, const Geometry& a, const Geometry& b) {
        if (relation.meets < 0) {
            relation.meets = a.intersects(b) ? 1 : 0;
        }
        return relation.meets == 1;
    }
    static double distance(PairRelation& relation, const Geometry& a, const Geometry& b) {
        if (!relation.has_distance) {
            relation.distance = a.distance(b);
            relation.has_distance = true;
        }
        return relation.distance;
    }
    PairRelation& between(std::size_t first, std::size_t second) {
        return m_between[first * m_candidates[1].size() + second];
    }

    void assign_suggestions(std::size_t index) {
        if (index == m_candidates.size()) {
            complete();
            return;
        }
        const std::vector<LocalLabelCandidate>& level = m_candidates[index];
        for (std::size_t i = 0; i < level.size(); ++i) {
            if (meets(m_with_class[index][i], level[i].footprint, m_class->footprint)) {
                continue;
            }
            // Only level 1 has a position selected before it (the one of level 0).
            if (index == 1 && meets(between(m_selected[0], i),
                                    m_candidates[0][m_selected[0]].footprint, level[i].footprint)) {
                continue;
            }
            m_selected.push_back(i);
            assign_suggestions(index + 1);
            m_selected.pop_back();
        }
    }

    void complete() {
        // The pairs in the order (new, first), (new, second), (first, second).
        double min_gap = std::numeric_limits<double>::infinity();
        for (std::size_t level = 0; level < m_selected.size(); ++level) {
            const LocalLabelCandidate& chosen = m_candidates[level][m_selected[level]];
            min_gap = std::min(min_gap, distance(m_with_class[level][m_selected[level]],
                                                 m_class->footprint, chosen.footprint));
        }
        if (m_selected.size() == 2) {
            min_gap = std::min(min_gap, distance(between(m_selected[0], m_selected[1]),
                                                 m_candidates[0][m_selected[0]].footprint,
                                                 m_candidates[1][m_selected[1]].footprint));
        }
        // An arrangement whose rounded gap is already worse cannot win; its
        // full score is not needed.
        if (m_best && -kal::py::py_round(min_gap, 12) > m_best->score.negated_gap) {
            return;
        }
        std::vector<const LocalLabelCandidate*> positions{m_class};
        for (std::size_t level = 0; level < m_selected.size(); ++level) {
            positions.push_back(&m_candidates[level][m_selected[level]]);
        }
        detail::BacktrackScore score = detail::backtrack_arrangement_score(min_gap, positions);
        if (!m_best || score < m_best->score) {
            std::vector<LocalLabelCandidate> packed;
            for (std::size_t level = 0; level < m_selected.size(); ++level) {
                packed.push_back(copy_of(m_candidates[level][m_selected[level]]));
            }
            m_best = Arrangement{std::move(score), copy_of(*m_class), std::move(packed)};
        }
    }

    const std::vector<std::vector<LocalLabelCandidate>>& m_candidates;
    std::optional<Arrangement>& m_best;
    const LocalLabelCandidate* m_class = nullptr;
    std::vector<std::size_t> m_selected;
    // [level][candidate]: its relation to the current new-label position.
    std::vector<std::vector<PairRelation>> m_with_class;
    // [first][second]: the relations of the two lifted labels' positions.
    std::vector<PairRelation> m_between;
};

std::vector<LocalLabelCandidate> free_candidates(LabelCollisionIndex& index,
                                                 const Geometry& polygon, const std::string& text,
                                                 double text_height,
                                                 const std::vector<double>& rotations) {
    std::vector<LocalLabelCandidate> free;
    for (LocalLabelCandidate& candidate :
         local_contained_label_candidates(&polygon, text, text_height, rotations)) {
        if (!index.has_footprint_collision(candidate.footprint)) {
            free.push_back(std::move(candidate));
        }
    }
    return free;
}

/// The suggested parcel-number labels registered inside the polygon, each
/// with the first of its footprints that qualifies, in index order.
std::vector<std::pair<EntityPtr, Geometry>> suggestions_inside(LabelCollisionIndex& index,
                                                               const Geometry& polygon) {
    const std::vector<Geometry>& footprints = index.footprints();
    const std::vector<FootprintOwner>& owners = index.owners();
    std::vector<std::pair<EntityPtr, Geometry>> pairs;
    std::set<const Entity*> taken;
    for (std::size_t i = 0; i < footprints.size() && i < owners.size(); ++i) {
        const EntityPtr& owner = owners[i];
        if (!owner || taken.contains(owner.get())) {
            continue;
        }
        if (!is_suggestion_marker(owner->gml_attributes) || surface_label_code(*owner) != "EGDE") {
            continue;
        }
        if (owner->entity_type != "TEXT" && owner->entity_type != "MTEXT") {
            continue;
        }
        if (owner->points.empty() || owner->text_content.empty()) {
            continue;
        }
        if (!polygon.covers(footprints[i])) {
            continue;
        }
        pairs.emplace_back(owner, footprints[i].clone());
        taken.insert(owner.get());
    }
    return pairs;
}

using SortKey = std::tuple<std::string, std::string, double, double>;

SortKey suggestion_sort_key(const Entity& entity) {
    return {entity.gml_code, entity.text_content, kal::py::py_round(entity.points.front().first, 9),
            kal::py::py_round(entity.points.front().second, 9)};
}

/// The rotation of a label, 0.0 when it has none (a negative zero included).
double own_rotation(const Entity& entity) {
    return entity.text_rotation == 0.0 ? 0.0 : entity.text_rotation;
}

} // namespace

std::optional<LocalLabelCandidate>
try_local_klasouzytek_suggestion_backtrack(LabelCollisionIndex& collision_index,
                                           const kal::geom::Geometry& polygon,
                                           const std::string& text, double standard_text_height) {
    std::vector<std::pair<EntityPtr, Geometry>> suggestion_pairs =
        suggestions_inside(collision_index, polygon);
    std::stable_sort(suggestion_pairs.begin(), suggestion_pairs.end(),
                     [](const auto& a, const auto& b) {
                         return suggestion_sort_key(*a.first) < suggestion_sort_key(*b.first);
                     });
    if (suggestion_pairs.empty() || suggestion_pairs.size() > 2) {
        return std::nullopt;
    }

    std::vector<SavedLabel> saved;
    for (const auto& [entity, footprint] : suggestion_pairs) {
        saved.push_back(SavedLabel{entity, entity->points.front().first,
                                   entity->points.front().second, own_rotation(*entity),
                                   entity->points, entity->text_rotation, entity->gml_attributes});
    }
    LiftedLabelsGuard guard(collision_index, saved);
    for (const SavedLabel& label : saved) {
        collision_index.remove_owner(label.entity);
    }
    call_hook(detail::BacktrackStage::lifted, saved.size());

    const auto restore = [&]() -> std::optional<LocalLabelCandidate> {
        for (const SavedLabel& label : saved) {
            collision_index.register_label(label.x, label.y, label.entity->text_content,
                                           label.entity->text_height,
                                           {label.rotation, label.entity});
        }
        guard.dismiss();
        return std::nullopt;
    };

    const std::vector<double> edge_rotations = polygon_edge_rotation_candidates(polygon);
    std::vector<double> class_rotations;
    for (const double angle : klasouzytek_rotation_candidates(polygon)) {
        detail::append_text_direction(class_rotations, angle);
    }
    for (const double angle : edge_rotations) {
        detail::append_text_direction(class_rotations, angle);
    }

    std::vector<std::vector<LocalLabelCandidate>> suggestion_candidates;
    for (const SavedLabel& label : saved) {
        std::vector<double> rotations;
        detail::append_text_direction(rotations, upright_text_rotation(label.rotation));
        detail::append_text_direction(rotations, upright_text_rotation(0.0));
        for (const double angle : edge_rotations) {
            detail::append_text_direction(rotations, upright_text_rotation(angle));
        }
        std::vector<LocalLabelCandidate> candidates =
            free_candidates(collision_index, polygon, label.entity->text_content,
                            label.entity->text_height, rotations);
        if (candidates.empty()) {
            return restore();
        }
        suggestion_candidates.push_back(std::move(candidates));
    }

    std::optional<Arrangement> best;
    SuggestionSearch search(suggestion_candidates, best);
    for (const double scale_factor : SCALE_FACTORS) {
        const std::vector<LocalLabelCandidate> class_candidates = free_candidates(
            collision_index, polygon, text, standard_text_height * scale_factor, class_rotations);
        for (const LocalLabelCandidate& class_candidate : class_candidates) {
            search.search(class_candidate);
        }
        if (best) {
            break;
        }
    }
    if (!best) {
        return restore();
    }

    for (std::size_t i = 0; i < saved.size(); ++i) {
        const EntityPtr& entity = saved[i].entity;
        const LocalLabelCandidate& chosen = best->packed_suggestions[i];
        guard.moved(i + 1); // from here on this entity's fields count as changed
        entity->text_rotation = chosen.rotation;
        update_text_insert(*entity, chosen.anchor.first, chosen.anchor.second);
        entity->invalidate_bbox();
        collision_index.register_label(chosen.anchor.first, chosen.anchor.second,
                                       entity->text_content, entity->text_height,
                                       {chosen.rotation, entity});
        call_hook(detail::BacktrackStage::applied, i + 1);
    }
    guard.dismiss();
    return std::move(best->class_candidate);
}

} // namespace kal::sketchboard::window_cutter
