#pragma once

// Stand-in of the host's module `sketchboard.arc_vertices`: polylines whose
// segments may be circular arcs, in the bulge form of DXF polylines.  Bulge
// i belongs to the segment from point i to point i + 1: zero for a straight
// segment, otherwise tan(sweep / 4) with a positive value for an arc whose
// angle increases along it (counter-clockwise in the points' own axes).
//
// The functions work in whatever axis order the points come in; a centre or
// a point they return is in the same order.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::arc_vertices {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.arc_vertices";

using Point = std::pair<double, double>;

/// The arc of one segment: centre, radius, signed sweep and start angle
/// (radians).  A point at angle t lies at (c1 + r cos t, c2 + r sin t).
struct Arc {
    double c1 = 0.0;
    double c2 = 0.0;
    double radius = 0.0;
    double sweep = 0.0;
    double start_angle = 0.0;
};

/// One segment of a path: its end points, its arc (absent for a straight
/// segment), its length and the distance along the path at which it starts.
struct PathSegment {
    Point start;
    Point end;
    std::optional<Arc> arc;
    double length = 0.0;
    double offset = 0.0;
};

/// `arc_center_and_angles`: the arc from `start` to `end` with the bulge,
/// or nothing for a straight segment (a bulge of zero or coincident ends).
std::optional<Arc> arc_center_and_angles(const Point& start, const Point& end, double bulge);

/// `bulge_segment_points`: the points of the arc of one bulged segment that
/// follow `start`, ending with `end` itself, spaced by about `angle_step`
/// radians (at least one chord).  A straight segment gives [end].
std::vector<Point> bulge_segment_points(const Point& start, const Point& end, double bulge,
                                        double angle_step);

/// `arcstring_bulges`: the bulges of a chain of three-point arcs (points 0-1-2,
/// 2-3-4, ...): each point keeps its place, and both halves of an arc get
/// the bulge of their own part of the circle.  One value per point, the last
/// one 0; a collinear triple or a point left over gives straight segments.
std::vector<double> arcstring_bulges(const std::vector<Point>& points);

/// `gml_segmented_polyline_points_and_bulges`: the polyline of GML curve
/// segment records (maps with "type" -- "LineStringSegment", "ArcString",
/// "Arc" -- and "coords", a list of coordinate pairs), joined end to start
/// (a repeated joint point is kept once).  One bulge per point, the last one
/// 0.  Records that are not maps or have no coordinates are skipped;
/// kal::ValueError for a coordinate that is not a pair of numbers.
std::pair<std::vector<Point>, std::vector<double>>
gml_segmented_polyline_points_and_bulges(const kal::Value& segment_maps);

/// `expanded_polyline_points`: the vertices of the polyline (closed: with
/// the segment from the last vertex back to the first) with every bulged
/// segment replaced by points on its arc, no chord deviating from the arc by
/// more than `max_sagitta`; the given vertices stay as they are.  Missing
/// bulges count as 0.  kal::ValueError for a `max_sagitta` that is not positive.
std::vector<Point> expanded_polyline_points(const std::vector<Point>& points,
                                            const std::vector<double>& bulges, bool closed,
                                            double max_sagitta);

/// `trim_closed_duplicate_with_bulges`: a closed polyline given with its
/// first point repeated at the end loses that last point (within 1e-9 on
/// each axis); the bulges are cut or padded with 0 to one per point left.
std::pair<std::vector<Point>, std::vector<double>>
trim_closed_duplicate_with_bulges(const std::vector<Point>& points,
                                  const std::vector<double>& bulges);

/// Where a walk along a path last found its segment.  A caller that asks
/// for many distances in about increasing order keeps one cursor for them
/// all, so each search starts where the last one ended.
struct PathCursor {
    std::size_t segment = 0;
};

/// `PolylineArcPath`: an open path through the points with the bulges
/// (missing bulges count as 0).
class PolylineArcPath {
public:
    PolylineArcPath(const std::vector<Point>& points, const std::vector<double>& bulges);

    /// The segments in path order.
    const std::vector<PathSegment>& segments() const noexcept { return m_segments; }
    /// The length of the whole path.
    double length() const noexcept { return m_length; }
    /// The point at distance `s` along the path (clamped to [0, length]) and
    /// the unit tangent in the direction of travel there.  kal::ValueError
    /// for a path without length.
    std::pair<Point, Point> point_tangent(double s) const;
    /// The same answer as point_tangent(s), its segment searched from the
    /// cursor's (back or forward) and the cursor left on it.
    std::pair<Point, Point> point_tangent(double s, PathCursor& cursor) const;

private:
    /// The point and tangent at the clamped distance `at` on one segment.
    std::pair<Point, Point> point_on(const PathSegment& segment, double at) const;

    std::vector<PathSegment> m_segments;
    double m_length = 0.0;
};

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual std::pair<std::vector<Point>, std::vector<double>>
    gml_segmented_polyline_points_and_bulges(const kal::Value& segment_maps) const = 0;
    virtual PolylineArcPath make_path(const std::vector<Point>& points,
                                      const std::vector<double>& bulges) const = 0;
    /// `arc_center_and_angles` and `bulge_segment_points` as the module offers them.
    virtual std::optional<Arc> arc_center_and_angles(const Point& start, const Point& end,
                                                     double bulge) const {
        return arc_vertices::arc_center_and_angles(start, end, bulge);
    }
    virtual std::vector<Point> bulge_segment_points(const Point& start, const Point& end,
                                                    double bulge, double angle_step) const {
        return arc_vertices::bulge_segment_points(start, end, bulge, angle_step);
    }
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::arc_vertices
