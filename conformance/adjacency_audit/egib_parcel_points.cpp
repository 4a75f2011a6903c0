// Parcel vertices against boundary points by position: relations naming a
// point away from the parcel's vertices, vertices without an active point,
// points on a vertex without a relation, and unrelated points lying well
// inside a parcel.

#include <cmath>
#include <limits>
#include <set>

#include "common/geom/index.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/egib_checks.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace pl = kal::conformance::predicate_library::detail;
namespace sr = kal::conformance::shape_readers;

constexpr const char* CHECK_ID = "topo_egib_punkty_geometria";
constexpr const char* CHECK_NAME = "EGiB: dzialka i punkt graniczny wedlug geometrii";

std::vector<kal::geom::Coord> to_coords(const std::vector<Point>& ring) {
    std::vector<kal::geom::Coord> coords;
    coords.reserve(ring.size());
    for (const auto& [x, y] : ring) {
        coords.push_back({x, y});
    }
    return coords;
}

// The distance from the point to the outer ring of the polygon; of a shape
// of several parts (a repaired outline), to the nearest of their outer rings.
double distance_to_outer_ring(const kal::geom::Geometry& shape, const kal::geom::Geometry& point) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& part : shape.parts()) {
        if (part.type_id() != kal::geom::GeometryType::Polygon || part.is_empty()) {
            continue;
        }
        nearest =
            std::min(nearest, kal::geom::line_string(part.exterior_ring_coords()).distance(point));
    }
    return nearest;
}

struct ParcelRow {
    kal::xml::Element parcel;
    std::vector<sr::Part> parts;
    std::vector<Point> vertices;
    std::vector<std::string> refs;
};

/// The boundary points by gml:id, and the active ones with a position on a
/// grid.
struct PointIndex {
    std::map<std::string, kal::xml::Element> point_by_id;
    std::vector<std::pair<kal::xml::Element, Point>> active_points;
    GridIndex<std::size_t> point_grid{EGIB_POINT_VERTEX_TOLERANCE};
};

/// The active parcels with their vertices on a grid, and the local ids of
/// the points they refer to.
struct ParcelIndex {
    std::vector<ParcelRow> active_parcels;
    GridIndex<Point> vertex_grid{EGIB_POINT_VERTEX_TOLERANCE};
    std::set<std::string> referenced_lids;
};

/// The parcels and the boundary points of the file, in file order.
std::pair<std::vector<kal::xml::Element>, std::vector<kal::xml::Element>>
parcels_and_points(const kal::xml::Element& root) {
    std::vector<kal::xml::Element> parcels;
    std::vector<kal::xml::Element> points;
    for (const auto& feature : egib_feature_objects(root)) {
        const std::string local = local_name(feature.tag());
        if (local == "EGB_DzialkaEwidencyjna") {
            parcels.push_back(feature);
        } else if (local == "EGB_PunktGraniczny") {
            points.push_back(feature);
        }
    }
    return {std::move(parcels), std::move(points)};
}

/// Indexes the points by gml:id and the active ones by position.
PointIndex index_points(const std::vector<kal::xml::Element>& points, const NamespaceMap& ns) {
    PointIndex index;
    for (const auto& point : points) {
        if (std::string id = pl::get_gml_id(point); !id.empty()) {
            index.point_by_id.insert_or_assign(std::move(id), point);
        }
    }
    for (const auto& point : points) {
        if (object_is_closed(point)) {
            continue;
        }
        if (const auto coord = egib_point_coord(point, ns)) {
            index.point_grid.add(*coord, index.active_points.size());
            index.active_points.emplace_back(point, *coord);
        }
    }
    return index;
}

/// The local id of the point a relation names: of the point itself when it
/// is in the file, else read from the reference.
std::string lid_of_token(const PointIndex& index, const std::string& ref) {
    const auto target = index.point_by_id.find(ref);
    return target != index.point_by_id.end() ? egib_local_id(target->second) : lid_from_token(ref);
}

