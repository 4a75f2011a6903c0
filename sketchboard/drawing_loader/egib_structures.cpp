// Readers of the EGiB objects that hang on buildings or stand beside them:
// building blocks, objects permanently attached to a building (stairs,
// terraces, ramps) and structures, and the search for the building nearest
// to an attached object that names none.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// Beyond this many cells from the origin a coordinate is filed in the list
// every query looks at, so that no cell number can overflow.
constexpr double kMaxCellNumber = 1e15;

bool is_finite_point(const Point& point) {
    return std::isfinite(point.first) && std::isfinite(point.second);
}

double vertex_distance(const Point& a, const Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

// The line through the middle of the two-point member, at right angles to
// it, spanning the whole outline: the direction of stairs drawn as an
// outline and one tread line.
std::optional<CoordinateList> derive_direction_polyline(const CoordinateList& two_point,
                                                        const CoordinateList& outline) {
    const Point& a = two_point[0];
    const Point& b = two_point[1];
    const double dn = b.first - a.first;
    const double de = b.second - a.second;
    const double length = std::hypot(dn, de);
    if (!(length > 1e-06)) {
        return std::nullopt;
    }
    const Point middle{(a.first + b.first) / 2.0, (a.second + b.second) / 2.0};
    const Point unit{-de / length, dn / length};
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const Point& p : outline) {
        const double offset =
            (p.first - middle.first) * unit.first + (p.second - middle.second) * unit.second;
        lo = std::min(lo, offset);
        hi = std::max(hi, offset);
    }
    if (!(hi - lo > 1e-06)) {
        return std::nullopt;
    }
    return CoordinateList{
        {middle.first + unit.first * lo, middle.second + unit.second * lo},
        {middle.first + unit.first * hi, middle.second + unit.second * hi},
    };
}

// The points of one member record of "_gml_curve_members".
CoordinateList member_points(const Value& record) {
    CoordinateList points;
    for (const auto& point : record["coords"].elements()) {
        points.emplace_back(point[0].as_float(), point[1].as_float());
    }
    return points;
}

// The members of an attached object's multi-curve, each as written.  They
// are the entries the curve reader recorded in "_gml_curve_members" (line
// strings, curves and composite curves alike, unreadable members left out),
// so a member's position is its index in that list.  When the reader
// recorded none, the gml:Curve members are read one by one, or failing
// those every gml:Curve below the multi-curve.
std::vector<CoordinateList> attached_members(const GMLObject& obj, const xml::Element& multicurve) {
    std::vector<CoordinateList> members;
    if (const Value* recorded = obj.attributes.find("_gml_curve_members");
        recorded != nullptr && recorded->is_list() && !recorded->empty()) {
        for (const auto& record : recorded->elements()) {
            members.push_back(member_points(record));
        }
        return members;
    }
    std::vector<xml::Element> curves =
        multicurve.findall("gml:curveMember/gml:Curve", namespaces_nsmap());
    if (curves.empty()) {
        curves = multicurve.findall(".//gml:Curve", namespaces_nsmap());
    }
    for (const auto& curve : curves) {
        members.push_back(parse_curve(curve, nullptr, std::nullopt));
    }
    return members;
}

// The multi-curve of an attached object: the member with the most points is
// the outline, and a two-point member may give the direction polyline.
void read_attached_multicurve(GMLObject& obj, const xml::Element& multicurve) {
    // Read once with the record for the layout it records, the members
    // among it; the coordinates come from those members.
    parse_curve(multicurve, &obj, std::nullopt);

    std::vector<CoordinateList> members = attached_members(obj, multicurve);
    if (members.empty()) {
        return;
    }

    CoordinateList outline;
    std::optional<std::size_t> outline_position;
    std::vector<CoordinateList> two_point_members;
    for (std::size_t position = 0; position < members.size(); ++position) {
        CoordinateList points = std::move(members[position]);
        if (points.size() > outline.size()) {
            // A strictly greater count is needed: of equally long members the
            // first stays the outline.
            if (outline.size() == 2) {
                two_point_members.push_back(std::move(outline));
            }
            outline = std::move(points);
            outline_position = position;
        } else if (points.size() == 2) {
            two_point_members.push_back(std::move(points));
        }
    }

    if (!outline.empty()) {
        obj.coordinates = outline;
        obj.geometry_type = GeometryType::POLYGON;
        obj.attributes.set("_gml_multicurve_outline_member_index",
                           Value(static_cast<std::int64_t>(*outline_position)));
    }
    const auto current = obj.get_field("polilinia_kierunkowa");
    const bool has_polyline = current && py::truthy(*current);
    if (!two_point_members.empty() && !has_polyline) {
        if (auto polyline = derive_direction_polyline(two_point_members.front(), outline)) {
            obj.set_field("polilinia_kierunkowa", coords_to_value(*polyline));
            obj.attributes.set("_gml_synthetic_polilinia_kierunkowa", Value(true));
        }
    }
}

