// Parcel polygons and areas: the shape difference of an outline against its
// register outline, and the ellipsoid-corrected area of a parcel.

#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/numbers.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

std::optional<kal::geom::Geometry> polygon(const Entity& ent) {
    const auto bridge = detail::planning_adapter();
    kal::plugin::require_function(bridge->entity_polygon_with_holes, "_entity_polygon_with_holes",
                                  kal::host::planning_adapter::MODULE_NAME);
    std::optional<kal::geom::Geometry> outline =
        bridge->entity_polygon_with_holes(ent, &kal::geom::polygon);
    // An outline crossing itself (a bow-tie) is made valid keeping every part
    // of its area: its signed area would cancel the lobes out, and overlays
    // with it fail.
    if (outline && !outline->is_valid()) {
        outline = outline->make_valid_structure();
    }
    return outline;
}

double shape_diff_m2(const Entity& ent) {
    if (ent.gml_original_points.empty()) {
        return 0.0;
    }
    const std::optional<kal::geom::Geometry> old_polygon = polygon(*old_view(ent));
    const std::optional<kal::geom::Geometry> new_polygon = polygon(ent);
    if (!old_polygon && !new_polygon) {
        return 0.0;
    }
    if (!old_polygon || !new_polygon) {
        // One missing outline cannot be compared, so it always counts as changed.
        return std::numeric_limits<double>::infinity();
    }
    try {
        return old_polygon->sym_difference(*new_polygon).area();
    } catch (const kal::Error&) {
        // Outlines the geometry library cannot compare count as changed, as a missing one does.
        return std::numeric_limits<double>::infinity();
    } catch (const std::exception&) {
        return std::numeric_limits<double>::infinity();
    }
}

double pole_na_elipsoidzie_m2(double planar_m2, const PointList& points) {
    namespace ea = kal::host::ellipsoid_area;
    const auto component = kal::plugin::require_module<ea::Api>(ea::MODULE_NAME);
    kal::plugin::require_function(component->oblicz_skorygowana_powierzchnia,
                                  "oblicz_skorygowana_powierzchnia", ea::MODULE_NAME);
    // Geodetic axes: x is the northing (the second drawing coordinate).
    Value records = Value::list();
    for (const auto& [x, y] : points) {
        records.push_back(Value::map({{"x", Value(y)}, {"y", Value(x)}}));
    }
    if (points.empty()) {
        return planar_m2;
    }
    try {
        const kal::console::ConsoleMute mute;
        const Value result = component->oblicz_skorygowana_powierzchnia(planar_m2, records);
        const Value& corrected = result["P"];
        if (corrected.is_str()) {
            return kal::py::py_float(corrected.as_str());
        }
        if (!corrected.is_number()) {
            throw kal::TypeError("float() argument must be a string or a real number");
        }
        return corrected.as_float();
    } catch (const kal::ValueError&) {
        // A corrected area that is no number: the planar area stands.
        return planar_m2;
    }
}

double geom_area_ha(const Entity& ent) {
    const std::optional<kal::geom::Geometry> p = polygon(ent);
    if (!p || p->is_empty()) {
        return 0.0;
    }
    // The area passed on has the holes taken out, the points are those of
    // the exterior ring only.
    const double planar = p->area();
    if (!(planar > 0.0)) {
        return 0.0;
    }
    PointList points;
    if (p->type_id() == kal::geom::GeometryType::Polygon) {
        std::vector<kal::geom::Coord> ring = p->exterior_ring_coords();
        if (!ring.empty()) {
            ring.pop_back();
        }
        points.reserve(ring.size());
        for (const kal::geom::Coord& c : ring) {
            points.emplace_back(c.x, c.y);
        }
    } else {
        // An outline made valid in several parts: its vertices as drawn.
        points = ent.points;
        if (points.size() > 1 && points.front() == points.back()) {
            points.pop_back();
        }
    }
    return pole_na_elipsoidzie_m2(planar, points) / 10000.0;
}

} // namespace kal::operat::ledger_change_outline
