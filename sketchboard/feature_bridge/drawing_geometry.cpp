// The drawing geometry of a register object: vertices turned to drawing
// axes, arcs turned into bulges through the host's arc module, and the
// members of lines made of several curves.

#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;
namespace av = kal::host::arc_vertices;

namespace detail {

// Builds the points and bulges of an object in drawing axes, x from the easting and y from the
// northing. The object's own coordinates are the starting point; segment records, when present,
// replace them with the arc module's result, and curve members may replace that again. Segment
// coordinates are swapped before the arc module sees them, so its points need no further turn.
// Polygons fill the area bulges and curves the line bulges, while other geometry types keep just
// the swapped coordinates.
std::vector<PointXY> swapped_pairs(const kal::Value& pairs) {
    std::vector<PointXY> points;
    if (!kal::py::truthy(pairs)) {
        return points;
    }
    if (!pairs.is_sequence()) {
        throw kal::TypeError("wspolrzedne nie sa lista par: " + kal::py::py_repr(pairs));
    }
    points.reserve(pairs.size());
    for (const kal::Value& item : pairs) {
        // One malformed pair rejects the whole list, since skipping it would silently change the
        // shape.
        if (!item.is_sequence() || item.size() != 2) {
            throw kal::ValueError("wspolrzedna nie jest para liczb: " + kal::py::py_repr(item));
        }
        const auto first = kal::py::float_or_none(item.at(0));
        const auto second = kal::py::float_or_none(item.at(1));
        if (!first || !second) {
            throw kal::ValueError("wspolrzedna nie jest para liczb: " + kal::py::py_repr(item));
        }
        points.emplace_back(*second, *first);
    }
    return points;
}

// Unlike the swap above, this keeps the order of the two numbers, ignores further elements and
// answers bad input with nothing instead of throwing.
std::optional<PointXY> number_pair(const kal::Value& value) {
    if (!value.is_sequence() || value.size() < 2) {
        return std::nullopt;
    }
    const auto a = kal::py::float_or_none(value.at(0));
    const auto b = kal::py::float_or_none(value.at(1));
    if (!a || !b) {
        return std::nullopt;
    }
    return PointXY{*a, *b};
}

} // namespace detail

namespace {

kal::Value pair_list(const std::vector<PointXY>& points) {
    kal::ValueList items;
    items.reserve(points.size());
    for (const auto& [x, y] : points) {
        items.push_back(kal::Value::tuple({x, y}));
    }
    return kal::Value::list(std::move(items));
}

/// The segment records with their coordinates in drawing axes; items that
/// are not maps are left out.
kal::Value prepared_segments(const kal::Value& records) {
    kal::ValueList prepared;
    if (records.is_sequence()) {
        for (const kal::Value& record : records) {
            if (!record.is_map()) {
                continue;
            }
            // The swap is written to a copy, so the object's own records keep register order and a
            // second conversion does not swap them back.
            kal::Value copy = record;
            copy.set("coords", pair_list(detail::swapped_pairs(record.get_or("coords"))));
            prepared.push_back(std::move(copy));
        }
    }
    return kal::Value::list(std::move(prepared));
}

// The arc module is looked up at the call, so objects without segment records never need it here.
std::pair<std::vector<PointXY>, std::vector<double>> segmented(const kal::Value& records) {
    const auto arcs = kal::plugin::require_module<av::Api>(av::MODULE_NAME);
    return arcs->gml_segmented_polyline_points_and_bulges(prepared_segments(records));
}

} // namespace

GmlFileImporter::DrawingGeometry
GmlFileImporter::_prepare_drawing_geometry(const GMLObject& obj) const {
    DrawingGeometry geometry;
    geometry.points.reserve(obj.coordinates.size());
    for (const auto& [northing, easting] : obj.coordinates) {
        geometry.points.emplace_back(easting, northing);
    }
    const kal::Value& attrs = detail::attribute_map(obj);
    if (obj.geometry_type == rf::GeometryType::POLYGON) {
        const kal::Value segments = attrs.get_or("_gml_exterior_segments");
        if (kal::py::truthy(segments)) {
            std::tie(geometry.points, geometry.area_bulges) = segmented(segments);
            // Points and bulges go through the trim together, because a bulge belongs to a vertex
            // by its index.
            std::tie(geometry.points, geometry.area_bulges) =
                av::trim_closed_duplicate_with_bulges(geometry.points, geometry.area_bulges);
        }
        // This also runs when segments were read but gave no bulges; the arcs are then computed
        // from the points those segments produced.
        if (geometry.area_bulges.empty() &&
            detail::is_text(attrs.get_or("_gml_exterior_segment_type"), "ArcString")) {
            geometry.area_bulges = av::arcstring_bulges(geometry.points);
            std::tie(geometry.points, geometry.area_bulges) =
                av::trim_closed_duplicate_with_bulges(geometry.points, geometry.area_bulges);
        }
    }
    if (obj.geometry_type == rf::GeometryType::CURVE) {
        const kal::Value segments = attrs.get_or("_gml_curve_segments");
        if (kal::py::truthy(segments)) {
            // The curve branch does no closing trim, so a line that ends where it began keeps both
            // vertices.
            std::tie(geometry.points, geometry.line_bulges) = segmented(segments);
        }
        if (geometry.line_bulges.empty() &&
            detail::is_text(attrs.get_or("_gml_curve_segment_type"), "ArcString")) {
            geometry.line_bulges = av::arcstring_bulges(geometry.points);
        }
        const kal::Value members = attrs.get_or("_gml_curve_members");
        // A single member adds nothing to the geometry found above; from two on, the members take
        // precedence over it.
        if (members.is_list() && members.size() > 1) {
            std::vector<std::pair<std::vector<PointXY>, std::vector<double>>> kept;
            for (const kal::Value& member : members) {
                if (!member.is_map()) {
                    continue;
                }
                // The member's coordinates are converted even if segments replace them below, so a
                // malformed pair throws in either case. Without segments the bulge list stays
                // empty.
                std::pair<std::vector<PointXY>, std::vector<double>> lists{
                    detail::swapped_pairs(member.get_or("coords")), {}};
                const kal::Value member_segments = member.get_or("segments");
                if (kal::py::truthy(member_segments)) {
                    lists = segmented(member_segments);
                }
                // A line needs two points, so shorter members are dropped.
                if (lists.first.size() >= 2) {
                    kept.push_back(std::move(lists));
                }
            }
            // With members of 4, 1 and 3 points, the first becomes the main line, the second is
            // dropped and the third goes to the extra members. If none is kept, the earlier points
            // and bulges stand.
            if (!kept.empty()) {
                geometry.points = std::move(kept.front().first);
                geometry.line_bulges = std::move(kept.front().second);
                geometry.members.assign(std::make_move_iterator(kept.begin() + 1),
                                        std::make_move_iterator(kept.end()));
            }
        }
    }
    return geometry;
}

} // namespace kal::sketchboard::feature_bridge
