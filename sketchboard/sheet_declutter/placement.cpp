// Placement of the labels of the sheet's objects: polygons first, then
// lines, then points, each label registered in the collision index as soon
// as it is placed, so that every later label avoids it.

#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sketchboard/sheet_declutter/detail/internal.hpp"

namespace kal::sketchboard::sheet_declutter::detail {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;

bool is_line_string(const Geometry& geometry) {
    const GeometryType type = geometry.type_id();
    return type == GeometryType::LineString || type == GeometryType::LinearRing;
}

/// Writes the placement into the record, makes its label entity (every field
/// it copies is final now) and registers the label under that entity, so
/// that a later stage that retires the entity can take its footprint out.
/// `has_collision` is the index's answer before the label is registered, or
/// true without asking when `known_collision` says so.
void place(ObjectInfo& object, double x, double y, double rotation,
           std::optional<bool> known_collision, LabelCollisionIndex& collision_index) {
    object.placed_x = x;
    object.placed_y = y;
    object.placed_rotation = rotation;
    object.placed = true;
    object.has_collision = known_collision
                               ? *known_collision
                               : collision_index.has_collision(x, y, object.label_text,
                                                               object.label_height, {rotation, {}});
    object.label_entity = make_label_entity(object);
    collision_index.register_label(x, y, object.label_text, object.label_height,
                                   {rotation, object.label_entity});
}

/// The polygon to label: the geometry itself, or the largest polygon among
/// its parts (the first of equal ones); nothing when it holds none.
std::optional<Geometry> label_polygon(const Geometry& geometry) {
    if (geometry.type_id() == GeometryType::Polygon) {
        return geometry.clone();
    }
    std::optional<Geometry> largest;
    double largest_area = 0.0;
    for (Geometry& part : bound().cutter.flatten_geometry(&geometry)) {
        if (part.type_id() != GeometryType::Polygon) {
            continue;
        }
        const double area = part.area();
        if (!largest || area > largest_area) {
            largest_area = area;
            largest = std::move(part);
        }
    }
    return largest;
}

/// The line to label: the geometry itself, or the longest line string among
/// its parts (the first of equal ones); nothing when it holds none.
std::optional<Geometry> label_line(const Geometry& geometry) {
    if (is_line_string(geometry)) {
        return geometry.clone();
    }
    std::optional<Geometry> longest;
    double longest_length = 0.0;
    for (Geometry& part : bound().cutter.flatten_geometry(&geometry)) {
        if (!is_line_string(part)) {
            continue;
        }
        const double length = part.length();
        if (!longest || length > longest_length) {
            longest_length = length;
            longest = std::move(part);
        }
    }
    return longest;
}

void place_polygon(ObjectInfo& object, LabelCollisionIndex& collision_index) {
    const std::optional<Geometry> polygon = label_polygon(object.shapely_geom);
    if (!polygon) {
        return;
    }
    const double rotation =
        BUILDING_CODES().contains(object.gml_code) ? longest_edge_angle(*polygon) : 0.0;
    if (const auto found = find_label_pos_in_polygon(
            *polygon, object.label_text, object.label_height, rotation, collision_index)) {
        place(object, std::get<0>(*found), std::get<1>(*found), rotation, std::nullopt,
              collision_index);
        return;
    }
    try {
        const Coord at = polygon->point_on_surface().coords().at(0);
        place(object, at.x, at.y, rotation, true, collision_index);
    } catch (const std::exception&) {
        // no label here; the pass goes on
    }
}

void place_line(ObjectInfo& object, LabelCollisionIndex& collision_index) {
    const std::optional<Geometry> line = label_line(object.shapely_geom);
    if (!line || line->length() < 0.1) {
        return;
    }
    if (const auto found =
            collision_index.find_free_on_line(*line, object.label_text, object.label_height)) {
        // find_free_on_line falls back on the occupied midpoint, so the
        // position it returns is asked again.
        const auto [x, y, rotation] = *found;
        place(object, x, y, rotation, std::nullopt, collision_index);
        return;
    }
    try {
        const Coord middle = line->interpolate_normalized(0.5).coords().at(0);
        const double rotation = bound().cutter.line_angle_at_point(*line, 0.5);
        place(object, middle.x, middle.y, rotation, true, collision_index);
    } catch (const std::exception&) {
        // no label here; the pass goes on
    }
}

void place_point(ObjectInfo& object, LabelCollisionIndex& collision_index) {
    Coord anchor;
    try {
        const Geometry& geometry = object.shapely_geom;
        anchor = geometry.type_id() == GeometryType::Point ? geometry.coords().at(0)
                                                           : geometry.centroid().coords().at(0);
    } catch (const std::exception&) {
        // No anchor: the point gets no label and the pass goes on, as for polygons and lines.
        return;
    }
    const double offset = object.label_height * 1.2;
    for (const Offset8Dir& direction : OFFSETS_8DIR) {
        const double x = anchor.x + direction.dx * offset;
        const double y = anchor.y + direction.dy * offset;
        if (!collision_index.has_collision(x, y, object.label_text, object.label_height,
                                           {0.0, {}})) {
            place(object, x, y, 0.0, false, collision_index);
            return;
        }
    }
    place(object, anchor.x + offset, anchor.y + offset, 0.0, true, collision_index);
}

} // namespace

const CodeSet& BUILDING_CODES() {
    static const CodeSet codes{
        "EGBU", "EGBN", "EGBP", "EGBL", "EGBA", "EGBZ", "EGBY", "EGBT", "EGBW", "EGBI",
        "EGBS", "EGBO", "EGBR", "EGBJ", "EGBD", "OTBU", "OTBB", "OTBN", "OTBP", "OTBL",
        "OTBA", "OTBZ", "OTBY", "OTBT", "OTBW", "OTBI", "OTBS", "OTBR", "OTBJ", "OTBD",
    };
    return codes;
}

std::vector<ObjectInfo>& place_labels_vector(std::vector<ObjectInfo>& objects,
                                             LabelCollisionIndex& collision_index) {
    for (ObjectInfo& object : objects) {
        if (object.geometry_type == "polygon") {
            place_polygon(object, collision_index);
        }
    }
    for (ObjectInfo& object : objects) {
        if (object.geometry_type == "line") {
            place_line(object, collision_index);
        }
    }
    for (ObjectInfo& object : objects) {
        if (object.geometry_type == "point") {
            place_point(object, collision_index);
        }
    }
    return objects;
}

} // namespace kal::sketchboard::sheet_declutter::detail
