// The cutting of one drawing entity to the sheet extent: kept whole, dropped,
// or cut into pieces each written back into its own clone.

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;
using kal::geom::GeometryType;

// Types kept or dropped whole, never cut: detail::clip_entity only asks whether the extent covers
// their geometry.
bool is_point_like(const std::string& type) {
    return type == "TEXT" || type == "MTEXT" || type == "INSERT" || type == "POINT";
}

std::vector<EntityPtr> one_clone(const Entity& entity) { return {entity.clone()}; }

// Writes every polygon of the cut surface into its own clone. `pieces` is the intersection with
// the extent; `geometry` is the uncut surface, needed only for the boundary snapshot. The result
// is empty when no part is large enough, which drops the entity.
std::vector<EntityPtr> surface_pieces(const Entity& entity, const Geometry& geometry,
                                      const Geometry& pieces) {
    std::vector<EntityPtr> result;
    const bool carrier =
        entity.entity_type == "LWPOLYLINE" && entity.is_closed && !entity.is_decoration;
    for (Geometry& part : flatten_geometry(&pieces)) {
        // A shape that merely touches the extent can intersect it in points or lines, and these
        // fail the type test. The negated comparison drops a part of exactly min_area, and a NaN
        // area too.
        if (part.type_id() != GeometryType::Polygon || !(part.area() > CLIP_TOLERANCES.min_area)) {
            continue;
        }
        std::vector<Geometry> polygons;
        if (entity.entity_type == "SOLID") {
            polygons = solid_polygon_parts(part);
        }
        // Reached by the other entity types and by a SOLID for which solid_polygon_parts gave
        // nothing; the part is then stored undivided. It may be moved from, as nothing reads it
        // afterwards.
        if (polygons.empty()) {
            polygons.push_back(std::move(part));
        }
        for (const Geometry& polygon : polygons) {
            EntityPtr clone = entity.clone();
            if (entity.entity_type == "HATCH") {
                store_hatch_polygon_geometry(*clone, polygon);
            } else if (entity.entity_type == "SOLID") {
                store_solid_polygon_geometry(*clone, polygon);
            } else {
                store_polygon_geometry(*clone, polygon);
            }
            if (carrier) {
                clone->draw_outline = false;
                // Attributes that are not a map are replaced by an empty map, so that the two keys
                // below can be set.
                kal::Value attributes =
                    clone->gml_attributes.is_map() ? clone->gml_attributes : kal::Value::map();
                attributes.set("_clip_surface_carrier", true);
                // A boundary already recorded wins: an entity that comes in with the key keeps its
                // earlier boundary, not that of the shape being cut now.
                if (!attributes.contains(CLIP_SOURCE_BOUNDARY_KEY)) {
                    const Geometry boundary = geometry.boundary();
                    kal::Value snapshot = serialize_boundary_geometry(&boundary);
                    if (!snapshot.empty()) {
                        attributes.set(CLIP_SOURCE_BOUNDARY_KEY, std::move(snapshot));
                    }
                }
                clone->gml_attributes = std::move(attributes);
            }
            result.push_back(std::move(clone));
        }
    }
    return result;
}

// A line that leaves the extent and comes back yields two parts, hence two clones. Parts no longer
// than min_length and stray points are skipped.
std::vector<EntityPtr> line_pieces(const Entity& entity, const Geometry& pieces) {
    std::vector<EntityPtr> result;
    for (Geometry& part : flatten_geometry(&pieces)) {
        if (part.type_id() != GeometryType::LineString ||
            !(part.length() > CLIP_TOLERANCES.min_length)) {
            continue;
        }
        EntityPtr clone = entity.clone();
        const std::optional<Geometry> line =
            orient_fragment_and_store_phase(entity, *clone, std::move(part));
        store_line_geometry(*clone, *line);
        result.push_back(std::move(clone));
    }
    return result;
}

} // namespace