void read_attached_geometry(GMLObject& obj, const xml::Element& geometry) {
    if (has_gml_descendant(geometry, {"Polygon", "Surface"})) {
        obj.coordinates = parse_polygon(geometry, &obj);
        obj.geometry_type = GeometryType::POLYGON;
    } else if (const auto multicurve = geometry.find(".//gml:MultiCurve", namespaces_nsmap())) {
        read_attached_multicurve(obj, *multicurve);
    } else if (has_gml_descendant(geometry, {"Curve"})) {
        // A single curve is taken as the outline of the object.
        if (CoordinateList line = parse_curve(geometry); !line.empty()) {
            obj.coordinates = std::move(line);
            obj.geometry_type = GeometryType::POLYGON;
        }
    } else if (const auto point = parse_point(geometry)) {
        obj.coordinates = CoordinateList{*point};
        obj.geometry_type = GeometryType::POINT;
    }
}

} // namespace

// --- nearest building ----------------------------------------------------------------

std::size_t BuildingVertexIndex::CellHash::operator()(const Cell& cell) const noexcept {
    const auto x = static_cast<std::uint64_t>(cell.ix);
    const auto y = static_cast<std::uint64_t>(cell.iy);
    return static_cast<std::size_t>(x * 0x9E3779B97F4A7C15ULL ^
                                    (y + 0x632BE59BD9B4E019ULL + (x << 6) + (x >> 2)));
}

BuildingVertexIndex::BuildingVertexIndex(const ObjectList& objects, double cell_size)
    : m_cell_size(cell_size) {
    for (const auto& obj : objects) {
        if (!obj || !obj->is_a("EGB_Budynek") || obj->coordinates.empty()) {
            continue;
        }
        const std::size_t building = m_gml_ids.size();
        m_gml_ids.push_back(obj->gml_id);
        for (const Point& vertex : obj->coordinates) {
            // A vertex that is not finite lies at no finite distance from any
            // point and can never be the nearest one.
            if (!is_finite_point(vertex)) {
                continue;
            }
            const std::size_t index = m_vertices.size();
            m_vertices.push_back({building, vertex});
            if (const auto cell = cell_of(vertex)) {
                m_cells[*cell].push_back(index);
            } else {
                m_everywhere.push_back(index);
            }
        }
    }
}

std::optional<BuildingVertexIndex::Cell> BuildingVertexIndex::cell_of(const Point& point) const {
    const double x = std::floor(point.first / m_cell_size);
    const double y = std::floor(point.second / m_cell_size);
    if (!(std::fabs(x) < kMaxCellNumber) || !(std::fabs(y) < kMaxCellNumber)) {
        return std::nullopt;
    }
    return Cell{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
}

void BuildingVertexIndex::consider(const Point& point, std::size_t vertex, Best& best) const {
    const Vertex& candidate = m_vertices[vertex];
    const double distance = vertex_distance(point, candidate.point);
    // The scan this replaces walks buildings in order and takes a distance
    // only when it is strictly less than the best so far: the result is the
    // least distance, and of equal ones the first building.
    if (distance < best.distance ||
        (distance == best.distance && best.building && candidate.building < *best.building)) {
        best.distance = distance;
        best.building = candidate.building;
    }
}

std::string BuildingVertexIndex::nearest(const CoordinateList& obj_coords, double max_dist) const {
    Best best{max_dist, std::nullopt};
    for (const Point& point : obj_coords) {
        if (!is_finite_point(point)) {
            continue;
        }
        const auto cell = cell_of(point);
        const double span_cells = std::ceil(best.distance / m_cell_size) + 1.0;
        const double window = 2.0 * span_cells + 1.0;
        const bool scan_all = !cell || !std::isfinite(best.distance) ||
                              window * window > static_cast<double>(m_vertices.size());
        if (scan_all) {
            for (std::size_t vertex = 0; vertex < m_vertices.size(); ++vertex) {
                consider(point, vertex, best);
            }
            continue;
        }
        const auto span = static_cast<std::int64_t>(span_cells);
        for (std::int64_t ix = cell->ix - span; ix <= cell->ix + span; ++ix) {
            for (std::int64_t iy = cell->iy - span; iy <= cell->iy + span; ++iy) {
                const auto found = m_cells.find(Cell{ix, iy});
                if (found == m_cells.end()) {
                    continue;
                }
                for (const std::size_t vertex : found->second) {
                    consider(point, vertex, best);
                }
            }
        }
        for (const std::size_t vertex : m_everywhere) {
            consider(point, vertex, best);
        }
    }
    return best.building ? m_gml_ids[*best.building] : std::string();
}

std::string find_nearest_budynek_ref(const RORIZUImporter& importer,
                                     const CoordinateList& obj_coords, double max_dist) {
    return BuildingVertexIndex(importer.objects).nearest(obj_coords, max_dist);
}

// --- readers --------------------------------------------------------------------------

void import_blok_budynku(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu bloku budynku: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_BlokBudynku", elem);
        if (!obj) {
            return;
        }
        read_egib_outline(*obj, elem);
        obj->set_field("rodzaj_bloku", Value(get_text(elem, ".//egb:rodzajBloku")));
        obj->set_field("oznaczenie_bloku", Value(get_text(elem, ".//egb:oznaczenieBloku")));
        // "2.5" or "II" is no storey number; the field keeps its default.
        set_whole_number(*obj, "numer_najwyzszej_kondygnacji", elem,
                         ".//egb:numerNajwyzszejKondygnacji");
        set_whole_number(*obj, "numer_najnizszej_kondygnacji", elem,
                         ".//egb:numerNajnizszejKondygnacji");
        // A block names its building or has none; it is never given one by distance.
        if (std::string href = raw_href(elem, ".//egb:budynekZBlokiemBud"); !href.empty()) {
            obj->set_field("budynek_ref", Value(std::move(href)));
        }
        append_egib_record(importer, obj);
    });
}

