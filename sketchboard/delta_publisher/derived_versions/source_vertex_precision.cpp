// The vertices of changed BDOT500 and GESUT geometry, the register's own
// vertices, and the marking of built objects with the export's decimals and
// the source vertex index.

#include <algorithm>
#include <set>
#include <string>

#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The (x, y) of a stored point, when it has two numeric members.
std::optional<Point> stored_point(const Value& point) {
    // Members after the second, such as a height, are ignored. A value that doesn't fit gives
    // nullopt, which the callers skip, so one bad point doesn't stop the rest.
    if (!point.is_sequence() || point.size() < 2) {
        return std::nullopt;
    }
    const auto x = kal::py::float_or_none(point.at(0));
    const auto y = kal::py::float_or_none(point.at(1));
    if (!x || !y) {
        return std::nullopt;
    }
    return Point{*x, *y};
}

// A missing key, a None and an empty sequence all count as absent.
bool present(const Value* value) {
    return value && !value->is_none() && !(value->is_sequence() && value->empty());
}

/// Points of the attribute map's interior rings, then its slope-top start and end.
template <class Sink> void attribute_points(const Value& attrs, Sink&& sink) {
    // The sink gets the raw values; turning them into coordinates and dropping unusable ones is
    // left to it. Rings that aren't sequences are passed over.
    if (const Value* rings = attrs.find("interior_rings"); present(rings) && rings->is_sequence()) {
        for (const auto& ring : rings->elements()) {
            if (ring.is_sequence()) {
                for (const auto& point : ring.elements()) {
                    sink(point);
                }
            }
        }
    }
    for (const char* key : {"poczatek_gory_skarpy", "koniec_gory_skarpy"}) {
        if (const Value* point = attrs.find(key); present(point)) {
            sink(*point);
        }
    }
}

} // namespace

// Collects outline points and attribute points of new and modified entities. The set compares
// exact doubles and nothing is rounded here, so a lookup finds a vertex only with identical
// coordinates.
std::set<Point> changed_domain_vertices(const EntityList& entities) {
    std::set<Point> vertices;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        const std::string baza = code_baza(ent->gml_code);
        if ((status != "new" && status != "modified") || (baza != "BDOT500" && baza != "GESUT")) {
            continue;
        }
        vertices.insert(ent->points.begin(), ent->points.end());
        attribute_points(map_or_empty(ent->gml_attributes), [&](const Value& point) {
            if (const auto xy = stored_point(point)) {
                vertices.insert(*xy);
            }
        });
    }
    return vertices;
}

// Returns the vertices as the register had them, in entities order and with duplicates kept.
// Decorations and entities without a local id are left out.
PointList source_vertex_points(const EntityList& entities) {
    PointList stream;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        const std::string status = base_entity_status_for_export(*ent);
        if ((status != "from_gml" && status != "modified" && status != "deleted") ||
            ent->is_decoration || ent->gml_local_id.empty()) {
            continue;
        }
        // Current geometry stands in for the register's only when the entity is unchanged and has
        // no stored originals. A modified or deleted entity without original points therefore adds
        // no outline points, instead of passing off edited ones as the source.
        const bool current = ent->gml_original_points.empty() && status == "from_gml";
        const PointList& points = current ? ent->points : ent->gml_original_points;
        // The attributes are picked by the same flag as the points, so outline and interior rings
        // come from the same state.
        const Value& attrs =
            map_or_empty(current ? ent->gml_attributes : ent->gml_original_attributes);
        stream.insert(stream.end(), points.begin(), points.end());
        attribute_points(attrs, [&](const Value& point) {
            if (const auto xy = stored_point(point)) {
                stream.push_back(*xy);
            }
        });
    }
    return stream;
}

// Touches only new and modified objects whose type starts with "GES_" or "OT_". The two markings
// are independent: either may be left out by passing no decimals or an empty index.
void apply_source_vertex_precision(const std::vector<GMLObjectPtr>& objects,
                                   const Value& vertex_index,
                                   const std::optional<int>& coordinate_decimals) {
    const std::string& index_attr = bound().rounding->VERTEX_SOURCE_DECIMALS_ATTR;
    // None is tested before empty(), so the emptiness check runs only on a real value.
    const bool has_index = !vertex_index.is_none() && !vertex_index.empty();
    for (const auto& obj : objects) {
        if (!obj || (obj->change_type != "new" && obj->change_type != "modified") ||
            (obj->object_type.rfind("GES_", 0) != 0 && obj->object_type.rfind("OT_", 0) != 0)) {
            continue;
        }
        // Zero decimals are treated like no setting at all, and the object's field is left as it
        // is.
        if (coordinate_decimals && *coordinate_decimals != 0) {
            std::int64_t current = 0;
            if (const auto field = obj->get_field("geometry_coordinate_decimals");
                field && !field->is_none()) {
                current = kal::py::py_int_value(*field).as_int();
            }
            // The larger number wins, so an object's precision is never lowered here: with 2
            // requested and 3 already set it stays 3, and with no earlier value it becomes 2.
            obj->set_field("geometry_coordinate_decimals",
                           Value(std::max<std::int64_t>(*coordinate_decimals, current)));
        }
        if (has_index) {
            // The map is copied, extended and put back, so the object's other attributes are kept.
            Value attrs = map_or_empty(obj->attributes);
            attrs.set(index_attr, vertex_index);
            obj->attributes = std::move(attrs);
        }
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
