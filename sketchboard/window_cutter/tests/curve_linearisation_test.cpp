/*
 * Tests how arcs and bulged polylines are replaced by straight chords that stay within a largest
 * sagitta of 0.005. The step count, derived from radius and span, is the shared basis: arc
 * geometry, polyline expansion and the reported error are all checked against it. Several
 * expectations therefore call curve_step_count instead of repeating a number, and the table of
 * step counts anchors that function with fixed values.
 */
#include <cmath>
#include <cstddef>
#include <numbers>

#include <gtest/gtest.h>

#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class curve_linearisation : public kal::sketchboard::window_cutter::testing::ModuleTest {};

constexpr double k_pi = std::numbers::pi;

// Angles are in degrees, and the single point is the centre.
Entity arc(double cx, double cy, double r, double start, double end) {
    Entity e;
    e.entity_type = "ARC";
    e.points = {{cx, cy}};
    e.radius = r;
    e.start_angle = start;
    e.end_angle = end;
    return e;
}

// bulges[i] belongs to the segment that starts at vertex i. The list may be shorter than the
// points; a missing entry means a straight segment. A bulge is the tangent of a quarter of the arc
// angle, so 1 is a semicircle.
Entity polyline(XYList points, std::vector<double> bulges, bool closed) {
    Entity e;
    e.entity_type = "LWPOLYLINE";
    e.points = std::move(points);
    e.bulges = std::move(bulges);
    e.is_closed = closed;
    return e;
}

TEST_F(curve_linearisation, module_constants) {
    EXPECT_EQ(CLIP_TOLERANCES.min_length, 1e-06);
    EXPECT_EQ(CLIP_TOLERANCES.min_area, 1e-06);
    EXPECT_EQ(CLIP_TOLERANCES.relation_buffer, 1e-06);
    EXPECT_EQ(CURVE_MAX_SAGITTA, 0.005);
    EXPECT_EQ(CURVE_MAX_STEPS, 8192u);
    EXPECT_STREQ(VERTEX_REF_ATTRS[0].names, "_vertex_point_names");
    EXPECT_STREQ(INTERIOR_VERTEX_REF_ATTRS[0].heights, "_interior_vertex_point_heights");
    EXPECT_STREQ(CLIP_SOURCE_BOUNDARY_KEY, "_clip_source_boundary_xy_v1");
}

// The counts fit a chord angle of 2*acos(1 - 0.005/radius), rounded up and held between 2 and
// 8192. For radius 10 the angle is about 0.06325, and 2*pi divided by it is 99.3, hence 100. Signs
// of radius and span do not matter. For radius 100000 about 9935 chords would be needed, so the
// cap applies and the sagitta limit no longer holds.
TEST_F(curve_linearisation, step_counts) {
    struct Case {
        double radius;
        double span;
        std::size_t steps;
    };
    const Case cases[] = {
        {1.0, k_pi / 2, 8},      {10.0, 2 * k_pi, 100}, {100.0, 2 * k_pi, 315},
        {1000.0, 2 * k_pi, 994}, {0.0, 1.0, 2},         {1.0, 0.0, 2},
        {-1.0, -k_pi / 2, 8},    {0.001, k_pi, 2},      {100000.0, 2 * k_pi, 8192},
        {1e-12, 1.0, 2},         {0.0025, 2 * k_pi, 2}, {1e20, 1.0, 8192},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curve_step_count(c.radius, c.span), c.steps) << c.radius << " " << c.span;
    }
    // Once the chord angle falls below half a turn a full circle needs three chords.
    EXPECT_EQ(curve_step_count(0.006, 2 * k_pi), 3u);
}

