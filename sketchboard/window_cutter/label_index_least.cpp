// The label collision index in its plain form: footprints kept in a list and
// tested one by one, a free place in a polygon tried at its representative
// point only, and places along a line at fixed fractions.  The full index
// with its tree and grid search belongs to the label decluttering.

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;

/// The box a text covers from its insert point (left, baseline), turned by
/// the rotation (degrees) about that point.
Geometry footprint(double x, double y, const std::string& text, double height, double rotation) {
    std::size_t characters = 0;
    for (unsigned char c : text) {
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    const double width = std::max<std::size_t>(characters, 1) * height * 0.7;
    const double a = rotation * std::numbers::pi / 180.0;
    const double cx = std::cos(a);
    const double sy = std::sin(a);
    const auto at = [&](double u, double v) { return kal::geom::Coord{x + u * cx - v * sy, y + u * sy + v * cx}; };
    return kal::geom::polygon({at(0, 0), at(width, 0), at(width, height), at(0, height)});
}

} // namespace

void LabelCollisionIndex::add_from_entities(const std::vector<kal::host::sheet_items::EntityPtr>& entities) {
    for (const auto& entity : entities) {
        if (entity && (entity->entity_type == "TEXT" || entity->entity_type == "MTEXT") && !entity->points.empty() &&
            !entity->text_content.empty()) {
            register_label(entity->points.front().first, entity->points.front().second, entity->text_content,
                           entity->text_height, {entity->text_rotation, {}});
        }
    }
}

void LabelCollisionIndex::ensure_tree() {}

bool LabelCollisionIndex::has_footprint_collision(const Geometry& print, const FootprintCollisionOptions& options) {
    for (const Footprint& placed : m_footprints) {
        if (!options.ignore_owner.is_none() && placed.owner.is_opaque() == options.ignore_owner.is_opaque() &&
            placed.owner == options.ignore_owner) {
            continue;
        }
        if (placed.polygon.intersects(print)) {
            return true;
        }
    }
    return false;
}

bool LabelCollisionIndex::has_collision(double x, double y, const std::string& text, double text_height,
                                        const HasCollisionOptions& options) {
    return has_footprint_collision(footprint(x, y, text, text_height, options.rotation), {options.ignore_owner});
}

void LabelCollisionIndex::register_label(double x, double y, const std::string& text, double text_height,
                                         const RegisterOptions& options) {
    Geometry print = footprint(x, y, text, text_height, options.rotation);
    if (!print.is_empty() && print.is_valid()) {
        m_footprints.push_back({std::move(print), options.owner});
    }
}

void LabelCollisionIndex::remove_owner(const FootprintOwner& owner) {
    std::erase_if(m_footprints, [&](const Footprint& f) { return f.owner == owner; });
}

std::optional<std::pair<double, double>> LabelCollisionIndex::find_free_in_polygon(
    const Geometry& polygon, const std::string& text, double text_height, const FindFreeInPolygonOptions& options) {
    try {
        const Geometry rep = polygon.point_on_surface();
        if (rep.is_empty()) {
            return std::nullopt;
        }
        const kal::geom::Coord c = rep.coords().at(0);
        if (has_collision(c.x, c.y, text, text_height, {options.rotation, {}})) {
            return std::nullopt;
        }
        return std::pair{c.x, c.y};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::tuple<double, double, double>> LabelCollisionIndex::find_free_on_line(const Geometry& line,
                                                                                         const std::string& text,
                                                                                         double text_height) {
    try {
        std::optional<std::tuple<double, double, double>> middle;
        for (const double fraction : {0.5, 0.35, 0.65, 0.2, 0.8, 0.1, 0.9}) {
            const kal::geom::Coord c = line.interpolate_normalized(fraction).coords().at(0);
            const double angle = line_angle_at_point(line, fraction);
            if (!middle) {
                middle = std::tuple{c.x, c.y, angle};
            }
            if (!has_collision(c.x, c.y, text, text_height, {angle, {}})) {
                return std::tuple{c.x, c.y, angle};
            }
        }
        return middle;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::pair<std::pair<double, double>, double>> find_surface_label_placement(
    const Geometry& polygon, const std::string& text, double text_height,
    const FindSurfaceLabelPlacementOptions& options) {
    LabelCollisionIndex own;
    LabelCollisionIndex& index = options.collision_index != nullptr ? *options.collision_index : own;
    if (auto place = index.find_free_in_polygon(polygon, text, text_height, {options.rotation, false})) {
        return std::pair{*place, options.rotation};
    }
    if (!options.rotate_to_fit) {
        return std::nullopt;
    }
    // Candidate rotations: the directions of the outline's edges, made upright.
    std::vector<double> tried;
    const std::vector<kal::geom::Coord> ring = polygon.exterior_ring_coords();
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const Geometry edge = kal::geom::line_string({ring[i], ring[i + 1]});
        if (edge.length() < 0.01) {
            continue;
        }
        const double rotation = std::round(line_angle_at_point(edge, 0.5) * 1e7) / 1e7;
        if (std::find(tried.begin(), tried.end(), rotation) != tried.end()) {
            continue;
        }
        tried.push_back(rotation);
        if (auto place = index.find_free_in_polygon(polygon, text, text_height, {rotation, true})) {
            return std::pair{*place, rotation};
        }
    }
    return std::nullopt;
}

} // namespace kal::sketchboard::window_cutter
