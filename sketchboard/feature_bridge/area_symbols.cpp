// The block symbols of OTDP and OTDT areas, the longest edge's direction
// of an outline and the hatching of walls stored as areas.

#include "sketchboard/feature_bridge/detail/area_symbols.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/core/plugin.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "sketchboard/feature_bridge/detail/area_marks.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

// Covers three separate jobs: placing a catalogue block at the mean of a ring's vertices, finding
// the direction of an outline's longest edge, and hatching OTDN walls. A block is inserted only if
// the ring has three points and the catalogue returns a definition. For the walls, an axis angle
// is chosen first, then pairs of parallel lines are laid across the ring at 60 degrees to it and
// clipped to the inside. The edge angle is returned in degrees, the wall axis in radians.
EntityList block_at_vertex_mean(const GmlFileImporter& importer, const Points& dxf_points,
                                const std::string& layer, int color_aci, const std::string& block) {
    namespace sc = kal::host::symbol_catalog;
    const auto catalog = kal::plugin::require_module<sc::Api>(sc::MODULE_NAME);
    if (dxf_points.size() < 3) {
        return {};
    }
    const auto definition = catalog->get(block);
    if (!definition) {
        return {};
    }
    return {importer._block_to_insert(*definition, vertex_mean(dxf_points), layer, color_aci)};
}

double distance(const PointXY& a, const PointXY& b) {
    return std::hypot(b.first - a.first, b.second - a.second);
}

} // namespace

EntityList generate_otdp_polygon_deco(const GmlFileImporter& importer, const Points& dxf_points,
                                      const std::string& layer, int color_aci) {
    return block_at_vertex_mean(importer, dxf_points, layer, color_aci, "OTDP");
}

EntityList generate_otdt_polygon_deco(const GmlFileImporter& importer, const Points& dxf_points,
                                      const std::string& layer, int color_aci) {
    // The block name differs from the area code here, so it cannot be derived from the code.
    return block_at_vertex_mean(importer, dxf_points, layer, color_aci, "OTDT_S");
}

// Only edges between consecutive points are measured, so the closing edge counts only if the first
// point is repeated at the end. On equal lengths the first edge wins, and fewer than two points
// give 0.
double get_longest_edge_angle(const std::vector<PointXY>& coordinates) {
    double best_length = -1.0;
    double best_angle = 0.0;
    for (std::size_t i = 0; i + 1 < coordinates.size(); ++i) {
        const auto [a1, b1] = coordinates[i];
        const auto [a2, b2] = coordinates[i + 1];
        const double length = std::sqrt((b2 - b1) * (b2 - b1) + (a2 - a1) * (a2 - a1));
        if (length > best_length) {
            best_length = length;
            // The second member of each pair acts as x and the first as y, so the input must be in
            // northing, easting order for the angle to fit the drawing.
            double angle = std::atan2(a2 - a1, b2 - b1) * 180.0 / std::numbers::pi;
            // Opposite directions describe the same line, so the angle is folded into -90 to 90:
            // 135 becomes -45 and -135 becomes 45.
            if (angle > 90.0) {
                angle -= 180.0;
            } else if (angle < -90.0) {
                angle += 180.0;
            }
            best_angle = angle;
        }
    }
    return best_angle;
}

// Tries three sources in turn: the longest segment of the direction line, the main axis of the
// vertices, then the longest edge of the ring. If none has any extent, the angle is 0.
double otdn_polygon_axis_angle(const Points& dxf_points, const Points& direction_dxf) {
    if (direction_dxf.size() >= 2) {
        double best = -1.0;
        std::size_t at = 0;
        for (std::size_t i = 0; i + 1 < direction_dxf.size(); ++i) {
            const double length = distance(direction_dxf[i], direction_dxf[i + 1]);
            if (length > best) {
                best = length;
                at = i;
            }
        }
        // A direction line whose points all coincide has no angle, so control falls through to the
        // ring.
        if (best > 1e-09) {
            const PointXY& a = direction_dxf[at];
            const PointXY& b = direction_dxf[at + 1];
            return std::atan2(b.second - a.second, b.first - a.first);
        }
    }
    Points points = dxf_points;
    // A repeated closing point would count twice in the mean and the spreads below and tilt the
    // axis.
    if (points.size() >= 2 && distance(points.back(), points.front()) <= 1e-09) {
        points.pop_back();
    }
    if (points.size() < 2) {
        return 0.0;
    }
    const auto n = static_cast<double>(points.size());
    double cx = 0.0;
    double cy = 0.0;
    for (const auto& [x, y] : points) {
        cx += x;
        cy += y;
    }
    cx /= n;
    cy /= n;
    double sxx = 0.0;
    double syy = 0.0;
    double sxy = 0.0;
    for (const auto& [x, y] : points) {
        sxx += (x - cx) * (x - cx);
        syy += (y - cy) * (y - cy);
        sxy += (x - cx) * (y - cy);
    }
    const double anisotropy = std::sqrt((sxx - syy) * (sxx - syy) + (2.0 * sxy) * (2.0 * sxy));
    // Equal spread in all directions leaves the axis undefined. A square of side 4 has sxx = syy =
    // 16 and sxy = 0, so it goes on to the longest edge; the tolerance grows with the size of the
    // ring.
    if (anisotropy > std::max(1.0, sxx + syy) * 1e-10) {
        // This is the angle of greatest spread. A 4 by 2 rectangle lying along x has sxx = 16, syy
        // = 4 and sxy = 0, which gives 0, the direction of its long side.
        return 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    }
    double best = -1.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double length = distance(points[i], points[(i + 1) % points.size()]);
        if (length > best) {
            best = length;
            at = i;
        }
    }
    if (best <= 1e-09) {
        return 0.0;
    }
    const PointXY& p = points[at];
    const PointXY& q = points[(at + 1) % points.size()];
    return std::atan2(q.second - p.second, q.first - p.first);
}

