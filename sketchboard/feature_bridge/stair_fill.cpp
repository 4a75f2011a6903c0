// Directed stair hatching: treads across the stair area, perpendicular to
// its direction line, one per step along each segment of that line.

#include <algorithm>
#include <cmath>
#include <string>

#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail::areas {

namespace {

// Tolerance for three comparisons: how far past an edge's ends a crossing still counts, when two
// crossings are one place, and whether a piece reaches the step point.
constexpr double kEps = 1e-8;

// One hit of a tread's line on the outline. s is the signed distance from the step point along the
// unit perpendicular, so sorting by s orders the hits along the tread.
struct Crossing {
    double s;
    PointXY point;
};

} // namespace

// Walks the direction line segment by segment, cuts the outline with a perpendicular at each step
// and keeps one inside piece per step. Returns an empty list for fewer than three outline points,
// a direction that collapses to one point, or a scale of 1:2000 and beyond.
EntityList generate_stair_fill_directed(const GmlFileImporter& importer, const Points& points,
                                        const Points& direction, const std::string& layer,
                                        int color) {
    EntityList treads;
    if (points.size() < 3 || direction.size() < 2) {
        return treads;
    }
    Points steps;
    for (const PointXY& p : direction) {
        if (steps.empty() ||
            std::hypot(p.first - steps.back().first, p.second - steps.back().second) > 1e-10) {
            steps.push_back(p);
        }
    }
    if (steps.size() < 2 || importer.drawing_scale >= 2000) {
        return treads;
    }
    const double d = importer.drawing_scale == 1000 ? 0.7 : importer._scale_500(0.5);
    // Written as a negation so that a NaN spacing is refused too. The length divided by d
    // estimates the number of treads before any is made.
    if (!(d > 0.0) || !importer._marks_within_bound(marked_length(steps) / d)) {
        return treads;
    }
    const std::size_t n = points.size();
    std::vector<Crossing> crossings;
    for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
        const PointXY a = steps[k];
        const double dx = steps[k + 1].first - a.first;
        const double dy = steps[k + 1].second - a.second;
        const double length = std::hypot(dx, dy);
        if (length < 1e-10) {
            continue;
        }
        const double ux = dx / length;
        const double uy = dy / length;
        const double mx = -uy;
        const double my = ux;
        // Starts one step in and stops short of the end, so neither end carries a tread, and the
        // count restarts on each segment. With d = 0.5, a segment of 1.2 gives treads at 0.5 and
        // 1.0.
        for (double t = d; t < length; t += d) {
            const double px = a.first + t * ux;
            const double py = a.second + t * uy;
            crossings.clear();
            for (std::size_t i = 0; i < n; ++i) {
                const auto [x1, y1] = points[i];
                const auto [x2, y2] = points[(i + 1) % n];
                const double ex = x2 - x1;
                const double ey = y2 - y1;
                const double den = mx * ey - my * ex;
                if (std::abs(den) < 1e-12) {
                    continue;
                }
                // Solves p + s*m = v1 + w*e by cross products, with w the fraction along the edge
                // from 0 to 1. Edges parallel to the tread were skipped above, as den would be
                // close to zero.
                const double s = ((x1 - px) * ey - (y1 - py) * ex) / den;
                const double w = ((x1 - px) * my - (y1 - py) * mx) / den;
                if (w >= -kEps && w <= 1.0 + kEps) {
                    crossings.push_back({s, {px + s * mx, py + s * my}});
                }
            }
            std::stable_sort(crossings.begin(), crossings.end(),
                             [](const Crossing& l, const Crossing& r) { return l.s < r.s; });
            // A tread through a vertex hits both adjoining edges at the same s. Without merging
            // them, the pairing below would shift and take gaps for inside pieces.
            std::vector<Crossing> kept;
            for (const Crossing& c : crossings) {
                if (kept.empty() || std::abs(c.s - kept.back().s) > kEps) {
                    kept.push_back(c);
                }
            }
            const Crossing* best_start = nullptr;
            const Crossing* best_end = nullptr;
            double best_key = 0.0;
            for (std::size_t i = 0; i + 1 < kept.size(); i += 2) {
                const Crossing& c0 = kept[i];
                const Crossing& c1 = kept[i + 1];
                if (!(c1.s - c0.s > kEps)) {
                    continue;
                }
                // A piece holding the step point scores 0, any other its nearer end's distance.
                // The strict comparison leaves a tie with the lower s: pieces at -2.5 to -1.5 and
                // 1.5 to 2.5 both score 1.5, and the first wins.
                const double key = (c0.s <= kEps && c1.s >= -kEps)
                                       ? 0.0
                                       : std::min(std::abs(c0.s), std::abs(c1.s));
                if (best_start == nullptr || key < best_key) {
                    best_start = &c0;
                    best_end = &c1;
                    best_key = key;
                }
            }
            if (best_start != nullptr) {
                EntityPtr tread = new_entity("LINE", layer, color);
                tread->points = {best_start->point, best_end->point};
                tread->lineweight = 18;
                tread->is_decoration = true;
                treads.push_back(tread);
            }
        }
    }
    return treads;
}

} // namespace kal::sketchboard::feature_bridge::detail::areas
