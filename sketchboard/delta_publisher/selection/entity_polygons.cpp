// Planar polygons of entity rings and their areas.  An invalid ring is
// repaired by the structure-keeping MakeValid of GEOS, which keeps every lobe
// of a self-crossing ring and drops collapsed parts; only the polygonal part
// of the repair is kept.

#include <optional>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "common/value/py.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using GeomType = kal::geom::GeometryType;

void close_ring(std::vector<Coord>& ring) {
    if (!ring.empty() && !(ring.front() == ring.back())) {
        ring.push_back(ring.front());
    }
}

/// The polygonal part of a repaired geometry; nothing when it has none.
std::optional<Geometry> polygonal_part(Geometry geometry) {
    const GeomType type = geometry.type_id();
    if (type == GeomType::Polygon || type == GeomType::MultiPolygon) {
        return geometry;
    }
    if (type != GeomType::GeometryCollection) {
        return std::nullopt;
    }
    std::vector<Geometry> polygons;
    for (auto& part : geometry.parts()) {
        if (part.type_id() == GeomType::Polygon) {
            polygons.push_back(std::move(part));
        } else if (part.type_id() == GeomType::MultiPolygon) {
            for (auto& piece : part.parts()) {
                polygons.push_back(std::move(piece));
            }
        }
    }
    if (polygons.empty()) {
        return std::nullopt;
    }
    if (polygons.size() == 1) {
        return std::move(polygons.front());
    }
    return kal::geom::multi_polygon(std::move(polygons));
}

/// The holes of a stored value, or nothing when the holes module refuses the
/// value: the polygon of that one object is then unreadable, and the message
/// names it, instead of ending the work on every other object.
std::optional<std::vector<kal::host::polygon_holes::Ring>>
readable_holes(const Value& interior_rings, const std::string& owner) {
    namespace ph = kal::host::polygon_holes;
    const auto holes_api = kal::plugin::Registry::instance().require<ph::Api>(ph::MODULE_NAME);
    try {
        return holes_api->normalize_rings_xy(interior_rings.is_none() ? Value::list()
                                                                      : interior_rings);
    } catch (const kal::TypeError& error) {
        kal::console::warning("[DELTA] Pominieto wielokat" + owner + ": " + error.what());
    } catch (const kal::ValueError& error) {
        kal::console::warning("[DELTA] Pominieto wielokat" + owner + ": " + error.what());
    }
    return std::nullopt;
}

std::optional<Geometry> polygon_of(const PointList& points, const Value& interior_rings,
                                   const std::string& owner) {
    if (!kal::geom::available(MODULE_NAME)) {
        return std::nullopt;
    }
    const PointList shell_points = open_ring_points(points);
    if (shell_points.size() < 3) {
        return std::nullopt;
    }
    std::vector<Coord> shell;
    shell.reserve(shell_points.size() + 1);
    for (const auto& [x, y] : shell_points) {
        shell.push_back({x, y});
    }
    close_ring(shell);
    const auto rings = readable_holes(interior_rings, owner);
    if (!rings) {
        return std::nullopt;
    }
    std::vector<std::vector<Coord>> holes;
    for (const auto& ring : *rings) {
        std::vector<Coord> hole;
        hole.reserve(ring.size() + 1);
        for (const auto& [x, y] : ring) {
            hole.push_back({x, y});
        }
        close_ring(hole);
        holes.push_back(std::move(hole));
    }
    try {
        auto polygon = kal::geom::polygon(shell, holes);
        if (!polygon.is_valid()) {
            auto repaired = polygonal_part(polygon.make_valid_structure());
            if (!repaired) {
                return std::nullopt;
            }
            polygon = std::move(*repaired);
        }
        if (polygon.is_empty()) {
            return std::nullopt;
        }
        return polygon;
    } catch (const kal::GeometryError&) {
        // A polygon that cannot be built is no value, as when the geometry library is missing.
        return std::nullopt;
    } catch (const kal::ValueError&) {
        // As above: no value.
        return std::nullopt;
    }
}

} // namespace

std::optional<Geometry> points_to_shapely_polygon(const PointList& points,
                                                  const Value& interior_rings) {
    return polygon_of(points, interior_rings, "");
}

std::optional<Geometry> entity_to_shapely_polygon(const Entity& ent) {
    const Value* rings = map_or_empty(ent.gml_attributes).find("interior_rings");
    const Value holes = rings != nullptr && kal::py::truthy(*rings) ? *rings : Value::list();
    const std::string owner = ent.gml_local_id.empty()
                                  ? " encji z warstwy " + ent.layer
                                  : " obiektu " + ent.gml_code + " " + ent.gml_local_id;
    return polygon_of(ent.points, holes, owner);
}

double shapely_area_m2(const Geometry* geom) {
    if (geom == nullptr || geom->is_empty()) {
        return 0.0;
    }
    const GeomType type = geom->type_id();
    if (type == GeomType::MultiPolygon || type == GeomType::GeometryCollection ||
        type == GeomType::MultiLineString || type == GeomType::MultiPoint) {
        double sum = 0.0;
        for (const auto& part : geom->parts()) {
            sum += shapely_area_m2(&part);
        }
        return sum;
    }
    return geom->area();
}

} // namespace kal::sketchboard::delta_publisher::detail
