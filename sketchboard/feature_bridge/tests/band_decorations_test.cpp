#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using fb::testing::centres;
using fb::testing::expect_points;

namespace {

const double SHIFT = 0.25 / std::tan(M_PI / 3.0);

} // namespace

TEST(BandEdges, OffsetsMitresAndDegenerateAxes) {
    struct Case {
        P axis;
        double hw;
        bool closed;
        P left;
        P right;
    };
    const std::vector<Case> cases = {
        {{}, 1, false, {}, {}},
        {{{1, 1}}, 1, false, {}, {}},
        {{{0, 0}, {10, 0}}, 1, false, {{0, 1}, {10, 1}}, {{0, -1}, {10, -1}}},
        {{{0, 0}, {10, 0}, {10, 10}},
         1,
         false,
         {{0, 1}, {9, 1}, {9, 10}},
         {{0, -1}, {11, -1}, {11, 10}}},
        // Turning straight back: moved by hw along the first normal.
        {{{0, 0}, {10, 0}, {0, 0}},
         1,
         false,
         {{0, 1}, {10, 1}, {0, -1}},
         {{0, -1}, {10, -1}, {0, 1}}},
        // A repeated inner vertex: mitred before, square after.
        {{{0, 0}, {10, 0}, {10, 0}, {10, 10}},
         1,
         false,
         {{0, 1}, {9, 1}, {9, 0}, {9, 10}},
         {{0, -1}, {11, -1}, {11, 0}, {11, 10}}},
        // Every vertex at one place: the upward normal.
        {{{2, 2}, {2, 2}}, 0.5, false, {{2, 2.5}, {2, 2.5}}, {{2, 1.5}, {2, 1.5}}},
        // A counter-clockwise square: left inside.
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         1,
         true,
         {{1, 1}, {9, 1}, {9, 9}, {1, 9}},
         {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}},
        // Closed with the first vertex repeated: vertex 0 square to the first segment.
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         1,
         true,
         {{0, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}},
         {{0, -1}, {11, -1}, {11, 11}, {-1, 11}, {-1, -1}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const d::BandEdges edges =
            d::compute_otdn_band(cases[i].axis, cases[i].hw, cases[i].closed);
        expect_points(edges.left, cases[i].left);
        expect_points(edges.right, cases[i].right);
    }
}

TEST(BandEdges, MitreLimitBindsBeyondAbout141Degrees) {
    // A turn of theta: the mitre hw / cos(theta / 2) up to 3 hw.
    for (const double turn_deg : {140.0, 141.0, 141.2, 170.0}) {
        SCOPED_TRACE(turn_deg);
        const double a = turn_deg * M_PI / 180.0;
        const P axis = {{-10, 0}, {0, 0}, {10 * std::cos(a), 10 * std::sin(a)}};
        const d::BandEdges edges = d::compute_otdn_band(axis, 1.0, false);
        const double distance = std::hypot(edges.left[1].first, edges.left[1].second);
        const double mitre = 1.0 / std::cos(a / 2.0);
        EXPECT_NEAR(distance, std::min(3.0, mitre), 1e-9);
        EXPECT_NEAR(std::hypot(edges.right[1].first, edges.right[1].second), distance, 1e-12);
    }
}

TEST(BandEdges, LineIntersection) {
    const auto p = d::line_line_intersect({0, 0}, {1, 1}, {4, 0}, {0, 1});
    ASSERT_TRUE(p);
    expect_points({*p}, {{4, 4}});
    const auto behind = d::line_line_intersect({0, 0}, {1, 0}, {-3, 5}, {0, 1});
    ASSERT_TRUE(behind);
    expect_points({*behind}, {{-3, 0}});
    EXPECT_FALSE(d::line_line_intersect({0, 0}, {1, 0}, {0, 1}, {2, 0}));
    EXPECT_FALSE(d::line_line_intersect({0, 0}, {0, 0}, {0, 1}, {2, 0}));
}

