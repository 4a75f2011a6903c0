// Writing a cut piece back into a clone of its entity, in a form the editor
// draws: an open polyline, a hatch with its loops, or a SOLID.

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;

kal::Value loop_of(const std::vector<Coord>& ring, int flags) {
    kal::ValueList points;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        points.push_back(kal::Value::tuple({ring[i].x, ring[i].y}));
    }
    return kal::Value::map(
        {{"points", kal::Value::list(std::move(points))}, {"flags", kal::Value(flags)}});
}

} // namespace

void store_line_geometry(Entity& entity, const Geometry& line) {
    const VertexRefTable refs = collect_vertex_refs_by_coord(entity);
    entity.entity_type = "LWPOLYLINE";
    entity.points.clear();
    for (const Coord& c : line.coords()) {
        entity.points.emplace_back(c.x, c.y);
    }
    entity.is_closed = false;
    entity.bulges.clear();
    entity.radius = 0.0;
    entity.fill_color = -1;
    if (!entity.gml_attributes.is_map()) {
        entity.gml_attributes = kal::Value::map();
    }
    detail::bound().set_attr_interior_rings_xy(entity.gml_attributes, {});
    apply_vertex_refs_by_coord(entity, refs);
    entity.invalidate_bbox();
}

void store_hatch_polygon_geometry(Entity& entity, const Geometry& polygon) {
    store_polygon_geometry(entity, polygon);
    entity.entity_type = "HATCH";
    kal::Value loops = kal::Value::list();
    loops.push_back(loop_of(polygon.exterior_ring_coords(), 1));
    for (const auto& ring : polygon.interior_rings_coords()) {
        loops.push_back(loop_of(ring, 0));
    }
    entity.hatch_loops = std::move(loops);
    entity.invalidate_bbox();
}

void store_solid_polygon_geometry(Entity& entity, const Geometry& polygon) {
    const std::size_t corners = polygon.exterior_ring_coords().size();
    if (corners - (corners > 0 ? 1 : 0) <= 4 && polygon.interior_rings_coords().empty()) {
        store_polygon_geometry(entity, polygon);
        entity.entity_type = "SOLID";
        return;
    }
    store_hatch_polygon_geometry(entity, polygon);
    entity.hatch_solid_fill = true;
    entity.hatch_pattern_name = "SOLID";
    if (entity.fill_color < 0) {
        entity.fill_color = entity.color;
    }
    entity.fill_opaque = true;
}

std::vector<Geometry> solid_polygon_parts(const Geometry& polygon) {
    std::vector<Geometry> parts;
    const std::size_t corners = polygon.exterior_ring_coords().size();
    if (corners - (corners > 0 ? 1 : 0) <= 4 && polygon.interior_rings_coords().empty()) {
        parts.push_back(polygon.clone());
        return parts;
    }
    const detail::Bindings& host = detail::bound();
    if (!host.constrained_delaunay) {
        return parts;
    }
    try {
        const Geometry triangles = host.constrained_delaunay(polygon);
        const Geometry grown = polygon.buffer(CLIP_TOLERANCES.relation_buffer);
        for (Geometry& part : flatten_geometry(&triangles)) {
            if (part.type_id() == GeometryType::Polygon && part.area() > CLIP_TOLERANCES.min_area &&
                grown.covers(part)) {
                parts.push_back(std::move(part));
            }
        }
        if (parts.empty()) {
            return parts;
        }
        std::vector<Geometry> copies;
        for (const Geometry& part : parts) {
            copies.push_back(part.clone());
        }
        const double union_area = kal::geom::unary_union(copies).area();
        const double area = polygon.area();
        if (std::fabs(union_area - area) > std::max(area * 1e-09, CLIP_TOLERANCES.min_area)) {
            parts.clear();
        }
    } catch (const std::exception&) {
        // No exact split: the SOLID part is kept whole, as when the triangles do not cover it.
        parts.clear();
    }
    return parts;
}

} // namespace kal::sketchboard::window_cutter
