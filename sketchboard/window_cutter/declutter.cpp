// The decluttering of a cut sheet: every label that meets another label or
// the drawn linework is moved by the rule of its object kind (inside its
// parent polygon, along its parent line, around its point, or by one text
// height), and a parcel label without room on the sheet is set outside the
// extent with a leader line.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/index.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;

constexpr std::pair<double, double> POINT_OFFSETS[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1},
                                                       {2, 0}, {0, 2},  {-2, 0}, {0, -2}};
constexpr std::pair<double, double> GENERAL_OFFSETS[] = {{1, 0}, {0, 1},  {-1, 0}, {0, -1},
                                                         {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr double SLIDE_STATIONS[] = {0.5, 0.35, 0.65, 0.2, 0.8, 0.1, 0.9};
/// Lines not longer than this (m) do not carry labels along them.
constexpr double MIN_SLIDE_LINE_LENGTH = 0.1;
/// A new position closer than this (m) in both axes is no move.
constexpr double MIN_MOVE = 0.01;
/// The grow of the extent before the test whether a parcel crosses it (m).
constexpr double CROSSING_BUFFER = 0.1;
/// Progress is told at every this many colliding labels.
constexpr std::size_t PROGRESS_EVERY = 5;
/// The most grid positions of the search inside a polygon (before the
/// ceiling and the end positions add theirs).
constexpr double GRID_CAP = 4096.0;

/// Distance from a point to the nearest of a set of segments (the edges of
/// a polygon's rings, or of lines).
class SegmentDistance {
public:
    /// The segments of a polygon's exterior and interior rings.
    static SegmentDistance of_rings(const Geometry& polygon) {
        SegmentDistance d;
        d.add(polygon.exterior_ring_coords());
        for (const auto& ring : polygon.interior_rings_coords()) {
            d.add(ring);
        }
        return d;
    }

    /// Adds the segments of a vertex path.
    void add(const std::vector<Coord>& path) {
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            m_edges.emplace_back(path[i], path[i + 1]);
        }
    }

    /// Adds one segment.
    void add(const Coord& a, const Coord& b) { m_edges.emplace_back(a, b); }

    /// Forgets every segment.
    void clear() { m_edges.clear(); }

    double operator()(double x, double y) const {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& [a, b] : m_edges) {
            best = std::min(best, point_to_segment({x, y}, a, b));
        }
        return best;
    }

    /// The distance from the segments to the box [u0, u1] x [v0, v1] of a
    /// frame with its origin at (ox, oy), turned by the angle of (c, s);
    /// below `enough` it may stop early with any value below `enough`.
    double to_box(double ox, double oy, double c, double s, const kal::geom::Bounds& box,
                  double enough) const {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& [a, b] : m_edges) {
            const Coord p{(a.x - ox) * c + (a.y - oy) * s, -(a.x - ox) * s + (a.y - oy) * c};
            const Coord q{(b.x - ox) * c + (b.y - oy) * s, -(b.x - ox) * s + (b.y - oy) * c};
            best = std::min(best, segment_to_box(p, q, box));
            if (best < enough) {
                break;
            }
        }
        return best;
    }

    /// Whether the point lies inside the closed rings the segments form (an
    /// odd number of them crossed by a ray towards +x).
    bool encloses(double x, double y) const {
        bool inside = false;
        for (const auto& [a, b] : m_edges) {
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) {
                inside = !inside;
            }
        }
        return inside;
    }

    /// Whether the segments meet the box of that frame: 1 when one meets it
    /// shrunk by `margin` on every side, 0 when none meets it grown by
    /// `margin`, 2 otherwise (too close to call by this arithmetic).
    int meets_box(double ox, double oy, double c, double s, const kal::geom::Bounds& box,
                  double margin) const {
        const kal::geom::Bounds inner{box.minx + margin, box.miny + margin, box.maxx - margin,
                                      box.maxy - margin};
        const kal::geom::Bounds outer{box.minx - margin, box.miny - margin, box.maxx + margin,
                                      box.maxy + margin};
        int verdict = 0;
        for (const auto& [a, b] : m_edges) {
            const Coord p{(a.x - ox) * c + (a.y - oy) * s, -(a.x - ox) * s + (a.y - oy) * c};
            const Coord q{(b.x - ox) * c + (b.y - oy) * s, -(b.x - ox) * s + (b.y - oy) * c};
            if (!segment_meets_box(p, q, outer)) {
                continue;
            }
            if (inner.minx < inner.maxx && inner.miny < inner.maxy &&
                segment_meets_box(p, q, inner)) {
                return 1;
            }
            verdict = 2;
        }
        return verdict;
    }