/// Takes the active parcels with at least three distinct vertices and puts
/// their vertices and referred points on record.
ParcelIndex index_parcels(const std::vector<kal::xml::Element>& parcels, const PointIndex& points) {
    ParcelIndex index;
    for (const auto& parcel : parcels) {
        if (object_is_closed(parcel)) {
            continue;
        }
        auto parts = sr::extract_polygon_coords(parcel);
        std::vector<std::vector<Point>> rings;
        for (const auto& part : parts) {
            rings.insert(rings.end(), part.begin(), part.end());
        }
        auto vertices = unique_ring_vertices(rings);
        if (vertices.size() < 3) {
            continue;
        }
        auto refs = parcel_point_refs(parcel);
        for (const auto& vertex : vertices) {
            index.vertex_grid.add(vertex, vertex);
        }
        for (const auto& ref : refs) {
            index.referenced_lids.insert(lid_of_token(points, ref));
        }
        index.active_parcels.push_back(
            ParcelRow{parcel, std::move(parts), std::move(vertices), std::move(refs)});
    }
    return index;
}

/// Reports the relations of the parcel naming a point away from its
/// vertices; the local ids of all the points it names.
std::set<std::string> check_parcel_refs(const ParcelRow& row, const std::string& parcel_id,
                                        const PointIndex& points, const NamespaceMap& ns,
                                        TopoCheckResult& cr) {
    const double tol = EGIB_POINT_VERTEX_TOLERANCE;
    std::set<std::string> ref_lids;
    for (const auto& ref : row.refs) {
        const auto target = points.point_by_id.find(ref);
        if (target == points.point_by_id.end()) {
            ref_lids.insert(lid_from_token(ref));
            continue;
        }
        const std::string lid = egib_local_id(target->second);
        ref_lids.insert(lid);
        const auto coord = egib_point_coord(target->second, ns);
        if (!coord) {
            continue;
        }
        double nearest = std::numeric_limits<double>::infinity();
        for (const auto& vertex : row.vertices) {
            nearest = std::min(nearest, dist(*coord, vertex));
        }
        if (nearest > tol) {
            TopoError e{CHECK_ID, parcel_id,
                        "punktGranicyDzialki wskazuje punkt " + lid +
                            ", ktory nie lezy w wierzcholku dzialki (najblizszy wierzcholek " +
                            kal::py::fixed(nearest, 2) + " m)",
                        "error"};
            e.gml_id_2 = ref;
            e.location = *coord;
            cr.errors.push_back(std::move(e));
        }
    }
    return ref_lids;
}

/// Reports the vertices of the parcel without an active point, and the
/// points on a vertex the parcel has no relation to.
void check_parcel_vertices(const ParcelRow& row, const std::string& parcel_id,
                           const std::set<std::string>& ref_lids, const PointIndex& points,
                           TopoCheckResult& cr) {
    const double tol = EGIB_POINT_VERTEX_TOLERANCE;
    for (const auto& vertex : row.vertices) {
        const auto hits = points.point_grid.near(vertex, tol);
        if (hits.empty()) {
            TopoError e{CHECK_ID, parcel_id,
                        "Wierzcholek dzialki (" + kal::py::fixed(vertex.first, 2) + ", " +
                            kal::py::fixed(vertex.second, 2) +
                            ") nie ma aktywnego punktu granicznego",
                        "warning"};
            e.location = vertex;
            cr.errors.push_back(std::move(e));
            continue;
        }
        for (const std::size_t hit : hits) {
            const auto& [point, coord] = points.active_points[hit];
            const std::string lid = egib_local_id(point);
            if (ref_lids.count(lid) > 0) {
                continue;
            }
            TopoError e{CHECK_ID, parcel_id,
                        "Punkt graniczny " + lid +
                            " lezy w wierzcholku dzialki, ale dzialka nie ma do niego relacji "
                            "punktGranicyDzialki",
                        "error"};
            e.gml_id_2 = pl::get_gml_id(point);
            e.location = coord;
            cr.errors.push_back(std::move(e));
        }
    }
}

