// Register objects of several surfaces or curves: the drawing shows the
// further parts as member entities beside the object's own entity, while the
// export writes them from the source.  A member that was moved, reshaped or
// removed in the drawing would go out unchanged, so such an edit stops the
// export as an edit of the object's own geometry does.

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

constexpr const char* kSurfaceMemberRole = "gml_multisurface_member";
constexpr const char* kCurveMemberRole = "gml_multicurve_member";

/// The coordinates are the same ones the import drew: a member holds the
/// positions of its part unchanged.
constexpr double kSamePositionTolerance = 1e-9;

bool same_position(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second) <= kSamePositionTolerance;
}

/// How an object of several parts is drawn: its parts as the import kept
/// them, the key of a part's positions, whether the parts are rings, the role
/// of the member entities and the first part that a member stands for (the
/// parts before it are the object's own entity).
struct MultiPart {
    Value parts;
    const char* coordinates_key = "coordinates";
    bool rings = true;
    const char* role = kSurfaceMemberRole;
    std::size_t first_member = 1;
};

/// The positions of a source part in drawing axes (x the easting), a ring
/// without its closing position; empty when the part is no map or holds
/// fewer than two positions.
PointList part_positions(const MultiPart& object, const Value& part) {
    if (!part.is_map()) {
        return {};
    }
    PointList positions;
    for (const auto& [northing, easting] :
         normalize_polyline_ne(part.get_or(object.coordinates_key))) {
        positions.emplace_back(easting, northing);
    }
    return object.rings ? open_ring_points(positions) : positions;
}

/// Whether the part was written with arcs: its drawing then holds the ends
/// of the arcs (with bulges), not every source position.
bool part_has_arcs(const MultiPart& object, const Value& part) {
    const Value type =
        part.get_or(object.rings ? "_gml_exterior_segment_type" : "_gml_curve_segment_type");
    if (type.is_str() && type.as_str() == "ArcString") {
        return true;
    }
    const Value segments = part.get_or(object.rings ? "_gml_exterior_segments" : "segments");
    if (!segments.is_sequence()) {
        return false;
    }
    for (const Value& segment : segments) {
        const Value kind = segment.is_map() ? segment.get_or("type") : Value();
        if (!kind.is_str() || kind.as_str() != "LineStringSegment") {
            return true;
        }
    }
    return false;
}

/// Whether the member still shows its part as the import drew it: the same
/// positions in the same order, or, for a part with arcs, positions of the
/// part in its order from its first one.
bool member_shows_part(const MultiPart& object, const Entity& member, const Value& part,
                       const PointList& positions) {
    const PointList drawn = object.rings ? open_ring_points(member.points) : member.points;
    if (!part_has_arcs(object, part)) {
        if (drawn.size() != positions.size()) {
            return false;
        }
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            if (!same_position(drawn[i], positions[i])) {
                return false;
            }
        }
        return true;
    }
    if (drawn.empty() || !same_position(drawn.front(), positions.front())) {
        return false;
    }
    std::size_t next = 0;
    for (const Point& point : drawn) {
        while (next < positions.size() && !same_position(point, positions[next])) {
            ++next;
        }
        if (next == positions.size()) {
            return false;
        }
        ++next;
    }
    return true;
}

/// The gml:id by which the register knows the object, as the export names it.
std::string object_label(const Entity& ent) {
    for (const Value* attrs : {&ent.gml_original_attributes, &ent.gml_attributes}) {
        const Value formal = map_or_empty(*attrs).get_or("_formal_gml_id");
        if (formal.is_str() && !strip(formal.as_str()).empty()) {
            return strip(formal.as_str());
        }
    }
    const std::string composed = compose_feature_gml_id(
        strip(ent.gml_przestrzen_nazw), strip(ent.gml_local_id), strip(ent.gml_version_id));
    return composed.empty() ? strip(ent.gml_local_id) : composed;
}

