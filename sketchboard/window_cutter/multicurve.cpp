// Multicurve entities as their member lines, and the polygon of a closed
// polyline with the holes kept in its attributes.

#include <algorithm>
#include <exception>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;

/// The member list when the entity counts as a multicurve, else null.
const kal::Value* multicurve_members(const Entity& entity) {
    // Decorations are refused even though they can hold a member list: clip_multicurve_entity
    // stores the same full list on the lead piece and on each decoration, so counting them too
    // would read one multicurve several times over.
    if (entity.is_decoration || !entity.gml_attributes.is_map()) {
        return nullptr;
    }
    const kal::Value* members = entity.gml_attributes.find(GML_CURVE_MEMBERS_KEY);
    // A list with a single member is not a multicurve here, and a sequence that is not a list is
    // refused as well.
    if (members == nullptr || !members->is_list() || members->size() < 2) {
        return nullptr;
    }
    return members;
}

/// The member's segment maps with their coordinates in drawing axes.
kal::Value normalised_segments(const kal::Value& member) {
    kal::Value result = kal::Value::list();
    const kal::Value* segments = member.find("segments");
    if (segments == nullptr || !segments->is_sequence()) {
        return result;
    }
    // Entries that are not maps are dropped without notice, so the result can be shorter than the
    // stored list and its positions need not match the stored ones.
    for (const kal::Value& segment : *segments) {
        if (!segment.is_map()) {
            continue;
        }
        kal::Value copy = segment;
        kal::ValueList coords;
        const kal::Value* stored = segment.find("coords");
        for (const auto& [x, y] :
             detail::drawing_xy_from_northing_easting(stored ? *stored : kal::Value())) {
            coords.push_back(kal::Value::list({x, y}));
        }
        copy.set("coords", kal::Value::list(std::move(coords)));
        result.push_back(std::move(copy));
    }
    return result;
}

// Wraps bare points and bulges in a temporary entity, because expanded_polyline_xy and
// curve_linearization_error take an Entity. It stays open since a member is a line: a closed one
// would gain an edge from its last point to its first.
Entity preview_polyline(XYList points, std::vector<double> bulges) {
    Entity preview;
    preview.entity_type = "LWPOLYLINE";
    preview.points = std::move(points);
    preview.bulges = std::move(bulges);
    preview.is_closed = false;
    return preview;
}

// Repeats the first point at the end unless it is already there: A, B, C becomes A, B, C, A, while
// A, B, C, A stays as it is. The empty test must come first, as front() and back() need at least
// one point.
std::vector<Coord> closed_ring(std::vector<Coord> ring) {
    if (!ring.empty() && !(ring.front() == ring.back())) {
        ring.push_back(ring.front());
    }
    return ring;
}

} // namespace

// Drops the member positions, so an index into this result is not a member index once some member
// has been left out. Code that must find the member again needs gml_curve_member_lines.
std::vector<Geometry> gml_multicurve_lines(const Entity& entity) {
    std::vector<Geometry> lines;
    for (CurveMemberLine& member : gml_curve_member_lines(entity)) {
        lines.push_back(std::move(member.line));
    }
    return lines;
}

// Yields at most one line per member and keeps the member's position in the stored list. With
// three members of which the second makes no line, the positions returned are 0 and 2;
// clip_multicurve_entity relies on them to look up the type of the source member.
std::vector<CurveMemberLine> gml_curve_member_lines(const Entity& entity) {
    const detail::Bindings& host = detail::bound();
    std::vector<CurveMemberLine> lines;
    const kal::Value* members = multicurve_members(entity);
    if (members == nullptr) {
        return lines;
    }
    for (std::size_t position = 0; position < members->size(); ++position) {
        const kal::Value& member = members->at(position);
        if (!member.is_map()) {
            continue;
        }
        XYList xy;
        std::vector<double> bulges;
        const kal::Value* segments = member.find("segments");
        if (segments != nullptr && segments->is_list() && !segments->empty()) {
            try {
                std::tie(xy, bulges) =
                    host.gml_segmented_polyline_points_and_bulges(normalised_segments(member));
            } catch (const std::exception&) {
                // Segments that cannot be linearised: the plain coordinates below serve.
                xy.clear();
                bulges.clear();
            }
        }
        // One point or none makes no line, so the member's own coords take over. The bulges are
        // cleared because they belonged to the segment vertices and would not match the points
        // added here.
        if (xy.size() <= 1) {
            const kal::Value* coords = member.find("coords");
            const XYList more =
                detail::drawing_xy_from_northing_easting(coords ? *coords : kal::Value());
            xy.insert(xy.end(), more.begin(), more.end());
            bulges.clear();
        }
        if (xy.size() < 2) {
            continue;
        }
        try {
            // Without bulges the vertices are used as they stand. Otherwise the arcs are first
            // expanded into points, since a line string has straight edges only.
            const XYList vertices =
                bulges.empty() ? xy : expanded_polyline_xy(preview_polyline(xy, bulges));
            std::vector<Coord> coords;
            coords.reserve(vertices.size());
            for (const auto& [x, y] : vertices) {
                coords.push_back({x, y});
            }
            Geometry line = kal::geom::line_string(coords);
            if (!line.is_empty() && line.length() > CLIP_TOLERANCES.min_length) {
                lines.push_back({position, std::move(line)});
            }
        } catch (const std::exception&) {
            // A member that makes no line is left out, as one with fewer than two points.
            continue;
        }
    }
    return lines;
}

