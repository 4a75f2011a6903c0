// The search for a free label position inside a polygon: single candidates
// first (representative point, centroid, pole of inaccessibility, exact
// anchors of the region where every corner fits), then, when asked, a grid
// scan that keeps the valid position farthest from the boundary.
//
// The footprint at insert point (x, y) is the footprint at the origin moved
// by (x, y), so its centre, box and shortest side are worked out once.

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/index.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;
using Anchor = std::pair<double, double>;

/// One search: the polygon, the label and what is known of its footprint.
class FreePlaceSearch {
public:
    FreePlaceSearch(LabelCollisionIndex& index, const Geometry& polygon, const std::string& text,
                    double text_height, double rotation)
        : m_index(index), m_polygon(polygon), m_text(text), m_text_height(text_height),
          m_rotation(rotation) {
        set_up();
        try {
            m_prepared.emplace(polygon);
        } catch (const std::exception&) {
            m_prepared.reset(); // the polygon itself is tested
        }
    }

    std::optional<Anchor> run(bool exhaustive) {
        // 1. representative point
        try {
            if (const Anchor anchor = anchor_for_centre(m_polygon.point_on_surface());
                candidate_is_valid(anchor)) {
                return anchor;
            }
        } catch (const std::exception&) {
            // the step is passed over
        }
        // 2. centroid, only when it lies strictly inside
        try {
            const Geometry centroid = m_polygon.centroid();
            if (m_polygon.contains(centroid)) {
                if (const Anchor anchor = anchor_for_centre(centroid); candidate_is_valid(anchor)) {
                    return anchor;
                }
            }
        } catch (const std::exception&) {
            // the step is passed over
        }
        // 3. pole of inaccessibility; a polygon narrower than the footprint's
        //    shorter side ends the search here.
        try {
            const double tolerance = std::max(0.05, std::min(0.25, 0.1 * m_text_height));
            const Coord pole = m_polygon.maximum_inscribed_circle(tolerance).centre;
            const Geometry pole_point = kal::geom::point(pole.x, pole.y);
            if (const Anchor anchor = anchor_for_centre(pole_point); candidate_is_valid(anchor)) {
                return anchor;
            }
            const double half = m_shortest_edge / 2.0;
            if (half > 0.0 && m_polygon.boundary().distance(pole_point) + tolerance < half) {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            // the step is passed over
        }
        // 4. exact anchors
        const auto [state, anchors] = exact_anchor_candidates();
        for (const Anchor& anchor : anchors) {
            if (candidate_is_valid(anchor)) {
                return anchor;
            }
        }
        if (state.has_value() && !*state) {
            return std::nullopt;
        }
        if (!exhaustive) {
            return std::nullopt;
        }
        try {
            return grid_scan();
        } catch (const std::exception&) {
            // A grid scan that fails finds no place: the polygon gives no free position.
            return std::nullopt;
        }
    }

private:
    void set_up() {
        try {
            const Geometry footprint =
                label_footprint(0.0, 0.0, m_text, m_text_height, {m_rotation});
            const Coord centre = footprint.centroid().coords().at(0);
            const kal::geom::Bounds box = footprint.bounds();
            const std::vector<Coord> ring = footprint.exterior_ring_coords();
            std::optional<double> shortest;
            for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
                const double side =
                    std::hypot(ring[i + 1].x - ring[i].x, ring[i + 1].y - ring[i].y);
                if (side > CLIP_TOLERANCES.min_length && (!shortest || side < *shortest)) {
                    shortest = side;
                }
            }
            if (!shortest || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
                return;
            }
            m_centre = centre;
            m_box = box;
            m_shortest_edge = *shortest;
        } catch (const std::exception&) {
            // the set-up fallback: no offset, a zero box, no grid
        }
    }

    /// `anchor_for_centre`: the insert point that puts the footprint's centre on the point.
    Anchor anchor_for_centre(const Geometry& point) const {
        const Coord at = point.coords().at(0);
        return {at.x - m_centre.x, at.y - m_centre.y};
    }

    /// `candidate_is_valid`: the footprint lies inside the polygon (touching
    /// its boundary is allowed) and meets no stored label.  Only the
    /// containment part is guarded; a failing collision query reaches the step.
    bool candidate_is_valid(const Anchor& anchor) {
        std::optional<Geometry> footprint;
        try {
            footprint =
                label_footprint(anchor.first, anchor.second, m_text, m_text_height, {m_rotation});
            const bool covered =
                m_prepared ? m_prepared->covers(*footprint) : m_polygon.covers(*footprint);
            if (!covered) {
                return false;
            }
        } catch (const std::exception&) {
            // A footprint that cannot be built or tested is not a valid place.
            return false;
        }
        return !m_index.has_footprint_collision(*footprint);
    }

