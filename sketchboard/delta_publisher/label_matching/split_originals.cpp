// A register line redrawn as new fragments along its path, and the move of
// its labels to the one fragment that holds or touches each of them.

#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

bool is_line_entity(const Entity& ent) {
    return ent.entity_type == "LINE" || ent.entity_type == "LWPOLYLINE";
}

/// The entities that can be fragments of a split line, by code, in list
/// order: not decorations, lines, and "new" by their own status.
using FragmentsByCode = std::unordered_map<std::string, EntityList>;

// Reads the stored gml_status alone. The overrides given to relink_split_original_labels play no
// part in the split test, so both callers judge a split from the same fragments.
FragmentsByCode split_fragments_by_code(const EntityList& entities) {
    FragmentsByCode out;
    for (const auto& ent : entities) {
        if (ent && !ent->is_decoration && is_line_entity(*ent) &&
            normalize_entity_status(ent->gml_status) == "new") {
            out[ent->gml_code].push_back(ent);
        }
    }
    return out;
}

/// Whether the line has the code and the register identity a split original
/// needs; its lokalnyId is read trimmed, so a blank one is none.
bool may_be_split_original(const Entity& ent) {
    return !ent.gml_code.empty() && !strip_text(ent.gml_local_id).empty() && is_line_entity(ent);
}

// Takes a line for split when two or more fragments of its code lie on its path and together reach
// nine tenths of its length. For a 100 m line, fragments of 50 and 45 m pass (95 against 90), 50
// and 30 m do not, and a single fragment of 100 m fails on the count.
bool looks_like_split(const Entity& ent, const FragmentsByCode& fragments) {
    if (!may_be_split_original(ent)) {
        return false;
    }
    const PointList& source =
        ent.gml_original_points.empty() ? ent.points : ent.gml_original_points;
    const double length = path_length_xy(source);
    if (source.size() < 2 || length <= 0.001) {
        return false;
    }
    const auto it = fragments.find(ent.gml_code);
    if (it == fragments.end()) {
        return false;
    }
    std::size_t count = 0;
    double covered = 0.0;
    for (const auto& fragment : it->second) {
        // The original can stand in its own fragment list when an override alone marks it deleted
        // while its stored status is "new"; counted, it would cover its whole path by itself.
        if (fragment.get() == &ent || !fragment_lies_on_source_path(fragment->points, source)) {
            continue;
        }
        ++count;
        covered += path_length_xy(fragment->points);
    }
    return count >= 2 && covered >= 0.9 * length;
}

} // namespace

double path_length_xy(const PointList& points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        total += std::hypot(points[i].first - points[i - 1].first,
                            points[i].second - points[i - 1].second);
    }
    return total;
}

// Measures each vertex against the path and stops at the first one too far off. Fewer than two
// points make no fragment, so an empty list is refused and does not pass for want of a failing
// vertex.
bool fragment_lies_on_source_path(const PointList& fragment_points, const PointList& source_points,
                                  double tolerance) {
    if (fragment_points.size() < 2) {
        return false;
    }
    const double limit = tolerance * tolerance;
    for (const auto& point : fragment_points) {
        // Squared distances are compared, which spares the root. The negated <= also turns away a
        // NaN distance, which a plain > would let through.
        if (!(point_to_path_distance_sq(point, source_points, false) <= limit)) {
            return false;
        }
    }
    return true;
}

bool looks_like_split_closed_original(const Entity& ent, const EntityList& all_entities) {
    if (!may_be_split_original(ent)) {
        return false;
    }
    return looks_like_split(ent, split_fragments_by_code(all_entities));
}