// Returns the largest error of the members, not their sum: errors of 0.002 and 0.005 give 0.005.
// An entity that is no multicurve gives 0.0, and members with plain coords only are passed over
// because gml_curve_member_lines joins those points by straight edges.
double gml_multicurve_linearization_error(const Entity& entity) {
    const detail::Bindings& host = detail::bound();
    const kal::Value* members = multicurve_members(entity);
    if (members == nullptr) {
        return 0.0;
    }
    double error = 0.0;
    for (const kal::Value& member : *members) {
        if (!member.is_map()) {
            continue;
        }
        const kal::Value segments = normalised_segments(member);
        if (segments.empty()) {
            continue;
        }
        std::pair<XYList, std::vector<double>> polyline;
        try {
            polyline = host.gml_segmented_polyline_points_and_bulges(segments);
        } catch (const std::exception&) {
            // A member that cannot be linearised adds no error; the others decide.
            continue;
        }
        error = std::max(error, curve_linearization_error(preview_polyline(
                                    std::move(polyline.first), std::move(polyline.second))));
    }
    return error;
}

namespace detail {

std::optional<Geometry> polygon_from_entity(const Entity& entity, AreaRepair repair,
                                            RepairNote* note) {
    const XYList outline = expanded_polyline_xy(entity);
    if (outline.size() < 3) {
        return std::nullopt;
    }
    std::vector<Coord> exterior;
    exterior.reserve(outline.size() + 1);
    for (const auto& [x, y] : outline) {
        exterior.push_back({x, y});
    }
    exterior = closed_ring(std::move(exterior));
    std::vector<std::vector<Coord>> holes;
    // A hole with fewer than three points encloses no area and is dropped on its own, so that it
    // does not cost the entity its whole polygon.
    for (const auto& ring : bound().get_attr_interior_rings_xy(entity.gml_attributes)) {
        if (ring.size() < 3) {
            continue;
        }
        std::vector<Coord> hole;
        hole.reserve(ring.size() + 1);
        for (const auto& [x, y] : ring) {
            hole.push_back({x, y});
        }
        holes.push_back(closed_ring(std::move(hole)));
    }
    try {
        Geometry polygon = kal::geom::polygon(exterior, holes);
        if (!polygon.is_valid()) {
            // The mark is set before any repair and stays set when the repair succeeds. It is only
            // raised here, never lowered, so a note that is used again keeps an earlier mark.
            if (note != nullptr) {
                note->invalid = true;
            }
            if (repair == AreaRepair::every_part) {
                // Every part of the make-valid area, none dropped.
                return clean_polygon_geometry(&polygon, repair);
            }
            // Rebuilding an invalid area this way can split it into several parts or leave
            // nothing, which is why emptiness and type are tested again below.
            polygon = polygon.buffer0();
        }
        if (polygon.is_empty()) {
            return std::nullopt;
        }
        if (polygon.type_id() == GeometryType::Polygon) {
            return polygon;
        }
        if (polygon.type_id() != GeometryType::MultiPolygon) {
            return std::nullopt;
        }
        std::optional<Geometry> largest;
        double largest_area = 0.0;
        for (std::size_t i = 0; i < polygon.num_geometries(); ++i) {
            Geometry part = polygon.geometry_n(i);
            if (part.type_id() != GeometryType::Polygon || part.is_empty()) {
                continue;
            }
            const double area = part.area();
            // The first usable part is taken whatever its area, and later ones must be strictly
            // larger: areas 4, 9 and 9 give the second part, so ties go to the earlier one.
            if (!largest || area > largest_area) {
                largest_area = area;
                largest = std::move(part);
            }
        }
        return largest;
    } catch (const kal::GeometryError&) {
        // Rings that make no polygon: the entity has no polygon.
        return std::nullopt;
    }
}

} // namespace detail

// Gives one polygon at most: when the repair leaves several parts, all but the largest are lost.
// Callers that need the whole area have to use the detail version with AreaRepair::every_part.
std::optional<Geometry> polygon_from_entity(const Entity& entity) {
    return detail::polygon_from_entity(entity, detail::AreaRepair::largest_part);
}

} // namespace kal::sketchboard::window_cutter
