/*
 * Tests how arcs and rings become plain coordinates, from the circle centre and the signed sweep
 * up to whole rings read from markup. The helpers nest: seg makes one segment, curve wraps
 * segments, and ring parses the result inside an exterior and returns its coordinates. Many
 * expected counts rest on one figure: a quarter circle becomes 46 points.
 */
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::element;

namespace {

aa::Coords ring(const std::string& body) {
    return aa::coords_from_ring(element("gml:exterior", body).root());
}

std::string seg(const std::string& kind, const std::string& pos_list) {
    return "<gml:" + kind + "><gml:posList>" + pos_list + "</gml:posList></gml:" + kind + ">";
}

std::string curve(const std::string& segments) {
    return "<gml:Curve><gml:segments>" + segments + "</gml:segments></gml:Curve>";
}

} // namespace

TEST(CircleCentre, ThresholdAndCentre) {
    // All three points lie 10 from the origin (6 and 8 give 36 + 64 = 100), so the centre must be
    // (0, 0).
    const auto c = aa::circle_center_from_three_points({10, 0}, {6, 8}, {0, 10});
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->first, 0.0, 1e-9);
    EXPECT_NEAR(c->second, 0.0, 1e-9);
    EXPECT_FALSE(aa::circle_center_from_three_points({0, 0}, {1, 1}, {2, 2}));
    // d = 2 * cross: just above the threshold a centre exists, below it none.
    EXPECT_TRUE(aa::circle_center_from_three_points({0, 0}, {1, 0}, {0, 0.6e-12}));
    EXPECT_FALSE(aa::circle_center_from_three_points({0, 0}, {1, 0}, {0, 0.4e-12}));
}

// The third argument gives the direction by its sign. Equal angles mean a full turn, not an empty
// arc.
TEST(SignedArcDelta, RangesAndFullTurn) {
    const double tau = 2 * std::numbers::pi;
    EXPECT_DOUBLE_EQ(aa::signed_arc_delta(1.0, 1.0, 1.0), tau);
    EXPECT_DOUBLE_EQ(aa::signed_arc_delta(1.0, 1.0, -1.0), -tau);
    // A zero sign is taken as positive; as a negative one it would give 1 - tau.
    EXPECT_DOUBLE_EQ(aa::signed_arc_delta(0.0, 1.0, 0.0), 1.0);
    // Going from 1 to 0 in the positive direction passes through the rest of the circle, hence tau
    // - 1.
    EXPECT_DOUBLE_EQ(aa::signed_arc_delta(1.0, 0.0, 1.0), tau - 1.0);
    EXPECT_DOUBLE_EQ(aa::signed_arc_delta(0.0, 1.0, -1.0), 1.0 - tau);
}

TEST(DensifyArcTriplet, StepCounts) {
    const auto quarter = aa::densify_arc_triplet({10, 0}, {6, 8}, {0, 10});
    // 90 degrees at 2 degrees a step is 45 steps, so 46 points; the half circles below take 90
    // steps and 91 points.
    ASSERT_EQ(quarter.size(), 46U);
    // The ends are compared exactly: they must be the given points, not values recomputed through
    // sine and cosine.
    EXPECT_EQ(quarter.front(), aa::Point(10, 0));
    EXPECT_EQ(quarter.back(), aa::Point(0, 10));
    for (const auto& p : quarter) {
        EXPECT_NEAR(std::hypot(p.first, p.second), 10.0, 1e-9);
    }
    EXPECT_EQ(aa::densify_arc_triplet({10, 0}, {0, 10}, {-10, 0}).size(), 91U);
    const auto back = aa::densify_arc_triplet({-10, 0}, {0, 10}, {10, 0});
    ASSERT_EQ(back.size(), 91U);
    EXPECT_GT(back[1].second, 0.0); // clockwise over the top
    // Half a degree: two steps, the middle one at half the sweep.
    const double h = 0.5 * std::numbers::pi / 180.0;
    const auto small =
        aa::densify_arc_triplet({10, 0}, {10 * std::cos(h / 2), 10 * std::sin(h / 2)},
                                {10 * std::cos(h), 10 * std::sin(h)});
    ASSERT_EQ(small.size(), 3U);
    EXPECT_NEAR(std::atan2(small[1].second, small[1].first), h / 2, 1e-12);
}

// Neither triplet has a circle centre: all the points lie on one line, also when the last repeats
// the first.
TEST(DensifyArcTriplet, DegenerateArcsComeBackAsGiven) {
    const aa::Coords collinear = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(aa::densify_arc_triplet({0, 0}, {1, 1}, {2, 2}), collinear);
    const aa::Coords closed = {{0, 0}, {2, 0}, {0, 0}};
    EXPECT_EQ(aa::densify_arc_triplet({0, 0}, {2, 0}, {0, 0}), closed);
}