TEST_F(curve_linearisation, a_full_arc_has_one_hundred_and_one_points) {
    const auto line = arc_line_geometry(arc(5.0, 7.0, 10.0, 0.0, 360.0));
    ASSERT_TRUE(line);
    const auto coords = line->coords();
    // 100 chords have 101 end points; the last repeats the first to within rounding, so the line
    // closes.
    ASSERT_EQ(coords.size(), 101u);
    EXPECT_NEAR(coords.front().x, 15.0, 1e-12);
    EXPECT_NEAR(coords.back().x, coords.front().x, 1e-9);
    EXPECT_NEAR(coords.back().y, coords.front().y, 1e-9);
}

TEST_F(curve_linearisation, an_arc_across_zero_degrees_runs_counter_clockwise) {
    const auto line = arc_line_geometry(arc(0.0, 0.0, 10.0, 350.0, 10.0));
    ASSERT_TRUE(line);
    const auto coords = line->coords();
    const double a0 = std::atan2(coords.front().y, coords.front().x) * 180.0 / k_pi;
    const double a1 = std::atan2(coords.back().y, coords.back().x) * 180.0 / k_pi;
    EXPECT_NEAR(a0, -10.0, 1e-9);
    EXPECT_NEAR(a1, 10.0, 1e-9);
    // An end angle below the start angle is taken one turn further: 350 to 370 degrees, a span of
    // 20.
    EXPECT_EQ(coords.size(), curve_step_count(10.0, 20.0 * k_pi / 180.0) + 1);
    for (const auto& c : coords) {
        // The lowest x on the short way is 10*cos(10°), about 9.85. Going the long way round would
        // pass x = -10.
        EXPECT_GT(c.x, 9.8);
    }
}

TEST_F(curve_linearisation, degenerate_arcs) {
    // Equal angles mean a span of zero, not a full circle, and give a point: at 30 degrees y is 2
    // + 2*0.5 = 3.
    const auto p = arc_line_geometry(arc(1.0, 2.0, 2.0, 30.0, 30.0));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->geom_type(), "Point");
    EXPECT_NEAR(p->coords()[0].x, 1.0 + 2.0 * std::cos(k_pi / 6), 1e-12);
    EXPECT_NEAR(p->coords()[0].y, 3.0, 1e-12);
    // A radius that is not positive, or a missing centre, gives no geometry at all.
    EXPECT_FALSE(arc_line_geometry(arc(0, 0, 0.0, 0, 90)));
    EXPECT_FALSE(arc_line_geometry(arc(0, 0, -1.0, 0, 90)));
    Entity no_centre = arc(0, 0, 1.0, 0, 90);
    no_centre.points.clear();
    EXPECT_FALSE(arc_line_geometry(no_centre));
}

TEST_F(curve_linearisation, linearisation_errors) {
    EXPECT_EQ(curve_step_count(10.0, k_pi / 2), 25u);
    // 25 chords over 90 degrees span pi/50 each. The sagitta uses half of that, pi/100, which
    // gives about 0.00493 and stays below 0.005.
    EXPECT_NEAR(curve_linearization_error(arc(0, 0, 10.0, 0, 90)),
                10.0 * (1 - std::cos(k_pi / 100)), 1e-15);
    EXPECT_NEAR(curve_linearization_error(arc(0, 0, 10.0, 0, 90)), 0.0049344, 1e-7);
    EXPECT_EQ(curve_linearization_error(arc(0, 0, -10.0, 0, 90)), 0.0);
    EXPECT_EQ(curve_linearization_error(arc(0, 0, 10.0, 45, 45)), 0.0);
    EXPECT_EQ(curve_linearization_error(polyline({{0, 0}, {1, 0}}, {0, 0}, false)), 0.0);
    Entity circle = arc(0, 0, 10.0, 0, 90);
    circle.entity_type = "CIRCLE";
    // Radius and angles are still set, so the zero comes from the entity type alone.
    EXPECT_EQ(curve_linearization_error(circle), 0.0);
    // A semicircle of radius 1 on the first segment; a bulge beyond the bulge list is ignored.
    const Entity bulged = polyline({{0, 0}, {2, 0}, {2, 5}}, {1.0}, false);
    // The chord from (0,0) to (2,0) with bulge 1 is a semicircle of radius 1, so its span is pi.
    const auto steps = static_cast<double>(curve_step_count(1.0, k_pi));
    EXPECT_NEAR(curve_linearization_error(bulged), 1.0 - std::cos(k_pi / steps / 2), 1e-15);
}

