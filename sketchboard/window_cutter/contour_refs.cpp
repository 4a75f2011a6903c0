// The contour references of one object code: one per distinct contour, each
// with its polygon, its stable identity and its land-use triple.  Contours
// known only by their geometry are regrouped by land-use triple, so that
// pieces of one contour drawn apart become one polygon again.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;

// Narrows the entities of one code down to closed contours with a usable polygon, names each one
// and collapses those that share a name. active_contour_refs works in two passes. The first puts
// contours named by an id straight into a map, where status_priority settles duplicates, and,
// unless the code is EGDE, parks contours named by their geometry in merge groups. The second must
// wait for the last entity: it unites each group and names the resulting parts afresh, since a
// hash of an old piece would not describe them. The map then yields the references sorted by
// identity.
constexpr const char* GEOMETRY_IDENTITY_PREFIX = "geom:";

// The prefix is what tells active_contour_refs to group a contour, so this test and
// contour_geometry_identity must agree on it.
bool is_geometry_identity(const std::string& identity) {
    return identity.starts_with(GEOMETRY_IDENTITY_PREFIX);
}

/// The land-use triple (ofu, ozu, ozk) of a contour's register attributes.
std::array<std::string, 3> land_use_triple(const Entity& entity) {
    return {get_attr_case_insensitive(entity.gml_attributes, {"ofu", "OFU"}),
            get_attr_case_insensitive(entity.gml_attributes, {"ozu", "OZU"}),
            get_attr_case_insensitive(entity.gml_attributes, {"ozk", "OZK"})};
}

/// The single non-empty polygon of a selected contour entity, or nothing.
std::optional<Geometry> contour_polygon(const Entity& entity, const std::string& code) {
    if (entity.is_decoration || entity.gml_code != code || !is_active_for_cartography(&entity)) {
        return std::nullopt;
    }
    // The is_closed flag is tested, not the coordinates, so a polyline whose ends merely meet is
    // refused.
    if ((entity.entity_type != "LINE" && entity.entity_type != "LWPOLYLINE") || !entity.is_closed) {
        return std::nullopt;
    }
    std::optional<Geometry> geometry = entity_to_geometry(entity);
    // A closed outline may still convert to nothing, to another geometry type or to an empty
    // polygon. Callers rely on getting a non-empty Polygon or nothing.
    if (!geometry || geometry->type_id() != kal::geom::GeometryType::Polygon ||
        geometry->is_empty()) {
        return std::nullopt;
    }
    return geometry;
}

/// The contours of one land-use triple that are known only by geometry.
struct MergeGroup {
    std::array<std::string, 3> triple;
    // Holds at least one member once active_contour_refs is done with an entity, because the first
    // is added right after the group is created. merged_references depends on this when it takes
    // the front member.
    std::vector<std::pair<EntityPtr, Geometry>> members;
};

/// The parts of one merge group, each a reference of the group's representative.
std::vector<ContourRef> merged_references(MergeGroup& group) {
    std::vector<Geometry> polygons;
    polygons.reserve(group.members.size());
    for (const auto& member : group.members) {
        // Cloned so that the group keeps its own polygons and this vector can be given away if the
        // union fails.
        polygons.push_back(member.second.clone());
    }
    std::optional<Geometry> merged;
    try {
        // Pieces that overlap or share an edge become one polygon and distant ones stay apart: of
        // three squares, two of them sharing a side, two parts remain.
        merged = kal::geom::unary_union(polygons);
    } catch (const kal::GeometryError&) {
        merged = kal::geom::collection(std::move(polygons)); // the pieces stay separate parts
    }
    const EntityPtr* representative = &group.members.front().first;
    int best = status_priority(**representative);
    for (const auto& member : group.members) {
        const int priority = status_priority(*member.first);
        // The comparison is strict, so the earliest member wins a tie: priorities 1, 4, 4 choose
        // the second member. The choice also affects identities, because the representative's
        // attributes, such as the parcel number, enter the hash of a part.
        if (priority > best) {
            best = priority;
            representative = &member.first;
        }
    }
    std::vector<Geometry> parts = detail::ordered_polygon_parts(*merged);
    std::vector<ContourRef> references;
    references.reserve(parts.size());
    for (Geometry& part : parts) {
        // Computed before the part is moved into the reference below.
        std::string identity = contour_geometry_identity(**representative, part);
        references.push_back(ContourRef{*representative, std::move(part), std::move(identity),
                                        group.triple[0], group.triple[1], group.triple[2]});
    }
    return references;
}

} // namespace

std::vector<kal::geom::Geometry> polygon_parts(const kal::geom::Geometry* geometry) {
    return polygon_fragments(geometry, {CLIP_TOLERANCES.min_area});
}

// The higher rank wins, both among duplicates and in the choice of a representative. A status
// outside the three known words gets 0 and so ranks below a missing one, which gets 1.
int status_priority(const Entity& entity) {
    const std::string status = normalized_entity_status(entity);
    if (status == "new") {
        return 4;
    }
    if (status == "modified") {
        return 3;
    }
    if (status == "from_gml") {
        return 2;
    }
    return status.empty() ? 1 : 0;
}

