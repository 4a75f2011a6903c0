// Value readers and entity polygons of the identifier and inheritance code,
// as far as the parcel selection and area recalculation use them: lenient
// numbers, area texts, the first attribute present, the contour classes, and
// the polygon and area of an entity.

#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Input that cannot be used yields a neutral result here instead of an error: unreadable numbers
// become 0.0, absent attributes an empty text, and outlines that make no polygon nullopt. A
// decimal comma is accepted, so "1,25" reads as 1.25. For geometry, the entity's outline and its
// interior_rings go through one builder that closes, checks and repairs the rings, and the area
// function takes the result by pointer, counting null as zero.
double float_or_zero(const Value& value) {
    std::string text = kal::py::py_str(value);
    for (auto& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    try {
        return kal::py::py_float(text);
    } catch (const kal::ValueError&) {
        return 0.0;
    }
}

// Rounds to four decimals, then cuts trailing zeros and a bare point: 0.5 goes from "0.5000" to
// "0.5", and 100 from "100.0000" through "100." to "100". The point stops the loop, which keeps
// the zeros of the whole part.
std::string format_area_ha(double value) {
    std::string text = kal::py::fixed(value, 4);
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    if (text.empty() || text == "-") {
        return "0";
    }
    return text;
}

// The order of the keys is their priority. A key holding null or an empty text is passed over like
// a missing one, and attributes that are no map act as an empty map.
Value pick_attr(const Value& attrs, std::initializer_list<std::string_view> keys) {
    const Value& map = map_or_empty(attrs);
    for (const auto key : keys) {
        const Value* value = map.find(key);
        if (value != nullptr && !kal::py::is_null_or_empty_text(*value)) {
            return *value;
        }
    }
    return Value("");
}

bool entity_is_egib_land_use(const Entity& ent) {
    return entity_object_type(ent) == "EGB_KonturUzytkuGruntowego";
}

bool entity_is_egib_class_contour(const Entity& ent) {
    return entity_object_type(ent) == "EGB_KonturKlasyfikacyjny";
}

std::optional<kal::geom::Geometry> points_to_shapely_polygon(const PointList& points,
                                                             const Value& interior_rings) {
    if (!kal::geom::available(MODULE_NAME)) {
        return std::nullopt;
    }
    // The ring is opened first and closed again below, so the shell is closed once whether or not
    // the input repeats its first point.
    const PointList shell_points = open_ring_points(points);
    if (shell_points.size() < 3) {
        return std::nullopt;
    }
    std::vector<kal::geom::Coord> shell;
    for (const auto& [x, y] : shell_points) {
        shell.push_back({x, y});
    }
    shell.push_back(shell.front());
    namespace ph = kal::host::polygon_holes;
    const auto holes_api = kal::plugin::Registry::instance().require<ph::Api>(ph::MODULE_NAME);
    std::vector<std::vector<kal::geom::Coord>> holes;
    for (const auto& ring :
         holes_api->normalize_rings_xy(interior_rings.is_none() ? Value::list() : interior_rings)) {
        std::vector<kal::geom::Coord> hole;
        for (const auto& [x, y] : ring) {
            hole.push_back({x, y});
        }
        // A hole is closed only if its ends differ, since the rings may arrive in either form.
        if (!hole.empty() && !(hole.front() == hole.back())) {
            hole.push_back(hole.front());
        }
        holes.push_back(std::move(hole));
    }
    try {
        auto polygon = kal::geom::polygon(shell, holes);
        // A zero-width buffer repairs an invalid outline, such as one that crosses itself. The
        // result can have several parts or be empty, hence the check that follows.
        if (!polygon.is_valid()) {
            polygon = polygon.buffer0();
        }
        if (polygon.is_empty()) {
            return std::nullopt;
        }
        return polygon;
    } catch (const kal::GeometryError&) {
        // A failed construction or repair looks to the caller the same as too few points: no
        // polygon.
        return std::nullopt;
    }
}

std::optional<kal::geom::Geometry> entity_to_shapely_polygon(const Entity& ent) {
    const Value* rings = map_or_empty(ent.gml_attributes).find("interior_rings");
    const Value holes = rings != nullptr && kal::py::truthy(*rings) ? *rings : Value::list();
    return points_to_shapely_polygon(ent.points, holes);
}

// Collections are summed part by part through recursion, so nested ones count too; parts of 30 and
// 12 m² give 42. Null and empty geometries give 0.0, which lets callers add results without a
// check.
double shapely_area_m2(const kal::geom::Geometry* geom) {
    if (geom == nullptr || geom->is_empty()) {
        return 0.0;
    }
    if (geom->num_geometries() > 1 || geom->type_id() == kal::geom::GeometryType::MultiPolygon ||
        geom->type_id() == kal::geom::GeometryType::GeometryCollection) {
        double sum = 0.0;
        for (const auto& part : geom->parts()) {
            sum += shapely_area_m2(&part);
        }
        return sum;
    }
    return geom->area();
}

} // namespace kal::sketchboard::delta_publisher::detail