private:
    static double point_to_box(const Coord& p, const kal::geom::Bounds& box) {
        const double dx = std::max({box.minx - p.x, 0.0, p.x - box.maxx});
        const double dy = std::max({box.miny - p.y, 0.0, p.y - box.maxy});
        return std::sqrt(dx * dx + dy * dy);
    }

    static double point_to_segment(const Coord& p, const Coord& a, const Coord& b) {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = a.x + t * dx - p.x;
        const double ey = a.y + t * dy - p.y;
        return std::sqrt(ex * ex + ey * ey);
    }

    /// Whether the segment meets the box (Liang and Barsky's clipping).
    static bool segment_meets_box(const Coord& a, const Coord& b, const kal::geom::Bounds& box) {
        double t0 = 0.0;
        double t1 = 1.0;
        const double d[2] = {b.x - a.x, b.y - a.y};
        const double lo[2] = {box.minx - a.x, box.miny - a.y};
        const double hi[2] = {box.maxx - a.x, box.maxy - a.y};
        for (int k = 0; k < 2; ++k) {
            if (d[k] == 0.0) {
                if (lo[k] > 0.0 || hi[k] < 0.0) {
                    return false;
                }
                continue;
            }
            double ta = lo[k] / d[k];
            double tb = hi[k] / d[k];
            if (ta > tb) {
                std::swap(ta, tb);
            }
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) {
                return false;
            }
        }
        return true;
    }

    static double segment_to_box(const Coord& a, const Coord& b, const kal::geom::Bounds& box) {
        if (segment_meets_box(a, b, box)) {
            return 0.0;
        }
        double d = std::min(point_to_box(a, box), point_to_box(b, box));
        for (const Coord& corner : {Coord{box.minx, box.miny}, Coord{box.maxx, box.miny},
                                    Coord{box.maxx, box.maxy}, Coord{box.minx, box.maxy}}) {
            d = std::min(d, point_to_segment(corner, a, b));
        }
        return d;
    }

    std::vector<std::pair<Coord, Coord>> m_edges;
};

/// The slack of the bound from the rings: it keeps every candidate the
/// exact tests could accept.
constexpr double SEARCH_SLACK = 1e-5;
/// The margin of the edge test in the footprint's own frame.
constexpr double EDGE_MARGIN = 1e-7;
/// The room for the rounding of the turn into the footprint's frame.
constexpr double EDGE_ROOM = 1e-4;

/// The footprint of a label at the insert point (0, 0): its centre, half its
/// shorter side, its box in its own turned frame, its box and the polygon's.
struct FootprintFrame {
    double cx = 0.0;
    double cy = 0.0;
    double shorter_half = 0.0;
    double frame_cos = 1.0;
    double frame_sin = 0.0;
    kal::geom::Bounds frame_box{};
    kal::geom::Bounds fb;
    kal::geom::Bounds pb;
};

/// The range of insert points whose footprint fits in the polygon's box.
struct InsertRange {
    double x_lo = 0.0;
    double x_hi = 0.0;
    double y_lo = 0.0;
    double y_hi = 0.0;
};

/// The grid of insert points over the range: columns 0..nx, rows 0..ny.
struct SearchGrid {
    double x_lo = 0.0;
    double y_lo = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    long long nx = 1;
    long long ny = 1;

    double column_x(long long ix) const {
        return sx == 0.0 ? x_lo : x_lo + sx * static_cast<double>(ix) / static_cast<double>(nx);
    }
    double row_y(long long iy) const {
        return sy == 0.0 ? y_lo : y_lo + sy * static_cast<double>(iy) / static_cast<double>(ny);
    }
};

