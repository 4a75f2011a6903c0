// The extent of an extent drawing, and whether the extent covers an entity
// safely or shares its outline.

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "common/geom/index.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;
using kal::geom::GeometryType;

bool drawn_closed(const Entity& entity) {
    return entity.is_closed ||
           (!entity.points.empty() && entity.points.front() == entity.points.back());
}

/// The geometry that the extent has to cover: widened by the linearisation
/// error of the entity's curves, when it has any.
Geometry coverage_subject(const Entity& entity, const Geometry& geometry) {
    const double error =
        std::max(gml_multicurve_linearization_error(entity), curve_linearization_error(entity));
    if (error > 0.0) {
        return geometry.buffer(error + CLIP_TOLERANCES.relation_buffer);
    }
    return geometry.clone();
}

} // namespace

std::optional<Geometry> extract_extent_polygon(const std::vector<const Entity*>& entities) {
    std::optional<Geometry> first_open;
    for (const Entity* entity : entities) {
        if (entity == nullptr || entity->entity_type != "LWPOLYLINE" ||
            entity->points.size() <= 2) {
            continue;
        }
        auto polygon = polygon_from_entity(*entity);
        if (!polygon) {
            continue;
        }
        if (drawn_closed(*entity)) {
            return polygon;
        }
        if (!first_open) {
            first_open = std::move(polygon);
        }
    }
    return first_open;
}

std::optional<Geometry> extract_extent_polygon(const std::vector<Entity>& entities) {
    std::vector<const Entity*> pointers;
    pointers.reserve(entities.size());
    for (const Entity& entity : entities) {
        pointers.push_back(&entity);
    }
    return extract_extent_polygon(pointers);
}

bool extent_safely_covers_geometry(const Entity& entity, const Geometry& geometry,
                                   const Geometry& extent) {
    ensure_loaded();
    try {
        return extent.covers(coverage_subject(entity, geometry));
    } catch (const std::exception&) {
        // Cover not decided: not safely covered, so the entity goes on to be clipped.
        return false;
    }
}

bool extent_safely_covers_geometry(const Entity& entity, const Geometry& geometry,
                                   const kal::geom::Prepared& extent) {
    ensure_loaded();
    try {
        return extent.covers(coverage_subject(entity, geometry));
    } catch (const std::exception&) {
        // Cover not decided: not safely covered, so the entity goes on to be clipped.
        return false;
    }
}

bool surface_boundary_overlaps_extent(const Entity& entity, const Geometry& geometry,
                                      const Geometry& extent) {
    if (entity.entity_type != "LWPOLYLINE" || !entity.is_closed || entity.is_decoration) {
        return false;
    }
    try {
        const auto type = geometry.type_id();
        if (type != GeometryType::Polygon && type != GeometryType::MultiPolygon) {
            return false;
        }
        const Geometry shared = geometry.boundary().intersection(extent.boundary());
        return shared.length() > CLIP_TOLERANCES.min_length;
    } catch (const std::exception&) {
        // Overlap not decided: counted as none, the same answer as for a line or point.
        return false;
    }
}

} // namespace kal::sketchboard::window_cutter