/// The parts of an object's own entity as its import kept them: several
/// surfaces, or else several curves (the first curve drawn is the entity
/// itself, the others its members); none for an object of one part.
std::optional<MultiPart> source_parts(const Entity& ent) {
    for (const Value* attrs : {&ent.gml_original_attributes, &ent.gml_attributes}) {
        const Value parts = map_or_empty(*attrs).get_or("_gml_surface_parts");
        if (parts.is_sequence() && parts.size() >= 2) {
            MultiPart object;
            object.parts = parts;
            return object;
        }
    }
    for (const Value* attrs : {&ent.gml_original_attributes, &ent.gml_attributes}) {
        const Value members = map_or_empty(*attrs).get_or("_gml_curve_members");
        if (!members.is_sequence() || members.size() < 2) {
            continue;
        }
        MultiPart object;
        object.parts = members;
        object.coordinates_key = "coords";
        object.rings = false;
        object.role = kCurveMemberRole;
        // A curve of fewer than two positions is not drawn.
        object.first_member = members.size();
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (part_positions(object, members.at(i)).size() >= 2) {
                object.first_member = i + 1;
                break;
            }
        }
        return object;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string>
edited_multipart_member_refusals(const EntityList& entities,
                                 const std::set<std::string>& selected_bazy,
                                 std::vector<std::string>* warnings) {
    std::vector<std::string> refusals;
    for (const auto& main : entities) {
        if (!main || main->gml_code.empty() || main->is_decoration || main->entity_type == "TEXT" ||
            main->entity_type == "MTEXT") {
            continue;
        }
        const std::string baza = code_baza(main->gml_code);
        const std::string status = normalize_entity_status(main->gml_status);
        if (selected_bazy.count(baza) == 0 || (status != "from_gml" && status != "modified")) {
            continue;
        }
        const std::optional<MultiPart> object = source_parts(*main);
        if (!object) {
            continue;
        }
        std::vector<const Entity*> members;
        bool any_linked = false;
        for (const auto& ent : entities) {
            if (ent && ent->technical_role == object->role && ent->decoration_of.lock() == main &&
                !ent->is_gesut_dimension_edge) {
                any_linked = true;
                if (normalize_entity_status(ent->gml_status) != "deleted") {
                    members.push_back(ent.get());
                }
            }
        }
        const std::string object_type = entity_object_type(*main);
        const std::string named = baza + ": " +
                                  (object_type.empty() ? std::string("obiekt") : object_type) +
                                  " (" + object_label(*main) + ")";
        if (!any_linked && baza == "EGIB" && object->role == std::string(kSurfaceMemberRole)) {
            // Drawings imported before the further surfaces of EGiB objects
            // were drawn hold the object's first surface alone.
            if (warnings) {
                warnings->push_back(named + " ma w zrodlowym GML " +
                                    std::to_string(object->parts.size()) +
                                    " czesci, a rysunek pokazuje tylko pierwsza: pozostale czesci "
                                    "pozostaja takie, jak w zrodlowym GML.");
            }
            continue;
        }
        // Each further part that has an outline (a line) was drawn as one
        // member; a part that no member shows any more was edited (when a
        // member is left over) or removed.
        const Value& parts = object->parts;
        const std::size_t least = object->rings ? 3 : 2;
        std::vector<bool> used(members.size(), false);
        std::size_t first_missing = 0;
        for (std::size_t number = object->first_member; number < parts.size(); ++number) {
            const Value& part = parts.at(number);
            const PointList positions = part_positions(*object, part);
            if (positions.size() < least) {
                continue;
            }
            bool shown = false;
            for (std::size_t i = 0; i < members.size() && !shown; ++i) {
                if (!used[i] && member_shows_part(*object, *members[i], part, positions)) {
                    used[i] = true;
                    shown = true;
                }
            }
            if (!shown && first_missing == 0) {
                first_missing = number + 1;
            }
        }
        const bool left_over = std::find(used.begin(), used.end(), false) != used.end();
        std::string change;
        if (first_missing != 0) {
            change = "czesc " + std::to_string(first_missing) +
                     (left_over ? " zmieniona w rysunku" : " usunieta z rysunku");
        } else if (left_over) {
            change = "w rysunku jest wiecej czesci niz w zrodle";
        }
        if (change.empty()) {
            continue;
        }
        refusals.push_back(
            named +
            " ma zrodlowa geometrie wieloczesciowa. Edycja geometrii wymaga jawnej obslugi "
            "wszystkich czesci; eksport zostal zatrzymany, aby nie utracic pozostalych czesci (" +
            change + ").");
    }
    return refusals;
}

} // namespace kal::sketchboard::delta_publisher::detail
