// The label point of an exported object that needs a computed one: boundary
// points beside the point, height and control points at their vertex,
// labelled topographic objects at the mean of their vertices and land-use
// and classification contours at a point inside their polygon.

#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

// Added to both coordinates, in the units of the coordinates themselves.
constexpr double kBoundaryPointLabelOffset = 0.4;

// The list must not be empty, because its first and last points are read. The first point is
// repeated at the end only when the ring is still open, so a closed ring keeps its length.
std::vector<kal::geom::Coord> closed_ring(const std::vector<Point>& points) {
    std::vector<kal::geom::Coord> ring;
    ring.reserve(points.size() + 1);
    for (const auto& p : points) {
        ring.push_back(kal::geom::Coord{p.first, p.second});
    }
    if (!(points.front() == points.back())) {
        ring.push_back(kal::geom::Coord{points.front().first, points.front().second});
    }
    return ring;
}

// The typed rings win outright: the attribute is read only when there are none, and the two
// sources are never merged.
std::vector<std::vector<Point>> hole_rings(const GMLObject& obj) {
    std::vector<std::vector<Point>> holes;
    if (!obj.interior_rings.empty()) {
        for (const auto& ring : obj.interior_rings) {
            holes.emplace_back(ring.begin(), ring.end());
        }
        return holes;
    }
    if (const kal::Value* rings = given_attribute(obj, "interior_rings");
        rings && rings->is_sequence()) {
        for (const auto& ring : rings->elements()) {
            holes.push_back(points_from_value_lenient(ring));
        }
    }
    return holes;
}

// An empty result means only that no inside point could be found, whether the library is absent,
// the polygon is empty or the geometry call failed. The caller then falls back to the vertex mean.
std::optional<Point> point_inside(const std::vector<Point>& shell, const GMLObject& obj) {
    if (!kal::geom::available(GEOM_MODULE)) {
        return std::nullopt;
    }
    try {
        std::vector<std::vector<kal::geom::Coord>> holes;
        for (const auto& hole : hole_rings(obj)) {
            // Shorter rings enclose nothing. Skipping them also keeps an empty ring away from
            // closed_ring, which reads its first point.
            if (hole.size() >= 3) {
                holes.push_back(closed_ring(hole));
            }
        }
        kal::geom::Geometry polygon = kal::geom::polygon(closed_ring(shell), holes);
        // A zero-width buffer rebuilds an invalid outline, such as one that crosses itself, as a
        // valid geometry. It may leave nothing, so the emptiness test has to come after it.
        if (!polygon.is_valid()) {
            polygon = polygon.buffer0();
        }
        if (polygon.is_empty()) {
            return std::nullopt;
        }
        // Unlike a centroid, this point lies on the polygon even when the outline is concave or
        // has a hole in the middle.
        const auto coords = polygon.point_on_surface().coords();
        if (coords.empty()) {
            return std::nullopt;
        }
        return Point{coords.front().x, coords.front().y};
    } catch (const kal::Error&) {
        // No point inside: the polygon gives the label no position here.
        return std::nullopt;
    } catch (const std::exception&) {
        // As above: no position.
        return std::nullopt;
    }
}

// Averages each coordinate on its own: (0,0), (4,0), (4,2), (0,2) give (2,1). The list must not be
// empty, or the division is zero by zero.
Point vertex_mean(const std::vector<Point>& points) {
    double first = 0.0;
    double second = 0.0;
    for (const auto& p : points) {
        first += p.first;
        second += p.second;
    }
    const auto count = static_cast<double>(points.size());
    return Point{first / count, second / count};
}

kal::Value pair_value(const Point& p) { return kal::Value::tuple({p.first, p.second}); }

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Prefers a point inside the polygon and falls back to the vertex mean. It returns nothing only
// for fewer than three stored vertices.
std::optional<Point> representative_polygon_label_position(const GMLObject& obj) {
    const std::vector<Point> shell(obj.coordinates.begin(), obj.coordinates.end());
    if (shell.size() < 3) {
        return std::nullopt;
    }
    if (const auto inside = point_inside(shell, obj)) {
        return inside;
    }
    std::vector<Point> used = shell;
    // A closing vertex would count the start twice and pull the mean towards it: (0,0), (4,0),
    // (4,4), (0,4), (0,0) would average 1.6 in each coordinate instead of 2.
    if (used.size() >= 2 && used.front() == used.back()) {
        used.pop_back();
    }
    return vertex_mean(used);
}

} // namespace kal::sketchboard::schema_writer::shared

namespace kal::sketchboard::schema_writer::detail {

// Both typed fields are tried before either attribute, so a source-material mark held in a field
// wins over an id_punktu held as an attribute.
std::string boundary_point_identifier(const GMLObject& obj) {
    return pick_first_non_empty({field_value_or_none(obj, "id_punktu"),
                                 field_value_or_none(obj, "ozn_w_materiale_zrodlowym"),
                                 attribute_or_none(obj, "id_punktu"),
                                 attribute_or_none(obj, "ozn_w_materiale_zrodlowym")});
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Fills label_position only when the object has none, so a position that was given is never moved
// and a second call changes nothing. Objects without coordinates, or of a kind that takes no
// label, are left untouched.
void ensure_label_position(GMLObject& obj) {
    if (field_value(obj, "label_position")) {
        return;
    }
    // An attribute that does not normalise to a point does not count as given, and a position is
    // still computed.
    if (const kal::Value* attr = attribute(obj, "label_position");
        attr && normalize_label_point(*attr)) {
        return; // the presentation builder reads the attribute itself
    }
    if (obj.coordinates.empty()) {
        return;
    }
    // Handled before the code tables. A point without an identifier gets no position; otherwise
    // (100.0, 200.0) becomes about (100.4, 200.4), beside the point rather than on it.
    if (obj.object_type == "EGB_PunktGraniczny") {
        const std::string identifier = boundary_point_identifier(obj);
        if (identifier.empty()) {
            return;
        }
        const auto& first = obj.coordinates.front();
        obj.set_field("label_position", pair_value({first.first + kBoundaryPointLabelOffset,
                                                    first.second + kBoundaryPointLabelOffset}));
        return;
    }
    const std::string kod = get_kod_obiektu(obj).value_or("");
    const bool contour_code = !kod.empty() && EGIB_CONTOUR_LABEL_CODES().count(kod) != 0;
    const bool contour_type = EGIB_CONTOUR_LABEL_TYPES().count(obj.object_type) != 0;
    // Any one of these conditions is enough. The rfind call with position 0 matches "OS_" only at
    // the very start of the type name.
    const bool needs_label = (!kod.empty() && CODES_WITH_LABEL().count(kod) != 0) || contour_code ||
                             contour_type || RZEDNA_TYPES().count(obj.object_type) != 0 ||
                             obj.object_type.rfind("OS_", 0) == 0;
    if (!needs_label) {
        return;
    }
    // A contour with fewer than three vertices gets no polygon position and continues to the plain
    // mean below.
    if (contour_code || contour_type) {
        if (const auto inside = representative_polygon_label_position(obj)) {
            obj.set_field("label_position", pair_value(*inside));
            return;
        }
    }
    // For an object with a single vertex the mean is that vertex, which puts the label exactly on
    // the point.
    const std::vector<Point> stored(obj.coordinates.begin(), obj.coordinates.end());
    obj.set_field("label_position", pair_value(vertex_mean(stored)));
}

} // namespace kal::sketchboard::schema_writer::shared