/// What every candidate of the search inside one polygon is measured against.
struct PolygonSearch {
    const std::string& text;
    double text_height;
    double rotation;
    LabelCollisionIndex& collision_index;
    GeometryIndex* geometry_index;
    const FootprintFrame& frame;
    const SearchGrid& grid;
    const kal::geom::Prepared prepared;
    const Geometry boundary;
    // Every candidate is visited in order, as the rule has it, but one that
    // cannot be valid or cannot beat the best found is passed over by a bound:
    // the distance from the footprint's centre to the rings.  A footprint the
    // polygon covers keeps its centre at least half its shorter side from
    // them, and its clearance is at most that distance.  The bound is
    // 1-Lipschitz, so along a row the positions it rules out are skipped in
    // one step.  Passing over changes no result: the slack keeps every
    // candidate the exact tests could accept, and a position passed over
    // could not have won even where the rule would have tried it again.
    const SegmentDistance bound;
    // The lines that can meet a footprint inside the polygon (ascending);
    // per candidate only their edges the tree finds about the footprint are
    // looked at.
    const std::vector<std::size_t> near;
    const bool by_near_lines;
    // The box about the insert point that holds the footprint's frame box
    // grown by the margin of the edge test, with room for the rounding of
    // the turn into that frame: an edge out of it meets no such box.
    const kal::geom::Bounds reach_box;
    // The edges near one candidate, gathered anew for each.
    SegmentDistance near_edges;
    const double spacing;
    // No placed label meets the polygon's box: then none meets a footprint
    // inside the polygon, and the per-candidate test is not needed.
    const bool labels_near;

    bool is_near(std::size_t line) const {
        return std::binary_search(near.begin(), near.end(), line);
    }
};

/// The best candidate of one pass of the search, and a clearance some valid
/// candidate of the pass is known to reach.
struct PassState {
    std::set<std::pair<std::int64_t, std::int64_t>> tried;
    std::optional<std::pair<double, double>> best;
    double best_score = -1.0;
    std::optional<double> reached;

    std::optional<double> reach() const {
        if (best && reached) {
            return std::max(best_score, *reached);
        }
        return best ? std::optional<double>(best_score) : reached;
    }
};

