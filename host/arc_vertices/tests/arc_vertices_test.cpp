/*
 * Checks bulge and arc geometry against circles whose centre, radius and sweep can be worked out
 * by hand. The main route runs from segment records to points and bulges, from those to a
 * PolylineArcPath, and on to the point and tangent at a distance. Other tests call the free
 * functions directly, for chord expansion, trimming of the closing point and the cursor search.
 * Results of trigonometry are compared within a tolerance, while vertices handed in are expected
 * back exactly. One test changes the shared plugin registry and takes its entry out again at its
 * end.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/arc_vertices/arc_vertices.hpp"

namespace kal::host::arc_vertices {
namespace {

constexpr double k_pi = 3.14159265358979323846;

// Builds the "coords" form of a segment record: a list of two-number lists.
kal::Value pairs(std::initializer_list<Point> points) {
    kal::ValueList list;
    for (const auto& p : points) {
        list.push_back(kal::Value::list({p.first, p.second}));
    }
    return kal::Value::list(std::move(list));
}

// The three points lie on the circle of radius 10 around the origin, at about 36.87, -53.13 and
// -126.87 degrees. The halves therefore sweep -90 and -73.74 degrees, and each needs its own
// bulge.
TEST(arc_vertices, a_clockwise_three_point_arc_keeps_its_circle_and_sense) {
    const auto [points, bulges] =
        gml_segmented_polyline_points_and_bulges(kal::Value::list({kal::Value::map(
            {{"type", "ArcString"}, {"coords", pairs({{8, 6}, {6, -8}, {-6, -8}})}})}));
    ASSERT_EQ(points.size(), 3u);
    ASSERT_EQ(bulges.size(), 3u);
    EXPECT_LT(bulges[0], 0.0);
    EXPECT_LT(bulges[1], 0.0);
    EXPECT_EQ(bulges[2], 0.0);

    const PolylineArcPath path(points, bulges);
    ASSERT_EQ(path.segments().size(), 2u);
    for (const auto& segment : path.segments()) {
        ASSERT_TRUE(segment.arc.has_value());
        EXPECT_NEAR(segment.arc->c1, 0.0, 1e-9);
        EXPECT_NEAR(segment.arc->c2, 0.0, 1e-9);
        EXPECT_NEAR(segment.arc->radius, 10.0, 1e-9);
        EXPECT_LT(segment.arc->sweep, 0.0);
    }
    EXPECT_NEAR(path.segments()[0].arc->sweep, -k_pi / 2.0, 1e-9);
    EXPECT_NEAR(path.segments()[0].arc->start_angle, std::atan2(6.0, 8.0), 1e-9);
    // The second sweep, 73.74 degrees, is twice atan2(6, 8), so the length is the radius times the
    // sum of both sweeps without their sign.
    EXPECT_NEAR(path.length(), 10.0 * (k_pi / 2.0 + 2.0 * std::atan2(6.0, 8.0)), 1e-9);
    // Half way along the first quarter the arc is at -8.13 degrees, heading clockwise.
    const auto [point, tangent] = path.point_tangent(10.0 * k_pi / 4.0);
    const double angle = std::atan2(6.0, 8.0) - k_pi / 4.0;
    EXPECT_NEAR(point.first, 10.0 * std::cos(angle), 1e-9);
    EXPECT_NEAR(point.second, 10.0 * std::sin(angle), 1e-9);
    // Clockwise travel reverses the derivative (-sin, cos) of the circle point, which gives (sin,
    // -cos).
    EXPECT_NEAR(tangent.first, std::sin(angle), 1e-9);
    EXPECT_NEAR(tangent.second, -std::cos(angle), 1e-9);
}

TEST(arc_vertices, segments_join_at_their_shared_point_and_straight_segments_have_no_arc) {
    const auto [points, bulges] = gml_segmented_polyline_points_and_bulges(kal::Value::list({
        kal::Value::map({{"type", "LineStringSegment"}, {"coords", pairs({{0, 0}, {10, 0}})}}),
        kal::Value::map({{"type", "Arc"}, {"coords", pairs({{10, 0}, {20, 10}, {30, 0}})}}),
        kal::Value("not a record"),
        kal::Value::map({{"type", "LineStringSegment"}, {"coords", kal::Value::list()}}),
    }));
    // Two points and three points share (10, 0), which is kept once, so four remain. The text
    // record and the one with empty coordinates add nothing.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(bulges[0], 0.0);
    EXPECT_LT(bulges[1], 0.0); // over the top from west to east: clockwise
    const PolylineArcPath path(points, bulges);
    EXPECT_FALSE(path.segments()[0].arc.has_value());
    ASSERT_TRUE(path.segments()[1].arc.has_value());
    EXPECT_NEAR(path.segments()[1].arc->c1, 20.0, 1e-9);
    EXPECT_NEAR(path.segments()[1].arc->c2, 0.0, 1e-9);
    // The arc is a half circle of radius 10 around (20, 0), so it adds 10 pi to the 10 of the
    // straight piece.
    EXPECT_NEAR(path.length(), 10.0 + 10.0 * k_pi, 1e-9);
    EXPECT_DOUBLE_EQ(path.segments()[1].offset, 10.0);

    // Either condition alone means no arc: a zero bulge between distinct ends, or coincident ends
    // with a bulge that is not zero.
    EXPECT_FALSE(arc_center_and_angles({0, 0}, {1, 0}, 0.0).has_value());
    EXPECT_FALSE(arc_center_and_angles({1, 1}, {1, 1}, 0.5).has_value());
    // A collinear "arc" is a straight segment.
    EXPECT_EQ(arcstring_bulges({{0, 0}, {1, 1}, {2, 2}}), (std::vector<double>{0, 0, 0}));
}

// The same circle as in the first test, moved to coordinates in the millions. Near 8430804
// squared, neighbouring doubles are about 0.016 apart, so a centre computed from squares of the
// raw coordinates could not meet the 1e-6 tolerance; differences between the points can.
TEST(arc_vertices, large_grid_coordinates_keep_their_precision) {
    const double n = 5724152.0;
    const double e = 8430804.0;
    const auto bulges = arcstring_bulges({{n + 8, e + 6}, {n + 6, e - 8}, {n - 6, e - 8}});
    const auto arc = arc_center_and_angles({n + 8, e + 6}, {n + 6, e - 8}, bulges[0]);
    ASSERT_TRUE(arc.has_value());
    EXPECT_NEAR(arc->c1, n, 1e-6);
    EXPECT_NEAR(arc->c2, e, 1e-6);
    EXPECT_NEAR(arc->radius, 10.0, 1e-6);
}

TEST(arc_vertices, bad_records_are_refused_and_an_empty_path_has_no_point) {
    EXPECT_THROW(
        gml_segmented_polyline_points_and_bulges(kal::Value::list({kal::Value::map(
            {{"type", "ArcString"}, {"coords", kal::Value::list({kal::Value::list({1.0})})}})})),
        ValueError);
    // Building a path from no points is allowed; only asking it for a point throws.
    const PolylineArcPath empty({}, {});
    EXPECT_TRUE(empty.segments().empty());
    EXPECT_THROW(empty.point_tangent(0.0), ValueError);
}

TEST(arc_vertices, the_standin_is_registered_under_the_module_name) {
    // Clearing the name first makes sure that the lookup below finds what register_standin
    // provides, not an entry left by other code.
    kal::plugin::Registry::instance().remove(MODULE_NAME);
    register_standin();
    const auto api = kal::plugin::Registry::instance().require<Api>(MODULE_NAME);
    // A bulge of 1 is tan(pi / 4), a sweep of pi, so the chord of length 2 is a diameter and the
    // radius is 1.
    const auto path = api->make_path({{0, 0}, {0, 2}}, {1.0});
    ASSERT_EQ(path.segments().size(), 1u);
    EXPECT_NEAR(path.segments()[0].arc->radius, 1.0, 1e-12);
    const auto arc = api->arc_center_and_angles({0, 0}, {0, 2}, 1.0);
    ASSERT_TRUE(arc.has_value());
    EXPECT_NEAR(arc->sweep, k_pi, 1e-12);
    // A half circle in steps of pi / 2 takes two chords: one point in the middle and the end
    // point. The start is not returned.
    EXPECT_EQ(api->bulge_segment_points({0, 0}, {0, 2}, 1.0, k_pi / 2).size(), 2u);
    kal::plugin::Registry::instance().remove(MODULE_NAME);
}

TEST(arc_vertices, bulge_segment_points_follow_the_arc_and_end_on_the_end_point) {
    // A quarter circle of radius 1 around the origin, from (1,0) to (0,1).
    const double bulge = std::tan(k_pi / 8);
    const auto points = bulge_segment_points({1, 0}, {0, 1}, bulge, k_pi / 8);
    ASSERT_EQ(points.size(), 4u);
    // Compared exactly, because the last point must be the given end itself and not one computed
    // from the angle, which could differ in the last digits and open a gap to the next segment.
    EXPECT_EQ(points.back(), (Point{0, 1}));
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        // The start is left out of the result, so index 0 already lies one step along the arc.
        const double angle = k_pi / 8 * static_cast<double>(k + 1);
        EXPECT_NEAR(points[k].first, std::cos(angle), 1e-12);
        EXPECT_NEAR(points[k].second, std::sin(angle), 1e-12);
    }
    EXPECT_EQ(bulge_segment_points({1, 0}, {0, 1}, 0.0, 0.1), (std::vector<Point>{{0, 1}}));
    // A step wider than the whole sweep still gives one chord, and with it the end point.
    EXPECT_EQ(bulge_segment_points({1, 0}, {0, 1}, bulge, 10.0).size(), 1u);
}

} // namespace
} // namespace kal::host::arc_vertices

TEST(ExpandedPolylinePoints, ArcsWithinTheSagittaEndsKept) {
    namespace av = kal::host::arc_vertices;
    // With bulge 1 the first segment is a half circle of radius 5 around (5, 0); the second is
    // straight and ends the result.
    const std::vector<av::Point> points{{0, 0}, {10, 0}, {10, 5}};
    const std::vector<av::Point> expanded =
        av::expanded_polyline_points(points, {1.0, 0.0, 0.0}, false, 0.0001);
    ASSERT_GT(expanded.size(), 3u);
    EXPECT_EQ(expanded.front(), points[0]);
    EXPECT_EQ(expanded[expanded.size() - 2], points[1]);
    EXPECT_EQ(expanded.back(), points[2]);
    // The bound stops before the last, straight chord. A chord's sagitta is the radius less the
    // distance of its midpoint from the centre.
    for (std::size_t i = 0; i + 2 < expanded.size(); ++i) {
        const double mx = (expanded[i].first + expanded[i + 1].first) / 2.0;
        const double my = (expanded[i].second + expanded[i + 1].second) / 2.0;
        EXPECT_LE(5.0 - std::hypot(mx - 5.0, my), 0.0001 + 1e-12) << i;
        EXPECT_NEAR(std::hypot(expanded[i].first - 5.0, expanded[i].second), 5.0, 1e-9);
    }
    EXPECT_EQ(av::expanded_polyline_points(points, {}, false, 0.0001), points);
    // Closing the polyline adds no repeated first point when the closing segment is straight.
    EXPECT_EQ(av::expanded_polyline_points(points, {}, true, 0.0001), points);
    // The limit is checked even though no segment here has a bulge.
    EXPECT_THROW(av::expanded_polyline_points(points, {}, false, 0.0), kal::ValueError);
}

TEST(TrimClosedDuplicate, DropsTheRepeatedClosingPointWithItsBulge) {
    namespace av = kal::host::arc_vertices;
    using Points = std::vector<av::Point>;
    // The last point is off by exactly 1e-9, which still counts as a repeat. The bulge 0.25 stays,
    // since it belongs to the segment from (10, 5) back to the first point.
    const auto [points, bulges] = av::trim_closed_duplicate_with_bulges(
        Points{{0, 0}, {10, 0}, {10, 5}, {1e-9, 0}}, {0.5, 0.0, 0.25, 0.0});
    EXPECT_EQ(points, (Points{{0, 0}, {10, 0}, {10, 5}}));
    EXPECT_EQ(bulges, (std::vector<double>{0.5, 0.0, 0.25}));
    // At 1.1e-9 the point is outside the tolerance and stays, and the missing bulges are filled
    // with one 0 per point.
    const auto [open, open_bulges] =
        av::trim_closed_duplicate_with_bulges(Points{{0, 0}, {10, 0}, {1.1e-9, 0}}, {});
    EXPECT_EQ(open.size(), 3u);
    EXPECT_EQ(open_bulges, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(PolylineArcPathCursor, AnswersAsTheFullSearchInEveryOrder) {
    namespace av = kal::host::arc_vertices;
    // Arcs, straight pieces and two zero-length segments (a repeated point).
    const std::vector<av::Point> points = {{0, 0}, {2, 0}, {2, 0},  {4, 2},
                                           {6, 2}, {6, 2}, {9, -1}, {12, 0}};
    // The bulge 0.3 falls on the segment from (2, 0) to (2, 0), so a bulge on coincident ends is
    // covered too.
    const std::vector<double> bulges = {0.0, 0.3, 0.0, -0.5, 0.0, 0.2, 1.0};
    const av::PolylineArcPath path(points, bulges);
    std::vector<double> stations = {-1.0, 0.0};
    for (const auto& segment : path.segments()) {
        stations.push_back(segment.offset);
        stations.push_back(segment.offset + segment.length);
        // The next double after a joint is where the answer may have to move to the following
        // segment.
        stations.push_back(std::nextafter(segment.offset + segment.length, 1e9));
        stations.push_back(segment.offset + 0.5 * segment.length);
    }
    stations.push_back(path.length() + 1.0);
    std::vector<double> backwards(stations.rbegin(), stations.rend());
    std::vector<double> jumping;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // Steps of 7 modulo the count reach every station once as long as the count is no multiple
        // of 7. Seven segments give 2 + 4 * 7 + 1 = 31 stations, visited as 0, 7, 14, 21, 28, 4
        // and so on.
        jumping.push_back(stations[(i * 7) % stations.size()]);
    }
    for (const auto* order : {&stations, &backwards, &jumping}) {
        av::PathCursor cursor;
        for (const double s : *order) {
            // Exact equality is meant: at a corner, a search that stopped on the neighbouring
            // segment would return another tangent.
            EXPECT_EQ(path.point_tangent(s, cursor), path.point_tangent(s)) << s;
        }
    }
    av::PathCursor far;
    // A cursor beyond the last segment, as one kept from a longer path might be, must be brought
    // back into range. Distance 0.5 lies on the first segment, hence the 0 below.
    far.segment = 1000;
    EXPECT_EQ(path.point_tangent(0.5, far), path.point_tangent(0.5));
    EXPECT_EQ(far.segment, 0U);
}