// The first source that is not empty wins: local id, attributes, version id, then a hash.
// Stripping makes a local or version id of blanks count as missing. As the hash covers the
// polygon, a contour without ids gets another identity when its shape changes.
std::string contour_geometry_identity(const Entity& entity, const kal::geom::Geometry& polygon) {
    std::string identity = kal::text::py_strip(entity.gml_local_id);
    if (!identity.empty()) {
        return identity;
    }
    identity = get_attr_case_insensitive(entity.gml_attributes,
                                         {"id_uzytku", "id_konturu", "lokalnyId", "lokalny_id"});
    if (!identity.empty()) {
        return identity;
    }
    identity = kal::text::py_strip(entity.gml_version_id);
    if (!identity.empty()) {
        return identity;
    }
    return GEOMETRY_IDENTITY_PREFIX +
           kal::hash::sha1_hex(detail::contour_identity_text(entity, polygon));
}

std::vector<ContourRef>
active_contour_refs(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                    const std::string& code) {
    std::map<std::string, ContourRef> stored; // by identity, in code point order
    std::vector<MergeGroup> groups;
    std::map<std::array<std::string, 3>, std::size_t> group_of_triple;
    // With EGDE, a contour named by its geometry is stored like the others, so touching pieces
    // keep separate references.
    const bool merge_by_geometry = code != "EGDE";
    for (const EntityPtr& entity : entities) {
        if (!entity) {
            continue;
        }
        std::optional<Geometry> polygon = contour_polygon(*entity, code);
        if (!polygon) {
            continue;
        }
        std::string identity = contour_geometry_identity(*entity, *polygon);
        std::array<std::string, 3> triple = land_use_triple(*entity);
        if (merge_by_geometry && is_geometry_identity(identity)) {
            // groups.size() is the index the new group is about to take, so it has to be read
            // before the push_back: the third distinct triple gets 2. An index stays valid when
            // the vector grows, which a pointer to a group would not.
            const auto [slot, added] = group_of_triple.try_emplace(triple, groups.size());
            if (added) {
                groups.push_back(MergeGroup{triple, {}});
            }
            groups[slot->second].members.emplace_back(entity, std::move(*polygon));
            continue;
        }
        const auto held = stored.find(identity);
        // A "new" entity (4) displaces a held "from_gml" one (2), but not the other way round.
        if (held != stored.end() &&
            status_priority(*entity) <= status_priority(*held->second.entity)) {
            continue; // on equal priority the first stays
        }
        // The identity is copied here because it is still needed as the map key below.
        ContourRef reference{entity,
                             std::move(*polygon),
                             identity,
                             std::move(triple[0]),
                             std::move(triple[1]),
                             std::move(triple[2])};
        stored.insert_or_assign(std::move(identity), std::move(reference));
    }
    for (MergeGroup& group : groups) {
        for (ContourRef& reference : merged_references(group)) {
            // Copied so that the stored reference keeps its own identity when the key is moved. No
            // priority is compared in this pass: a part whose identity is already in the map
            // replaces that entry.
            std::string identity = reference.identity;
            stored.insert_or_assign(std::move(identity), std::move(reference));
        }
    }
    std::vector<ContourRef> result;
    result.reserve(stored.size());
    for (auto& entry : stored) {
        result.push_back(std::move(entry.second));
    }
    return result;
}

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

namespace {

/// The sort key of a merged part: its bounds, each rounded to 9 decimals.
std::array<double, 4> rounded_bounds(const kal::geom::Geometry& part) {
    // Rounding keeps tiny numeric noise from deciding the order: a minx of 1.0000000001 and one of
    // 1.0 both become 1.0, and the next bound decides.
    const kal::geom::Bounds b = part.bounds();
    return {kal::py::py_round(b.minx, 9), kal::py::py_round(b.miny, 9),
            kal::py::py_round(b.maxx, 9), kal::py::py_round(b.maxy, 9)};
}

} // namespace

std::vector<kal::geom::Geometry> ordered_polygon_parts(const kal::geom::Geometry& merged) {
    // Equal keys keep the flattening order.
    return stably_ordered(polygon_parts(&merged), rounded_bounds);
}

std::string contour_identity_text(const Entity& entity, const kal::geom::Geometry& polygon) {
    std::optional<kal::geom::Geometry> normal;
    try {
        // Normalising puts the rings in a canonical order, so the same square drawn from another
        // corner gives the same WKB and thus the same hash.
        normal = polygon.normalize();
    } catch (const kal::GeometryError&) {
        // A polygon that cannot be normalised names its identity as it stands.
        normal = polygon.clone();
    }
    const kal::Value& attributes = entity.gml_attributes;
    const kal::Value members = kal::Value::map({
        {"code", kal::Value(entity.gml_code)},
        {"parcel", kal::Value(get_attr_case_insensitive(
                       attributes, {"numer_dzialki", "identyfikator_dzialki", "id_dzialki"}))},
        {"ofu", kal::Value(get_attr_case_insensitive(attributes, {"ofu", "OFU"}))},
        {"ozu", kal::Value(get_attr_case_insensitive(attributes, {"ozu", "OZU"}))},
        {"ozk", kal::Value(get_attr_case_insensitive(attributes, {"ozk", "OZK"}))},
        {"geometry", kal::Value(normal->to_wkb_hex())},
    });
    // This text is hashed, so key order, separators and escaping are part of the identity.
    // Changing one of them, or a member name above, would rename contours that have no id.
    kal::json::DumpOptions options;
    options.sort_keys = true;
    options.ensure_ascii = true;
    options.item_separator = ", ";
    options.key_separator = ": ";
    return kal::json::dumps(members, options);
}

} // namespace kal::sketchboard::window_cutter::detail
