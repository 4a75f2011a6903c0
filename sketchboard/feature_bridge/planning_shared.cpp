// The pieces both planning imports use.

#include "sketchboard/feature_bridge/planning_shared.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/py.hpp"

namespace kal::sketchboard::feature_bridge::planning {

namespace zp = kal::host::zoning_plan_palette;

namespace {

// Returns the plain value of a palette constant that must be set. An unset one goes to
// missing_name, which reports it by name, and the dereference below relies on that call not coming
// back.
int require_constant(const std::optional<int>& value, const char* name) {
    if (!value) {
        kal::plugin::missing_name(name, zp::MODULE_NAME);
    }
    return *value;
}

// Point order is kept and no closing point is added, so the ring reaches the geometry library open
// or closed exactly as the caller holds it.
std::vector<kal::geom::Coord> coords(const std::vector<PointXY>& ring) {
    std::vector<kal::geom::Coord> out;
    out.reserve(ring.size() + 1);
    for (const auto& [x, y] : ring) {
        out.push_back(kal::geom::Coord{x, y});
    }
    return out;
}

} // namespace

// The constants are checked in a fixed order, so when several are unset the error names the
// earliest one here. The returned struct also holds the module through its shared pointer, while
// the integers are copies.
PaletteNames bind_palette(bool with_regulations) {
    PaletteNames names;
    names.api = kal::plugin::require_module<zp::Api>(zp::MODULE_NAME);
    names.GRANICA_COLOR_ACI = require_constant(names.api->GRANICA_COLOR_ACI, "GRANICA_COLOR_ACI");
    names.GRANICA_LINEWEIGHT =
        require_constant(names.api->GRANICA_LINEWEIGHT, "GRANICA_LINEWEIGHT");
    names.STREFA_OUTLINE_COLOR_ACI =
        require_constant(names.api->STREFA_OUTLINE_COLOR_ACI, "STREFA_OUTLINE_COLOR_ACI");
    // Without regulations the lineweight is neither required nor read: a palette that lacks it is
    // still accepted, and the field keeps its initial 0.
    if (with_regulations) {
        names.REGULACJA_LINEWEIGHT =
            require_constant(names.api->REGULACJA_LINEWEIGHT, "REGULACJA_LINEWEIGHT");
    }
    return names;
}

// The label point comes from point on surface instead of a centroid because it lies on the polygon
// even when the shape is an L or surrounds a hole. The two halves of the result are either both
// set or both absent, so testing one is enough.
LabelPoint point_on_surface(const std::vector<PointXY>& shell,
                            const std::vector<std::vector<PointXY>>& holes) {
    try {
        std::vector<std::vector<kal::geom::Coord>> hole_coords;
        hole_coords.reserve(holes.size());
        for (const auto& hole : holes) {
            hole_coords.push_back(coords(hole));
        }
        const kal::geom::Geometry polygon = kal::geom::polygon(coords(shell), hole_coords);
        const kal::geom::Geometry point = polygon.point_on_surface();
        if (point.is_empty()) {
            return {};
        }
        const auto found = point.coords();
        if (found.empty()) {
            return {};
        }
        return {found.front().x, found.front().y};
    } catch (const std::exception&) {
        // No point on the surface: no label point (both halves absent).
        return {};
    }
}

// One bad item rejects the whole ring, so a caller gets either a point for each item, in the same
// order, or the exception. An empty list gives an empty ring without error.
std::vector<PointXY> ring_points(const kal::ValueList& ring, const std::string& what) {
    std::vector<PointXY> points;
    points.reserve(ring.size());
    for (const auto& item : ring) {
        std::optional<double> a;
        std::optional<double> b;
        // Sequence and length are tested before the elements are reached. Only the first two
        // elements count, so [1, 2, 3] becomes the point (1, 2), while [1] is refused.
        if (item.is_sequence() && item.size() >= 2 && item.at(0).is_number() &&
            item.at(1).is_number()) {
            a = kal::py::float_or_none(item.at(0));
            b = kal::py::float_or_none(item.at(1));
        }
        if (!a || !b) {
            throw kal::ValueError("Punkt " + kal::py::py_repr(item) + " w " + what +
                                  " nie jest para liczb");
        }
        points.emplace_back(*a, *b);
    }
    return points;
}

// Produces the nesting that ring_points reads one level down: a ring (0,0), (4,0) becomes [[0, 0],
// [4, 0]]. An empty ring stays as an empty list, which keeps ring indexes unchanged.
kal::Value rings_value(const std::vector<std::vector<PointXY>>& rings) {
    kal::ValueList items;
    items.reserve(rings.size());
    for (const auto& ring : rings) {
        kal::ValueList points;
        points.reserve(ring.size());
        for (const auto& [x, y] : ring) {
            points.push_back(kal::Value::list({kal::Value(x), kal::Value(y)}));
        }
        items.push_back(kal::Value::list(std::move(points)));
    }
    return kal::Value::list(std::move(items));
}

// The closing edge is carried by is_closed, so the points do not have to repeat the first one at
// the end.
EntityPtr outline(const std::string& layer, int color, const std::vector<PointXY>& points,
                  const std::string& linetype, int lineweight, const std::string& gml_code) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->entity_type = "LWPOLYLINE";
    entity->layer = layer;
    entity->color = color;
    entity->points.assign(points.begin(), points.end());
    entity->is_closed = true;
    entity->linetype = linetype;
    entity->lineweight = lineweight;
    entity->gml_code = gml_code;
    entity->gml_status = "from_gml";
    return entity;
}

// Linetype and lineweight are not set here, so a label keeps whatever make_entity gives it. The
// single point is the text's position.
EntityPtr label(const std::string& layer, int color, const PointXY& point, const std::string& text,
                double height, const std::string& gml_code) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->entity_type = "TEXT";
    entity->layer = layer;
    entity->color = color;
    entity->points = {point};
    entity->text_content = text;
    entity->text_height = height;
    entity->gml_code = gml_code;
    entity->gml_status = "from_gml";
    return entity;
}

} // namespace kal::sketchboard::feature_bridge::planning
