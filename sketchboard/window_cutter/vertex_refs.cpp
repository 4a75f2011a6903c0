// Point names and heights of vertices, carried over a change of geometry by
// rounded coordinate, and the write-back of a polygon into an entity.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::Value;
namespace holes = kal::host::polygon_holes;

/// The value rounded to a multiple of 0.001: printf rounds the exact binary
/// value to three decimals, ties to even.
double round_millimetre(double value) {
    char text[64];
    // Going through text means that two inputs which print alike give exactly equal doubles.
    // -0.0004 prints as -0.000, which reads back as -0.0.
    std::snprintf(text, sizeof text, "%.3f", value);
    return std::strtod(text, nullptr) + 0.0; // + 0.0 folds -0.0 into 0.0
}

// Gives a reference either to the stored map or to one shared empty map, so callers need no null
// check. A reference into attrs is good only while attrs is not changed. A value that is not a map
// counts as absent.
const Value& map_or_empty(const Value& attrs, const char* key) {
    static const Value empty = Value::map();
    const Value* found = attrs.find(key);
    return found != nullptr && found->is_map() ? *found : empty;
}

/// A name or height, or nothing when it is absent, null or empty text.
std::optional<std::string> present_text(const Value& map, const std::string& key) {
    const Value* value = map.find(key);
    if (value == nullptr || value->is_none() || (value->is_str() && value->as_str().empty())) {
        return std::nullopt;
    }
    // Numbers are turned into text here, so a height stored as 12.5 is written back as a string.
    // The number 0 passes as the text 0.
    return value->is_str() ? value->as_str() : kal::py::py_str(*value);
}

void remember(VertexRefTable& table, const std::pair<double, double>& point, const Value& names,
              const Value& heights, const std::string& key) {
    auto name = present_text(names, key);
    auto height = present_text(heights, key);
    // Must return before the table is indexed below, which would insert an empty entry;
    // apply_vertex_refs_by_coord takes an empty table to mean that nothing was found.
    if (!name && !height) {
        return;
    }
    VertexRef& entry = table[vertex_ref_key(point.first, point.second)];
    // Name and height are filled separately, each by the first vertex that has one, so an entry
    // may combine two vertices that round to the same key.
    if (name && !entry.name) {
        entry.name = std::move(name);
    }
    if (height && !entry.height) {
        entry.height = std::move(height);
    }
}

std::string interior_key(std::size_t ring, std::size_t point) {
    return std::to_string(ring) + ":" + std::to_string(point);
}

using KeyedPoints = std::vector<std::pair<std::string, std::pair<double, double>>>;

// Builds both maps from scratch for the given points, so keys of vertices that are gone do not
// linger. Points that share a rounded coordinate get the same values.
void rebuild(Value& attrs, const VertexRefTable& refs, const KeyedPoints& points,
             const char* names_attr, const char* heights_attr) {
    Value names = Value::map();
    Value heights = Value::map();
    for (const auto& [key, point] : points) {
        const auto found = refs.find(vertex_ref_key(point.first, point.second));
        if (found == refs.end()) {
            continue;
        }
        if (found->second.name && !found->second.name->empty()) {
            names.set(key, *found->second.name);
        }
        if (found->second.height && !found->second.height->empty()) {
            heights.set(key, *found->second.height);
        }
    }
    for (auto& [attr, map] :
         {std::pair<const char*, Value*>{names_attr, &names}, {heights_attr, &heights}}) {
        if (map->empty()) {
            attrs.erase(attr);
        } else {
            attrs.set(attr, std::move(*map));
        }
    }
}

} // namespace