TEST_F(curve_linearisation, straight_polylines_keep_their_vertices) {
    const Entity e = polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0.0, 1e-12, -1e-12}, true);
    // Bulges up to 1e-12 in size count as straight, in either sign; 1.1e-12 below is already a
    // curve.
    EXPECT_FALSE(has_nonzero_bulges(e));
    EXPECT_EQ(expanded_polyline_xy(e), e.points);
    EXPECT_TRUE(has_nonzero_bulges(polyline({{0, 0}}, {0.0, 1.1e-12}, false)));
    // One vertex comes back alone even with a bulge.
    EXPECT_EQ(expanded_polyline_xy(polyline({{3, 4}}, {1.0}, false)), (XYList{{3, 4}}));
}

TEST_F(curve_linearisation, bulged_segments_become_chords_within_the_sagitta) {
    // Semicircle from (0,0) to (2,0) around (1,0); then a straight segment.
    const Entity e = polyline({{0, 0}, {2, 0}, {2, 3}}, {-1.0}, false);
    const auto xy = expanded_polyline_xy(e);
    const std::size_t steps = curve_step_count(1.0, k_pi);
    // The semicircle takes 16 chords and so 17 points; the straight segment adds one more, 18 in
    // all.
    ASSERT_EQ(xy.size(), steps + 2);
    EXPECT_EQ(xy.front(), (XY{0, 0}));
    // Exact equality: original vertices are carried over as they are, not recomputed from the
    // circle, so neighbouring segments meet without a gap.
    EXPECT_EQ(xy[steps], (XY{2, 0}));
    EXPECT_EQ(xy.back(), (XY{2, 3}));
    for (std::size_t i = 1; i < steps; ++i) {
        EXPECT_NEAR(std::hypot(xy[i].first - 1.0, xy[i].second), 1.0, 1e-12);
        EXPECT_GT(xy[i].second, 0.0); // a negative bulge turns clockwise: above the chord here
    }
    for (std::size_t i = 0; i < steps; ++i) {
        const double mx = (xy[i].first + xy[i + 1].first) / 2 - 1.0;
        const double my = (xy[i].second + xy[i + 1].second) / 2;
        // The middle of a chord is its farthest point from the arc. With 16 chords the gap is 1 -
        // cos(pi/32), about 0.0048.
        EXPECT_LE(1.0 - std::hypot(mx, my), CURVE_MAX_SAGITTA);
    }
}

TEST_F(curve_linearisation, a_bulged_closing_segment_does_not_repeat_the_first_vertex) {
    const Entity e = polyline({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 0, 0, 1.0}, true);
    const auto xy = expanded_polyline_xy(e);
    const std::size_t steps = curve_step_count(1.0, k_pi);
    // The closing arc from (0,2) to (0,0) has 16 chords and so 15 inner points, giving 4 + 15 =
    // 19. Its end is left out because the ring closes implicitly.
    ASSERT_EQ(xy.size(), 4 + steps - 1);
    EXPECT_EQ(xy.front(), (XY{0, 0}));
    EXPECT_NE(xy.back(), (XY{0, 0}));
    EXPECT_NEAR(std::hypot(xy.back().first, xy.back().second - 1.0), 1.0, 1e-12);
    EXPECT_LT(xy.back().second, 1.0);
    // A straight closing segment adds nothing after the last vertex.
    const Entity straight_close = polyline({{0, 0}, {2, 0}, {1, 2}}, {0.5, 0, 0}, true);
    EXPECT_EQ(expanded_polyline_xy(straight_close).back(), (XY{1, 2}));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