/// The areas of the active parcels, each part an area of its own; a part
/// that cannot be built is left out.
std::vector<kal::geom::Geometry> parcel_areas(const std::vector<ParcelRow>& active_parcels) {
    std::vector<kal::geom::Geometry> parcel_polygons;
    for (const auto& row : active_parcels) {
        for (const auto& part : row.parts) {
            try {
                std::vector<std::vector<kal::geom::Coord>> holes;
                for (std::size_t i = 1; i < part.size(); ++i) {
                    holes.push_back(to_coords(part[i]));
                }
                auto shape = kal::geom::polygon(to_coords(part.front()), holes);
                if (!shape.is_valid()) {
                    shape = shape.buffer0();
                }
                if (!shape.is_empty()) {
                    parcel_polygons.push_back(std::move(shape));
                }
            } catch (const kal::Error&) {
                continue;
            }
        }
    }
    return parcel_polygons;
}

/// Reports the active points without relation or vertex that lie well
/// inside a parcel.
void check_points_inside_parcels(const std::vector<kal::geom::Geometry>& parcel_polygons,
                                 const PointIndex& points, const ParcelIndex& parcels,
                                 TopoCheckResult& cr) {
    const double tol = EGIB_POINT_VERTEX_TOLERANCE;
    kal::geom::STRtree parcel_tree;
    for (std::size_t i = 0; i < parcel_polygons.size(); ++i) {
        parcel_tree.insert(i, parcel_polygons[i]);
    }
    for (const auto& [point, coord] : points.active_points) {
        const std::string lid = egib_local_id(point);
        if (parcels.referenced_lids.count(lid) > 0 ||
            !parcels.vertex_grid.near(coord, tol).empty()) {
            continue;
        }
        const auto location = kal::geom::point(coord.first, coord.second);
        bool inside = false;
        for (const std::size_t index : parcel_tree.query(location)) {
            const auto& candidate = parcel_polygons[index];
            if (candidate.contains(location) && distance_to_outer_ring(candidate, location) > tol) {
                inside = true;
                break;
            }
        }
        if (inside) {
            TopoError e{CHECK_ID, pl::get_gml_id(point),
                        "Punkt graniczny " + lid +
                            " lezy wewnatrz aktywnej dzialki, a nie wyznacza granicy zadnej "
                            "dzialki w pliku (brak "
                            "relacji i wierzcholka)",
                        "warning"};
            e.location = coord;
            cr.errors.push_back(std::move(e));
        }
    }
}

} // namespace

TopoCheckResult check_egib_parcel_point_geometry(const EgibCheckContext& ctx) {
    TopoCheckResult cr{CHECK_ID, CHECK_NAME, {}};
    if (ctx.root == nullptr) {
        return cr;
    }
    const NamespaceMap ns = ctx.ns != nullptr ? *ctx.ns : pl::build_ns(*ctx.root);

    const auto [parcels, points] = parcels_and_points(*ctx.root);
    if (parcels.empty() || points.empty()) {
        return cr;
    }
    const PointIndex point_index = index_points(points, ns);
    const ParcelIndex parcel_index = index_parcels(parcels, point_index);

    for (const auto& row : parcel_index.active_parcels) {
        const std::string parcel_id = pl::get_gml_id(row.parcel);
        const std::set<std::string> ref_lids =
            check_parcel_refs(row, parcel_id, point_index, ns, cr);
        check_parcel_vertices(row, parcel_id, ref_lids, point_index, cr);
    }

    const std::vector<kal::geom::Geometry> parcel_polygons =
        parcel_areas(parcel_index.active_parcels);
    if (parcel_polygons.empty()) {
        return cr;
    }
    check_points_inside_parcels(parcel_polygons, point_index, parcel_index, cr);
    return cr;
}

} // namespace kal::conformance::adjacency_audit
