/*
 * Checks the marks drawn for area features: circles grouped into a sport symbol, small squares
 * standing in an outline's corners, and a single centre dot. The tests build an importer from a
 * map scale denominator, hand a point or an outline straight to a generator and compare the
 * entities that come back. Sport symbols are sized on paper, so they grow with the denominator. An
 * outline may repeat its first corner at the end: the corner squares ignore that repeat, while the
 * symbols placed at the vertex mean count it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/detail/area_marks.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using fb::testing::centres;
using fb::testing::expect_points;

namespace {

// Open counter-clockwise ring with a vertex mean of (5, 5); tests that need a closed one copy it
// and append the first corner.
const P SQUARE = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

} // namespace

TEST_F(BridgeTest, SportSymbols) {
    const Importer importer(500);
    const auto sp = d::generate_sport_symbol_at(importer, "OTSP", 100, 200, "S", 3);
    expect_points(centres(sp),
                  {{100, 200.5}, {101, 199.75}, {99, 199.75}, {102, 200.5}, {98, 200.5}});
    for (const auto& c : sp) {
        EXPECT_EQ(c->entity_type, "CIRCLE");
        EXPECT_DOUBLE_EQ(c->radius, 0.75);
        // The colour 3 passed in does not reach the fill, unlike the centre dot, whose fill takes
        // its colour argument.
        EXPECT_EQ(c->fill_color, -1);
        EXPECT_FALSE(c->is_decoration);
    }
    expect_points(centres(d::generate_sport_symbol_at(importer, "OTSZ", 0, 0, "S", 3)),
                  {{0, -0.75}, {-1, 0}, {1, 0}});
    EXPECT_TRUE(d::generate_sport_symbol_at(importer, "OTZZ", 0, 0, "S", 3).empty());
    // At 1:1000 the offsets and the radius double.
    const Importer wide(1000);
    const auto sz = d::generate_sport_symbol_at(wide, "OTSZ", 0, 0, "S", 3);
    expect_points(centres(sz), {{0, -1.5}, {-2, 0}, {2, 0}});
    EXPECT_DOUBLE_EQ(sz[0]->radius, 1.5);
    // The vertex mean: a repeated closing corner pulls the symbol to it.
    expect_points({centres(d::generate_sport_fill_circles(importer, "OTSZ", SQUARE, "S", 3))[1]},
                  {{4, 5}});
    // Five points now average to (20 / 5, 20 / 5) = (4, 4), and circle 1 sits 1 to the left of
    // that.
    P closed = SQUARE;
    closed.push_back(SQUARE.front());
    expect_points({centres(d::generate_sport_fill_circles(importer, "OTSZ", closed, "S", 3))[1]},
                  {{3, 4}});
    EXPECT_TRUE(d::generate_sport_fill_circles(importer, "OTSP", {{0, 0}, {1, 1}}, "S", 3).empty());
}

TEST_F(BridgeTest, CornerSquaresStandInsideTheArea) {
    const Importer importer(500);
    // An empty first or second leaves that square's points unchecked; the count is compared in
    // every case.
    struct Case {
        P outline;
        std::size_t squares;
        P first;
        P second;
    };
    P closed = SQUARE;
    closed.push_back(SQUARE.front());
    const P clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // At these right angles a square starts on its corner, goes 0.5 towards the previous vertex,
    // then to the inner point, then towards the next vertex. Reversing the outline reverses that
    // order, but the square stays inside.
    const std::vector<Case> cases = {
        {SQUARE,
         4,
         {{0, 0}, {0, 0.5}, {0.5, 0.5}, {0.5, 0}},
         {{10, 0}, {9.5, 0}, {9.5, 0.5}, {10, 0.5}}},
        {closed,
         4,
         {{0, 0}, {0, 0.5}, {0.5, 0.5}, {0.5, 0}},
         {{10, 0}, {9.5, 0}, {9.5, 0.5}, {10, 0.5}}},
        {clockwise,
         4,
         {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}},
         {{0, 10}, {0, 9.5}, {0.5, 9.5}, {0.5, 10}}},
        // The last point 0.005 from the first: dropped with four points...
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.005, 0}},
         4,
         {{0, 0}, {0, 0.5}, {0.5, 0.5}, {0.5, 0}},
         {}},
        // ... kept with three, its short closing edge skipped.
        {{{0, 0}, {10, 0}, {0.005, 0}}, 2, {}, {}},
        {{{0, 0}, {10, 0}, {0, 10}, {0, 0}}, 3, {}, {}},
        {{{0, 0}, {10, 0}, {0, 10}}, 3, {}, {}},
        {{{0, 0}, {10, 0}}, 0, {}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto squares = d::generate_otda_squares(importer, cases[i].outline, "A", 2);
        // Must stop on a wrong count, because the squares are indexed below.
        ASSERT_EQ(squares.size(), cases[i].squares);
        if (!cases[i].first.empty()) {
            expect_points(squares[0]->points, cases[i].first);
            EXPECT_FALSE(squares[0]->is_closed);
            EXPECT_EQ(squares[0]->lineweight, 18);
        }
        if (!cases[i].second.empty()) {
            expect_points(squares[1]->points, cases[i].second);
        }
    }
    // The closing-repeat guard at 0.01: just inside drops, exactly at keeps.
    EXPECT_EQ(d::generate_otda_squares(importer, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.0099, 0}},
                                       "A", 2)
                  .size(),
              4u);
    // The closing edge of exactly 0.01 is not skipped either, hence a fifth square.
    EXPECT_EQ(
        d::generate_otda_squares(importer, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.01, 0}}, "A", 2)
            .size(),
        5u);
}

TEST_F(BridgeTest, CentreDot) {
    const Importer importer(500);
    const auto dot = d::generate_otdo_center_dot(importer, SQUARE, "O", 6);
    ASSERT_EQ(dot.size(), 1u);
    expect_points(dot[0]->points, {{5, 5}});
    EXPECT_DOUBLE_EQ(dot[0]->radius, 0.5);
    EXPECT_EQ(dot[0]->fill_color, 6);
    P closed = SQUARE;
    closed.push_back({0, 0});
    expect_points(d::generate_otdo_center_dot(importer, closed, "O", 6)[0]->points, {{4, 4}});
    EXPECT_TRUE(d::generate_otdo_center_dot(importer, {{0, 0}, {1, 0}}, "O", 6).empty());
}
