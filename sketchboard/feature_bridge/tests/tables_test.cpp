/*
 * Pins the importer's fixed tables and the arithmetic that limits how densely an area is filled
 * with symbols. The table tests check sizes, order and chosen rows, and the lookups they use
 * return null for an entry that is not there. The density tests start with the polygon area and go
 * on to _limit_fill_spacing, which widens a spacing that would exceed a limit on symbols or on
 * grid cells.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using Importer = fb::GmlFileImporter;
using fb::testing::BridgeTest;

TEST(ImportTables, AreaLabelsInOrderWithTheirHeights) {
    ASSERT_EQ(fb::GESUT_POLYGON_LABELS_500.size(), 13u);
    EXPECT_EQ(fb::GESUT_POLYGON_LABELS_500.front().code, "SUWR");
    EXPECT_EQ(fb::GESUT_POLYGON_LABELS_500.back().code, "SUTW");
    // 0.75 is exact in binary, so a plain comparison will do. The two rows with another height are
    // SUPB with 1.0 and SUTW with 1.25, both checked below.
    int other_heights = 0;
    for (const auto& row : fb::GESUT_POLYGON_LABELS_500) {
        other_heights += row.height_500 != 0.75 ? 1 : 0;
    }
    EXPECT_EQ(other_heights, 2);
    EXPECT_EQ(fb::gesut_polygon_label("SUKS")->text, "k");
    EXPECT_EQ(fb::gesut_polygon_label("SUKK")->text, "k");
    EXPECT_EQ(fb::gesut_polygon_label("SUPB")->height_500, 1.0);
    EXPECT_EQ(fb::gesut_polygon_label("SUTW")->height_500, 1.25);
    EXPECT_EQ(fb::gesut_polygon_label("SUKN")->text, "P");
    EXPECT_EQ(fb::gesut_polygon_label("SUWP"), nullptr);
    EXPECT_EQ(fb::GESUT_SKETCHED_AUTO_LABEL_CODES.size(), 10u);
    // A row in the label table does not put a code into this set: SUWR and SUTW are the first and
    // last rows there and are absent here.
    for (const char* code : {"SUWR", "SUGV", "SUTW"}) {
        EXPECT_FALSE(fb::GESUT_SKETCHED_AUTO_LABEL_CODES.contains(code)) << code;
    }
    EXPECT_TRUE(fb::GESUT_SKETCHED_AUTO_LABEL_CODES.contains("SUKN"));
}

TEST(ImportTables, ColourTranslationSharesNumbers) {
    EXPECT_EQ(Importer::RGB_TO_ACI.size(), 15u);
    struct Case {
        fb::Rgb rgb;
        int aci;
    };
    // Different colours may share a number, as with 40, 94 and 5, so the table cannot be reversed
    // to get a colour from a number.
    for (const Case& c : {Case{{255, 191, 0}, 40}, Case{{191, 191, 0}, 40}, Case{{0, 128, 0}, 94},
                          Case{{34, 139, 34}, 94}, Case{{0, 0, 255}, 5}, Case{{65, 105, 225}, 5},
                          Case{{0, 0, 0}, 7}, Case{{36, 188, 36}, 3}}) {
        ASSERT_NE(Importer::rgb_to_aci_entry(c.rgb), nullptr);
        EXPECT_EQ(*Importer::rgb_to_aci_entry(c.rgb), c.aci);
    }
    // An unlisted colour gives null; no nearest match is looked for.
    EXPECT_EQ(Importer::rgb_to_aci_entry({1, 2, 3}), nullptr);
}

TEST(ImportTables, FillsCodeSetsAndSymbolGeometry) {
    const fb::FillSymbol* otzz = Importer::fill_symbol("OTZZ");
    ASSERT_NE(otzz, nullptr);
    EXPECT_EQ(otzz->blocks, (std::vector<std::string>{"OTZZ_B", "OTZZ_A"}));
    EXPECT_EQ(otzz->spacing_500, 5.0);
    EXPECT_EQ(Importer::fill_symbol("OTZT")->spacing_500, 2.5);
    EXPECT_EQ(Importer::fill_symbol("OTZB"), nullptr);
    // These limits are the 2500 and 20000 in the expected values of FillSpacingLimitCases, so a
    // change here moves those results too.
    EXPECT_EQ(Importer::MAX_FILL_SYMBOLS_PER_ENTITY, 2500);
    EXPECT_EQ(Importer::MAX_FILL_GRID_CANDIDATES_PER_ENTITY, 20000);
    EXPECT_TRUE(Importer::GESUT_DIMENSION_EDGE_CODES.contains("SULO"));
    EXPECT_FALSE(Importer::GESUT_DIMENSION_EDGE_CODES.contains("SUEP"));
    EXPECT_FALSE(Importer::GESUT_DIMENSION_EDGE_CODES.contains("SUTP"));
    EXPECT_EQ(Importer::BDOT_LINEAR_DECORATION_CODES.size(), 8u);
    EXPECT_TRUE(Importer::BDOT_BAND_CODES.contains("OTKY"));
    EXPECT_EQ(Importer::OTSP_SYMBOL_OFFSETS,
              (std::vector<fb::Offset>{
                  {0.0, 0.5}, {1.0, -0.25}, {-1.0, -0.25}, {2.0, 0.5}, {-2.0, 0.5}}));
    EXPECT_EQ(Importer::OTSZ_SYMBOL_OFFSETS,
              (std::vector<fb::Offset>{{0.0, -0.75}, {-1.0, 0.0}, {1.0, 0.0}}));
    EXPECT_EQ(Importer::OTSW_TICK_TURN_DEG, 228.59037789072914);
}

TEST(FillDensity, PolygonArea) {
    using P = std::vector<fb::PointXY>;
    // The ring may be open or closed and run either way round: the 2 by 2 square gives 4 in each
    // form. Two points enclose nothing and give 0.
    EXPECT_EQ(Importer::_polygon_area_abs(P{{0, 0}, {2, 0}, {2, 2}, {0, 2}}), 4.0);
    EXPECT_EQ(Importer::_polygon_area_abs(P{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}), 4.0);
    EXPECT_EQ(Importer::_polygon_area_abs(P{{0, 0}, {0, 2}, {2, 2}, {2, 0}}), 4.0);
    EXPECT_EQ(Importer::_polygon_area_abs(P{{0, 0}, {2, 0}}), 0.0);
}

TEST_F(BridgeTest, FillSpacingLimitCases) {
    using P = std::vector<fb::PointXY>;
    struct Case {
        P ring;
        double spacing;
        double expected;
    };
    const auto square = [](double side) { return P{{0, 0}, {side, 0}, {side, side}, {0, side}}; };
    // At spacing 1 the symbol count is the area, and the grid count is the bounding box with its
    // sides rounded up, so 100.5 counts as 101 rows. A count over its limit widens the spacing by
    // the square root of count / limit, and the larger spacing wins. square(100) has 10000
    // symbols: 10000 / 2500 = 4, so the spacing doubles. The long triangle covers just 500 but its
    // box is 1000 by 1001, so the grid limit decides. Zero and negative spacings come back
    // unchanged.
    const Case cases[] = {
        {square(100), 1.0, 2.0},
        {square(200), 1.0, 4.0},
        {P{{0, 0}, {1000, 0}, {1000, 0.5}, {0, 0.5}}, 1.0, 1.0},
        {P{{0, 0}, {1000, 1000}, {1000, 1001}}, 1.0, std::sqrt(1000.0 * 1001.0 / 20000.0)},
        // exactly at the symbol limit: 50 x 50 = 2500 symbols, not widened
        {square(50), 1.0, 1.0},
        // just beyond it
        {P{{0, 0}, {50, 0}, {50, 50.02}, {0, 50.02}}, 1.0, std::sqrt(50.0 * 50.02 / 2500.0)},
        // a thin ring with few symbols: grid exactly at its limit (200 x 100), then one row beyond
        {P{{0, 0}, {200, 100}, {199.9, 100}}, 1.0, 1.0},
        {P{{0, 0}, {200, 100.5}, {199.9, 100.5}}, 1.0, std::sqrt(200.0 * 101.0 / 20000.0)},
        {P{{0, 0}, {100, 0}}, 1.0, 1.0},
        {square(100), 0.0, 0.0},
        {square(100), -1.0, -1.0},
    };
    const Importer importer(500);
    // The message adds the x of the second vertex, because ring size and spacing alone are the
    // same for several cases.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(importer._limit_fill_spacing(c.ring, c.spacing), c.expected)
            << c.ring.size() << " " << c.spacing << " " << c.ring[1].first;
    }
}