TEST_F(BridgeTest, WallBandAndHatches) {
    const Importer importer(500);
    const auto wall = d::generate_otdn_wall(importer, {{0, 0}, {10, 0}}, "W", 8);
    ASSERT_EQ(wall.size(), 5u);
    EXPECT_TRUE(wall[0]->is_closed);
    EXPECT_FALSE(wall[0]->is_decoration);
    expect_points(wall[0]->points, {{0, 0.25}, {10, 0.25}, {10, -0.25}, {0, -0.25}});
    const std::vector<double> middles = {2.5, 3.0, 7.5, 8.0};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(wall[1 + k]->entity_type, "LINE");
        EXPECT_TRUE(wall[1 + k]->is_decoration);
        expect_points(wall[1 + k]->points,
                      {{middles[k] - SHIFT, -0.25}, {middles[k] + SHIFT, 0.25}});
    }
    EXPECT_NEAR(SHIFT, 0.1443376, 1e-7);
    // Hatch counts at the segment-length boundaries: the partner of 2.5 sits
    // at 3.0 and needs 3.0 + shift - 0.01; the first needs 2.5 + shift - 0.01.
    struct Case {
        double length;
        std::size_t hatches;
    };
    const double first = 2.5 + SHIFT - 0.01;
    const double second = 3.0 + SHIFT - 0.01;
    for (const Case& c : {Case{first - 1e-6, 0}, Case{first + 1e-6, 1}, Case{3.0, 1},
                          Case{second - 1e-6, 1}, Case{second + 1e-6, 2}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(d::generate_otdn_hatches(importer, {{0, 0}, {c.length, 0}}, "W", 8).size(),
                  c.hatches);
    }
    // A ring of four: two closed edges, hatches on all four sides.
    const auto ring =
        d::generate_otdn_wall(importer, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "W", 8, true, true);
    ASSERT_EQ(ring.size(), 2u + 16u);
    EXPECT_TRUE(ring[0]->is_closed);
    EXPECT_TRUE(ring[1]->is_closed);
    // The last hatch, on the closing side (0, 10) -> (0, 0), leaves the right
    // (outer) edge.
    expect_points({ring[17]->points.front()}, {{-0.25, 2.0 + SHIFT}});
    // The same ring with its first point repeated: the closing segment is bare.
    EXPECT_EQ(
        d::generate_otdn_wall(importer, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, "W", 8, true)
            .size(),
        2u + 16u);
    // Open ends: two open edges.
    const auto open = d::generate_otdn_wall(importer, {{0, 0}, {10, 0}}, "W", 8, false, true);
    ASSERT_EQ(open.size(), 6u);
    EXPECT_FALSE(open[0]->is_closed);
    expect_points(open[1]->points, {{0, -0.25}, {10, -0.25}});
    EXPECT_TRUE(d::generate_otdn_wall(importer, {{0, 0}}, "W", 8).empty());
    EXPECT_TRUE(d::generate_otdn_hatches(importer, {{0, 0}}, "W", 8, true).empty());
}

TEST_F(BridgeTest, WallHatchesClipToMitredEdges) {
    const Importer importer(500);
    // Edges of the wrong length: the default ends.
    const P axis = {{0, 0}, {10, 0}};
    const auto plain =
        d::generate_otdn_hatches(importer, axis, "W", 8, false, std::nullopt, {{0, 1}}, {{0, -1}});
    expect_points(plain[0]->points, {{2.5 - SHIFT, -0.25}, {2.5 + SHIFT, 0.25}});
    // Edges 0.3 from the axis: clipped ends lie on them.
    const auto clipped = d::generate_otdn_hatches(importer, axis, "W", 8, false, std::nullopt,
                                                  {{0, 0.3}, {10, 0.3}}, {{0, -0.3}, {10, -0.3}});
    expect_points(clipped[0]->points, {{2.5 - SHIFT * 1.2, -0.3}, {2.5 + SHIFT * 1.2, 0.3}});
    // Edges beyond 3.5 hw: rejected, the default ends.
    const double far = 0.25 * 3.5;
    const auto rejected = d::generate_otdn_hatches(importer, axis, "W", 8, false, std::nullopt,
                                                   {{0, far}, {10, far}}, {{0, -far}, {10, -far}});
    expect_points(rejected[0]->points, {{2.5 - SHIFT, -0.25}, {2.5 + SHIFT, 0.25}});
}

