// The placement of a surface label in its plain form (the polygon's free
// place at the given rotation, then at the directions of its edges), until
// the surface label normalisation lands.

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

using kal::geom::Geometry;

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