EntityList generate_otdn_polygon_hatches(const GmlFileImporter& importer, const Points& dxf_points,
                                         const std::string& layer, int color_aci,
                                         const Points& direction_dxf) {
    EntityList out;
    const std::size_t n = dxf_points.size();
    if (n < 3) {
        return out;
    }
    const double theta =
        otdn_polygon_axis_angle(dxf_points, direction_dxf) + 60.0 * std::numbers::pi / 180.0;
    const double cos_t = std::cos(theta);
    const double sin_t = std::sin(theta);
    double pmin = 0.0;
    double pmax = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Projects each vertex on the normal of the hatch direction; the smallest and largest
        // values bound the offsets at which a hatch can meet the ring.
        const double p = dxf_points[i].first * -sin_t + dxf_points[i].second * cos_t;
        pmin = i == 0 ? p : std::min(pmin, p);
        pmax = i == 0 ? p : std::max(pmax, p);
    }
    const double period = importer._scale_500(5.0);
    const double gap = importer._scale_500(0.5);
    // The factor 2 is there because each period holds two lines.
    if (!importer._marks_within_bound(2.0 * (pmax - pmin) / period)) {
        return out;
    }
    std::vector<double> crossings;
    // With a period of 5, a gap of 0.5 and offsets from 0 to 12, the lines fall at 2.5, 3, 7.5 and
    // 8; the next pair would start at 12.5, past the end.
    for (double c = pmin + period * 0.5; c < pmax; c += period) {
        for (int k = 0; k < 2; ++k) {
            const double o = c + k * gap;
            if (o > pmax) {
                continue;
            }
            // The foot point of the hatch line on the normal through the origin. Crossings are
            // stored as signed distances from it along the hatch direction.
            const double bx = o * -sin_t;
            const double by = o * cos_t;
            crossings.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const PointXY& p1 = dxf_points[i];
                const PointXY& p2 = dxf_points[(i + 1) % n];
                const double ex = p2.first - p1.first;
                const double ey = p2.second - p1.second;
                const double d = cos_t * ey - sin_t * ex;
                // The cross product of hatch and edge directions is near zero when they are
                // parallel, and both divisions below need it.
                if (std::abs(d) < 1e-12) {
                    continue;
                }
                const double t = (cos_t * (by - p1.second) - sin_t * (bx - p1.first)) / d;
                // The small tolerance at both ends keeps rounding from losing a crossing at a
                // vertex.
                if (t < -1e-10 || t > 1.0000000001) {
                    continue;
                }
                crossings.push_back(((by - p1.second) * ex - (bx - p1.first) * ey) / d);
            }
            std::sort(crossings.begin(), crossings.end());
            for (std::size_t j = 0; j + 1 < crossings.size(); j += 2) {
                const PointXY q1{bx + crossings[j] * cos_t, by + crossings[j] * sin_t};
                const PointXY q2{bx + crossings[j + 1] * cos_t, by + crossings[j + 1] * sin_t};
                // Drops tiny pieces, including the zero-length one that arises when two edges
                // report the same corner.
                if (distance(q1, q2) < 0.1) {
                    continue;
                }
                EntityPtr hatch = new_entity("LINE", layer, color_aci);
                hatch->points = {q1, q2};
                hatch->lineweight = 18;
                // The mark is set here because convert_polygon adds these lines with append, not
                // with append_marked.
                hatch->is_decoration = true;
                out.push_back(hatch);
            }
        }
    }
    return out;
}

} // namespace kal::sketchboard::feature_bridge::detail
