// A parcel label that finds no room on the sheet is set just outside the
// extent, next to the edge nearest its parcel, and tied to the parcel by a
// leader line: an underline beneath the text and a segment to the parcel.

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "common/text/text.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

/// Distances beyond the boundary point and offsets across the outward
/// direction, in text heights, in the order they are tried.
constexpr double OUTSIDE_DISTANCES[] = {3.0, 5.0, 8.0, 12.0};
constexpr double OUTSIDE_SIDES[] = {0.0, 2.0, -2.0, 4.0, -4.0};
/// Below this length (m) the outward direction is taken as +x.
constexpr double DEGENERATE_DIRECTION = 0.01;
/// The underline's drop below the insertion point (m, not text heights).
constexpr double UNDERLINE_DROP = 0.15;
/// The shortest segment from the underline to the target (m).
constexpr double MIN_LEADER_LENGTH = 0.05;

} // namespace

std::optional<std::pair<double, double>>
find_pos_outside_extent(const std::pair<double, double>& centroid_in,
                        const kal::geom::Geometry& extent, const std::string& text,
                        double text_height, LabelCollisionIndex& collision_index,
                        const FindPosOutsideExtentOptions&) {
    const auto [cx, cy] = centroid_in;
    const kal::geom::Coord centre = extent.centroid().coords().at(0);
    const kal::geom::Geometry outline = extent.boundary();
    const kal::geom::Coord b =
        outline.interpolate(outline.project(kal::geom::point(cx, cy))).coords().at(0);
    double nx = b.x - centre.x;
    double ny = b.y - centre.y;
    const double length = std::hypot(nx, ny);
    if (length < DEGENERATE_DIRECTION) {
        nx = 1.0;
        ny = 0.0;
    } else {
        nx /= length;
        ny /= length;
    }
    const double tx = -ny;
    const double ty = nx;
    const double h = text_height;
    for (const double f : OUTSIDE_DISTANCES) {
        for (const double s : OUTSIDE_SIDES) {
            const double px = b.x + f * h * nx + s * h * tx;
            const double py = b.y + f * h * ny + s * h * ty;
            if (extent.contains(kal::geom::point(px, py))) {
                continue;
            }
            if (collision_index.has_collision(px, py, text, text_height, {0.0})) {
                continue;
            }
            return std::pair{px, py};
        }
    }
    return std::nullopt;
}

kal::host::sheet_items::EntityPtr create_odnosnik(double label_x, double label_y,
                                                  const std::string& text, double text_height,
                                                  double target_x, double target_y,
                                                  const std::string& gml_code) {
    const double width = static_cast<double>(kal::text::code_point_len(text)) * text_height * 0.6;
    const double y0 = label_y - UNDERLINE_DROP;
    const std::pair<double, double> left{label_x, y0};
    const std::pair<double, double> right{label_x + width, y0};
    const auto squared = [&](const std::pair<double, double>& p) {
        return (p.first - target_x) * (p.first - target_x) +
               (p.second - target_y) * (p.second - target_y);
    };
    const bool left_nearer = squared(left) <= squared(right);
    const auto& near_end = left_nearer ? left : right;
    const auto& far_end = left_nearer ? right : left;
    kal::host::sheet_items::EntityPtr leader = kal::host::sheet_items::make_entity();
    leader->entity_type = "LWPOLYLINE";
    leader->layer = gml_code + "_OPIS";
    leader->color = 7;
    leader->points = {far_end, near_end};
    if (std::sqrt(squared(near_end)) >= MIN_LEADER_LENGTH) {
        leader->points.emplace_back(target_x, target_y);
    }
    leader->is_closed = false;
    leader->lineweight = 18;
    leader->linetype = "CONTINUOUS";
    return leader;
}

} // namespace kal::sketchboard::window_cutter