TEST_F(BridgeTest, ScreenBandAndTriangles) {
    const Importer importer(500);
    const auto screen = d::generate_otky_screen(importer, {{0, 0}, {30, 0}}, "S", 2);
    ASSERT_EQ(screen.size(), 4u);
    expect_points(screen[0]->points, {{0, 0.25}, {30, 0.25}, {30, -0.25}, {0, -0.25}});
    EXPECT_FALSE(screen[0]->is_decoration);
    expect_points(screen[1]->points, {{4.25, -0.25}, {5.75, -0.25}, {5, 0.25}});
    expect_points({screen[2]->points[2], screen[3]->points[2]}, {{15, 0.25}, {25, 0.25}});
    EXPECT_TRUE(screen[1]->is_closed);
    EXPECT_TRUE(screen[1]->is_decoration);
    struct Case {
        double length;
        std::size_t triangles;
    };
    for (const Case& c :
         {Case{5.0, 0}, Case{5.7, 0}, Case{5.76 - 1e-6, 1}, Case{5.75, 1}, Case{5.74 - 1e-6, 0}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(d::generate_otky_screen(importer, {{0, 0}, {c.length, 0}}, "S", 2).size(),
                  1u + c.triangles);
    }
    // Right to left: the base on +y, the tip on -y.
    const auto back = d::generate_otky_screen(importer, {{30, 0}, {0, 0}}, "S", 2);
    expect_points(back[1]->points, {{25.75, 0.25}, {24.25, 0.25}, {25, -0.25}});
    // Open ends: two open edges first.
    const auto open = d::generate_otky_screen(importer, {{0, 0}, {30, 0}}, "S", 2, true);
    ASSERT_EQ(open.size(), 5u);
    EXPECT_FALSE(open[0]->is_closed);
    EXPECT_FALSE(open[1]->is_closed);
    EXPECT_TRUE(d::generate_otky_screen(importer, {{0, 0}}, "S", 2).empty());
}

TEST_F(BridgeTest, StraightBandsByCode) {
    const Importer importer(500);
    const P axis = {{0, 0}, {10, 0}};
    const auto curb = d::generate_band_decorations(importer, "OTKR", axis, "K", 3);
    ASSERT_EQ(curb.size(), 1u);
    expect_points(curb[0]->points, {{0, 0.25}, {10, 0.25}, {10, -0.25}, {0, -0.25}});
    EXPECT_TRUE(curb[0]->is_closed);
    EXPECT_EQ(curb[0]->lineweight, 18);
    EXPECT_EQ(curb[0]->linetype, "CONTINUOUS"); // the entity's default: none given
    EXPECT_TRUE(curb[0]->is_decoration);
    const auto open = d::generate_band_decorations(importer, "OTKR", axis, "K", 3, false, true);
    ASSERT_EQ(open.size(), 2u);
    expect_points(open[0]->points, {{0, 0.25}, {10, 0.25}});
    const P ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto masonry = d::generate_band_decorations(importer, "OTWM", ring, "K", 3, true);
    ASSERT_EQ(masonry.size(), 2u);
    for (const auto& e : masonry) {
        EXPECT_TRUE(e->is_closed);
        EXPECT_EQ(e->linetype, "GM_DASH_04");
    }
    // All-zero bulges take the straight road: the wall with its hatches.
    EXPECT_EQ(
        d::generate_band_decorations(importer, "OTDN", axis, "K", 3, false, false, {0, 0}).size(),
        5u);
    for (const auto& e : d::generate_band_decorations(importer, "OTDN", axis, "K", 3)) {
        EXPECT_TRUE(e->is_decoration);
    }
    EXPECT_TRUE(d::generate_band_decorations(importer, "OTOO", axis, "K", 3).empty());
    EXPECT_TRUE(d::generate_band_decorations(importer, "OTKR", {{0, 0}}, "K", 3).empty());
    EXPECT_TRUE(
        d::generate_band_decorations(importer, "OTKY", {{0, 0}}, "K", 3, false, false, {0.5})
            .empty());
}

TEST_F(BridgeTest, ClosedScreenWithoutTheRepeatedPointIsDrawnRound) {
    const Importer importer(500);
    // A 30 x 30 square: three triangles per side.
    const P ring = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    const auto closed = d::generate_band_decorations(importer, "OTKY", ring, "S", 2, true);
    ASSERT_EQ(closed.size(), 2u + 12u);
    EXPECT_TRUE(closed[0]->is_closed);
    EXPECT_TRUE(closed[1]->is_closed);
    expect_points(closed[0]->points, {{0.25, 0.25}, {29.75, 0.25}, {29.75, 29.75}, {0.25, 29.75}});
    // The closing side (0, 30) -> (0, 0) has its triangles: the tip at x = 0.25.
    expect_points({closed[13]->points[2]}, {{0.25, 5}});
    // With the first point repeated the ring already closes: drawn as a chain.
    P shut = ring;
    shut.push_back(ring.front());
    const auto chain = d::generate_band_decorations(importer, "OTKY", shut, "S", 2, true);
    ASSERT_EQ(chain.size(), 1u + 12u);
    // Open: no closing side.
    EXPECT_EQ(d::generate_band_decorations(importer, "OTKY", ring, "S", 2).size(), 1u + 9u);
}

TEST_F(BridgeTest, CurvedBandsFollowTheArcs) {
    const Importer importer(500);
    // A half circle of radius 10 about (10, 0) from (0, 0) to (20, 0),
    // clockwise over the top: bulge -1.
    const P axis = {{0, 0}, {20, 0}};
    const std::vector<double> bulges = {-1.0};
    const auto screen =
        d::generate_band_decorations(importer, "OTKY", axis, "S", 2, false, false, bulges);
    ASSERT_FALSE(screen.empty());
    EXPECT_TRUE(screen[0]->is_closed);
    EXPECT_EQ(screen[0]->linetype, "CONTINUOUS");
    // The band's ends stand on the arc's end normals (the x axis), at 0.25;
    // the left of the way up at (0, 0) is -x.
    const P& outline = screen[0]->points;
    expect_points({outline.front(), outline.back()}, {{-0.25, 0}, {0.25, 0}}, 1e-9);
    // The arc is 31.416 long: triangles at 5, 15 and 25, bent onto it; every
    // tip lies on the left (outside) at 10.25, every base corner at 9.75.
    ASSERT_EQ(screen.size(), 1u + 3u);
    for (std::size_t k = 1; k < screen.size(); ++k) {
        EXPECT_TRUE(screen[k]->is_decoration);
        EXPECT_NEAR(std::hypot(screen[k]->points[2].first - 10, screen[k]->points[2].second), 10.25,
                    1e-9);
        EXPECT_NEAR(std::hypot(screen[k]->points[0].first - 10, screen[k]->points[0].second), 9.75,
                    1e-9);
    }
    // Drawn the other way round, the outside is now on the right.
    const auto back = d::generate_band_decorations(importer, "OTKY", {{20, 0}, {0, 0}}, "S", 2,
                                                   false, false, {1.0});
    ASSERT_EQ(back.size(), 4u);
    EXPECT_NEAR(std::hypot(back[1]->points[2].first - 10, back[1]->points[2].second), 9.75, 1e-9);
    // Masonry with open ends: two open dashed edges, no marks.
    const auto masonry =
        d::generate_band_decorations(importer, "OTWM", axis, "S", 2, false, true, bulges);
    ASSERT_EQ(masonry.size(), 2u);
    EXPECT_FALSE(masonry[0]->is_closed);
    EXPECT_EQ(masonry[1]->linetype, "GM_DASH_04");
    // A wall: the hatches per segment bent onto the arc, 0.25 either side.
    const auto wall =
        d::generate_band_decorations(importer, "OTDN", axis, "S", 2, false, false, bulges);
    ASSERT_GT(wall.size(), 1u);
    for (std::size_t k = 1; k < wall.size(); ++k) {
        EXPECT_NEAR(std::hypot(wall[k]->points[0].first - 10, wall[k]->points[0].second), 9.75,
                    1e-9);
        EXPECT_NEAR(std::hypot(wall[k]->points[1].first - 10, wall[k]->points[1].second), 10.25,
                    1e-9);
    }
    // A closed ring with an arc: two closed edges.
    const auto ring = d::generate_band_decorations(importer, "OTKR", {{0, 0}, {20, 0}, {10, -5}},
                                                   "S", 2, true, false, {-1.0, 0, 0});
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_TRUE(ring[0]->is_closed && ring[1]->is_closed);
}

TEST_F(BridgeTest, CableDuctBandAndStrokes) {
    const Importer importer(500);
    const auto duct = d::generate_sukl_decoration(importer, {{0, 0}, {1, 0}}, "D", 5);
    ASSERT_EQ(duct.size(), 3u);
    EXPECT_TRUE(duct[0]->is_closed);
    expect_points(duct[0]->points, {{0, 0.25}, {1, 0.25}, {1, -0.25}, {0, -0.25}});
    expect_points(duct[1]->points, {{0.35, 0.25}, {0.35, -0.25}});
    expect_points(duct[2]->points, {{0.7, 0.25}, {0.7, -0.25}});
    EXPECT_FALSE(duct[1]->is_closed);
    EXPECT_FALSE(duct[1]->is_decoration);
    const auto open = d::generate_sukl_decoration(importer, {{0, 0}, {1, 0}}, "D", 5, true);
    ASSERT_EQ(open.size(), 4u);
    expect_points(open[0]->points, {{0, 0.25}, {1, 0.25}});
    expect_points(open[1]->points, {{0, -0.25}, {1, -0.25}});
    struct Case {
        double length;
        std::size_t strokes;
    };
    for (const Case& c : {Case{0.3, 0}, Case{0.355, 0}, Case{0.36 + 1e-9, 1}, Case{0.36 - 1e-9, 0},
                          Case{0.37, 1}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(d::generate_sukl_decoration(importer, {{0, 0}, {c.length, 0}}, "D", 5).size(),
                  1u + c.strokes);
    }
    // The position 0.35 falls on a chord of 0.007: no stroke there.
    const auto skipped =
        d::generate_sukl_decoration(importer, {{0, 0}, {0.345, 0}, {0.352, 0}, {1, 0}}, "D", 5);
    ASSERT_EQ(skipped.size(), 2u);
    expect_points(skipped[1]->points, {{0.7, 0.25}, {0.7, -0.25}});
    // Right to left: strokes from -y to +y.
    const auto back = d::generate_sukl_decoration(importer, {{1, 0}, {0, 0}}, "D", 5);
    expect_points(back[1]->points, {{0.65, -0.25}, {0.65, 0.25}});
    EXPECT_TRUE(d::generate_sukl_decoration(importer, {{0, 0}}, "D", 5).empty());
}

TEST_F(BridgeTest, CableDuctOnAHalfCircle) {
    const Importer importer(500);
    // Radius 1 about (1, 0), from (0, 0) to (2, 0) over the top.
    const auto duct =
        d::generate_sukl_decoration(importer, {{0, 0}, {2, 0}}, "D", 5, false, {-1.0});
    ASSERT_EQ(duct.size(), 1u + 8u);
    const P& outline = duct[0]->points;
    expect_points({outline.front(), outline.back()}, {{-0.25, 0}, {0.25, 0}}, 1e-9);
    for (std::size_t k = 1; k < duct.size(); ++k) {
        const double s = 0.35 * static_cast<double>(k);
        const double angle = M_PI - s; // clockwise from the left end
        // From the left (outside) edge to the right one.
        const P expected = {{1 + 1.25 * std::cos(angle), 1.25 * std::sin(angle)},
                            {1 + 0.75 * std::cos(angle), 0.75 * std::sin(angle)}};
        expect_points(duct[k]->points, expected, 1e-9);
    }
}
