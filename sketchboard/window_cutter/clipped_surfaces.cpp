// The outline lines of a cut surface whose pieces do not stroke their own
// edge: the uncut boundary inside the extent, along each piece, without the
// stretches that run along the extent's edge.

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;

std::optional<Geometry> polygon_boundary(const Entity& source) {
    std::optional<Geometry> geometry = detail::cut_geometry(source);
    if (geometry && (geometry->type_id() == GeometryType::Polygon ||
                     geometry->type_id() == GeometryType::MultiPolygon)) {
        return geometry->boundary();
    }
    return std::nullopt;
}

} // namespace

std::optional<Geometry> source_boundary_geometry(const Entity& source, Entity& carrier,
                                                 const std::vector<const Entity*>* prior_outlines) {
    std::optional<Geometry> boundary = boundary_geometry_from_snapshot(source);
    if (!boundary) {
        boundary = boundary_geometry_from_snapshot(carrier);
    }
    if (!boundary && prior_outlines != nullptr && !prior_outlines->empty()) {
        std::vector<Geometry> lines;
        for (const Entity* outline : *prior_outlines) {
            std::optional<Geometry> line =
                outline ? line_geometry_from_entity(*outline) : std::nullopt;
            if (line && line->length() > CLIP_TOLERANCES.min_length) {
                lines.push_back(std::move(*line));
            }
        }
        if (!lines.empty()) {
            try {
                boundary = kal::geom::unary_union(lines);
            } catch (const std::exception&) {
                // No union: a single line stands alone; several give nothing.
                if (lines.size() == 1) {
                    boundary = std::move(lines.front());
                }
            }
        }
    }
    if (!boundary && source.draw_outline) {
        boundary = polygon_boundary(source);
    }
    if (!boundary) {
        boundary = original_boundary_geometry(source);
    }
    if (!boundary) {
        boundary = polygon_boundary(source);
    }
    if (!boundary) {
        return std::nullopt;
    }
    kal::Value snapshot = serialize_boundary_geometry(&*boundary);
    if (!snapshot.empty()) {
        kal::Value attributes = carrier.gml_attributes.is_map() && !carrier.gml_attributes.empty()
                                    ? carrier.gml_attributes
                                    : kal::Value::map();
        attributes.set(CLIP_SOURCE_BOUNDARY_KEY, std::move(snapshot));
        carrier.gml_attributes = std::move(attributes);
    }
    return boundary;
}

Geometry remove_extent_boundary_segments(const Geometry& geometry, const Geometry& extent) {
    const Geometry extent_boundary = extent.boundary();
    const double tolerance = CLIP_TOLERANCES.relation_buffer;
    kal::geom::BufferParams flat;
    flat.cap = kal::geom::CapStyle::flat;
    flat.join = kal::geom::JoinStyle::mitre;
    const Geometry mask = extent_boundary.buffer(tolerance, flat);
    std::vector<Geometry> kept;
    for (const Geometry& part : flatten_geometry(&geometry)) {
        if (part.type_id() != GeometryType::LineString &&
            part.type_id() != GeometryType::LinearRing) {
            continue;
        }
        const std::vector<Coord> coords = part.coords();
        for (std::size_t i = 0; i + 1 < coords.size(); ++i) {
            std::optional<Geometry> segment;
            try {
                segment = kal::geom::line_string({coords[i], coords[i + 1]});
            } catch (const std::exception&) {
                // A segment that cannot be built is skipped; the others still make the outline.
                continue;
            }
            if (!(segment->length() > CLIP_TOLERANCES.min_length)) {
                continue;
            }
            bool follows = false;
            try {
                const double overlap = segment->intersection(extent_boundary).length();
                const Geometry mid = segment->interpolate(segment->length() / 2.0);
                follows =
                    overlap > CLIP_TOLERANCES.min_length ||
                    (kal::geom::point(coords[i].x, coords[i].y).distance(extent_boundary) <=
                         tolerance &&
                     mid.distance(extent_boundary) <= tolerance &&
                     kal::geom::point(coords[i + 1].x, coords[i + 1].y).distance(extent_boundary) <=
                         tolerance);
            } catch (const std::exception&) {
                // Overlap not decided: the segment counts as not following the extent and is kept.
                follows = false;
            }
            if (!follows) {
                kept.push_back(std::move(*segment));
                continue;
            }
            std::optional<Geometry> trimmed;
            try {
                trimmed = segment->difference(mask);
            } catch (const std::exception&) {
                // Nothing to trim away: the segment is kept whole.
                trimmed = segment->clone();
            }
            for (Geometry& piece : flatten_geometry(&*trimmed)) {
                if (piece.type_id() == GeometryType::LineString &&
                    piece.length() > CLIP_TOLERANCES.min_length) {
                    kept.push_back(std::move(piece));
                }
            }
        }
    }
    if (kept.empty()) {
        return kal::geom::collection({});
    }
    std::optional<Geometry> joined;
    try {
        joined = kal::geom::unary_union(kept);
        return joined->line_merge();
    } catch (const std::exception&) {
        // No merge: the union alone, or failing that the first segment, is the outline.
        if (joined) {
            return std::move(*joined);
        }
        return std::move(kept.front());
    }
}

const std::pair<Geometry, EntityPtr>*
find_containing_polygon(const Geometry& point,
                        const std::vector<std::pair<Geometry, EntityPtr>>& polygons) {
    for (const auto& pair : polygons) {
        if (pair.first.contains(point)) {
            return &pair;
        }
    }
    return nullptr;
}

std::vector<EntityPtr>
create_clipped_surface_outlines(const Entity& source, const EntityPtr& carrier,
                                const Geometry& extent,
                                const std::vector<const Entity*>* prior_outlines) {
    std::vector<EntityPtr> outlines;
    if (carrier->draw_outline) {
        return outlines;
    }
    const std::optional<Geometry> carrier_poly = entity_to_geometry(*carrier);
    if (!carrier_poly || carrier_poly->type_id() != GeometryType::Polygon) {
        return outlines;
    }
    const std::optional<Geometry> boundary =
        source_boundary_geometry(source, *carrier, prior_outlines);
    if (!boundary) {
        return outlines;
    }
    std::optional<Geometry> visible;
    try {
        const Geometry inside = boundary->intersection(extent);
        const Geometry along =
            inside.intersection(carrier_poly->buffer(CLIP_TOLERANCES.relation_buffer));
        visible = remove_extent_boundary_segments(along, extent);
    } catch (const std::exception&) {
        // Outlines are decoration of the cut: a failure of these steps gives none, unreported.
        return outlines;
    }
    for (Geometry& part : flatten_geometry(&*visible)) {
        if (part.type_id() != GeometryType::LineString ||
            !(part.length() > CLIP_TOLERANCES.min_length)) {
            continue;
        }
        EntityPtr outline = source.clone();
        const std::optional<Geometry> line =
            orient_fragment_and_store_phase(source, *outline, std::move(part), prior_outlines);
        store_line_geometry(*outline, *line);
        outline->is_decoration = true;
        outline->decoration_of = carrier;
        outline->technical_role = "clipped_surface_outline";
        outline->draw_outline = true;
        kal::Value attributes = outline->gml_attributes.is_map() && !outline->gml_attributes.empty()
                                    ? outline->gml_attributes
                                    : kal::Value::map();
        attributes.set("_clip_surface_outline", true);
        if (!source.gml_local_id.empty()) {
            attributes.set("_clip_source_local_id", source.gml_local_id);
        }
        outline->gml_attributes = std::move(attributes);
        outlines.push_back(std::move(outline));
    }
    return outlines;
}

} // namespace kal::sketchboard::window_cutter