/// Builds the footprint at the origin and its box in its own frame; nothing
/// when it cannot be built.
std::optional<FootprintFrame> footprint_frame(const Geometry& polygon, const std::string& text,
                                              double text_height, double rotation) {
    FootprintFrame f;
    try {
        const Geometry reference = label_footprint(0.0, 0.0, text, text_height, {rotation});
        const Coord centre = reference.centroid().coords().at(0);
        f.cx = centre.x;
        f.cy = centre.y;
        f.fb = reference.bounds();
        f.pb = polygon.bounds();
        const auto corners = reference.exterior_ring_coords();
        // The footprint in its own frame: the rule builds it unturned for
        // rotations within 1e-12 of a whole turn.
        const double turned = std::fmod(std::abs(rotation), 360.0) <= 1e-12 ? 0.0 : rotation;
        f.frame_cos = std::cos(turned * std::numbers::pi / 180.0);
        f.frame_sin = std::sin(turned * std::numbers::pi / 180.0);
        f.frame_box = {
            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const Coord& corner : corners) {
            const double u = corner.x * f.frame_cos + corner.y * f.frame_sin;
            const double v = -corner.x * f.frame_sin + corner.y * f.frame_cos;
            f.frame_box = {std::min(f.frame_box.minx, u), std::min(f.frame_box.miny, v),
                           std::max(f.frame_box.maxx, u), std::max(f.frame_box.maxy, v)};
        }
        if (corners.size() >= 3) {
            f.shorter_half =
                std::min(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y),
                         std::hypot(corners[2].x - corners[1].x, corners[2].y - corners[1].y)) /
                2.0;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return f;
}

/// The insert points whose footprint fits in the polygon's box; nothing when
/// the footprint is wider or taller than the box.
std::optional<InsertRange> insert_range(const FootprintFrame& f) {
    const double x_lo = f.pb.minx + (f.cx - f.fb.minx);
    const double x_hi = f.pb.maxx - (f.fb.maxx - f.cx);
    const double y_lo = f.pb.miny + (f.cy - f.fb.miny);
    const double y_hi = f.pb.maxy - (f.fb.maxy - f.cy);
    if (!(x_lo <= x_hi) || !(y_lo <= y_hi)) {
        return std::nullopt;
    }
    return InsertRange{x_lo, x_hi, y_lo, y_hi};
}

/// The positions tried before the grid: a point on the surface, the centroid
/// where the polygon contains it, the centre of the largest inscribed circle.
std::vector<Coord> special_positions(const Geometry& polygon, double text_height) {
    std::vector<Coord> special;
    try {
        const Geometry p = polygon.point_on_surface();
        if (!p.is_empty()) {
            special.push_back(p.coords().at(0));
        }
    } catch (const std::exception&) {
        // Each special position is optional: one that cannot be computed is left out.
    }
    try {
        const Geometry c = polygon.centroid();
        if (!c.is_empty() && polygon.contains(c)) {
            special.push_back(c.coords().at(0));
        }
    } catch (const std::exception&) {
        // Each special position is optional: one that cannot be computed is left out.
    }
    try {
        const double tolerance = std::max(0.05, std::min(0.25, 0.1 * text_height));
        special.push_back(polygon.maximum_inscribed_circle(tolerance).centre);
    } catch (const std::exception&) {
        // Each special position is optional: one that cannot be computed is left out.
    }
    return special;
}

/// Spreads the grid over the range at a quarter of the text height, coarser
/// where it would pass GRID_CAP positions.
SearchGrid search_grid(const InsertRange& range, double text_height) {
    const double sx = std::max(range.x_hi - range.x_lo, 0.0);
    const double sy = std::max(range.y_hi - range.y_lo, 0.0);
    double s = std::max(0.25 * text_height, 0.1);
    if (std::max((sx / s + 1.0) * (sy / s + 1.0), 1.0) > GRID_CAP && sx > 0.0 && sy > 0.0) {
        s = std::max(std::sqrt(sx * sy / GRID_CAP), s);
    }
    const auto nx = static_cast<long long>(std::max(std::ceil(sx / s), 1.0));
    const auto ny = static_cast<long long>(std::max(std::ceil(sy / s), 1.0));
    return SearchGrid{range.x_lo, range.y_lo, sx, sy, nx, ny};
}

/// The box about the insert point that holds the footprint's frame box grown
/// by the margin of the edge test.
kal::geom::Bounds reach_box_of(const FootprintFrame& f) {
    kal::geom::Bounds reach_box{
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const double u : {f.frame_box.minx - EDGE_MARGIN, f.frame_box.maxx + EDGE_MARGIN}) {
        for (const double v : {f.frame_box.miny - EDGE_MARGIN, f.frame_box.maxy + EDGE_MARGIN}) {
            const double dx = u * f.frame_cos - v * f.frame_sin;
            const double dy = u * f.frame_sin + v * f.frame_cos;
            reach_box = {std::min(reach_box.minx, dx), std::min(reach_box.miny, dy),
                         std::max(reach_box.maxx, dx), std::max(reach_box.maxy, dy)};
        }
    }
    return reach_box;
}

/// Prepares the polygon, its rings, the lines near it and the placed labels
/// about it for the tests of the candidates.
PolygonSearch prepare_search(const Geometry& polygon, const std::string& text, double text_height,
                             LabelCollisionIndex& collision_index, GeometryIndex* geometry_index,
                             double rotation, bool near_lines, const FootprintFrame& frame,
                             const SearchGrid& grid) {
    const bool by_near_lines = near_lines && geometry_index != nullptr;
    const kal::geom::Bounds& pb = frame.pb;
    return PolygonSearch{
        .text = text,
        .text_height = text_height,
        .rotation = rotation,
        .collision_index = collision_index,
        .geometry_index = geometry_index,
        .frame = frame,
        .grid = grid,
        .prepared = kal::geom::Prepared(polygon),
        .boundary = polygon.boundary(),
        .bound = SegmentDistance::of_rings(polygon),
        .near = by_near_lines ? geometry_index->lines_near(pb) : std::vector<std::size_t>{},
        .by_near_lines = by_near_lines,
        .reach_box = reach_box_of(frame),
        .near_edges = SegmentDistance{},
        .spacing = grid.sx == 0.0 ? 0.0 : grid.sx / static_cast<double>(grid.nx) * (1.0 + 1e-9),
        .labels_near = collision_index.has_footprint_collision(
            kal::geom::box(pb.minx, pb.miny, pb.maxx, pb.maxy)),
    };
}

/// The distance from the rings below which a candidate cannot beat the
/// clearance reached: the footprint holds the disc of half its shorter side
/// about its centre, so its clearance is at most the centre's distance less
/// that.
double threshold(const PolygonSearch& search, const PassState& state) {
    return search.frame.shorter_half - SEARCH_SLACK + std::max(0.0, state.reach().value_or(0.0));
}

/// Whether the footprint's own distance from the rings is below the
/// clearance reached by more than the slack, which rules the candidate out.
bool outclassed(const PolygonSearch& search, const PassState& state, double px, double py) {
    const auto r = state.reach();
    if (!r) {
        return false;
    }
    const double enough = *r - SEARCH_SLACK;
    const FootprintFrame& f = search.frame;
    return search.bound.to_box(px - f.cx, py - f.cy, f.frame_cos, f.frame_sin, f.frame_box,
                               enough) < enough;
}

/// The clearance of a valid candidate, nothing for an invalid one.
std::optional<double> score_candidate(PolygonSearch& search, bool avoid_linework, double px,
                                      double py) {
    const FootprintFrame& f = search.frame;
    GeometryIndex* const geometry_index = search.geometry_index;
    const double ax = px - f.cx;
    const double ay = py - f.cy;
    // The lines near the polygon decide most candidates in the footprint's
    // own frame; only a close call goes to the exact test.
    bool near_line = false;
    if (avoid_linework && search.by_near_lines && !search.near.empty()) {
        search.near_edges.clear();
        const kal::geom::Bounds& reach_box = search.reach_box;
        for (const GeometryIndex::Edge* edge : geometry_index->edges_near(
                 {ax + reach_box.minx - EDGE_ROOM, ay + reach_box.miny - EDGE_ROOM,
                  ax + reach_box.maxx + EDGE_ROOM, ay + reach_box.maxy + EDGE_ROOM})) {
            if (search.is_near(edge->line)) {
                search.near_edges.add(edge->a, edge->b);
            }
        }
        const int verdict =
            search.near_edges.meets_box(ax, ay, f.frame_cos, f.frame_sin, f.frame_box, EDGE_MARGIN);
        if (verdict == 1) {
            return std::nullopt;
        }
        near_line = verdict == 2;
    }
    // The rings decide most containment tests the same way: one crossing the
    // footprint leaves part of it outside; with none near it the footprint
    // lies inside exactly when its centre does.
    const int rings = search.bound.meets_box(ax, ay, f.frame_cos, f.frame_sin, f.frame_box, 1e-7);
    if (rings == 1 || (rings == 0 && !search.bound.encloses(px, py))) {
        return std::nullopt;
    }
    std::optional<Geometry> footprint;
    try {
        footprint.emplace(
            label_footprint(ax, ay, search.text, search.text_height, {search.rotation}));
        if (rings == 2 && !search.prepared.covers(*footprint)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // A footprint that cannot be built or tested is no candidate.
        return std::nullopt;
    }
    if (search.labels_near && search.collision_index.has_footprint_collision(*footprint)) {
        return std::nullopt;
    }
    if (avoid_linework && geometry_index != nullptr) {
        if (!search.by_near_lines) {
            if (geometry_index->label_overlaps_geometry(ax, ay, search.text, search.text_height,
                                                        {search.rotation})) {
                return std::nullopt;
            }
        } else if (near_line) {
            for (const std::size_t k : geometry_index->lines_near(footprint->bounds())) {
                if (search.is_near(k) && geometry_index->lines()[k].intersects(*footprint)) {
                    return std::nullopt;
                }
            }
        }
    }
    return search.boundary.distance(*footprint);
}

/// Scores a candidate not tried yet in this pass and keeps it when it beats
/// the best one.
void evaluate_candidate(PolygonSearch& search, PassState& state, bool avoid_linework, double px,
                        double py) {
    const double ax = px - search.frame.cx;
    const double ay = py - search.frame.cy;
    const std::pair key{static_cast<std::int64_t>(std::nearbyint(ax * 1000000.0)),
                        static_cast<std::int64_t>(std::nearbyint(ay * 1000000.0))};
    if (!state.tried.insert(key).second) {
        return;
    }
    const auto score = score_candidate(search, avoid_linework, px, py);
    if (score && *score > state.best_score) {
        state.best_score = *score;
        state.best = std::pair{ax, ay};
    }
}

/// Before the scan in its order, tries a few positions of a coarse grid with
/// the most room, only to learn a clearance that a valid candidate reaches:
/// every candidate short of it is passed over.
void learn_reached_clearance(PolygonSearch& search, PassState& state, bool avoid_linework) {
    const SearchGrid& grid = search.grid;
    if ((grid.nx + 1) * (grid.ny + 1) <= 64) {
        return;
    }
    std::vector<std::pair<double, Coord>> coarse;
    const long long step_x = std::max<long long>(1, grid.nx / 8);
    const long long step_y = std::max<long long>(1, grid.ny / 8);
    for (long long iy = 0; iy <= grid.ny; iy += step_y) {
        for (long long ix = 0; ix <= grid.nx; ix += step_x) {
            const Coord point{grid.column_x(ix), grid.row_y(iy)};
            const double b = search.bound(point.x, point.y);
            if (b >= search.frame.shorter_half - SEARCH_SLACK) {
                coarse.emplace_back(b, point);
            }
        }
    }
    std::stable_sort(coarse.begin(), coarse.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; k < coarse.size() && k < 6; ++k) {
        if (const auto score =
                score_candidate(search, avoid_linework, coarse[k].second.x, coarse[k].second.y)) {
            state.reached = *score;
            break;
        }
    }
}

/// Evaluates the special positions the bound does not rule out.
void try_special_positions(PolygonSearch& search, PassState& state, bool avoid_linework,
                           const std::vector<Coord>& special) {
    for (const Coord& point : special) {
        if (search.bound(point.x, point.y) >= threshold(search, state) &&
            !outclassed(search, state, point.x, point.y)) {
            evaluate_candidate(search, state, avoid_linework, point.x, point.y);
        }
    }
}

/// Scans the grid row by row, skipping along a row the columns the bound
/// rules out.
void scan_grid(PolygonSearch& search, PassState& state, bool avoid_linework) {
    const SearchGrid& grid = search.grid;
    for (long long iy = 0; iy <= grid.ny; ++iy) {
        const double y = grid.row_y(iy);
        for (long long ix = 0; ix <= grid.nx;) {
            const double x = grid.column_x(ix);
            const double b = search.bound(x, y);
            const double t = threshold(search, state);
            if (b >= t) {
                if (!outclassed(search, state, x, y)) {
                    evaluate_candidate(search, state, avoid_linework, x, y);
                }
                ++ix;
                continue;
            }
            // The next columns lie within k spacings: their bound is below t too.
            if (search.spacing == 0.0) {
                break;
            }
            const double room = (t - b) * (1.0 - 1e-9) / search.spacing;
            ix += std::max<long long>(1, static_cast<long long>(std::ceil(room)));
        }
    }
}

/// One pass of the search, avoiding the linework or not: the best insert
/// offset it finds, if any.
std::optional<std::pair<double, double>>
search_pass(PolygonSearch& search, const std::vector<Coord>& special, bool avoid_linework) {
    PassState state;
    learn_reached_clearance(search, state, avoid_linework);
    try_special_positions(search, state, avoid_linework, special);
    scan_grid(search, state, avoid_linework);
    return state.best;
}

/// `find_free_in_polygon_with_geom`; with `near_lines` (and an index of
/// linework) the edges of the lines near the polygon that the index's tree
/// finds around each footprint decide most candidates, in the footprint's
/// own frame.
std::optional<std::pair<double, double>>
search_free_in_polygon(const Geometry& polygon, const std::string& text, double text_height,
                       LabelCollisionIndex& collision_index, GeometryIndex* geometry_index,
                       double rotation, bool near_lines) {
    const std::optional<FootprintFrame> frame =
        footprint_frame(polygon, text, text_height, rotation);
    if (!frame) {
        return std::nullopt;
    }
    const std::optional<InsertRange> range = insert_range(*frame);
    if (!range) {
        return std::nullopt;
    }
    const std::vector<Coord> special = special_positions(polygon, text_height);
    const SearchGrid grid = search_grid(*range, text_height);
    PolygonSearch search = prepare_search(polygon, text, text_height, collision_index,
                                          geometry_index, rotation, near_lines, *frame, grid);
    for (const bool avoid_linework : {true, false}) {
        if (auto best = search_pass(search, special, avoid_linework)) {
            return best;
        }
    }
    return std::nullopt;
}

/// The labels the decluttering takes up, in drawing order: active texts with
/// text, other than labels of utility lines, that meet a placed label (their
/// own footprints aside) or the linework.
std::vector<EntityPtr> colliding_labels(const std::vector<EntityPtr>& entities,
                                        LabelCollisionIndex& index, GeometryIndex& linework) {
    std::vector<EntityPtr> colliding;
    for (const EntityPtr& label : entities) {
        if (!is_active_for_cartography(label.get()) || !is_text_label(*label) ||
            label->points.empty() || label->text_content.empty() || is_line_label(*label)) {
            continue;
        }
        const auto [x, y] = label->points.front();
        if (has_any_collision(x, y, label->text_content, label->text_height, label->text_rotation,
                              index, {&linework, label})) {
            colliding.push_back(label);
        }
    }
    return colliding;
}

class Declutter {
public:
    Declutter(const std::vector<EntityPtr>& entities, const Geometry& extent,
              LabelCollisionIndex& index, const DeclutterLabelsOptions& options)
        : m_entities(entities), m_extent(extent), m_index(index), m_options(options),
          m_parents(entities) {}

    DeclutterResult run() {
        m_linework.add_from_entities(m_entities, {true});
        const std::vector<EntityPtr> colliding = colliding_labels(m_entities, m_index, m_linework);
        DeclutterResult result;
        if (colliding.empty()) {
            return result;
        }
        index_lines();
        const auto n = static_cast<long long>(colliding.size());
        for (std::size_t i = 0; i < colliding.size(); ++i) {
            if (m_options.progress && i % PROGRESS_EVERY == 0) {
                m_options.progress(static_cast<long long>(i), n);
            }
            resolve(colliding[i], result);
        }
        return result;
    }

private:
    bool collides(double x, double y, const Entity& label, double rotation,
                  const FootprintOwner& ignore = {}) {
        return has_any_collision(x, y, label.text_content, label.text_height, rotation, m_index,
                                 {&m_linework, ignore});
    }

    void index_lines() {
        for (const EntityPtr& e : m_entities) {
            if (!is_active_for_cartography(e.get()) || !is_line_type(*e) || e->is_decoration ||
                e->gml_code.empty()) {
                continue;
            }
            std::optional<Geometry> line = entity_to_geometry(*e);
            if (line && line->type_id() == kal::geom::GeometryType::LineString &&
                line->length() > MIN_SLIDE_LINE_LENGTH) {
                m_lines[e->gml_code].push_back(std::move(*line));
            }
        }
    }

    void resolve(const EntityPtr& label, DeclutterResult& result) {
        const std::string& code = label->gml_code;
        const std::string& text = label->text_content;
        const double h = label->text_height;
        const double own_rotation = label->text_rotation;
        double r = own_rotation;
        const auto [x, y] = label->points.front();
        std::optional<std::pair<double, double>> moved_to;
        const FootprintOwner owner = label;

        m_index.remove_owner(owner);
        if (!collides(x, y, *label, r) || code.starts_with("GES_Rzedna")) {
            m_index.register_label(x, y, text, h, {r, owner});
            return;
        }
        if (EGIB_SURFACE_CODES().contains(code) || code == "OTBU") {
            moved_to = surface_rule(*label, r, result);
        } else if (MOVABLE_LINE_CODES().contains(code)) {
            moved_to = slide_rule(*label, r);
        } else if (POINT_CODES().contains(code)) {
            moved_to = offsets_rule(*label, POINT_OFFSETS);
            if (!moved_to) {
                moved_to = std::pair{x + h, y + h};
            }
        } else {
            moved_to = offsets_rule(*label, GENERAL_OFFSETS);
        }

        if (moved_to && (std::abs(moved_to->first - x) > MIN_MOVE ||
                         std::abs(moved_to->second - y) > MIN_MOVE)) {
            const auto [nx, ny] = *moved_to;
            label->points = {{nx, ny}};
            label->text_rotation = r;
            // The moved label's cached box is stale, and a stored label
            // position follows the insertion point.
            label->invalidate_bbox();
            if (label->gml_attributes.is_map() &&
                label->gml_attributes.find("label_position") != nullptr) {
                label->gml_attributes.set("label_position",
                                          kal::Value::list({kal::Value(ny), kal::Value(nx)}));
            }
            m_index.register_label(nx, ny, text, h, {r, owner});
            ++result.moved;
        } else {
            // Not moved: the label is registered as it is drawn.
            m_index.register_label(x, y, text, h, {own_rotation, owner});
        }
    }

    std::optional<std::pair<double, double>> surface_rule(const Entity& label, double& r,
                                                          DeclutterResult& result) {
        const Geometry* parent = m_parents.find(label);
        if (parent == nullptr) {
            return std::nullopt;
        }
        const std::string& text = label.text_content;
        const double h = label.text_height;
        if (auto inside = search_free_in_polygon(*parent, text, h, m_index, &m_linework, r, true)) {
            return inside;
        }
        if (label.gml_code != "EGDE" || !crosses_extent(*parent)) {
            return std::nullopt;
        }
        std::optional<std::pair<double, double>> outside;
        try {
            const Geometry part = parent->intersection(m_extent);
            if (part.is_empty()) {
                return std::nullopt;
            }
            const Coord c = part.centroid().coords().at(0);
            outside =
                find_pos_outside_extent({c.x, c.y}, m_extent, text, h, m_index, {&m_linework});
            if (outside) {
                // Tested unrotated outside the extent, and so underlined by its leader.
                r = 0.0;
                result.leaders.push_back(create_odnosnik(outside->first, outside->second, text, h,
                                                         c.x, c.y, label.gml_code));
            }
        } catch (const std::exception&) {
            // No place outside the extent: the rule finds nothing and the label stays where it is.
        }
        return outside;
    }

    bool crosses_extent(const Geometry& parent) {
        try {
            if (!m_grown_extent) {
                m_grown_extent.emplace(m_extent.buffer(CROSSING_BUFFER));
            }
            return !m_grown_extent->covers(parent);
        } catch (const std::exception&) {
            // Cover not decided: counted as not crossing, so the label is not led outside.
            return false;
        }
    }

    std::optional<std::pair<double, double>> slide_rule(const Entity& label, double& r) {
        const auto found = m_lines.find(label.gml_code);
        if (found == m_lines.end()) {
            return std::nullopt;
        }
        NearestGeometries& lines = found->second;
        const auto [x, y] = label.points.front();
        const auto nearest = lines.nearest(x, y);
        if (!nearest) {
            return std::nullopt;
        }
        const Geometry& line = lines.items()[*nearest];
        const Coord foot = line.interpolate(line.project(kal::geom::point(x, y))).coords().at(0);
        const double dx = x - foot.x;
        const double dy = y - foot.y;
        for (const double t : SLIDE_STATIONS) {
            try {
                const Coord p = line.interpolate_normalized(t).coords().at(0);
                const double a = line_angle_at_point(line, t);
                if (!collides(p.x + dx, p.y + dy, label, a)) {
                    r = a;
                    return std::pair{p.x + dx, p.y + dy};
                }
            } catch (const std::exception&) {
                // A station that cannot be measured is passed over; the next one is tried.
            }
        }
        return std::nullopt;
    }

    template <std::size_t N>
    std::optional<std::pair<double, double>>
    offsets_rule(const Entity& label, const std::pair<double, double> (&offsets)[N]) {
        const auto [x, y] = label.points.front();
        const double h = label.text_height;
        for (const auto& [ox, oy] : offsets) {
            if (!collides(x + ox * h, y + oy * h, label, label.text_rotation)) {
                return std::pair{x + ox * h, y + oy * h};
            }
        }
        return std::nullopt;
    }

    const std::vector<EntityPtr>& m_entities;
    const Geometry& m_extent;
    LabelCollisionIndex& m_index;
    const DeclutterLabelsOptions& m_options;
    GeometryIndex m_linework;
    ParentPolygonFinder m_parents;
    // By object code: the lines labels slide along, in drawing order.
    std::map<std::string, NearestGeometries, std::less<>> m_lines;
    std::optional<Geometry> m_grown_extent;
};

} // namespace

DeclutterResult declutter_labels(const std::vector<EntityPtr>& entities, const Geometry& extent,
                                 LabelCollisionIndex& collision_index,
                                 const DeclutterLabelsOptions& options) {
    return Declutter(entities, extent, collision_index, options).run();
}

long long count_colliding_labels(const std::vector<EntityPtr>& entities) {
    LabelCollisionIndex index;
    index.add_from_entities(entities);
    GeometryIndex linework;
    linework.add_from_entities(entities, {true});
    return static_cast<long long>(colliding_labels(entities, index, linework).size());
}

SheetLabelRoad declutter_sheet_labels(const std::vector<EntityPtr>& entities,
                                      const Geometry& extent, const DeclutterProgress& progress) {
    SheetLabelRoad road;
    road.first = normalize_surface_labels_to_polygons(entities);
    LabelCollisionIndex index;
    index.add_from_entities(road.first.entities);
    road.declutter = declutter_labels(road.first.entities, extent, index, {progress});
    road.second = normalize_surface_labels_to_polygons(
        road.first.entities, {.collision_index = &index,
                              .clone_on_move = false,
                              .remove_orphans = false,
                              .enforce_statuses = std::set<std::string>{"new", "modified"}});
    return road;
}

std::optional<std::pair<double, double>>
find_free_in_polygon_with_geom(const Geometry& polygon, const std::string& text, double text_height,
                               LabelCollisionIndex& collision_index, GeometryIndex* geometry_index,
                               const FindFreeInPolygonWithGeomOptions& options) {
    return search_free_in_polygon(polygon, text, text_height, collision_index, geometry_index,
                                  options.rotation, false);
}

} // namespace kal::sketchboard::window_cutter
