// The marks along BDOT500 lines: fence dots, barrier circles, the beaks of
// cable cars, sleepers, cableway squares, gate and wicket arcs and the ticks
// of slope walls.  Every length is fixed for the 1:500 map and scaled at use;
// the 0.01 and 0.001 guards are drawing units.

#include "sketchboard/feature_bridge/detail/linear_marks.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

// Builds small circles, lines and polylines placed along a route, taking sizes through the
// importer's _scale_500. Two walkers place the repeated marks: stations_per_segment starts its
// spacing afresh on each segment, while along_whole_line carries it across vertices. Both check
// the estimated number of marks first, so a route gets its full run or nothing. The end, gate and
// wicket marks skip the walkers and work from the first or last points. A route of fewer than two
// points gives an empty list. Point order within a mark matters, because the curved form in
// linear_dispatch.cpp anchors on it.
const double OTSW_SHAPE_ROTATION_DEG =
    180.0 + std::asin(0.7499999999999999) * 180.0 / std::numbers::pi;

namespace {

/// One segment's vector, length, unit direction and left normal.
struct Frame {
    double x1 = 0.0;
    double y1 = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    double length = 0.0;
    double ux = 0.0;
    double uy = 0.0;
    double nx() const { return -uy; }
    double ny() const { return ux; }
};

// Two equal points leave the unit direction at (0, 0) instead of dividing by zero, so callers must
// test length before they rely on the direction or normal.
Frame frame(const PointXY& a, const PointXY& b) {
    Frame f;
    f.x1 = a.first;
    f.y1 = a.second;
    f.dx = b.first - a.first;
    f.dy = b.second - a.second;
    f.length = std::sqrt(f.dx * f.dx + f.dy * f.dy);
    if (f.length > 0.0) {
        f.ux = f.dx / f.length;
        f.uy = f.dy / f.length;
    }
    return f;
}

// The opaque flag is touched only when asked for; otherwise it stays as new_entity set it.
EntityPtr circle(const std::string& layer, int color, const PointXY& centre, double radius,
                 int fill_color, bool opaque) {
    EntityPtr c = new_entity("CIRCLE", layer, color);
    c->points = {centre};
    c->radius = radius;
    c->fill_color = fill_color;
    if (opaque) {
        c->fill_opaque = true;
    }
    return c;
}

EntityPtr line(const std::string& layer, int color, const PointXY& a, const PointXY& b,
               int lineweight) {
    EntityPtr l = new_entity("LINE", layer, color);
    l->points = {a, b};
    l->lineweight = lineweight;
    return l;
}

/// The 13 vertices of a 60-degree arc of radius r about c from angle a0.
EntityPtr sixty_degree_arc(const std::string& layer, int color, double cx, double cy, double r,
                           double a0) {
    constexpr double sweep = std::numbers::pi / 3.0;
    EntityPtr arc = new_entity("LWPOLYLINE", layer, color);
    // Twelve steps of 5 degrees give 13 vertices with both ends included. The arc is stored as
    // plain vertices without bulges, so moving its points is enough to move the shape.
    for (int i = 0; i <= 12; ++i) {
        const double a = a0 + (static_cast<double>(i) / 12.0) * sweep;
        arc->points.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    arc->is_closed = false;
    arc->lineweight = 18;
    return arc;
}

/// The positions of a run of marks every `spacing` along `length`, roughly.
double marks_along(double length, double spacing) { return length / spacing; }

/// Positions every `spacing` from spacing / 2 along each segment of at least
/// 0.01 on its own; `on_station(frame, x, y)` is called for each, segment by
/// segment.  None when there would be more than the importer's bound.
template <typename F>
void stations_per_segment(const GmlFileImporter& importer, const Points& points, double spacing,
                          F&& on_station) {
    // The estimate covers the whole route before the first callback, so a refused route leaves no
    // partial run. It is a quotient, not an exact count: 10 / 3.5 gives about 2.86 where three
    // marks fit.
    double count = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        count += marks_along(frame(points[i], points[i + 1]).length, spacing);
    }
    if (!importer._marks_within_bound(count)) {
        return;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Frame f = frame(points[i], points[i + 1]);
        // Skipping short segments also keeps the division by f.length below away from zero.
        if (f.length < 0.01) {
            continue;
        }
        // What is left of a segment is not carried over. With spacing 3.5, a segment of 10 has
        // marks at 1.75, 5.25 and 8.75, and one of 1.75 or shorter has none.
        for (double d = spacing * 0.5; d < f.length; d += spacing) {
            const double t = d / f.length;
            on_station(f, f.x1 + t * f.dx, f.y1 + t * f.dy);
        }
    }
}

/// Positions every `spacing` from spacing / 2 along the given segments taken
/// as one line, walked with a single forward index; `on_segment(frame, t)`
/// is called for each.  A segment of length `short_length` or less puts its
/// positions at t = 0.  None when there would be more than the importer's bound.
template <typename F>
void along_whole_line(const GmlFileImporter& importer, const std::vector<Frame>& segments,
                      double total, double spacing, double short_length, F&& on_segment) {
    if (!importer._marks_within_bound(marks_along(total, spacing))) {
        return;
    }
    // With segments of 5 and 10 and spacing 7.5, the first position 3.75 falls on segment 0 at t =
    // 0.75; the next, 11.25, moves on to segment 1 with start = 5 and gives t = 0.625.
    double d = spacing * 0.5;
    std::size_t k = 0;
    double start = 0.0;
    // The index test is needed beside d < total, because rounding in the summed lengths could
    // otherwise step past the last segment.
    while (d < total && k < segments.size()) {
        const Frame& s = segments[k];
        // Moves to the next segment without advancing d, so one long spacing can pass over several
        // short segments. A position exactly on a vertex stays with the earlier segment, at t = 1.
        if (d > start + s.length) {
            start += s.length;
            ++k;
            continue;
        }
        // The length test guards the division; a position on a too-short segment is put at its
        // start.
        const double t = s.length > short_length ? (d - start) / s.length : 0.0;
        on_segment(s, t);
        d += spacing;
    }
}

} // namespace

