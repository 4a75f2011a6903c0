/*
 * Checks the generators of linear marks by calling them directly with short hand-made routes and
 * comparing positions, sizes and styles with worked values. A generator takes the importer, which
 * supplies the drawing scale and counts refused runs, then the route, a layer and a colour, and
 * returns new entities. Repeating marks start half a spacing into the run and must lie strictly
 * before its end. The generators differ in what a run is: the whole line for fence dots and
 * sleepers, each segment for barrier circles and cableway squares. Expected numbers are in drawing
 * units at 1:500 unless a test makes its importer with another scale.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using fb::testing::centres;
using fb::testing::expect_points;

namespace {

using Generator = fb::EntityList (*)(const Importer&, const d::Points&, const std::string&, int);

} // namespace

// Covers both an empty route and a single point: neither has a direction or a length, and the
// answer is an empty list, not an error.
TEST_F(BridgeTest, EveryMarkGeneratorGivesNothingForFewerThanTwoPoints) {
    const Importer importer(500);
    for (Generator g : {d::generate_fence_dots, d::generate_barrier_circles, d::generate_otkz_beaks,
                        d::generate_otkt_sleepers, d::generate_cableway_squares,
                        d::generate_gate_arcs, d::generate_wicket_arc, d::generate_otsw_ticks}) {
        EXPECT_TRUE(g(importer, {}, "L", 3).empty());
        EXPECT_TRUE(g(importer, {{1.0, 1.0}}, "L", 3).empty());
    }
}

TEST_F(BridgeTest, AMarkGeneratorBeyondTheBoundMakesNoneAndCountsTheRefusal) {
    struct Case {
        const char* name;
        Generator generate;
        double spacing; // at 1:500
    };
    const std::vector<Case> cases = {
        {"fence dots", d::generate_fence_dots, 7.5},
        {"barrier circles", d::generate_barrier_circles, 3.5},
        {"sleepers", d::generate_otkt_sleepers, 15.0},
        {"slope-wall ticks", d::generate_otsw_ticks, 5.0},
    };
    // With the first mark at half a spacing, a line of n spacings holds exactly n marks, so
    // `spacing * bound` is the longest round length still accepted. One spacing more must give an
    // empty list, not a list cut off at the bound. Splitting that line into two segments, each
    // within the bound alone, shows that the marks of the entire line are counted.
    const double bound = Importer::MAX_MARKS_PER_ENTITY;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new importer for each case starts the refusal count at 0. The count lives in the
        // importer and rises even through the const reference the generators receive.
        const Importer importer(500);
        // Exactly the bound: every mark is made.
        EXPECT_EQ(c.generate(importer, {{0, 0}, {c.spacing * bound, 0}}, "L", 1).size(),
                  static_cast<std::size_t>(bound));
        EXPECT_EQ(importer.refused_mark_runs(), 0U);
        // One more, over two segments: none at all.
        EXPECT_TRUE(c.generate(importer,
                               {{0, 0}, {c.spacing * bound / 2, 0}, {c.spacing * (bound + 1), 0}},
                               "L", 1)
                        .empty());
        EXPECT_EQ(importer.refused_mark_runs(), 1U);
        // A vertex mistyped as (0, 0) far from the rest.
        EXPECT_TRUE(c.generate(importer, {{5723943.77, 8431146.17}, {0, 0}}, "L", 1).empty());
        // That line is about 10.19 million units long, so even sleepers, 15 apart, would number
        // about 679,000.
        EXPECT_EQ(importer.refused_mark_runs(), 2U);
    }
    const Importer importer(500);
    EXPECT_TRUE(
        d::generate_cableway_squares(importer, {{5723943.77, 8431146.17}, {0, 0}}, "L", 1).empty());
    EXPECT_EQ(importer.refused_mark_runs(), 1U);
}

TEST_F(BridgeTest, FenceDotsRunAlongTheWholeLine) {
    const Importer importer(500);
    struct Case {
        P points;
        P dots;
    };
    // Dots stand at 3.75, 11.25 and so on, measured along the whole line. Through the vertex at 5
    // the second dot falls 11.25 - 5 = 6.25 up the next segment. In the last case the dot at 3.75
    // falls inside a segment only 0.0005 long and is expected at that segment's start, yet the
    // segment's length still counts: 11.25 - 3.7501 = 7.4999.
    const std::vector<Case> cases = {
        {{{0, 0}, {3.75, 0}}, {}},                           // exactly s/2: strictly less fails
        {{{0, 0}, {3.76, 0}}, {{3.75, 0}}},                  // just beyond s/2
        {{{0, 0}, {7.5, 0}}, {{3.75, 0}}},                   // one segment of length s
        {{{0, 0}, {5, 0}, {5, 10}}, {{3.75, 0}, {5, 6.25}}}, // through a vertex
        {{{0, 0}, {5, 0}, {5, 0}, {5, 10}},
         {{3.75, 0}, {5, 6.25}}}, // a repeated vertex changes nothing
        {{{0, 0}, {3.75, 0}, {3.75, 10}}, {{3.75, 0}, {3.75, 7.5}}}, // a dot on an inner vertex
        {{{0, 0}, {3.7496, 0}, {3.7501, 0}, {3.7501, 9}}, {{3.7496, 0}, {3.7501, 7.4999}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto dots = d::generate_fence_dots(importer, cases[i].points, "PL", 4);
        expect_points(centres(dots), cases[i].dots);
    }
    const auto dots = d::generate_fence_dots(importer, {{0, 0}, {7.5, 0}}, "PL", 4);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]->entity_type, "CIRCLE");
    EXPECT_EQ(dots[0]->layer, "PL");
    EXPECT_EQ(dots[0]->color, 4);
    EXPECT_EQ(dots[0]->fill_color, 4);
    EXPECT_FALSE(dots[0]->fill_opaque);
    EXPECT_DOUBLE_EQ(dots[0]->radius, 0.175);
    // The generator leaves this flag unset; marking an entity as a decoration and linking it to
    // its owner is not its job.
    EXPECT_FALSE(dots[0]->is_decoration);
}

// At 1:1000 the spacing, the offset of the first mark and the radius are twice those at 1:500.
// Dots come at 7.5 and 22.5, the next at 37.5 being past 30; barrier circles are 7 apart, so after
// 3.5 the next at 10.5 is past 10.
TEST_F(BridgeTest, FenceDotsAndBarrierCirclesFollowTheDrawingScale) {
    const Importer importer(1000);
    const auto dots = d::generate_fence_dots(importer, {{0, 0}, {30, 0}}, "L", 1);
    expect_points(centres(dots), {{7.5, 0}, {22.5, 0}});
    EXPECT_DOUBLE_EQ(dots[0]->radius, 0.35);
    expect_points(centres(d::generate_barrier_circles(importer, {{0, 0}, {10, 0}}, "L", 1)),
                  {{3.5, 0}});
}

TEST_F(BridgeTest, BarrierCirclesRestartOnEverySegment) {
    const Importer importer(500);
    struct Case {
        P points;
        P circles;
    };
    // Circles are 3.5 apart, the first 1.75 into its segment. The restart shows in the corner
    // route of two sides of 2: each side gets a circle at 1.75, while a count carried over the
    // vertex would put the second at 5.25, beyond the total length of 4.
    const std::vector<Case> cases = {
        {{{0, 0}, {10, 0}}, {{1.75, 0}, {5.25, 0}, {8.75, 0}}},
        {{{0, 0}, {1.75, 0}}, {}},
        {{{0, 0}, {1.76, 0}}, {{1.75, 0}}},
        {{{0, 0}, {0.0099, 0}, {0.0099, 2}},
         {{0.0099, 1.75}}}, // short segment: none, next restarts
        {{{0, 0}, {2, 0}, {2, 2}}, {{1.75, 0}, {2, 1.75}}},
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}},
         {{1.75, 0}, {2, 1.75}, {0.25, 2}}}, // open ring: no closing side
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        expect_points(centres(d::generate_barrier_circles(importer, cases[i].points, "L", 2)),
                      cases[i].circles);
    }
    const auto c = d::generate_barrier_circles(importer, {{0, 0}, {2, 0}}, "L", 2);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]->fill_color, 255);
    // The opaque fill is what sets these circles apart from fence dots, which have the same
    // radius.
    EXPECT_TRUE(c[0]->fill_opaque);
    EXPECT_EQ(c[0]->color, 2);
}

TEST_F(BridgeTest, BeaksOpenOutwardsAtBothEnds) {
    const Importer importer(500);
    struct Case {
        P points;
        std::vector<P> lines;
    };
    // Each stroke goes 0.265 outwards along the end segment and 0.425 to one side, the left one
    // first at both ends, seen in the direction of the line. That is why reversing the route swaps
    // the signs of the expected pairs. An end gets its beak only if its own segment is longer than
    // 0.01: at exactly 0.01 the start has none while the far end keeps both strokes.
    const std::vector<Case> cases = {
        {{{0, 0}, {10, 0}},
         {{{0, 0}, {-0.265, 0.425}},
          {{0, 0}, {-0.265, -0.425}},
          {{10, 0}, {10.265, 0.425}},
          {{10, 0}, {10.265, -0.425}}}},
        {{{10, 0}, {0, 0}},
         {{{10, 0}, {10.265, -0.425}},
          {{10, 0}, {10.265, 0.425}},
          {{0, 0}, {-0.265, -0.425}},
          {{0, 0}, {-0.265, 0.425}}}},
        {{{0, 0}, {0.01, 0}, {10, 0}}, {{{10, 0}, {10.265, 0.425}}, {{10, 0}, {10.265, -0.425}}}},
        {{{0, 0}, {0.0101, 0}, {10, 0}},
         {{{0, 0}, {-0.265, 0.425}},
          {{0, 0}, {-0.265, -0.425}},
          {{10, 0}, {10.265, 0.425}},
          {{10, 0}, {10.265, -0.425}}}},
        {{{0, 0}, {0.01, 0}}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto lines = d::generate_otkz_beaks(importer, cases[i].points, "L", 5);
        ASSERT_EQ(lines.size(), cases[i].lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k]->entity_type, "LINE");
            EXPECT_EQ(lines[k]->lineweight, 35);
            expect_points(lines[k]->points, cases[i].lines[k]);
        }
    }
}

TEST_F(BridgeTest, SleepersRunAlongTheWholeLineSquareToTheirSegment) {
    const Importer importer(500);
    struct Case {
        P points;
        std::vector<P> lines;
    };
    // Sleepers are 15 apart from 7.5 and reach 0.75 to each side, drawn from right to left of the
    // segment. On the second route the next one falls 22.5 - 10 = 12.5 up the second side. The
    // 0.009 segment of the third route adds nothing to the running distance, so the sleeper stands
    // 12.5 beyond its end, at 12.509; fence dots do count such a length.
    const std::vector<Case> cases = {
        {{{0, 0}, {40, 0}},
         {{{7.5, -0.75}, {7.5, 0.75}},
          {{22.5, -0.75}, {22.5, 0.75}},
          {{37.5, -0.75}, {37.5, 0.75}}}},
        {{{0, 0}, {10, 0}, {10, 20}}, {{{7.5, -0.75}, {7.5, 0.75}}, {{10.75, 12.5}, {9.25, 12.5}}}},
        {{{0, 0}, {10, 0}, {10, 0.009}, {10, 20}},
         {{{7.5, -0.75}, {7.5, 0.75}}, {{10.75, 12.509}, {9.25, 12.509}}}},
        {{{0, 0}, {7.5, 0}}, {}},
        {{{0, 0}, {0.005, 0}, {0.005, 0.005}}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto lines = d::generate_otkt_sleepers(importer, cases[i].points, "L", 5);
        ASSERT_EQ(lines.size(), cases[i].lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k]->lineweight, 35);
            expect_points(lines[k]->points, cases[i].lines[k]);
        }
    }
}

TEST_F(BridgeTest, CablewaySquaresRestartOnEverySegment) {
    const Importer importer(500);
    // Squares have sides of 0.6 and centres at 0.8, 2.4 and so on, 1.6 apart. A third centre would
    // fall at 4.0, exactly the end, and is not drawn.
    const auto squares = d::generate_cableway_squares(importer, {{0, 0}, {4, 0}}, "L", 6);
    ASSERT_EQ(squares.size(), 2u);
    expect_points(squares[0]->points, {{1.1, 0.3}, {0.5, 0.3}, {0.5, -0.3}, {1.1, -0.3}});
    expect_points(squares[1]->points, {{2.7, 0.3}, {2.1, 0.3}, {2.1, -0.3}, {2.7, -0.3}});
    EXPECT_TRUE(squares[0]->is_closed);
    EXPECT_EQ(squares[0]->lineweight, 18);
    EXPECT_EQ(squares[0]->fill_color, 255);
    EXPECT_TRUE(squares[0]->fill_opaque);

    // The mean of the four corners is the centre, so the cases below need only centres whatever
    // way a square is turned.
    const auto mean = [](const P& p) {
        double x = 0, y = 0;
        for (const auto& q : p) {
            x += q.first;
            y += q.second;
        }
        return fb::PointXY{x / p.size(), y / p.size()};
    };
    struct Case {
        P points;
        P centres;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {1, 0}, {1, 1}}, {{0.8, 0}, {1, 0.8}}},
        {{{0, 0}, {0.8, 0}}, {}},
        {{{0, 0}, {0.81, 0}}, {{0.8, 0}}},
        {{{0, 0}, {1, 0}, {1, 0}, {1, 1}}, {{0.8, 0}, {1, 0.8}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        P got;
        for (const auto& s : d::generate_cableway_squares(importer, cases[i].points, "L", 6)) {
            got.push_back(mean(s->points));
        }
        expect_points(got, cases[i].centres);
    }
}

TEST_F(BridgeTest, GateAndWicketArcs) {
    const Importer importer(500);
    // Height of a 60 degree arc of radius 0.75, about 0.65. The arc's other extent is 0.75 - 0.75
    // cos 60 = 0.375, hence 4.625 and 5.375 around a middle at 5.
    const double h = 0.75 * std::sin(M_PI / 3.0);
    struct Case {
        Generator generator;
        P points;
        std::vector<P> ends; // first and last vertex of each arc
    };
    // A gate uses only the first and last points: the bend at (3, 4) changes nothing, and a line
    // returning to its start has no direction and gets no arcs. Both arcs lie to the right of that
    // direction. The shortest chord that still gets arcs is 0.01. A wicket looks at the first
    // segment alone, so a first segment of 0.0099 gives nothing although the line runs on to 50.
    const std::vector<Case> cases = {
        {d::generate_gate_arcs, {{0, 0}, {10, 0}}, {{{4.625, -h}, {5, 0}}, {{5, 0}, {5.375, -h}}}},
        {d::generate_gate_arcs, {{10, 0}, {0, 0}}, {{{5.375, h}, {5, 0}}, {{5, 0}, {4.625, h}}}},
        {d::generate_gate_arcs,
         {{0, 0}, {3, 4}, {10, 0}},
         {{{4.625, -h}, {5, 0}}, {{5, 0}, {5.375, -h}}}},
        {d::generate_gate_arcs, {{0, 0}, {3, 4}, {0, 0}}, {}},
        {d::generate_gate_arcs, {{0, 0}, {0.0099, 0}}, {}},
        {d::generate_gate_arcs,
         {{0, 0}, {0.01, 0}},
         {{{0.005 - 0.375, -h}, {0.005, 0}}, {{0.005, 0}, {0.38, -h}}}},
        {d::generate_wicket_arc, {{0, 0}, {2, 0}, {2, 5}}, {{{0, 0}, {0.375, -h}}}},
        {d::generate_wicket_arc, {{0, 0}, {0.0099, 0}, {50, 0}}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto arcs = cases[i].generator(importer, cases[i].points, "L", 3);
        ASSERT_EQ(arcs.size(), cases[i].ends.size());
        for (std::size_t k = 0; k < arcs.size(); ++k) {
            ASSERT_EQ(arcs[k]->points.size(), 13u);
            EXPECT_EQ(arcs[k]->entity_type, "LWPOLYLINE");
            EXPECT_FALSE(arcs[k]->is_closed);
            EXPECT_EQ(arcs[k]->lineweight, 18);
            // The curve is made of 12 straight chords between its 13 vertices, not of a bulge.
            EXPECT_TRUE(arcs[k]->bulges.empty());
            expect_points({arcs[k]->points.front(), arcs[k]->points.back()}, cases[i].ends[k]);
        }
    }
    const auto gate = d::generate_gate_arcs(importer, {{0, 0}, {10, 0}}, "L", 3);
    // Every vertex lies on its circle: centres (4.25, 0) and (5.75, 0).
    for (const auto& [x, y] : gate[0]->points) {
        EXPECT_NEAR(std::hypot(x - 4.25, y), 0.75, 1e-12);
        EXPECT_LE(y, 1e-12);
    }
    for (const auto& [x, y] : gate[1]->points) {
        EXPECT_NEAR(std::hypot(x - 5.75, y), 0.75, 1e-12);
    }
}

TEST_F(BridgeTest, SlopeWallTicksStandOnTheRight) {
    const Importer importer(500);
    EXPECT_NEAR(d::OTSW_SHAPE_ROTATION_DEG, 228.59037789072914, 1e-12);
    // The angle is turned from the direction of the line: a tick of length 0.4 goes 0.26458 back
    // along the line and 0.4 times 0.75 = 0.3 to its right. `back` is negative, so adding it on a
    // line running along +x moves the tip backwards.
    const double back = 0.4 * std::cos(d::OTSW_SHAPE_ROTATION_DEG * M_PI / 180.0);
    struct Case {
        P points;
        std::vector<P> ticks;
    };
    // Ticks are 5 apart from 2.5, and a line of exactly 2.5 has none. On the reversed line both
    // parts change sign, giving 7.5 - back and +0.3. The repeated vertex at 5 adds no length and
    // leaves the tick positions unchanged.
    const std::vector<Case> cases = {
        {{{0, 0}, {10, 0}}, {{{2.5, 0}, {2.5 + back, -0.3}}, {{7.5, 0}, {7.5 + back, -0.3}}}},
        {{{0, 0}, {0, 10}}, {{{0, 2.5}, {0.3, 2.5 + back}}, {{0, 7.5}, {0.3, 7.5 + back}}}},
        {{{10, 0}, {0, 0}}, {{{7.5, 0}, {7.5 - back, 0.3}}, {{2.5, 0}, {2.5 - back, 0.3}}}},
        {{{0, 0}, {2.5, 0}}, {}},
        {{{0, 0}, {2.6, 0}}, {{{2.5, 0}, {2.5 + back, -0.3}}}},
        {{{0, 0}, {5, 0}, {5, 0}, {10, 0}},
         {{{2.5, 0}, {2.5 + back, -0.3}}, {{7.5, 0}, {7.5 + back, -0.3}}}},
    };
    EXPECT_NEAR(back, -0.26458, 1e-5);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto ticks = d::generate_otsw_ticks(importer, cases[i].points, "L", 3);
        ASSERT_EQ(ticks.size(), cases[i].ticks.size());
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            EXPECT_EQ(ticks[k]->lineweight, 18);
            expect_points(ticks[k]->points, cases[i].ticks[k], 1e-12);
        }
    }
}