void import_obiekt_trwale_zwiazany(RORIZUImporter& importer, const xml::Element& elem,
                                   const BuildingVertexIndex* buildings,
                                   std::vector<GMLObjectPtr>* awaiting) {
    guard_feature(importer, "Blad importu obiektu trwale zwiazanego: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_ObiektTrwaleZwiazanyZBudynkiem", elem);
        if (!obj) {
            return;
        }
        if (const auto geometry = egib_geometry(elem)) {
            read_attached_geometry(*obj, *geometry);
        }
        obj->set_field("rodzaj_obiektu",
                       Value(get_text(elem, ".//egb:rodzajObiektuZwiazanegoZBudynkiem")));
        if (const auto polyline = elem.find(".//egb:poliliniaKierunkowa", namespaces_nsmap())) {
            // An explicit polyline replaces a derived one; the synthetic mark
            // of the derived one stays.
            if (CoordinateList points = parse_curve(*polyline); !points.empty()) {
                obj->set_field("polilinia_kierunkowa", coords_to_value(points));
            }
        }
        if (std::string href = raw_href(elem, ".//egb:budynekZElementamiZwiazanymi");
            !href.empty()) {
            obj->set_field("budynek_ref", Value(std::move(href)));
        }
        const auto building = obj->get_field("budynek_ref");
        const bool has_building = building && py::truthy(*building);
        if (!has_building && !obj->coordinates.empty() && awaiting != nullptr) {
            // The field takes its place now; the nearest building fills it
            // once every building of the file is read.
            obj->set_field("budynek_ref", Value(std::string()));
            awaiting->push_back(obj);
        } else if (!has_building && !obj->coordinates.empty()) {
            obj->set_field("budynek_ref",
                           Value(buildings != nullptr
                                     ? buildings->nearest(obj->coordinates)
                                     : find_nearest_budynek_ref(importer, obj->coordinates)));
        }
        append_egib_record(importer, obj);
    });
}

void import_budowle_egib(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu budowli EGIB: ", elem, [&] {
        const GMLObjectPtr obj = start_egib_record("EGB_Budowle", elem);
        if (!obj) {
            return;
        }
        if (const auto geometry = egib_geometry(elem)) {
            // A gml:Surface is a surface whether or not a gml:Polygon stands
            // inside it; the polygon reader reads its patches.  Reading it as
            // a line would keep only the ring and lose the area.
            if (has_gml_descendant(*geometry, {"Polygon", "Surface"})) {
                obj->coordinates = parse_polygon(*geometry, obj.get());
                obj->geometry_type = GeometryType::POLYGON;
            } else if (CoordinateList line = parse_curve(*geometry, obj.get()); !line.empty()) {
                obj->coordinates = std::move(line);
                obj->geometry_type = GeometryType::CURVE;
            } else if (const auto point = parse_point(geometry)) {
                obj->coordinates = CoordinateList{*point};
                obj->geometry_type = GeometryType::POINT;
            }
        }
        obj->set_field("rodzaj_budowli", Value(get_text(elem, ".//egb:rodzajBudowli")));
        append_egib_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