EntityList generate_fence_dots(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    const double r = importer._scale_500(0.175);
    const double s = importer._scale_500(7.5);
    std::vector<Frame> segments;
    segments.reserve(points.size() - 1);
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        segments.push_back(frame(points[i], points[i + 1]));
        total += segments.back().length;
    }
    // Short segments stay in the list and count towards the total, so the walker needs the 0.001
    // limit. The dots are filled with the line's own colour.
    along_whole_line(importer, segments, total, s, 0.001, [&](const Frame& f, double t) {
        out.push_back(
            circle(layer, color_aci, {f.x1 + t * f.dx, f.y1 + t * f.dy}, r, color_aci, false));
    });
    return out;
}

EntityList generate_barrier_circles(const GmlFileImporter& importer, const Points& points,
                                    const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    const double r = importer._scale_500(0.175);
    const double s = importer._scale_500(3.5);
    stations_per_segment(importer, points, s, [&](const Frame&, double x, double y) {
        // These circles take fill 255 with the opaque flag, unlike the fence dots, which use the
        // line colour and leave the flag alone.
        out.push_back(circle(layer, color_aci, {x, y}, r, 255, true));
    });
    return out;
}

EntityList generate_otkz_beaks(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    const double along = importer._scale_500(0.265);
    const double perp = importer._scale_500(0.425);
    // Draws two strokes from the tip to points shifted outward along the line and spread to both
    // sides. At unit scale, a line starting at (0, 0) and heading east gets strokes to (-0.265,
    // 0.425) and (-0.265, -0.425). The tip must stay the first point of both, as the curved form
    // anchors on it.
    const auto beak = [&](const PointXY& tip_of, const Frame& f, double sign) {
        const double bx = tip_of.first + sign * along * f.ux;
        const double by = tip_of.second + sign * along * f.uy;
        out.push_back(line(layer, color_aci, tip_of, {bx + perp * f.nx(), by + perp * f.ny()}, 35));
        out.push_back(line(layer, color_aci, tip_of, {bx - perp * f.nx(), by - perp * f.ny()}, 35));
    };
    // The two ends are judged apart: an end segment of 0.01 or less loses its own beak while the
    // other end can still have one.
    const Frame first = frame(points[0], points[1]);
    if (first.length > 0.01) {
        beak(points[0], first, -1.0);
    }
    const std::size_t n = points.size();
    // On a two-point route this is the same segment as first, so the line gets a beak at both
    // ends.
    const Frame last = frame(points[n - 2], points[n - 1]);
    if (last.length > 0.01) {
        beak(points[n - 1], last, 1.0);
    }
    return out;
}

EntityList generate_otkt_sleepers(const GmlFileImporter& importer, const Points& points,
                                  const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    // Half of the 1.5 mark length, since a sleeper reaches equally far to both sides of the axis.
    const double half_len = importer._scale_500(1.5) * 0.5;
    const double spacing = importer._scale_500(15.0);
    std::vector<Frame> usable;
    double cumulative = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Frame f = frame(points[i], points[i + 1]);
        // Dropped segments add nothing to the running length, so the spacing carries on as if they
        // were not there.
        if (f.length < 0.01) {
            continue;
        }
        usable.push_back(f);
        cumulative += f.length;
    }
    // The list holds no segment shorter than 0.01, so a short limit of 0.0 is enough to keep the
    // walker's division valid.
    along_whole_line(importer, usable, cumulative, spacing, 0.0, [&](const Frame& f, double t) {
        const double cx = f.x1 + t * f.dx;
        const double cy = f.y1 + t * f.dy;
        out.push_back(line(layer, color_aci, {cx - half_len * f.nx(), cy - half_len * f.ny()},
                           {cx + half_len * f.nx(), cy + half_len * f.ny()}, 35));
    });
    return out;
}

