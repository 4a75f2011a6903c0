// Clean polygonal areas from drawing coordinates and hatch loops.

#include <optional>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;
using kal::geom::GeometryType;

bool is_polygonal(const Geometry& g) {
    const auto type = g.type_id();
    return type == GeometryType::Polygon || type == GeometryType::MultiPolygon;
}

/// The vertices of a stored vertex list: a vertex that is not a pair of
/// numbers, or of texts holding numbers, is skipped.
XYList stored_xy(const kal::Value& points);

} // namespace

namespace detail {

// A number is returned as it is and a text goes through py_float, so a stored 12.5 and a stored
// "12.5" can both serve as a coordinate. Any other kind of value gives nothing, and the callers
// then drop the whole vertex.
std::optional<double> stored_number(const kal::Value& value) {
    if (value.is_number()) {
        return value.as_float();
    }
    if (value.is_str()) {
        try {
            return kal::py::py_float(value.as_str());
        } catch (const kal::ValueError&) {
            // A stored text that is not a number counts as no number.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The first number of an entry is the northing and becomes y; the second is the easting and
// becomes x. An entry [100, 20] therefore comes out as x = 20, y = 100.
XYList drawing_xy_from_northing_easting(const kal::Value& coords) {
    XYList xy;
    if (!coords.is_sequence()) {
        return xy;
    }
    for (const kal::Value& entry : coords) {
        if (!entry.is_sequence() || entry.size() < 2) {
            continue;
        }
        const auto northing = stored_number(entry.at(0));
        const auto easting = stored_number(entry.at(1));
        if (northing && easting) {
            xy.emplace_back(*easting, *northing);
        }
    }
    return xy;
}

} // namespace detail

namespace {

// Reads each vertex as x then y, without the swap done for northing and easting pairs. Values
// after the second are ignored.
XYList stored_xy(const kal::Value& points) {
    XYList xy;
    if (points.is_sequence()) {
        for (const kal::Value& vertex : points) {
            if (!vertex.is_sequence() || vertex.size() < 2) {
                continue;
            }
            const auto x = detail::stored_number(vertex.at(0));
            const auto y = detail::stored_number(vertex.at(1));
            if (x && y) {
                xy.emplace_back(*x, *y);
            }
        }
    }
    return xy;
}

} // namespace

namespace detail {

// Any geometry returned is a Polygon or MultiPolygon; null, empty and failing input give nothing.
// The caller's geometry stays unchanged, since the work is done on a clone or on the repaired
// result.
std::optional<Geometry> clean_polygon_geometry(const Geometry* geometry, AreaRepair repair,
                                               RepairNote* note) {
    if (geometry == nullptr || geometry->is_empty()) {
        return std::nullopt;
    }
    try {
        Geometry g = geometry->clone();
        if (!geometry->is_valid()) {
            // The flag is only ever raised here, never cleared, so one note passed through several
            // calls tells whether any of them met an invalid geometry.
            if (note != nullptr) {
                note->invalid = true;
            }
            // The two modes may keep different areas of a self-crossing ring: a zero-width buffer
            // can drop one lobe of a figure eight.
            g = repair == AreaRepair::every_part ? geometry->make_valid_structure()
                                                 : geometry->buffer0();
        }
        if (g.is_empty()) {
            return std::nullopt;
        }
        // A polygonal result is returned whole, however small; the minimum area below applies only
        // to members of a collection.
        if (is_polygonal(g)) {
            return g;
        }
        if (g.type_id() != GeometryType::GeometryCollection) {
            return std::nullopt;
        }
        std::vector<Geometry> kept;
        for (std::size_t i = 0; i < g.num_geometries(); ++i) {
            Geometry member = g.geometry_n(i);
            // With largest_part, a MultiPolygon nested in the collection is left out; every_part
            // keeps it.
            const bool polygon = member.type_id() == GeometryType::Polygon ||
                                 (repair == AreaRepair::every_part &&
                                  member.type_id() == GeometryType::MultiPolygon);
            // The comparison is strict, so a member exactly at the minimum area is dropped.
            if (polygon && member.area() > CLIP_TOLERANCES.min_area) {
                kept.push_back(std::move(member));
            }
        }
        if (kept.empty()) {
            return std::nullopt;
        }
        // The union joins touching or overlapping members into one geometry, whose type is checked
        // again before it is returned.
        Geometry merged = kal::geom::unary_union(kept);
        if (!is_polygonal(merged)) {
            return std::nullopt;
        }
        return merged;
    } catch (const kal::GeometryError&) {
        // A polygon the geometry library fails on has no clean form: nothing is returned.
        return std::nullopt;
    }
}

std::optional<Geometry> polygon_from_xy(const XYList& points, AreaRepair repair, RepairNote* note) {
    std::vector<kal::geom::Coord> ring;
    for (const auto& [x, y] : points) {
        // Only exact repeats of the preceding vertex are dropped. The points (0,0), (0,0), (4,0),
        // (4,3), (0,0) leave four here; removing the closing one leaves three, enough for a
        // triangle of area 6.
        if (ring.empty() || ring.back().x != x || ring.back().y != y) {
            ring.push_back({x, y});
        }
    }
    // One removal is enough, because the vertex before the closing one already differs from it.
    // The size test also keeps front() and back() off an empty ring.
    if (ring.size() >= 2 && ring.front() == ring.back()) {
        ring.pop_back();
    }
    if (ring.size() < 3) {
        return std::nullopt;
    }
    // The ring is closed again here because a polygon ring must end on its first vertex.
    ring.push_back(ring.front());
    try {
        const Geometry polygon = kal::geom::polygon(ring);
        return clean_polygon_geometry(&polygon, repair, note);
    } catch (const kal::GeometryError&) {
        // Points that make no polygon give no polygon.
        return std::nullopt;
    }
}

// Loops combine by the even-odd rule: a 10 by 10 loop around a 4 by 4 loop gives 100 - 16 = 84,
// and a 2 by 2 loop inside that hole brings it to 88.
std::optional<Geometry> hatch_geometry(const Entity& entity, AreaRepair repair, RepairNote* note) {
    std::optional<Geometry> area;
    if (entity.hatch_loops.is_sequence()) {
        for (const kal::Value& loop : entity.hatch_loops) {
            if (!loop.is_map()) {
                continue;
            }
            const kal::Value* points = loop.find("points");
            // A loop without "points" is read as a null value, yields no vertices and is skipped
            // like any other unusable loop.
            auto polygon = polygon_from_xy(stored_xy(points != nullptr ? *points : kal::Value()),
                                           repair, note);
            if (!polygon) {
                continue;
            }
            if (!area) {
                area = std::move(polygon);
            } else {
                try {
                    area = area->sym_difference(*polygon);
                } catch (const kal::GeometryError&) {
                    // Rings that cannot be combined: the hatch has no area.
                    return std::nullopt;
                }
            }
            // Two identical loops cancel to an empty area, which ends the function with nothing:
            // later loops are not read and the entity's own points are not tried.
            area = clean_polygon_geometry(&*area, repair, note);
            if (!area) {
                return std::nullopt;
            }
        }
    }
    // Reached without an area only when no loop gave a polygon; the entity's own outline then
    // stands in.
    if (!area) {
        return polygon_from_xy(entity.points, repair, note);
    }
    return area;
}

} // namespace detail

std::optional<Geometry> clean_polygon_geometry(const Geometry* geometry) {
    return detail::clean_polygon_geometry(geometry, detail::AreaRepair::largest_part);
}

std::optional<Geometry> polygon_from_xy(const XYList& points) {
    return detail::polygon_from_xy(points, detail::AreaRepair::largest_part);
}

// Expects vertices in x, y order.
std::optional<Geometry> polygon_from_xy(const kal::Value& points) {
    return detail::polygon_from_xy(stored_xy(points), detail::AreaRepair::largest_part);
}

std::optional<Geometry> hatch_geometry(const Entity& entity) {
    return detail::hatch_geometry(entity, detail::AreaRepair::largest_part);
}

} // namespace kal::sketchboard::window_cutter