// Tells clip_entity which circles to treat as symbols, kept or dropped by their centre. After the
// type and centre checks, any one of three tests is enough: point geometry, a fill, or a small
// radius.
bool is_point_symbol_circle(const Entity& entity) {
    if (entity.entity_type != "CIRCLE" || entity.points.empty()) {
        return false;
    }
    std::string geometry = entity.gml_geometry;
    // Lower-casing lets "Point" and "POINT" match. The lambda takes unsigned char because
    // std::tolower is undefined for negative char values.
    std::transform(geometry.begin(), geometry.end(), geometry.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (geometry == "point") {
        return true;
    }
    // The radius does not matter here: a fill of 7 returns true, while -1 and 257 go on to the
    // radius test.
    if (entity.fill_color >= 0 && entity.fill_color != 257) {
        return true;
    }
    return entity.radius > 0.0 && entity.radius <= POINT_SYMBOL_CIRCLE_MAX_RADIUS;
}

// Passes no flag, so an error and an entity outside the extent both come back as an empty list.
std::vector<EntityPtr> clip_entity(const Entity& entity, const Geometry& extent) {
    return detail::clip_entity(entity, extent, nullptr);
}

// An empty result means the entity is dropped. `failed` is only ever set to true, never cleared,
// so the caller must start it at false.
std::vector<EntityPtr> detail::clip_entity(const Entity& entity, const Geometry& extent,
                                           bool* failed) {
    const auto failure = [failed] {
        if (failed != nullptr) {
            *failed = true;
        }
        return std::vector<EntityPtr>{};
    };
    // When closed_decoration_line gives a geometry it replaces that of cut_geometry, and the type
    // test further down goes by it.
    std::optional<Geometry> geometry = closed_decoration_line(entity);
    if (!geometry) {
        geometry = cut_geometry(entity);
    }
    if (!geometry) {
        return {};
    }
    const std::vector<CurveMemberLine> member_lines = gml_curve_member_lines(entity);
    if (!member_lines.empty()) {
        try {
            if (extent.covers(*geometry)) {
                return one_clone(entity);
            }
        } catch (const std::exception&) {
            // Cover not decided: the entity is clipped like any other below.
        }
        // Taken before any test of the entity type, so an entity with curve members never reaches
        // the point, circle or surface branches.
        return clip_multicurve_entity(entity, extent, member_lines);
    }
    if (is_point_like(entity.entity_type)) {
        try {
            return extent.covers(*geometry) ? one_clone(entity) : std::vector<EntityPtr>{};
        } catch (const std::exception&) {
            // An error drops the entity; failed tells the driver, which keeps an invalid one whole.
            return failure();
        }
    }
    std::optional<Geometry> pieces;
    bool as_line = false;
    if (entity.entity_type == "CIRCLE") {
        if (is_point_symbol_circle(entity)) {
            try {
                // Only the centre counts: a symbol whose centre is covered stays whole even if its
                // rim crosses the edge. The front point exists because is_point_symbol_circle
                // refuses empty points.
                const auto& [x, y] = entity.points.front();
                return extent.covers(kal::geom::point(x, y)) ? one_clone(entity)
                                                             : std::vector<EntityPtr>{};
            } catch (const std::exception&) {
                // An error drops the entity; failed tells the driver (see above).
                return failure();
            }
        }
        try {
            if (extent_safely_covers_geometry(entity, *geometry, extent)) {
                return one_clone(entity);
            }
            // The circle's outline is cut, not its disc, so the pieces are open arcs with no
            // closing chord along the sheet edge.
            pieces = geometry->boundary().intersection(extent);
        } catch (const std::exception&) {
            // An error drops the entity; failed tells the driver, which keeps an invalid one whole.
            return failure();
        }
        as_line = true;
    } else {
        try {
            // Being covered is not enough to stay whole: when surface_boundary_overlaps_extent
            // answers true, the entity still goes through the intersection and surface_pieces.
            if (extent_safely_covers_geometry(entity, *geometry, extent) &&
                !surface_boundary_overlaps_extent(entity, *geometry, extent)) {
                return one_clone(entity);
            }
            pieces = geometry->intersection(extent);
        } catch (const std::exception&) {
            // An error drops the entity; failed tells the driver, which keeps an invalid one whole.
            return failure();
        }
        // The type is that of the uncut geometry. A polygon touching the extent along an edge may
        // intersect it in a line, but still goes to surface_pieces, which skips the line, so no
        // line entity arises from it.
        const GeometryType type = geometry->type_id();
        if (type == GeometryType::Polygon || type == GeometryType::MultiPolygon) {
            return surface_pieces(entity, *geometry, *pieces);
        }
        if (type != GeometryType::LineString) {
            return {};
        }
        as_line = true;
    }
    return as_line ? line_pieces(entity, *pieces) : std::vector<EntityPtr>{};
}

} // namespace kal::sketchboard::window_cutter