EntityList generate_cableway_squares(const GmlFileImporter& importer, const Points& points,
                                     const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    // This is half the side: at unit scale the squares are 0.6 wide and 1.6 apart, which leaves
    // gaps of 1.0 with the first centre at 0.8.
    const double h = importer._scale_500(0.3);
    const double spacing = importer._scale_500(1.6);
    stations_per_segment(importer, points, spacing, [&](const Frame& f, double cx, double cy) {
        const double ax = h * f.ux;
        const double ay = h * f.uy;
        const double lx = h * f.nx();
        const double ly = h * f.ny();
        EntityPtr square = new_entity("LWPOLYLINE", layer, color_aci);
        // The corners run front left, back left, back right, front right, so the outline does not
        // cross itself and turns with the segment.
        square->points = {{cx + ax + lx, cy + ay + ly},
                          {cx - ax + lx, cy - ay + ly},
                          {cx - ax - lx, cy - ay - ly},
                          {cx + ax - lx, cy + ay - ly}};
        square->is_closed = true;
        square->lineweight = 18;
        square->fill_color = 255;
        square->fill_opaque = true;
        out.push_back(square);
    });
    return out;
}

EntityList generate_gate_arcs(const GmlFileImporter& importer, const Points& points,
                              const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    const PointXY& p0 = points.front();
    const PointXY& pn = points.back();
    // The middle is taken on the straight chord between the first and last points; vertices in
    // between play no part. If both ends coincide, the length test below returns no arcs.
    const double mx = (p0.first + pn.first) / 2.0;
    const double my = (p0.second + pn.second) / 2.0;
    const double dx = pn.first - p0.first;
    const double dy = pn.second - p0.second;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.01) {
        return out;
    }
    const double r = importer._scale_500(0.75);
    const double ux = dx / length;
    const double uy = dy / length;
    const double theta = std::atan2(uy, ux);
    constexpr double sweep = std::numbers::pi / 3.0;
    // The centre lies r behind the middle, and the sweep ends at angle theta, which is the middle
    // point itself.
    out.push_back(sixty_degree_arc(layer, color_aci, mx - r * ux, my - r * uy, r, theta - sweep));
    // The centre lies r ahead, and the sweep starts at the middle. Heading east with r = 1 and the
    // middle at (0, 0), the outer ends are (-0.5, -0.866) and (0.5, -0.866), both to the right of
    // the route.
    out.push_back(
        sixty_degree_arc(layer, color_aci, mx + r * ux, my + r * uy, r, theta + std::numbers::pi));
    return out;
}

EntityList generate_wicket_arc(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    const PointXY& p0 = points[0];
    // The wicket looks at the first segment alone, so a first segment under 0.01 gives no arc
    // however long the route is.
    const double dx = points[1].first - p0.first;
    const double dy = points[1].second - p0.second;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 0.01) {
        return out;
    }
    const double r = importer._scale_500(0.75);
    const double ux = dx / length;
    const double uy = dy / length;
    // The arc starts on the first point, since its centre is r ahead and the start angle looks
    // straight back, and then swings to the right of the route.
    out.push_back(sixty_degree_arc(layer, color_aci, p0.first + r * ux, p0.second + r * uy, r,
                                   std::atan2(uy, ux) + std::numbers::pi));
    return out;
}

EntityList generate_otsw_ticks(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci) {
    EntityList out;
    if (points.size() < 2) {
        return out;
    }
    const double tick = importer._scale_500(0.4);
    const double spacing = importer._scale_500(5.0);
    // The angle is about 228.6 degrees, so a tick leans back and to the right. For a segment
    // heading east at unit scale, the 0.4 tick ends about 0.265 behind and 0.3 to the right of its
    // foot.
    const double turn = OTSW_SHAPE_ROTATION_DEG * std::numbers::pi / 180.0;
    stations_per_segment(importer, points, spacing, [&](const Frame& f, double px, double py) {
        const double angle = std::atan2(f.dy, f.dx) + turn;
        // The foot on the line comes first, because the curved form takes the first point as the
        // anchor.
        out.push_back(line(layer, color_aci, {px, py},
                           {px + std::cos(angle) * tick, py + std::sin(angle) * tick}, 18));
    });
    return out;
}

} // namespace kal::sketchboard::feature_bridge::detail
