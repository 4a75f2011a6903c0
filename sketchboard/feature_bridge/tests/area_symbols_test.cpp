/*
 * Checks where block symbols and hatches land in an area, and at what angle, against shapes small
 * enough to work out by hand. The functions under test are free functions called directly; those
 * that draw also take an importer built with 500 or 1000. The two angle tests use neither importer
 * nor fixture. The block symbols depend on the symbol catalogue in the plugin registry, and the
 * tests that take a block or the whole registry away do so only after the steps that need it.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "sketchboard/feature_bridge/detail/area_symbols.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using fb::testing::centres;
using fb::testing::expect_points;

namespace {

// Counter-clockwise, without the first corner repeated; a test that wants a closed ring appends
// it.
const P SQUARE = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

} // namespace

TEST_F(BridgeTest, AreaBlocksStandAtTheVertexMean) {
    const Importer importer(1000);
    const auto otdp = d::generate_otdp_polygon_deco(importer, SQUARE, "B", 4);
    ASSERT_EQ(otdp.size(), 1u);
    EXPECT_EQ(otdp[0]->entity_type, "INSERT");
    EXPECT_EQ(otdp[0]->block_name, "OTDP");
    expect_points(otdp[0]->points, {{5, 5}});
    EXPECT_DOUBLE_EQ(otdp[0]->block_scale_x, 2.0);
    EXPECT_DOUBLE_EQ(otdp[0]->block_rotation, 0.0);
    EXPECT_EQ(otdp[0]->layer, "B");
    EXPECT_EQ(otdp[0]->color, 4);
    P closed = SQUARE;
    // The repeated corner counts twice in the mean: (0 + 10 + 10 + 0 + 0) / 5 = 4 on both axes,
    // not 5.
    closed.push_back({0, 0});
    const auto otdt = d::generate_otdt_polygon_deco(importer, closed, "B", 4);
    ASSERT_EQ(otdt.size(), 1u);
    EXPECT_EQ(otdt[0]->block_name, "OTDT_S");
    expect_points(otdt[0]->points, {{4, 4}});
    EXPECT_TRUE(d::generate_otdp_polygon_deco(importer, {{0, 0}, {1, 1}}, "B", 4).empty());
    // A catalogue without the block: nothing.
    namespace sc = kal::host::symbol_catalog;
    // Must follow the OTDT_S call above, which needs the block.
    sc::register_standin()->BLOCK_REGISTRY.erase("OTDT_S");
    EXPECT_TRUE(d::generate_otdt_polygon_deco(importer, SQUARE, "B", 4).empty());
}

TEST_F(BridgeTest, AreaBlocksNeedTheSymbolCatalogueEvenForTooFewPoints) {
    const Importer importer(500);
    kal::plugin::Registry::instance().reset_for_tests();
    // One point would otherwise give an empty list; the throw shows that the catalogue is fetched
    // before the points are counted.
    EXPECT_THROW(d::generate_otdp_polygon_deco(importer, {{0, 0}}, "B", 4), kal::Error);
    EXPECT_THROW(d::generate_otdt_polygon_deco(importer, SQUARE, "B", 4), kal::Error);
}

// Degrees clockwise from +y, with 180 added or taken off to stay within -90 to 90. The edge to
// (-10, -1) points at 264.29, which folds to 84.29.
TEST(LongestEdge, AngleFoldedIntoTheRightHalfPlane) {
    struct Case {
        P coordinates;
        double angle;
    };
    // The closing edge does not count: in the first case it would be the longest, at 10.44 against
    // 10. Of equal edges the first wins, giving 45 for the 5-5 peak; lengthening the second by a
    // hair turns the answer to -45.
    const std::vector<Case> cases = {
        {{{0, 0}, {0, 10}, {3, 10}}, 0.0},
        {{{0, 0}, {10, 0}}, 90.0},
        {{{0, 0}, {-10, 0}}, -90.0},
        {{{0, 0}, {-10, -1}}, 84.2894068625},
        {{{0, 0}, {0, -10}}, 0.0},
        {{{0, 0}, {5, 5}, {10, 0}}, 45.0},
        {{{0, 0}, {5, 5}, {10.0000001, 0}}, -45.0000005730},
        {{{1, 1}}, 0.0},
        {{}, 0.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(d::get_longest_edge_angle(cases[i].coordinates), cases[i].angle, 1e-7);
    }
}

// Radians here, not degrees. A usable direction overrides the shape; one of length 1e-10 is
// ignored and the area's own long axis is taken. A bent direction gives the angle of its long
// segment, not of the line between its ends.
TEST(WallArea, AxisAngle) {
    struct Case {
        P points;
        P direction;
        double angle;
    };
    const P rectangle = {{0, 0}, {20, 0}, {20, 4}, {0, 4}};
    const std::vector<Case> cases = {
        {rectangle, {}, 0.0},
        {rectangle, {{0, 0}, {0, 4}}, M_PI / 2},
        {SQUARE, {}, 0.0},
        {{{0, 10}, {0, 0}, {10, 0}, {10, 10}}, {}, -M_PI / 2}, // isotropic: the first edge
        {SQUARE, {{0, 0}, {3, 4}}, std::atan2(4.0, 3.0)},
        {rectangle, {{1, 1}, {1, 1 + 1e-10}}, 0.0},
        {rectangle, {{0, 0}, {0, 5}, {1, 5}}, M_PI / 2},
        {{{0, 0}, {5, 5}}, {}, M_PI / 4},
        {{{0, 0}, {5, 5}, {0, 0}}, {}, M_PI / 4},
        {{{3, 3}}, {}, 0.0},
        {{}, {}, 0.0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(d::otdn_polygon_axis_angle(cases[i].points, cases[i].direction), cases[i].angle,
                    1e-12);
    }
}

TEST_F(BridgeTest, WallAreaHatches) {
    const Importer importer(500);
    const P rectangle = {{0, 0}, {20, 0}, {20, 4}, {0, 4}};
    // Lines at 60 degrees, in pairs: 17.1132 and 16.5359 lie 0.5773 apart along x, so 0.5773 * sin
    // 60 = 0.5 across the hatches. The next pair is 5.7735 further left, 5 across. The last pair
    // would start left of x = 0 and is cut at that side.
    const std::vector<P> expected = {
        {{17.1132, 0}, {19.4226, 4}}, {{16.5359, 0}, {18.8453, 4}}, {{11.3397, 0}, {13.6491, 4}},
        {{10.7624, 0}, {13.0718, 4}}, {{5.5662, 0}, {7.8756, 4}},   {{4.9889, 0}, {7.2983, 4}},
        {{0, 0.3590}, {2.1021, 4}},   {{0, 1.3590}, {1.5248, 4}},
    };
    P closed = rectangle;
    closed.push_back(rectangle.front());
    for (const P& ring : {rectangle, closed}) {
        const auto hatches = d::generate_otdn_polygon_hatches(importer, ring, "W", 8);
        ASSERT_EQ(hatches.size(), expected.size());
        for (std::size_t i = 0; i < hatches.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(hatches[i]->entity_type, "LINE");
            EXPECT_EQ(hatches[i]->lineweight, 18);
            EXPECT_TRUE(hatches[i]->is_decoration);
            expect_points(hatches[i]->points, expected[i], 1e-4);
        }
    }
    // The direction turns the hatches to 150 degrees.
    for (const auto& h :
         d::generate_otdn_polygon_hatches(importer, rectangle, "W", 8, {{0, 0}, {0, 4}})) {
        const double angle = std::atan2(h->points[1].second - h->points[0].second,
                                        h->points[1].first - h->points[0].first);
        // The axis now stands at 90 degrees and the hatches keep their 60 to it: 90 + 60.
        // Comparing with 150 and not -30 also fixes which end comes first.
        EXPECT_NEAR(angle, 150.0 * M_PI / 180.0, 1e-9);
    }
    // Too narrow across the hatches, or too few points: none.
    EXPECT_TRUE(
        d::generate_otdn_polygon_hatches(importer, {{0, 0}, {1, 0}, {1, 1}}, "W", 8).empty());
    EXPECT_TRUE(d::generate_otdn_polygon_hatches(importer, {{0, 0}, {20, 0}}, "W", 8).empty());
    // An even-odd cut: a U shape crossed twice gives two pieces per line.
    const P u = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    std::size_t pieces = 0;
    for (const auto& h : d::generate_otdn_polygon_hatches(importer, u, "W", 8)) {
        const double length = std::hypot(h->points[1].first - h->points[0].first,
                                         h->points[1].second - h->points[0].second);
        // A line that just grazes a corner would leave a sliver; no piece may be shorter than 0.1.
        EXPECT_GE(length, 0.1);
        ++pieces;
    }
    EXPECT_GT(pieces, 0u);
}
