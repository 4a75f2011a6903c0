// Subject parcels of the survey, label moves of their neighbours, and the
// return of parcels changed only technically to their register state.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Decides which parcels are subjects of the survey, clears label-change marks outside them, and
// returns parcels changed only technically to their register state. Both list functions alter the
// entities in place through the shared pointers and return just those they altered. An absent or
// empty subject set means different things: label clearing then does nothing, while demotion
// checks the labels of all its candidates.
constexpr double kTouchArea = 0.5;
constexpr double kTouchDistance = 0.05;

bool egib_parcel(const Entity& ent) {
    return !ent.is_decoration && ent.entity_type != "TEXT" && ent.entity_type != "MTEXT" &&
           entity_is_egib_parcel(ent);
}

// The label must be the sole change; a second entry in the report makes the object count as really
// changed.
bool label_only_report(const ChangeReport& report) {
    return report.changes.size() == 1 &&
           report.changes.front() == "prezentacja graficzna: etykieta";
}

bool touches_subject(const Entity& ent, const std::vector<kal::geom::Geometry>& subjects) {
    if (subjects.empty()) {
        return false;
    }
    // A closed entity with a polygon is judged by overlap alone, so a neighbour sharing only an
    // edge, with overlap 0, does not touch. If no polygon can be made, the vertex test below
    // decides.
    if (ent.is_closed) {
        if (const auto polygon = entity_to_shapely_polygon(ent)) {
            for (const auto& subject : subjects) {
                if (polygon->intersection(subject).area() > kTouchArea) {
                    return true;
                }
            }
            return false;
        }
    }
    // A vertex inside a subject has distance 0 and counts, as does one exactly kTouchDistance
    // away.
    for (const auto& [x, y] : ent.points) {
        const auto point = kal::geom::point(x, y);
        for (const auto& subject : subjects) {
            if (subject.distance(point) <= kTouchDistance) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool is_subject_egib_parcel(const Entity& ent, const SubjectSet& subjects) {
    const std::string public_id = egib_parcel_public_id(ent);
    if (!subjects || subjects->empty()) {
        return false;
    }
    if (subjects->count(public_id) != 0) {
        return true;
    }
    // The set may hold short designations: "A.0001.12/3" is also looked up as "12/3". Without a
    // dot the whole id is used.
    const auto dot = public_id.rfind('.');
    return subjects->count(dot == std::string::npos ? public_id : public_id.substr(dot + 1)) != 0;
}

EntityList ignore_neighbour_label_moves(const EntityList& entities, const SubjectSet& subjects) {
    EntityList dropped;
    if (!subjects || subjects->empty()) {
        return dropped;
    }
    // All subject polygons are gathered before any mark is judged, so the outcome for a neighbour
    // does not depend on its place in the list.
    std::vector<kal::geom::Geometry> subject_polygons;
    for (const auto& ent : entities) {
        if (ent && egib_parcel(*ent) && base_entity_status_for_export(*ent) != "deleted" &&
            is_subject_egib_parcel(*ent, subjects)) {
            if (auto polygon = entity_to_shapely_polygon(*ent)) {
                subject_polygons.push_back(std::move(*polygon));
            }
        }
    }
    for (const auto& ent : entities) {
        if (!ent ||
            !kal::py::truthy(
                map_or_empty(ent->gml_attributes).get_or("_presentation_label_changed")) ||
            code_baza(ent->gml_code) != "EGIB") {
            continue;
        }
        bool keep = false;
        // A parcel keeps its mark by designation alone. Another EGIB object keeps it if it has a
        // further change or touches a subject.
        if (egib_parcel(*ent)) {
            keep = is_subject_egib_parcel(*ent, subjects);
        } else {
            keep = !label_only_report(modified_entity_change_report(*ent)) ||
                   touches_subject(*ent, subject_polygons);
        }
        if (keep) {
            continue;
        }
        Value attrs = map_or_empty(ent->gml_attributes);
        attrs.erase("_presentation_label_changed");
        ent->gml_attributes = std::move(attrs);
        dropped.push_back(ent);
    }
    return dropped;
}

EntityList demote_technical_only_egib_parcels(const EntityList& entities,
                                              const EntityList& label_entities,
                                              const SubjectSet& subjects) {
    EntityList candidates;
    for (const auto& ent : entities) {
        if (ent && egib_parcel(*ent) && base_entity_status_for_export(*ent) == "modified") {
            candidates.push_back(ent);
        }
    }
    const bool no_subjects = !subjects || subjects->empty();
    // Only subject parcels enter label matching when subjects are given, so a differing label
    // never holds back the demotion of a neighbour.
    std::vector<LabelMatchItem> items;
    for (const auto& ent : candidates) {
        if (no_subjects || is_subject_egib_parcel(*ent, subjects)) {
            items.push_back(LabelMatchItem{ent, std::nullopt, std::nullopt});
        }
    }
    std::unordered_set<const Entity*> kept_back;
    if (!items.empty() && !label_entities.empty()) {
        // Labels are assigned to all items in one call; a parcel whose assigned label differs from
        // its stored presentation must stay modified.
        const auto assigned = preassign_current_label_entities(items, label_entities);
        for (const auto& item : items) {
            const auto it = assigned.find(item.ent.get());
            if (it != assigned.end() &&
                label_presentation_differs_from_entity(*item.ent, *it->second)) {
                kept_back.insert(item.ent.get());
            }
        }
    }
    // One pass serves all candidates, so boundary points and no-op verdicts are worked out once
    // and not again as the loop resets statuses. It holds a reference to entities, which must
    // outlive it.
    ParcelPass pass(entities);
    EntityList demoted;
    for (const auto& ent : candidates) {
        if (kept_back.count(ent.get()) != 0 ||
            !egib_parcel_modification_is_technical_only(*ent, pass)) {
            continue;
        }
        ent->gml_status = "from_gml";
        // Without register points the current ones stay, so the outline is never emptied. The
        // bounding box is invalidated after the points are replaced, as it would otherwise
        // describe the old outline.
        ent->points = ent->gml_original_points.empty() ? PointList(ent->points)
                                                       : PointList(ent->gml_original_points);
        ent->invalidate_bbox();
        demoted.push_back(ent);
    }
    return demoted;
}

} // namespace kal::sketchboard::delta_publisher::detail
