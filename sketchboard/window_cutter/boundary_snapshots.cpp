// The boundary of an uncut surface kept with its cut pieces.

#include <exception>
#include <optional>
#include <vector>

#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::Value;
using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;

// Converts surface boundaries between geometry and plain nested lists of x, y pairs, and rebuilds
// a boundary from an entity's stored outer points and holes. Writing and reading a snapshot apply
// the same minimum length, so a line too short to be written is also refused when read. The two
// functions that read an entity return nullopt when they find nothing usable, which lets a caller
// turn to another source.
bool is_line(const Geometry& g) {
    const auto type = g.type_id();
    return type == GeometryType::LineString || type == GeometryType::LinearRing;
}

// Appends the first point when the last one differs: corners A, B, C give A, B, C, A, while A, B,
// C, A stays as it is. The list must not be empty, because front() is read unchecked; the callers
// here pass at least three points.
std::vector<Coord> closed_ring(const XYList& xy) {
    std::vector<Coord> ring;
    ring.reserve(xy.size() + 1);
    for (const auto& [x, y] : xy) {
        ring.push_back({x, y});
    }
    if (!(ring.front() == ring.back())) {
        ring.push_back(ring.front());
    }
    return ring;
}

} // namespace

Value serialize_boundary_geometry(const Geometry* geometry) {
    Value lines = Value::list();
    for (const Geometry& member : flatten_geometry(geometry)) {
        // The negated comparison also skips a line whose length is NaN, which a plain "less or
        // equal" test would let through.
        if (!is_line(member) || !(member.length() > CLIP_TOLERANCES.min_length)) {
            continue;
        }
        kal::ValueList points;
        for (const Coord& c : member.coords()) {
            points.push_back(Value::list({c.x, c.y}));
        }
        if (points.size() >= 2) {
            lines.push_back(Value::list(std::move(points)));
        }
    }
    return lines;
}

std::optional<Geometry> boundary_geometry_from_snapshot(const Entity& entity) {
    ensure_loaded();
    if (!entity.gml_attributes.is_map()) {
        return std::nullopt;
    }
    const Value* snapshot = entity.gml_attributes.find(CLIP_SOURCE_BOUNDARY_KEY);
    if (snapshot == nullptr || !snapshot->is_sequence()) {
        return std::nullopt;
    }
    std::vector<Geometry> kept;
    for (const Value& line : *snapshot) {
        if (!line.is_sequence() || line.size() < 2) {
            continue;
        }
        std::vector<Coord> coords;
        bool bad = false;
        for (const Value& point : line) {
            if (!point.is_sequence() || point.size() < 2) {
                bad = true;
                break;
            }
            const auto x = detail::stored_number(point.at(0));
            const auto y = detail::stored_number(point.at(1));
            // This tests whether a number was read, not its value, so a coordinate of 0 is
            // accepted.
            if (!x || !y) {
                bad = true;
                break;
            }
            coords.push_back({*x, *y});
        }
        // One bad point discards its whole line. If the second of three points is unreadable,
        // joining the first to the third would invent an edge that the surface never had. Other
        // lines of the snapshot are still used.
        if (bad || coords.size() < 2) {
            continue;
        }
        try {
            Geometry g = kal::geom::line_string(coords);
            if (g.length() > CLIP_TOLERANCES.min_length) {
                kept.push_back(std::move(g));
            }
        } catch (const std::exception&) {
            // A line that cannot be built is not a usable line of the snapshot.
            continue;
        }
    }
    if (kept.empty()) {
        return std::nullopt;
    }
    try {
        return kal::geom::unary_union(kept);
    } catch (const std::exception&) {
        // No union: a single line stands alone; several give nothing, and the next source is tried.
        if (kept.size() == 1) {
            return std::move(kept.front());
        }
        return std::nullopt;
    }
}

std::optional<Geometry> original_boundary_geometry(const Entity& entity) {
    const detail::Bindings& host = detail::bound();
    const XYList& outer = entity.gml_original_points;
    if (outer.size() < 3) {
        return std::nullopt;
    }
    std::vector<std::vector<Coord>> holes;
    // A named empty value lets attrs be a plain reference in both cases; it has to live as long as
    // attrs is used.
    const Value none;
    const Value& attrs =
        entity.gml_original_attributes.is_map() ? entity.gml_original_attributes : none;
    for (const auto& ring : host.get_attr_interior_rings_xy(attrs)) {
        if (ring.size() >= 3) {
            holes.push_back(closed_ring(ring));
        }
    }
    try {
        Geometry polygon = kal::geom::polygon(closed_ring(outer), holes);
        // The zero-width buffer can turn a self-crossing outline into several polygons or into
        // nothing, so emptiness and type are tested only after it.
        if (!polygon.is_valid()) {
            polygon = polygon.buffer0();
        }
        if (polygon.is_empty()) {
            return std::nullopt;
        }
        if (polygon.type_id() == GeometryType::Polygon) {
            return polygon.boundary();
        }
        if (polygon.type_id() == GeometryType::MultiPolygon) {
            std::vector<Geometry> boundaries;
            for (std::size_t i = 0; i < polygon.num_geometries(); ++i) {
                boundaries.push_back(polygon.geometry_n(i).boundary());
            }
            return kal::geom::unary_union(boundaries);
        }
        return std::nullopt;
    } catch (const std::exception&) {
        // A surface that cannot be rebuilt has no original boundary; the next source is tried.
        return std::nullopt;
    }
}

} // namespace kal::sketchboard::window_cutter
