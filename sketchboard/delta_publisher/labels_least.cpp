// Current labels of objects, as far as the demotion of technical-only
// parcel changes uses them: whether a label's presentation differs from the
// one stored on its object, and a one-to-one assignment of the drawing's
// labels to objects.
//
// The assignment here is the simple form: labels of the object's own code
// that are not linked to another object, an object taking the label linked
// to it first, then one inside or on its outline (within 0.05 m), then the
// nearest to the mean of its vertices; pairs are fixed best first, earlier
// objects and labels winning ties.

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Holds two helpers that share no state. The first compares an object's stored label attributes
// with a label entity, in the order position, rotation, justification, and stops at the first
// difference; an attribute that is absent gives no difference. The second sorts usable labels into
// pools by code and groups the objects by code. Within each code it scores the permitted pairs and
// takes them from the best score upwards, so an early choice is not undone to improve a later one.
bool label_presentation_differs_from_entity(const Entity& ent, const Entity& label_entity, double position_tolerance,
                                            double rotation_tolerance) {
    const Value& attrs = map_or_empty(ent.gml_attributes);
    const auto label_point = label_entity_point_ne(label_entity);
    const auto stored_point = normalize_label_point_ne(attrs.get_or("label_position"));
    // Position counts only when both points exist, and a distance of exactly the tolerance is
    // still no difference.
    if (label_point && stored_point &&
        std::hypot(label_point->first - stored_point->first, label_point->second - stored_point->second) >
            position_tolerance) {
        return true;
    }
    const Value* rotation = attrs.find("label_rotation");
    if (rotation != nullptr && !kal::py::is_null_or_empty_text(*rotation)) {
        const auto stored = to_real(*rotation);
        // A stored rotation that does not convert to a number is passed over, unlike an unreadable
        // justification, which counts as a difference below.
        if (stored && std::fabs(*stored - label_entity.text_rotation) > rotation_tolerance) {
            return true;
        }
    }
    const Value* justification = attrs.find("label_justification");
    if (justification != nullptr && !justification->is_none()) {
        const auto stored = coerce_label_justification(*justification);
        return !stored || *stored != label_justification_from_label_entity(label_entity);
    }
    return false;
}

// An object that gets no label has no entry in the result, so callers must look it up rather than
// expect a null. The keys are plain pointers and do not keep the objects alive.
std::unordered_map<const Entity*, EntityPtr> preassign_current_label_entities(const std::vector<LabelMatchItem>& items,
                                                                           const EntityList& label_entities) {
    std::unordered_map<const Entity*, EntityPtr> result;
    if (items.empty()) {
        return result;
    }
    std::map<std::string, EntityList> pools;
    for (const auto& label : label_entities) {
        // Labels without points must go here, because the scoring below reads points.front()
        // unchecked.
        if (!label || (label->entity_type != "TEXT" && label->entity_type != "MTEXT") || label->points.empty()) {
            continue;
        }
        const std::string code = label_candidate_code(*label);
        if (!code.empty()) {
            pools[code].push_back(label);
        }
    }
    using Score = std::tuple<int, int, double>;
    struct Pair {
        Score score;
        std::size_t item;
        std::size_t label;
    };
    std::map<std::string, std::vector<std::size_t>> groups;
    std::vector<std::string> group_order;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& ent = items[i].ent;
        const PointList& points = items[i].source_points ? *items[i].source_points : (ent ? ent->points : PointList{});
        if (!ent || ent->is_decoration || ent->entity_type == "TEXT" || ent->entity_type == "MTEXT" ||
            strip(ent->gml_code).empty() || points.empty() || code_object_type(ent->gml_code).empty()) {
            continue;
        }
        // The map would yield the codes sorted; this list keeps them in the order in which the
        // items first name them.
        if (groups.find(ent->gml_code) == groups.end()) {
            group_order.push_back(ent->gml_code);
        }
        groups[ent->gml_code].push_back(i);
    }
    for (const auto& code : group_order) {
        const auto pool = pools.find(code);
        if (pool == pools.end()) {
            continue;
        }
        const EntityList& labels = pool->second;
        std::vector<Pair> pairs;
        for (const auto i : groups[code]) {
            const auto& ent = items[i].ent;
            const PointList& points = items[i].source_points ? *items[i].source_points : ent->points;
            const std::string local_id = strip(ent->gml_local_id);
            const auto centre = entity_centroid_xy(points);
            for (std::size_t l = 0; l < labels.size(); ++l) {
                const std::string parent =
                    strip(kal::py::text_or_empty(map_or_empty(labels[l]->gml_attributes).get_or("label_parent_local_id")));
                // A linked label also drops out for an object without a local id, since its parent
                // then differs from the empty text.
                if (!parent.empty() && parent != local_id) {
                    continue;
                }
                const Point at = labels[l]->points.front();
                // With fewer than three points there is no area, so such an object competes by
                // link and distance alone.
                const bool inside = points.size() >= 3 && (point_in_polygon_simple(at.first, at.second, points) ||
                                                           point_on_polygon_boundary(at, points, 0.05));
                const double dx = at.first - centre->first;
                const double dy = at.second - centre->second;
                // Lower is better, compared left to right: a linked label outside at 30 m scores
                // (0, 1, 900) and beats an unlinked one inside at 2 m with (1, 0, 4). The squared
                // distance orders like the distance itself.
                pairs.push_back({Score{parent.empty() || local_id.empty() ? 1 : 0, inside ? 0 : 1, dx * dx + dy * dy}, i, l});
            }
        }
        // The sort must be stable: pairs were added by item and then by label, and that order
        // settles equal scores.
        std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.score < b.score; });
        std::vector<bool> label_used(labels.size(), false);
        for (const auto& pair : pairs) {
            const Entity* object = items[pair.item].ent.get();
            // The check on the result also covers an object listed twice among the items: it still
            // gets one label.
            if (label_used[pair.label] || result.count(object) != 0) {
                continue;
            }
            result.emplace(object, labels[pair.label]);
            label_used[pair.label] = true;
        }
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