std::size_t VertexRefKeyHash::operator()(const VertexRefKey& key) const noexcept {
    const std::size_t hx = std::hash<double>{}(key.x);
    return hx ^ (std::hash<double>{}(key.y) + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
}

VertexRefKey vertex_ref_key(double x, double y) {
    // Matching goes by rounded value, not by distance: 0.0004 and 0.0006 become 0.0 and 0.001 and
    // do not match, though they are only 0.0002 apart.
    return {round_millimetre(x), round_millimetre(y)};
}

VertexRefTable collect_vertex_refs_by_coord(const Entity& entity) {
    VertexRefTable table;
    const Value& attrs = entity.gml_attributes;
    if (!attrs.is_map()) {
        return table;
    }
    // Outer vertices go first, so at a shared coordinate their values win over those of a hole.
    // The attributes are keyed by position, so the points must still be those the keys were made
    // for.
    for (const auto& row : VERTEX_REF_ATTRS) {
        const Value& names = map_or_empty(attrs, row.names);
        const Value& heights = map_or_empty(attrs, row.heights);
        if (names.empty() && heights.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < entity.points.size(); ++i) {
            remember(table, entity.points[i], names, heights, std::to_string(i));
        }
    }
    const auto rings = detail::bound().get_attr_interior_rings_xy(attrs);
    for (const auto& row : INTERIOR_VERTEX_REF_ATTRS) {
        const Value& names = map_or_empty(attrs, row.names);
        const Value& heights = map_or_empty(attrs, row.heights);
        if (names.empty() && heights.empty()) {
            continue;
        }
        for (std::size_t r = 0; r < rings.size(); ++r) {
            for (std::size_t p = 0; p < rings[r].size(); ++p) {
                remember(table, rings[r][p], names, heights, interior_key(r, p));
            }
        }
    }
    return table;
}

void apply_vertex_refs_by_coord(Entity& entity, const VertexRefTable& refs) {
    Value& attrs = entity.gml_attributes;
    if (!attrs.is_map()) {
        return;
    }
    bool had_refs = false;
    for (const auto* table : {&VERTEX_REF_ATTRS, &INTERIOR_VERTEX_REF_ATTRS}) {
        for (const auto& row : *table) {
            for (const char* key : {row.names, row.heights}) {
                const Value* value = attrs.find(key);
                // With an empty table but old references present, the rebuild still runs and
                // removes keys that no longer fit. Empty maps do not count as references.
                had_refs = had_refs || (value != nullptr && kal::py::truthy(*value));
            }
        }
    }
    if (refs.empty() && !had_refs) {
        return;
    }
    KeyedPoints outer;
    outer.reserve(entity.points.size());
    for (std::size_t i = 0; i < entity.points.size(); ++i) {
        outer.emplace_back(std::to_string(i), entity.points[i]);
    }
    for (const auto& row : VERTEX_REF_ATTRS) {
        rebuild(attrs, refs, outer, row.names, row.heights);
    }
    KeyedPoints interior;
    // The rings are read from the attributes as they stand now, so new rings have to be stored
    // before this call.
    const auto rings = detail::bound().get_attr_interior_rings_xy(attrs);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        for (std::size_t p = 0; p < rings[r].size(); ++p) {
            interior.emplace_back(interior_key(r, p), rings[r][p]);
        }
    }
    for (const auto& row : INTERIOR_VERTEX_REF_ATTRS) {
        rebuild(attrs, refs, interior, row.names, row.heights);
    }
}

void store_polygon_geometry(Entity& entity, const kal::geom::Geometry& polygon) {
    // Has to run first: the stored keys refer to the points and rings that are overwritten below.
    const VertexRefTable refs = collect_vertex_refs_by_coord(entity);
    const auto without_closing = [](const std::vector<kal::geom::Coord>& ring) {
        XYList xy;
        // Comparing i + 1 with the size avoids the unsigned wrap that size minus one would give on
        // an empty ring. A square of five coordinates gives four points.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            xy.emplace_back(ring[i].x, ring[i].y);
        }
        return xy;
    };
    entity.points = without_closing(polygon.exterior_ring_coords());
    entity.is_closed = true;
    entity.bulges.clear();
    // apply_vertex_refs_by_coord returns at once when the attributes are not a map, so null ones
    // become an empty map before the references are written.
    if (entity.gml_attributes.is_none()) {
        entity.gml_attributes = Value::map();
    }
    std::vector<holes::Ring> rings;
    for (const auto& ring : polygon.interior_rings_coords()) {
        rings.push_back(without_closing(ring));
    }
    detail::bound().set_attr_interior_rings_xy(entity.gml_attributes, rings);
    apply_vertex_refs_by_coord(entity, refs);
    entity.invalidate_bbox();
}

} // namespace kal::sketchboard::window_cutter