    /// `exact_anchor_candidates`: (false, none) when no insert point brings
    /// every corner inside, (nothing, none) when the region cannot be worked
    /// out, else (true, anchors).
    std::pair<std::optional<bool>, std::vector<Anchor>> exact_anchor_candidates() const {
        std::optional<Geometry> region;
        try {
            const std::vector<Coord> ring =
                label_footprint(0.0, 0.0, m_text, m_text_height, {m_rotation})
                    .exterior_ring_coords();
            for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
                Geometry moved = m_polygon.translate(-ring[i].x, -ring[i].y);
                region = region ? region->intersection(moved) : std::move(moved);
                if (region->is_empty()) {
                    return {false, {}};
                }
            }
        } catch (const std::exception&) {
            // Region not computed: undecided, so the grid scan may still run.
            return {std::nullopt, {}};
        }
        if (!region) {
            return {std::nullopt, {}};
        }
        // The direct parts of a collection, or the region itself.
        std::vector<Geometry> parts;
        for (std::size_t i = 0; i < region->num_geometries(); ++i) {
            parts.push_back(region->geometry_n(i));
        }
        const double tolerance = std::max(0.002, std::min(0.02, 0.02 * m_text_height));
        std::vector<Anchor> anchors;
        const auto add = [&anchors](const Geometry& point) {
            if (!point.is_empty()) {
                const Coord at = point.coords().at(0);
                anchors.emplace_back(at.x, at.y);
            }
        };
        for (const Geometry& part : parts) {
            if (part.is_empty()) {
                continue;
            }
            try {
                add(part.point_on_surface());
            } catch (const std::exception&) {
                // this point is left out
            }
            try {
                add(part.centroid());
            } catch (const std::exception&) {
                // this point is left out
            }
            if (part.type_id() == GeometryType::Polygon) {
                try {
                    const Coord pole = part.maximum_inscribed_circle(tolerance).centre;
                    add(kal::geom::point(pole.x, pole.y));
                } catch (const std::exception&) {
                    // this point is left out
                }
            }
        }
        return {true, std::move(anchors)};
    }

    /// The bounded grid of footprint centres within the polygon's box; the
    /// valid one farthest from the boundary wins, the first in scan order
    /// among equals.
    std::optional<Anchor> grid_scan() {
        const kal::geom::Bounds box = m_polygon.bounds();
        const double x_lo = box.minx + (m_centre.x - m_box.minx);
        const double x_hi = box.maxx - (m_box.maxx - m_centre.x);
        const double y_lo = box.miny + (m_centre.y - m_box.miny);
        const double y_hi = box.maxy - (m_box.maxy - m_centre.y);
        if (x_lo > x_hi || y_lo > y_hi) {
            return std::nullopt;
        }
        if (m_shortest_edge == 0.0) {
            return std::nullopt;
        }
        double step = std::max(0.1 * m_shortest_edge, 0.1);
        const double sx = std::max(x_hi - x_lo, 0.0);
        const double sy = std::max(y_hi - y_lo, 0.0);
        if ((sx / step + 1.0) * (sy / step + 1.0) > 4096.0 && sx > 0.0 && sy > 0.0) {
            step = std::max(step, std::sqrt(sx * sy / 4096.0));
        }
        const long long nx = std::max(1LL, static_cast<long long>(std::ceil(sx / step)));
        const long long ny = std::max(1LL, static_cast<long long>(std::ceil(sy / step)));
        const Geometry boundary = m_polygon.boundary();
        std::optional<Anchor> best;
        double best_score = -1.0;
        for (long long iy = 0; iy <= ny; ++iy) {
            const double y =
                sy == 0.0 ? y_lo : y_lo + sy * static_cast<double>(iy) / static_cast<double>(ny);
            for (long long ix = 0; ix <= nx; ++ix) {
                const double x =
                    sx == 0.0 ? x_lo
                              : x_lo + sx * static_cast<double>(ix) / static_cast<double>(nx);
                const Anchor anchor{x - m_centre.x, y - m_centre.y};
                if (!candidate_is_valid(anchor)) {
                    continue;
                }
                const double score = boundary.distance(kal::geom::point(x, y));
                if (score > best_score) {
                    best = anchor;
                    best_score = score;
                }
            }
        }
        return best;
    }

    LabelCollisionIndex& m_index;
    const Geometry& m_polygon;
    const std::string& m_text;
    double m_text_height;
    double m_rotation;
    std::optional<kal::geom::Prepared> m_prepared;
    Coord m_centre{0.0, 0.0};
    kal::geom::Bounds m_box{0.0, 0.0, 0.0, 0.0};
    double m_shortest_edge = 0.0;
};

} // namespace

std::optional<std::pair<double, double>>
LabelCollisionIndex::find_free_in_polygon(const Geometry& polygon, const std::string& text,
                                          double text_height,
                                          const FindFreeInPolygonOptions& options) {
    FreePlaceSearch search(*this, polygon, text, text_height, options.rotation);
    return search.run(options.exhaustive);
}

} // namespace kal::sketchboard::window_cutter