// Works in three passes: find the split originals and the new fragments, note which objects the
// labels already name, then move each label whose original is split. The result has the length and
// order of label_entities; a moved label is a copy, so the caller's label keeps its old link.
EntityList relink_split_original_labels(const EntityList& entities,
                                        const EntityList& label_entities,
                                        const StatusOverrides* status_overrides) {
    const auto status_of = [status_overrides](const Entity& ent) {
        if (status_overrides != nullptr) {
            if (const auto it = status_overrides->find(&ent); it != status_overrides->end()) {
                return normalize_entity_status(it->second);
            }
        }
        return normalize_entity_status(ent.gml_status);
    };
    std::unordered_map<std::string, std::string> originals;
    // Fragments for the labels, by code in entity order (overrides count here).
    std::unordered_map<std::string, EntityList> fragments;
    std::optional<FragmentsByCode> split_fragments;
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || ent->gml_code.empty()) {
            continue;
        }
        const std::string local_id = strip(ent->gml_local_id);
        if (local_id.empty()) {
            continue;
        }
        const std::string status = status_of(*ent);
        if (status == "deleted") {
            bool split =
                kal::py::truthy(map_or_empty(ent->gml_attributes).get_or("_split_closed_original"));
            if (!split) {
                if (!split_fragments) {
                    split_fragments = split_fragments_by_code(entities);
                }
                split = looks_like_split(*ent, *split_fragments);
            }
            if (split) {
                originals[local_id] = ent->gml_code;
            }
        } else if (status == "new" && !ent->points.empty()) {
            // Wider than split_fragments_by_code, as objects that are not lines count too, such as
            // a closed area holding the label. Those without points are left out, since there is
            // nothing to measure a label against.
            fragments[ent->gml_code].push_back(ent);
        }
    }
    if (originals.empty()) {
        return label_entities;
    }
    // Holds every parent id named by a label before the first move, so a fragment labelled further
    // down the list is not offered to an earlier label. The empty string entered for null labels
    // matches nothing, as the fragments kept above have non-blank ids.
    std::unordered_set<std::string> taken;
    for (const auto& lbl : label_entities) {
        taken.insert(lbl ? kal::py::trimmed_text(
                               map_or_empty(lbl->gml_attributes).get_or("label_parent_local_id"))
                         : std::string());
    }
    const double limit = SPLIT_LABEL_LINE_TOLERANCE_M * SPLIT_LABEL_LINE_TOLERANCE_M;
    EntityList result;
    result.reserve(label_entities.size());
    for (const auto& lbl : label_entities) {
        if (!lbl) {
            result.push_back(lbl);
            continue;
        }
        const std::string parent = kal::py::trimmed_text(
            map_or_empty(lbl->gml_attributes).get_or("label_parent_local_id"));
        const auto original = originals.find(parent);
        if (original == originals.end() || lbl->points.empty()) {
            result.push_back(lbl);
            continue;
        }
        const Point point = lbl->points.front();
        EntityPtr chosen;
        std::size_t count = 0;
        if (const auto it = fragments.find(original->second); it != fragments.end()) {
            for (const auto& fragment : it->second) {
                if (taken.contains(strip(fragment->gml_local_id))) {
                    continue;
                }
                // A closed fragment must contain the label, however near its edge the label lies
                // outside; an open one, or a closed one of fewer than three points, must pass
                // within the tolerance.
                const bool holds =
                    fragment->is_closed && fragment->points.size() >= 3
                        ? point_in_polygon_simple(point.first, point.second, fragment->points)
                        : point_to_path_distance_sq(point, fragment->points, false) <= limit;
                if (holds) {
                    chosen = fragment;
                    if (++count > 1) {
                        break;
                    }
                }
            }
        }
        if (count != 1) {
            // An ambiguous label is never guessed: it stays with the original.
            result.push_back(lbl);
            continue;
        }
        const std::string target = strip(chosen->gml_local_id);
        auto copy = std::make_shared<Entity>(*lbl);
        Value attrs = map_or_empty(lbl->gml_attributes);
        attrs.set("label_parent_local_id", Value(target));
        // These three still tell of the old parent and the copied source; kept beside the new
        // local id they would contradict it.
        attrs.erase("label_parent_gml_id");
        attrs.erase("label_parent_version_id");
        attrs.erase("_source_label_id");
        copy->gml_attributes = std::move(attrs);
        // Reserves the fragment, so a later label lying on it stays with the original unless
        // exactly one other free fragment holds it.
        taken.insert(target);
        result.push_back(std::move(copy));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
