// Register objects of several surfaces: the drawing shows the further
// surfaces as member entities beside the object's own entity, while the
// export writes them from the source.  A member that was moved, reshaped or
// removed in the drawing would go out unchanged, so such an edit stops the
// export as an edit of the object's own geometry does.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

constexpr const char* kMemberRole = "gml_multisurface_member";

/// The coordinates are the same ones the import drew: a member holds the
/// positions of its part unchanged.
constexpr double kSamePositionTolerance = 1e-9;

bool same_position(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second) <= kSamePositionTolerance;
}

/// The outline of a source part in drawing axes (x the easting), without the
/// closing position; empty when the part is no map or holds no outline.
PointList part_outline(const Value& part) {
    if (!part.is_map()) {
        return {};
    }
    PointList outline;
    for (const auto& [northing, easting] : normalize_polyline_ne(part.get_or("coordinates"))) {
        outline.emplace_back(easting, northing);
    }
    return open_ring_points(outline);
}

/// Whether the part's outline was written with arcs: its drawing then holds
/// the ends of the arcs (with bulges), not every source position.
bool part_has_arcs(const Value& part) {
    const Value segments = part.get_or("_gml_exterior_segments");
    const Value type = part.get_or("_gml_exterior_segment_type");
    return (segments.is_sequence() && !segments.empty()) || (type.is_str() && type.as_str() == "ArcString");
}

/// Whether the member still shows its part as the import drew it: the same
/// positions in the same order, or, for a part with arcs, positions of the
/// part in its order from its first one to its last.
bool member_shows_part(const Entity& member, const Value& part, const PointList& outline) {
    const PointList drawn = open_ring_points(member.points);
    if (!part_has_arcs(part)) {
        if (drawn.size() != outline.size()) {
            return false;
        }
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            if (!same_position(drawn[i], outline[i])) {
                return false;
            }
        }
        return true;
    }
    if (drawn.empty() || !same_position(drawn.front(), outline.front())) {
        return false;
    }
    std::size_t next = 0;
    for (const Point& point : drawn) {
        while (next < outline.size() && !same_position(point, outline[next])) {
            ++next;
        }
        if (next == outline.size()) {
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
    const std::string composed = compose_feature_gml_id(strip(ent.gml_przestrzen_nazw), strip(ent.gml_local_id),
                                                        strip(ent.gml_version_id));
    return composed.empty() ? strip(ent.gml_local_id) : composed;
}

/// The source parts of an object's own entity: the list its import kept, as
/// imported.
Value source_parts(const Entity& ent) {
    for (const Value* attrs : {&ent.gml_original_attributes, &ent.gml_attributes}) {
        const Value parts = map_or_empty(*attrs).get_or("_gml_surface_parts");
        if (parts.is_sequence() && parts.size() >= 2) {
            return parts;
        }
    }
    return Value();
}

} // namespace

std::vector<std::string> edited_multipart_member_refusals(const EntityList& entities,
                                                          const std::set<std::string>& selected_bazy) {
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
        const Value parts = source_parts(*main);
        if (parts.is_none()) {
            continue;
        }
        std::vector<const Entity*> members;
        for (const auto& ent : entities) {
            if (ent && ent->technical_role == kMemberRole && ent->decoration_of.lock() == main &&
                normalize_entity_status(ent->gml_status) != "deleted") {
                members.push_back(ent.get());
            }
        }
        // Each further part with an outline was drawn as one member; a part
        // that no member shows any more was edited (when a member is left
        // over) or removed.
        std::vector<bool> used(members.size(), false);
        std::size_t first_missing = 0;
        for (std::size_t number = 1; number < parts.size(); ++number) {
            const Value& part = parts.at(number);
            const PointList outline = part_outline(part);
            if (outline.size() < 3) {
                continue;
            }
            bool shown = false;
            for (std::size_t i = 0; i < members.size() && !shown; ++i) {
                if (!used[i] && member_shows_part(*members[i], part, outline)) {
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
        const std::string object_type = entity_object_type(*main);
        refusals.push_back(baza + ": " + (object_type.empty() ? std::string("obiekt") : object_type) + " (" +
                           object_label(*main) +
                           ") ma zrodlowa geometrie wieloczesciowa. Edycja geometrii wymaga jawnej obslugi "
                           "wszystkich czesci; eksport zostal zatrzymany, aby nie utracic pozostalych czesci (" +
                           change + ").");
    }
    return refusals;
}

} // namespace kal::sketchboard::delta_publisher::detail
