// Planar primitives: closing vertices, duplicates, arcs, axis order,
// containment, same points, segment and boundary positions, path distances
// and lenient pairs, each pinned at its tolerance.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using primitives = ModuleTest;

namespace {

// The corners run counter-clockwise and the list is left open, so the bottom is segment 0, the
// right side 1, the top 2 and the closing left side 3. The boundary and path tests below count on
// this numbering.
const dpd::PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

} // namespace

// The limit is inclusive: a last vertex exactly 0.001 from the first is dropped, while one at
// 0.0011 stays and leaves four points.
TEST_F(primitives, closing_vertex_is_dropped_within_a_millimetre) {
    EXPECT_EQ(dpd::open_ring_points({{0, 0}, {10, 0}, {10, 10}, {0, 0.001}}),
              (dpd::PointList{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(dpd::open_ring_points({{0, 0}, {10, 0}, {10, 10}, {0, 0.0011}}).size(), 4u);
    // Only the last vertex goes, even when the one before repeats the first too.
    EXPECT_EQ(dpd::open_ring_points({{0, 0}, {1, 0}, {0, 0}, {0, 0}}),
              (dpd::PointList{{0, 0}, {1, 0}, {0, 0}}));
    // Two equal points shrink to one, but a lone point is never compared with itself, so it
    // survives.
    EXPECT_EQ(dpd::open_ring_points({{2, 2}, {2, 2}}), (dpd::PointList{{2, 2}}));
    EXPECT_EQ(dpd::open_ring_points({{2, 2}}), (dpd::PointList{{2, 2}}));
    EXPECT_TRUE(dpd::open_ring_points({}).empty());
}

// The point at 0.0006 goes because it is too near the kept origin. The one at 0.0012 is only
// 0.0006 from that dropped neighbour, yet 0.0012 from the origin, so it stays. Comparing with the
// direct neighbour would lose both and let a finely sampled line vanish.
TEST_F(primitives, consecutive_duplicates_compare_with_the_last_kept_point) {
    EXPECT_EQ(dpd::remove_consecutive_duplicate_points({{0, 0}, {0.0006, 0}, {0.0012, 0}}),
              (dpd::PointList{{0, 0}, {0.0012, 0}}));
    EXPECT_EQ(dpd::remove_consecutive_duplicate_points({{0, 0}, {0.001, 0}}),
              (dpd::PointList{{0, 0}}));
    EXPECT_EQ(dpd::remove_consecutive_duplicate_points({{0, 0}, {0.0011, 0}}).size(), 2u);
    // First and last of a ring are not compared.
    EXPECT_EQ(dpd::remove_consecutive_duplicate_points({{0, 0}, {5, 0}, {0, 0}}).size(), 3u);
}

// The size of the bulge counts, not its sign, and the limit itself is still straight: 1e-12 is no
// arc, -2e-12 is one. NaN fails the comparison and so counts as straight, as does an entity with
// no bulges.
TEST_F(primitives, a_bulge_above_the_threshold_is_an_arc) {
    struct Case {
        std::vector<double> bulges;
        bool arc;
    };
    const Case cases[] = {
        {{0.0, 0.5}, true},           {{1e-12}, false}, {{-2e-12}, true},
        {{0.0, std::nan("")}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        auto ent = kal::host::sheet_items::make_entity();
        ent->bulges = c.bulges;
        EXPECT_EQ(dpd::has_nonzero_bulges(*ent), c.arc) << c.bulges.size();
    }
}

// The pair is swapped, (5, 7) to (7, 5), and numeric text such as "7.5" is converted. A third
// coordinate or unreadable text throws, whereas normalize_xy_point ignores the extra coordinate
// and returns nothing for bad text.
TEST_F(primitives, register_axis_order_needs_exactly_two_coordinates) {
    EXPECT_EQ(dpd::dxf_xy_to_gml_ne(dpd::Point{5, 7}), (dpd::Point{7.0, 5.0}));
    EXPECT_EQ(dpd::dxf_xy_to_gml_ne(Value::list({Value(5), Value("7.5")})), (dpd::Point{7.5, 5.0}));
    EXPECT_THROW(dpd::dxf_xy_to_gml_ne(Value::list({Value(5), Value(7), Value(0)})),
                 kal::ValueError);
    EXPECT_THROW(dpd::dxf_xy_to_gml_ne(Value::list({Value(5), Value("x")})), kal::ValueError);
}

// Counting half-open edges gives a point on a side shared by two adjoining squares to one of them
// only. On this square x = 0 and y = 0 are inside, x = 10 and y = 10 outside.
TEST_F(primitives, even_odd_containment_counts_left_and_bottom_edges_only) {
    dpd::PointList closed = square;
    closed.emplace_back(0, 0);
    // The closed ring must give the same answers: its repeated corner only adds an edge of zero
    // length, which no ray can cross.
    for (const auto& ring : {square, closed}) {
        EXPECT_TRUE(dpd::point_in_polygon_simple(5, 5, ring));
        EXPECT_FALSE(dpd::point_in_polygon_simple(15, 5, ring));
        EXPECT_TRUE(dpd::point_in_polygon_simple(0, 5, ring));
        EXPECT_TRUE(dpd::point_in_polygon_simple(5, 0, ring));
        EXPECT_FALSE(dpd::point_in_polygon_simple(10, 5, ring));
        EXPECT_FALSE(dpd::point_in_polygon_simple(5, 10, ring));
    }
    // Two vertices enclose no area, so even a point lying on the segment is outside.
    EXPECT_FALSE(dpd::point_in_polygon_simple(0.5, 0, {{0, 0}, {1, 0}}));
}

// The default tolerance is 0.05 and includes its limit. An absent point matches nothing, however
// large the tolerance passed.
TEST_F(primitives, same_point_is_inclusive_and_absent_is_never_the_same) {
    EXPECT_TRUE(dpd::same_point_xy(dpd::Point{0, 0}, dpd::Point{0.05, 0}));
    EXPECT_FALSE(dpd::same_point_xy(dpd::Point{0, 0}, dpd::Point{0.0501, 0}));
    EXPECT_FALSE(dpd::same_point_xy(std::nullopt, dpd::Point{0, 0}, 1e9));
}

// The result is the position t along the segment, 0 at a and 1 at b, or empty when the point is
// off it. Both the sideways distance (0.05, inclusive) and the range of t are checked.
TEST_F(primitives, segment_parameter_and_distance) {
    const dpd::Point a{0, 0};
    const dpd::Point b{10, 0};
    EXPECT_DOUBLE_EQ(*dpd::point_on_segment_with_t({5, 0.04}, a, b), 0.5);
    EXPECT_DOUBLE_EQ(*dpd::point_on_segment_with_t({5, 0.05}, a, b), 0.5);
    EXPECT_FALSE(dpd::point_on_segment_with_t({5, 0.06}, a, b));
    // 0.04 from the end vertex but beyond it along the segment.
    EXPECT_FALSE(dpd::point_on_segment_with_t({10.04, 0}, a, b));
    // Within the parameter slack: reported clamped.
    EXPECT_DOUBLE_EQ(*dpd::point_on_segment_with_t({10.000000005, 0}, a, b), 1.0);
    EXPECT_DOUBLE_EQ(*dpd::point_on_segment_with_t({-0.000000005, 0}, a, b), 0.0);
    EXPECT_FALSE(dpd::point_on_segment_with_t({10.00000002, 0}, a, b));
    // A segment of zero length has no direction, so only the distance to its single point decides
    // and t is reported as 0.
    EXPECT_DOUBLE_EQ(*dpd::point_on_segment_with_t({0, 0.05}, a, a), 0.0);
    EXPECT_FALSE(dpd::point_on_segment_with_t({0, 0.06}, a, a));

    EXPECT_DOUBLE_EQ(dpd::point_to_segment_distance_sq({5, 3}, a, b), 9.0);
    // The foot of the perpendicular would fall beyond b, so the distance is taken to b itself: 3
    // squared plus 4 squared is 25.
    EXPECT_DOUBLE_EQ(dpd::point_to_segment_distance_sq({13, 4}, a, b), 25.0);
    EXPECT_DOUBLE_EQ(dpd::point_to_segment_distance_sq({3, 4}, a, a), 25.0);
}

// A corner belongs to two segments, and the lower index wins: (10, 0) is the end of segment 0
// rather than the start of segment 1. On segment 3, which runs down from (0, 10), the point (0, 5)
// is halfway.
TEST_F(primitives, boundary_hit_takes_the_lowest_segment) {
    struct Case {
        dpd::Point point;
        std::optional<std::pair<std::size_t, double>> hit;
    };
    const Case cases[] = {
        {{0, 0}, std::make_pair(std::size_t{0}, 0.0)},
        {{10, 0}, std::make_pair(std::size_t{0}, 1.0)},
        {{0, 5}, std::make_pair(std::size_t{3}, 0.5)},
        {{10.03, -0.03}, std::nullopt},
        {{5, 5}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dpd::point_on_polygon_boundary(c.point, square), c.hit)
            << c.point.first << "," << c.point.second;
    }
    // Without its closing vertex this ring has only two points, which is too few for a boundary,
    // even though the point lies on the segment.
    EXPECT_FALSE(dpd::point_on_polygon_boundary({0.5, 0}, {{0, 0}, {1, 0}, {0, 0}}));
}

// Left open, the path lacks the left side, so the nearest points are its two ends: 1 + 25 = 26.
// Closing it adds that side at distance 1. An empty path is infinitely far, so it can never win a
// search for the nearest.
TEST_F(primitives, path_distance_open_closed_and_degenerate) {
    EXPECT_DOUBLE_EQ(dpd::point_to_path_distance_sq({-1, 5}, square), 26.0);
    EXPECT_DOUBLE_EQ(dpd::point_to_path_distance_sq({-1, 5}, square, true), 1.0);
    EXPECT_EQ(dpd::point_to_path_distance_sq({0, 0}, {}), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(dpd::point_to_path_distance_sq({0, 0}, {{3, 4}}), 25.0);
}

// Lists and tuples are accepted, numeric text is converted and coordinates after the second are
// ignored. Anything else gives an empty result instead of an exception, so callers must test it
// before use.
TEST_F(primitives, lenient_pairs) {
    EXPECT_EQ(dpd::normalize_xy_point(Value::list({Value(1), Value("2.5")})),
              (dpd::Point{1.0, 2.5}));
    EXPECT_EQ(dpd::normalize_xy_point(Value::tuple({Value(1), Value(2), Value(3)})),
              (dpd::Point{1.0, 2.0}));
    EXPECT_FALSE(dpd::normalize_xy_point(Value::list({Value(1)})));
    EXPECT_FALSE(dpd::normalize_xy_point(Value("1,2")));
    EXPECT_FALSE(dpd::normalize_xy_point(Value(3)));
    EXPECT_FALSE(dpd::normalize_xy_point(Value::list({Value(1), Value("x")})));
    EXPECT_FALSE(dpd::normalize_xy_point(Value::list({Value(), Value(2)})));
}