TEST(DensifyArcString, WholeArcsJoinedOnce) {
    // Two quarter arcs share the point (0, 10): 46 + 46 - 1 = 91.
    const aa::Coords five = {{10, 0}, {6, 8}, {0, 10}, {-6, 8}, {-10, 0}};
    EXPECT_EQ(aa::densify_arc_string(five).size(), 91U);
    // The fourth point starts an arc that is never finished, so only the first arc remains.
    const aa::Coords four = {{10, 0}, {6, 8}, {0, 10}, {-6, 8}};
    EXPECT_EQ(aa::densify_arc_string(four).size(), 46U);
    const aa::Coords two = {{1, 2}, {3, 4}};
    EXPECT_EQ(aa::densify_arc_string(two), two);
}

TEST(PositionContainer, FirstNonBlankPosListElsePos) {
    const auto list = element("gml:LinearRing", "<gml:posList>0 0 1 0 1 1 0 0</gml:posList>");
    EXPECT_EQ(aa::coords_from_position_container(list.root()).size(), 4U);
    // A blank posList does not stop the search. The pos elements are read instead, the third
    // ordinate 9 is dropped and the empty pos is skipped.
    const auto blank = element(
        "gml:LinearRing",
        "<gml:posList>  </gml:posList><gml:pos>1 2 9</gml:pos><gml:pos/><gml:pos>3 4</gml:pos>");
    EXPECT_EQ(aa::coords_from_position_container(blank.root()), (aa::Coords{{1, 2}, {3, 4}}));
}

TEST(CoordsFromRing, LinearRingCircleAndSegmentJoins) {
    EXPECT_EQ(
        ring("<gml:LinearRing><gml:posList>0 0 1 0 1 1 0 0</gml:posList></gml:LinearRing>").size(),
        4U);
    // A circle enters as its three points.
    EXPECT_EQ(ring("<gml:Ring><gml:curveMember>" + curve(seg("Circle", "0 0 2 0 0 2")) +
                   "</gml:curveMember></gml:Ring>"),
              (aa::Coords{{0, 0}, {2, 0}, {0, 2}}));
    const auto joined =
        ring(curve(seg("LineStringSegment", "0 10 10 0") + seg("Arc", "10 0 6 8 0 10")));
    EXPECT_EQ(joined.size(), 47U); // 2 + 46 - shared point
    // The line ends 0.001 away from the start of the arc. That is too far to count as the same
    // point, so both are kept: 2 + 46 = 48.
    const auto apart =
        ring(curve(seg("LineStringSegment", "0 10 10.001 0") + seg("Arc", "10 0 6 8 0 10")));
    EXPECT_EQ(apart.size(), 48U);
}

TEST(CoordsFromRing, EmptySegmentsFallBackToArcsThenPositions) {
    // The only segment yields no coordinates, so the posList beside the curve is used.
    const auto fallback =
        ring("<gml:Curve><gml:segments><gml:LineStringSegment/></gml:segments></gml:Curve>"
             "<gml:posList>5 5 6 6</gml:posList>");
    EXPECT_EQ(fallback, (aa::Coords{{5, 5}, {6, 6}}));
}

TEST(CoordsFromRing, SeveralCurveMembersAreReadWhole) {
    // Three members: a curve of segments, a line string of two posLists and
    // one of pos elements; ends that meet are held once.
    const auto whole =
        ring("<gml:Ring>"
             "<gml:curveMember>" +
             curve(seg("LineStringSegment", "0 0 10 0")) +
             "</gml:curveMember>"
             "<gml:curveMember><gml:LineString><gml:posList>10 0 10 5</gml:posList>"
             "<gml:posList>10 10</gml:posList></gml:LineString></gml:curveMember>"
             "<gml:curveMember><gml:LineString><gml:pos>10 10</gml:pos><gml:pos>0 10</gml:pos>"
             "<gml:pos>0 0</gml:pos></gml:LineString></gml:curveMember>"
             "</gml:Ring>");
    // The members hold 2 + 3 + 3 = 8 positions. Each of the two joins drops one, which leaves 6,
    // and the closing (0, 0) stays although it equals the first.
    EXPECT_EQ(whole, (aa::Coords{{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 0}}));
}

TEST(CoordsFromRing, ArcStringOfAnEvenCountIsMalformed) {
    // Four positions cannot form whole arcs. densify_arc_string alone would drop the last one, but
    // reading a ring must throw instead. The second case puts six positions in an ArcString
    // without a segments wrapper.
    EXPECT_THROW(ring(curve(seg("ArcString", "10 0 6 8 0 10 -6 8"))), aa::MalformedGeometryError);
    EXPECT_THROW(
        ring("<gml:Curve><gml:ArcString><gml:posList>1 0 0 1 -1 0 0 -1 1 0 2 2</gml:posList>"
             "</gml:ArcString></gml:Curve>"),
        aa::MalformedGeometryError);
    // Two positions keep the plain reading; an odd count is whole arcs.
    EXPECT_EQ(ring(curve(seg("ArcString", "1 2 3 4"))), (aa::Coords{{1, 2}, {3, 4}}));
    EXPECT_EQ(ring(curve(seg("ArcString", "10 0 6 8 0 10"))).size(), 46U);
}
