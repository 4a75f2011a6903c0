// Drawing entities as planar geometry, and the line views of line work.

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;

// A full circle is drawn with 4 x 32 = 128 chords. With the corners on the circle, a chord's
// middle lies about 0.000075 of the radius inside it, so radius 10 deviates by about 0.00075.
constexpr int k_circle_quadrant_segments = 32;
constexpr double k_ellipse_max_error = 0.0001;
constexpr int k_no_fill_colour = 257;

std::vector<Coord> to_coords(const XYList& xy) {
    std::vector<Coord> coords;
    coords.reserve(xy.size());
    for (const auto& [x, y] : xy) {
        coords.push_back({x, y});
    }
    return coords;
}

// The ends are compared exactly, so ends that differ only by rounding still gain a closing vertex.
// An empty list and a single vertex stay as they are.
void close_ring(XYList& xy) {
    if (!xy.empty() && xy.front() != xy.back()) {
        xy.push_back(xy.front());
    }
}

/// The line string through the vertices, or nothing when it cannot be built or is empty.
std::optional<Geometry> guarded_line(const XYList& xy) {
    try {
        Geometry line = kal::geom::line_string(to_coords(xy));
        if (line.is_empty()) {
            return std::nullopt;
        }
        return line;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Recursion goes depth first, so nested collections come out in their stored order and empty parts
// vanish at each level. A MultiPoint is not taken apart but added whole. The output holds clones
// and does not depend on the input staying alive.
void flatten_into(const Geometry& geometry, std::vector<Geometry>& out) {
    if (geometry.is_empty()) {
        return;
    }
    const auto type = geometry.type_id();
    if (type == GeometryType::MultiPolygon || type == GeometryType::MultiLineString ||
        type == GeometryType::GeometryCollection) {
        for (std::size_t i = 0; i < geometry.num_geometries(); ++i) {
            flatten_into(geometry.geometry_n(i), out);
        }
        return;
    }
    out.push_back(geometry.clone());
}

} // namespace

namespace detail {

std::optional<Geometry> entity_to_geometry(const Entity& entity, AreaRepair repair,
                                           RepairNote* note) {
    const detail::Bindings& host = detail::bound();
    // Curve members take precedence over the entity type: an LWPOLYLINE that has them becomes a
    // multi-line, even when it is closed, and does not reach the polygon branch below.
    std::vector<Geometry> members = gml_multicurve_lines(entity);
    if (!members.empty()) {
        try {
            return kal::geom::multi_line_string(std::move(members));
        } catch (const std::exception&) {
            // Members that make no multi-line: the entity has no geometry.
            return std::nullopt;
        }
    }
    const std::string& type = entity.entity_type;
    const XYList& points = entity.points;
    // These types are reduced to their first point; further points have no influence.
    if (type == "TEXT" || type == "MTEXT" || type == "INSERT" || type == "POINT") {
        if (points.empty()) {
            return std::nullopt;
        }
        return kal::geom::point(points[0].first, points[0].second);
    }
    if (type == "CIRCLE") {
        // Written as a negated comparison so that a NaN radius is rejected along with zero and
        // negative ones.
        if (points.empty() || !(entity.radius > 0.0)) {
            return std::nullopt;
        }
        kal::geom::BufferParams params;
        params.quadrant_segments = k_circle_quadrant_segments;
        // Buffering the centre gives a filled disc, so a circle counts as an area, whereas an
        // ellipse below becomes a line.
        return kal::geom::point(points[0].first, points[0].second).buffer(entity.radius, params);
    }
    if (type == "ARC") {
        return arc_line_geometry(entity);
    }
    if (type == "ELLIPSE") {
        const auto vertices = host.ellipse_polyline(entity, k_ellipse_max_error);
        if (vertices.size() < 2) {
            return std::nullopt;
        }
        return kal::geom::line_string(to_coords(vertices));
    }
    if (type == "SOLID") {
        return polygon_from_xy(points, repair, note);
    }
    if (type == "HATCH") {
        return hatch_geometry(entity, repair, note);
    }
    if (type == "LINE" || type == "LWPOLYLINE") {
        if (points.size() < 2) {
            if (points.size() == 1) {
                return kal::geom::point(points[0].first, points[0].second);
            }
            return std::nullopt;
        }
        const XYList xy = expanded_polyline_xy(entity);
        // The count is taken after expansion, not from the stored points. A closed entity left
        // with exactly two vertices falls through and becomes an open line between them.
        if (entity.is_closed && xy.size() >= 3) {
            return polygon_from_entity(entity, repair, note);
        }
        if (xy.size() < 2) {
            return std::nullopt; // fewer than two usable vertices make no line
        }
        return kal::geom::line_string(to_coords(xy));
    }
    return std::nullopt;
}

// Differs from the public overload in the repair mode, every_part instead of largest_part, and in
// passing on the caller's note.
std::optional<Geometry> cut_geometry(const Entity& entity, RepairNote* note) {
    return entity_to_geometry(entity, AreaRepair::every_part, note);
}

} // namespace detail

std::optional<Geometry> entity_to_geometry(const Entity& entity) {
    return detail::entity_to_geometry(entity, detail::AreaRepair::largest_part);
}

std::vector<Geometry> flatten_geometry(const Geometry* geometry) {
    std::vector<Geometry> out;
    if (geometry != nullptr) {
        flatten_into(*geometry, out);
    }
    return out;
}

bool is_outline_only_closed_decoration(const Entity& entity) {
    if (!entity.is_decoration || entity.entity_type != "LWPOLYLINE" || !entity.is_closed ||
        entity.points.size() < 3) {
        return false;
    }
    const int fill = entity.fill_color;
    // A fill from 0 to 256 makes the decoration a filled area; a negative value or 257 leaves just
    // its outline.
    return fill < 0 || fill == k_no_fill_colour;
}

// Gives the outline as a line for an entity that entity_to_geometry would treat as an area. The
// ring is closed explicitly, because otherwise the side from the last vertex back to the first
// would be lost.
std::optional<Geometry> closed_decoration_line(const Entity& entity) {
    ensure_loaded();
    if (!is_outline_only_closed_decoration(entity)) {
        return std::nullopt;
    }
    XYList xy = expanded_polyline_xy(entity);
    close_ring(xy);
    return guarded_line(xy);
}

// Unlike entity_to_geometry, this keeps a closed polyline as line work: four expanded corners of a
// square become five coordinates, so the length includes the fourth side.
std::optional<Geometry> line_geometry_from_entity(const Entity& entity) {
    if (entity.entity_type != "LINE" && entity.entity_type != "LWPOLYLINE") {
        return std::nullopt;
    }
    XYList xy = expanded_polyline_xy(entity);
    if (xy.size() < 2) {
        return std::nullopt;
    }
    if (entity.is_closed) {
        close_ring(xy);
    }
    return guarded_line(xy);
}

std::optional<Geometry> line_from_points(const XYList& points, bool closed) {
    if (points.size() < 2) {
        return std::nullopt;
    }
    XYList xy = points;
    if (closed) {
        close_ring(xy);
    }
    auto line = guarded_line(xy);
    // Vertices that all coincide pass the count check above but have no length, so they are
    // dropped here. A length equal to the tolerance is dropped too.
    if (!line || !(line->length() > CLIP_TOLERANCES.min_length)) {
        return std::nullopt;
    }
    return line;
}

std::optional<Geometry> line_from_points(const kal::Value& points, bool closed) {
    XYList xy;
    if (points.is_sequence()) {
        for (const kal::Value& entry : points) {
            // Malformed entries are skipped and their neighbours joined: (0,0), (5), (10,0) gives
            // one segment from (0,0) to (10,0). A value that is no sequence leaves the list empty,
            // which the other overload answers with nothing.
            if (!entry.is_sequence() || entry.size() < 2) {
                continue;
            }
            const auto x = detail::stored_number(entry.at(0));
            const auto y = detail::stored_number(entry.at(1));
            if (!x || !y) {
                return std::nullopt; // one unreadable coordinate discards the line
            }
            xy.emplace_back(*x, *y);
        }
    }
    return line_from_points(xy, closed);
}

} // namespace kal::sketchboard::window_cutter
