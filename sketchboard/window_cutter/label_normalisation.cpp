// Surface labels brought back into line with their polygons after a cut:
// generated land-use labels and orphans dropped on request, labels that
// stick out of their polygon moved to a free place inside it (parcel labels
// turned where that is what makes them fit).

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

// The layer name is compared without regard to case, but otherwise has to match exactly.
bool is_generated_klasouzytek(const Entity& e) {
    return is_text_label(e) && kal::text::upper(e.layer) == "EGIB_KLASOUZYTKI";
}

/// The key under which rotations that read alike are searched once.
double rotation_key(double rotation) {
    return kal::py::py_round(upright_text_rotation(rotation), 7);
}

} // namespace

// Tries the given rotation first and turns the label only if rotate_to_fit allows it. The first
// rotation with a free place wins, so the order of the candidates is their priority. Nothing is
// registered in the index; that is left to the caller.
std::optional<std::pair<std::pair<double, double>, double>>
find_surface_label_placement(const kal::geom::Geometry& polygon, const std::string& text,
                             double text_height, const FindSurfaceLabelPlacementOptions& options) {
    // Without an index from the caller an empty one is used, so no other label can block a place.
    LabelCollisionIndex own;
    LabelCollisionIndex& index =
        options.collision_index != nullptr ? *options.collision_index : own;
    if (auto point = index.find_free_in_polygon(polygon, text, text_height, {options.rotation})) {
        return std::pair{*point, options.rotation};
    }
    if (!options.rotate_to_fit) {
        return std::nullopt;
    }
    std::vector<double> candidates = klasouzytek_rotation_candidates(polygon);
    for (const double rotation : polygon_edge_rotation_candidates(polygon)) {
        candidates.push_back(rotation);
    }
    // The given rotation has been searched already, so its key is entered from the start.
    // Candidates whose upright angles agree to seven decimals are searched once.
    std::set<double> tried{rotation_key(options.rotation)};
    for (const double rotation : candidates) {
        if (!tried.insert(rotation_key(rotation)).second) {
            continue;
        }
        if (auto point = index.find_free_in_polygon(polygon, text, text_height, {rotation, true})) {
            // The candidate itself is returned, not its rounded upright key.
            return std::pair{*point, rotation};
        }
    }
    return std::nullopt;
}

// Entities keep their input order, and whatever is not removed is passed on, moved or not. If a
// collision index is given, it should already hold these labels under their entities, because
// remove_owner finds them by that owner.
NormalizedSurfaceLabels
normalize_surface_labels_to_polygons(const std::vector<EntityPtr>& entities,
                                     const NormalizeSurfaceLabelsOptions& options) {
    const SurfacePolygonIndex index = build_surface_polygon_index(entities);
    LabelCollisionIndex* collisions = options.collision_index;
    NormalizedSurfaceLabels result;
    for (const EntityPtr& entity : entities) {
        if (!is_active_for_cartography(entity.get())) {
            result.entities.push_back(entity);
            continue;
        }
        if (options.remove_generated_klasouzytki && is_generated_klasouzytek(*entity)) {
            // A dropped label must leave the index too, or its old footprint would keep blocking
            // places for the labels handled after it.
            if (collisions != nullptr) {
                collisions->remove_owner(entity);
            }
            ++result.removed;
            continue;
        }
        if (!is_text_label(*entity) || entity->points.empty()) {
            result.entities.push_back(entity);
            continue;
        }
        const std::string code = surface_label_code(*entity);
        const auto found = code.empty() ? index.end() : index.find(code);
        if (found == index.end() || found->second.empty()) {
            result.entities.push_back(entity);
            continue;
        }
        const SurfaceCandidates& candidates = found->second;
        const SurfaceCandidate* target = find_surface_label_target(*entity, candidates, code);
        if (target == nullptr) {
            // A label without a target is dropped only if removal is asked for and it really tests
            // as an orphan; otherwise it stays where it is.
            if (options.remove_orphans && surface_label_is_orphan(*entity, candidates, code)) {
                if (collisions != nullptr) {
                    collisions->remove_owner(entity);
                }
                ++result.removed;
            } else {
                result.entities.push_back(entity);
            }
            continue;
        }
        // Without a status set, labels of every status may be moved. A set that is present but
        // empty lets none be moved.
        if (options.enforce_statuses &&
            !options.enforce_statuses->contains(target->parent->gml_status)) {
            result.entities.push_back(entity);
            continue;
        }
        if (label_footprint_in_geometry(*entity, &target->polygon)) {
            result.entities.push_back(entity);
            continue;
        }
        // The label's own old footprint would count as a collision during the search, so it is
        // taken out first. Both ways out below must register a footprint again, or later labels
        // could be placed on top of this one.
        if (collisions != nullptr) {
            collisions->remove_owner(entity);
        }
        double rotation = entity->text_rotation;
        const std::string& text = entity->text_content;
        std::optional<std::pair<double, double>> point;
        // Only labels with this code may be turned to fit. For the others the rotation stays as it
        // was and just the point is searched.
        if (code == "EGDE") {
            if (auto placement = find_surface_label_placement(
                    target->polygon, text, entity->text_height, {rotation, collisions, true})) {
                point = placement->first;
                rotation = placement->second;
            }
        } else {
            point = position_inside_surface_polygon(target->polygon, text, entity->text_height,
                                                    rotation, {collisions});
        }
        // No free place was found: the old footprint goes back into the index and the label stays,
        // even though it sticks out of its polygon.
        if (!point) {
            if (collisions != nullptr) {
                collisions->register_label(entity->points.front().first,
                                           entity->points.front().second, text, entity->text_height,
                                           {entity->text_rotation, entity});
            }
            result.entities.push_back(entity);
            continue;
        }
        // Without clone_on_move the caller's own entity is changed in place, which everyone
        // sharing the pointer will see.
        EntityPtr moved = options.clone_on_move ? entity->clone() : entity;
        update_text_insert(*moved, point->first, point->second);
        moved->text_rotation = rotation;
        result.entities.push_back(moved);
        ++result.moved;
        if (collisions != nullptr) {
            // The new footprint belongs to the moved entity. After a clone, a later remove_owner
            // therefore needs the entity from the result, not the one passed in.
            collisions->register_label(point->first, point->second, moved->text_content,
                                       moved->text_height, {moved->text_rotation, moved});
        }
    }
    return result;
}

} // namespace kal::sketchboard::window_cutter
