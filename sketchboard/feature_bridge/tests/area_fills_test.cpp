// Dot fills, axis-parallel and directed stair hatching, the crossing test of
// a point and the area symbols of land-cover codes.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/feature_bridge/detail/area_symbols.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using detail::Points;
namespace areas = detail::areas;
namespace sc = kal::host::symbol_catalog;

// Used by the tests that need an importer or symbol blocks. The purely geometric tests stand in
// the separate AreaFills suite, because GoogleTest does not allow TEST and TEST_F to share a suite
// name.
class AreaFillsTest : public StylesTest {};

// The order of the end points counts: a line drawn the other way round fails. The assertion on the
// size leaves only this helper, which is enough to keep the indexing below in range.
void expect_line(const DxfEntity& line, PointXY a, PointXY b) {
    ASSERT_EQ(line.points.size(), 2U);
    EXPECT_NEAR(line.points[0].first, a.first, 1e-9);
    EXPECT_NEAR(line.points[0].second, a.second, 1e-9);
    EXPECT_NEAR(line.points[1].first, b.first, 1e-9);
    EXPECT_NEAR(line.points[1].second, b.second, 1e-9);
}

// ---- crossing test and scan lines ----

TEST(AreaFills, PointInUnitSquareOnItsBoundary) {
    // The boundary is half open: the left and bottom sides belong to the square, the right and top
    // sides do not. A point on a side shared by two adjoining squares is therefore inside exactly
    // one of them.
    const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        double x;
        double y;
        bool inside;
    };
    for (const Case& c :
         {Case{0.5, 0.5, true}, Case{0, 0.5, true}, Case{0.5, 0, true}, Case{1, 0.5, false},
          Case{0.5, 1, false}, Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, false},
          Case{0, 1, false}, Case{-1e-12, 0.5, false}, Case{1 - 1e-12, 0.5, true}}) {
        EXPECT_EQ(areas::point_in_polygon(c.x, c.y, square), c.inside) << c.x << " " << c.y;
        EXPECT_EQ(areas::RowCrossings(c.y, square).inside(c.x), c.inside) << c.x << " " << c.y;
    }
    // A ring with no points or a single one contains nothing, and neither test may read past its
    // end.
    EXPECT_FALSE(areas::point_in_polygon(0, 0, {}));
    EXPECT_FALSE(areas::point_in_polygon(0, 0, {{0, 0}}));
    EXPECT_FALSE(areas::RowCrossings(0, {}).inside(0));
}

TEST(AreaFills, RowLookupAnswersAsTheCrossingTest) {
    // Vertices, boundary points and both sides of every edge.
    const std::vector<Points> rings = {
        {{0, 0}, {5, 0}, {5, 4}, {4, 4}, {4, 1}, {1, 1}, {1, 4}, {0, 4}},
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
        {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}},
        {{0.3, 0.1}, {2.7, 1.9}, {1.1, 2.6}},
    };
    // RowCrossings is built once per y and asked for many x, so it must agree with the
    // point-by-point test everywhere. Steps of 0.25 are exact in binary, so the samples fall
    // exactly on the whole-numbered vertices and sides. The rings include a concave one, one that
    // crosses itself and one that repeats its first point.
    for (const Points& ring : rings) {
        for (double y = -0.5; y <= 10.5; y += 0.25) {
            const areas::RowCrossings row(y, ring);
            for (double x = -0.5; x <= 10.5; x += 0.25) {
                ASSERT_EQ(row.inside(x), areas::point_in_polygon(x, y, ring)) << x << " " << y;
            }
        }
    }
}

TEST(AreaFills, ScanLineThroughTheApexPairsOnce) {
    // The line x = 5 meets the base at y = 0 and both slanted sides at the apex (5, 5). Counting
    // the apex twice would give three values and leave one without a partner.
    const Points triangle = {{0, 0}, {10, 0}, {5, 5}};
    const auto pairs = areas::line_polygon_intersections_vertical(5, triangle);
    ASSERT_EQ(pairs.size(), 1U);
    EXPECT_EQ(pairs[0], std::make_pair(0.0, 5.0));
    // Exchanging the axes gives the horizontal lines.
    const auto across = areas::line_polygon_intersections_horizontal(5, {{0, 0}, {0, 10}, {5, 5}});
    ASSERT_EQ(across.size(), 1U);
    EXPECT_EQ(across[0], std::make_pair(0.0, 5.0));
    EXPECT_TRUE(areas::line_polygon_intersections_vertical(5, {}).empty());
    // A line along a vertical edge collects nothing from it.
    EXPECT_EQ(
        areas::line_polygon_intersections_vertical(0, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}).size(), 1U);
}

// ---- dots and axis-parallel stairs ----

TEST_F(AreaFillsTest, HundredDotsInTheRectangle) {
    const GmlFileImporter importer(500);
    // The second ring repeats its first point, which must neither add nor remove dots.
    for (const Points& ring : {Points{{0, 0}, {10, 0}, {10, 5}, {0, 5}},
                               Points{{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}}) {
        const EntityList dots = areas::generate_line_fill(importer, "OTBJ", ring, "L", 4);
        // Ten columns 1 apart by ten rows 0.5 apart, each starting half a step in. The dots come
        // row by row, so index 1 is the next column and index 10 the first dot of the second row.
        ASSERT_EQ(dots.size(), 100U);
        EXPECT_EQ(dots.front()->entity_type, "CIRCLE");
        EXPECT_EQ(dots.front()->points[0], PointXY(0.5, 0.25));
        EXPECT_EQ(dots[1]->points[0], PointXY(1.5, 0.25));
        EXPECT_EQ(dots[10]->points[0], PointXY(0.5, 0.75));
        EXPECT_NEAR(dots.back()->points[0].first, 9.5, 1e-9);
        EXPECT_NEAR(dots.back()->points[0].second, 4.75, 1e-9);
        EXPECT_DOUBLE_EQ(dots.front()->radius, 0.09);
        EXPECT_EQ(dots.front()->color, 4);
        EXPECT_EQ(dots.front()->layer, "L");
    }
    EXPECT_EQ(
        areas::generate_line_fill(importer, "EGBJ", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, "L", 4)
            .size(),
        100U);
    // Codes without a dot fill give an empty list, not an error.
    for (const char* code : {"OTBS", "OTKS", "EGBS", "OTZZ", "OTBT"}) {
        EXPECT_TRUE(
            areas::generate_line_fill(importer, code, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, "L", 4)
                .empty())
            << code;
    }
    EXPECT_TRUE(areas::generate_dot_fill(importer, {{0, 0}, {10, 0}}, "L", 4).empty());
    // At 1:1000 the grid doubles: 5 columns by 5 rows.
    EXPECT_EQ(
        areas::generate_dot_fill(GmlFileImporter(1000), {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, "L", 4)
            .size(),
        25U);
}

TEST_F(AreaFillsTest, FillsAndBandsBeyondTheMarkBoundMakeNoMarks) {
    const GmlFileImporter importer(500);
    // Dots every 1 by 0.5: 100 by 250 is exactly the bound, a little more is not.
    EXPECT_EQ(
        areas::generate_dot_fill(importer, {{0, 0}, {100, 0}, {100, 250}, {0, 250}}, "L", 4).size(),
        50000U);
    // The counter tells a refused run apart from an area that simply has no marks, since both
    // return an empty list.
    EXPECT_EQ(importer.refused_mark_runs(), 0U);
    // Half a unit more height makes one more row: 100 columns by 501 rows is 50100 marks, above
    // the bound of 50000. The whole fill is dropped, not cut short.
    EXPECT_TRUE(
        areas::generate_dot_fill(importer, {{0, 0}, {100, 0}, {100, 250.5}, {0, 250.5}}, "L", 4)
            .empty());
    EXPECT_EQ(importer.refused_mark_runs(), 1U);
    // Treads every 0.5 across the longer side.
    EXPECT_EQ(areas::generate_stair_fill(importer, {{0, 0}, {25000, 0}, {25000, 1}, {0, 1}}, "L", 4)
                  .size(),
              49999U);
    EXPECT_EQ(importer.refused_mark_runs(), 1U);
    // 25000 / 0.5 is exactly 50000 steps and passes, with 49999 treads since none falls on an end.
    // At 25000.5 the estimate is 50001 and the run is refused.
    EXPECT_TRUE(
        areas::generate_stair_fill(importer, {{0, 0}, {25000.5, 0}, {25000.5, 1}, {0, 1}}, "L", 4)
            .empty());
    EXPECT_EQ(importer.refused_mark_runs(), 2U);

    // One vertex of a long object mistyped as (0, 0): the band keeps its
    // edges, the marks along it are not made.
    const Points mistyped = {{5723943.77, 8431146.17}, {5723950.0, 8431150.0}, {0, 0}};
    const Points area = {
        {5723943.77, 8431146.17}, {5723950.0, 8431150.0}, {0, 0}, {5723940.0, 8431140.0}};
    // Taken afresh, so that the checks below need only the increase. Each call must add exactly
    // one refusal, which the pre-increment in the comparison tracks.
    std::size_t refused = importer.refused_mark_runs();
    for (const char* code : {"OTKY", "OTDN"}) {
        for (const EntityPtr& e :
             detail::generate_band_decorations(importer, code, mistyped, "L", 1)) {
            // A single mark has few points and the edges have more, so an entity with three points
            // or fewer would be a mark that should not have been made.
            EXPECT_GT(e->points.size(), 3U)
                << code << ": a mark of " << e->points.size() << " points";
        }
        EXPECT_EQ(importer.refused_mark_runs(), ++refused) << code;
    }
    // Up to two entities may remain here; the refusal concerns the marks along the line.
    EXPECT_LE(detail::generate_sukl_decoration(importer, mistyped, "L", 1).size(), 2U);
    EXPECT_EQ(importer.refused_mark_runs(), ++refused);
    EXPECT_TRUE(detail::generate_otdn_polygon_hatches(importer, area, "L", 1).empty());
    EXPECT_EQ(importer.refused_mark_runs(), ++refused);
    EXPECT_TRUE(areas::generate_dot_fill(importer, area, "L", 1).empty());
    EXPECT_EQ(importer.refused_mark_runs(), ++refused);
}

TEST_F(AreaFillsTest, AxisParallelStairsAcrossTheLongerSide) {
    const GmlFileImporter importer(500);
    const EntityList lines =
        areas::generate_stair_fill(importer, {{0, 0}, {10, 0}, {10, 4}, {0, 4}}, "L", 2);
    // Treads stand at 0.5, 1.0 and so on up to 9.5; the short sides at 0 and 10 carry none.
    ASSERT_EQ(lines.size(), 19U);
    expect_line(*lines.front(), {0.5, 0}, {0.5, 4});
    expect_line(*lines.back(), {9.5, 0}, {9.5, 4});
    EXPECT_EQ(lines.front()->lineweight, 18);
    EXPECT_EQ(lines.front()->entity_type, "LINE");
    // A square box is hatched with vertical lines, a tall one with horizontal lines.
    const EntityList square =
        areas::generate_stair_fill(importer, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, "L", 2);
    // Equal sides count as wide, so the lines are vertical and run along y, at x = 0.5, 1.0 and
    // 1.5.
    ASSERT_EQ(square.size(), 3U);
    expect_line(*square[0], {0.5, 0}, {0.5, 2});
    const EntityList tall =
        areas::generate_stair_fill(importer, {{0, 0}, {2, 0}, {2, 3}, {0, 3}}, "L", 2);
    ASSERT_EQ(tall.size(), 5U);
    expect_line(*tall[0], {0, 0.5}, {2, 0.5});
}

// ---- directed stairs ----

struct StairCase {
    const char* name;
    int scale;
    Points ring;
    Points direction;
    // In drawing order. Each tread runs towards the left of the direction of travel: from bottom
    // to top for a line along +x, from right to left for one along +y.
    std::vector<std::pair<PointXY, PointXY>> treads;
};

TEST_F(AreaFillsTest, DirectedStairCases) {
    const Points flight = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    const Points u_ring = {{0, 0}, {5, 0}, {5, 4}, {4, 4}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
    // Expected treads for a line up the left prong of the U. At y = 0.5 the tread spans the whole
    // base. From y = 1 on it is cut into x = 5 to 4 and x = 1 to 0, and the piece holding the step
    // point at x = 0.5 is kept. The loop ends before 4, where the direction line ends.
    std::vector<std::pair<PointXY, PointXY>> prong;
    prong.push_back({{5, 0.5}, {0, 0.5}});
    for (double y = 1.0; y < 4.0; y += 0.5) {
        prong.push_back({{1, y}, {0, y}});
    }
    const std::vector<StairCase> cases = {
        {"1:500",
         500,
         flight,
         {{0, 0.5}, {2, 0.5}},
         {{{0.5, 0}, {0.5, 1}}, {{1, 0}, {1, 1}}, {{1.5, 0}, {1.5, 1}}}},
        {"1:1000",
         1000,
         flight,
         {{0, 0.5}, {2, 0.5}},
         {{{0.7, 0}, {0.7, 1}}, {{1.4, 0}, {1.4, 1}}}},
        {"1:1500", 1500, flight, {{0, 0.5}, {2, 0.5}}, {{{1.5, 0}, {1.5, 1}}}},
        {"1:1999",
         1999,
         {{0, 0}, {10, 0}, {10, 1}, {0, 1}},
         {{0, 0.5}, {10, 0.5}},
         {{{1999.0 / 1000.0, 0}, {1999.0 / 1000.0, 1}},
          {{3.998, 0}, {3.998, 1}},
          {{5.997, 0}, {5.997, 1}},
          {{7.996, 0}, {7.996, 1}},
          {{9.995, 0}, {9.995, 1}}}},
        {"1:2000", 2000, flight, {{0, 0.5}, {2, 0.5}}, {}},
        {"1:5000", 5000, flight, {{0, 0.5}, {2, 0.5}}, {}},
        {"restart at the middle vertex",
         500,
         {{0, 0}, {3, 0}, {3, 1}, {0, 1}},
         {{0, 0.5}, {1.2, 0.5}, {2.4, 0.5}},
         {{{0.5, 0}, {0.5, 1}}, {{1, 0}, {1, 1}}, {{1.7, 0}, {1.7, 1}}, {{2.2, 0}, {2.2, 1}}}},
        {"near duplicate direction point",
         500,
         flight,
         {{0, 0.5}, {0, 0.5 + 5e-11}, {2, 0.5}},
         {{{0.5, 0}, {0.5, 1}}, {{1, 0}, {1, 1}}, {{1.5, 0}, {1.5, 1}}}},
        {"direction collapses", 500, flight, {{0, 0.5}, {0, 0.5 + 5e-11}}, {}},
        {"one direction point", 500, flight, {{0, 0.5}}, {}},
        {"U ring, step in the left prong", 500, u_ring, {{0.5, 0}, {0.5, 4}}, prong},
        {"U ring, tie to the right prong",
         500,
         u_ring,
         {{2.5, 2}, {2.5, 4}},
         {{{5, 2.5}, {4, 2.5}}, {{5, 3}, {4, 3}}, {{5, 3.5}, {4, 3.5}}}},
        // Through the side vertices both edges cross at one place, which
        // counts once; a tread touching only the top or bottom vertex has no piece.
        {"through vertices",
         500,
         {{1, 0}, {2, 1}, {1, 2}, {0, 1}},
         {{1, -1}, {1, 3}},
         {{{1.5, 0.5}, {0.5, 0.5}}, {{2, 1}, {0, 1}}, {{1.5, 1.5}, {0.5, 1.5}}}},
    };
    for (const StairCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The scale belongs to the importer, so each case builds its own. At 1:1500 the step is
        // 1.5 and a flight of length 2 has room for one tread.
        const GmlFileImporter importer(c.scale);
        const EntityList treads =
            areas::generate_stair_fill_directed(importer, c.ring, c.direction, "S", 6);
        // Must come before the loop, which uses the same index for both lists.
        ASSERT_EQ(treads.size(), c.treads.size());
        for (std::size_t i = 0; i < treads.size(); ++i) {
            SCOPED_TRACE(i);
            expect_line(*treads[i], c.treads[i].first, c.treads[i].second);
            EXPECT_EQ(treads[i]->entity_type, "LINE");
            EXPECT_EQ(treads[i]->lineweight, 18);
            EXPECT_TRUE(treads[i]->is_decoration);
            EXPECT_EQ(treads[i]->color, 6);
        }
    }
}

// ---- area symbols ----

std::shared_ptr<const sc::BlockDef> square_block(const std::string& name, double half) {
    // A positive half size gives the block a closed square outline, so the fill keeps that
    // distance from the area's edge. Zero gives a block without geometry, and the area's own
    // outline is tested.
    auto block = std::make_shared<sc::BlockDef>();
    block->name = name;
    if (half > 0.0) {
        block->polylines.push_back(
            {{{-half, -half}, {half, -half}, {half, half}, {-half, half}}, true});
    }
    return block;
}

// The block reaches 0.6 from its centre, less than the 1.25 between the outermost grid points and
// the edge, so the inset removes nothing. The result must be the same with the geometry library
// and without it.
TEST_F(AreaFillsTest, StaggeredSymbolsInsideTheInset) {
    blocks->BLOCK_REGISTRY["OTZT_S"] = square_block("OTZT_S", 0.6);
    const GmlFileImporter importer(500);
    for (const bool geos : {true, false}) {
        SCOPED_TRACE(geos);
        // The optional keeps the guard alive until the end of this pass of the loop; a guard
        // declared inside the if would end before the call.
        std::optional<kal::geom::ScopedForceUnavailable> off;
        if (!geos) {
            off.emplace(MODULE_NAME);
        }
        const EntityList inserts = areas::generate_fill_symbols(
            importer, "OTZT", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "Z", 3);
        std::vector<Placed> expected;
        int row = 0;
        for (const double y : {1.25, 3.75, 6.25, 8.75}) {
            // Odd rows are shifted by half the spacing of 2.5. They hold three symbols, as a
            // fourth at x = 10 would lie on the edge.
            const std::vector<double> xs = row % 2 == 0
                                               ? std::vector<double>{1.25, 3.75, 6.25, 8.75}
                                               : std::vector<double>{2.5, 5.0, 7.5};
            for (const double x : xs) {
                expected.push_back({"OTZT_S", x, y});
            }
            ++row;
        }
        expect_placed(inserts, expected, 1e-9);
        EXPECT_EQ(inserts.front()->gml_code, "OTZT");
        EXPECT_EQ(inserts.front()->entity_type, "INSERT");
        EXPECT_EQ(inserts.front()->layer, "Z");
    }
}

TEST_F(AreaFillsTest, BlocksAlternateAlongRowsAndAcrossGaps) {
    blocks->BLOCK_REGISTRY["OTZK_A"] = square_block("OTZK_A", 0.5);
    blocks->BLOCK_REGISTRY["OTZK_B"] = square_block("OTZK_B", 0.5);
    const GmlFileImporter importer(500);
    expect_placed(
        areas::generate_fill_symbols(importer, "OTZK", {{0, 0}, {9, 0}, {9, 6}, {0, 6}}, "Z", 3),
        {{"OTZK_A", 1.5, 1.5},
         {"OTZK_B", 4.5, 1.5},
         {"OTZK_A", 7.5, 1.5},
         {"OTZK_B", 3.0, 4.5},
         {"OTZK_A", 6.0, 4.5}},
        1e-9);
    // A notch over x = 4.5 in the first row: the next symbol keeps the turn.
    const Points notched = {{0, 0}, {4, 0}, {4, 2}, {5, 2}, {5, 0}, {9, 0}, {9, 6}, {0, 6}};
    // Blocks without an extent remove the inset, so only the notch itself decides which points
    // drop out.
    blocks->BLOCK_REGISTRY["OTZK_A"] = square_block("OTZK_A", 0.0);
    blocks->BLOCK_REGISTRY["OTZK_B"] = square_block("OTZK_B", 0.0);
    expect_placed(
        areas::generate_fill_symbols(importer, "OTZK", notched, "Z", 3),
        {{"OTZK_A", 1.5, 1.5}, {"OTZK_B", 7.5, 1.5}, {"OTZK_B", 3.0, 4.5}, {"OTZK_A", 6.0, 4.5}},
        1e-9);
    // One block of two found: that one throughout.
    blocks->BLOCK_REGISTRY.erase("OTZK_A");
    for (const EntityPtr& insert :
         areas::generate_fill_symbols(importer, "OTZK", {{0, 0}, {9, 0}, {9, 6}, {0, 6}}, "Z", 3)) {
        EXPECT_EQ(insert->block_name, "OTZK_B");
    }
    // With neither block left the fill is empty. The two calls after it cover a code without a
    // fill and an empty code.
    blocks->BLOCK_REGISTRY.erase("OTZK_B");
    EXPECT_TRUE(
        areas::generate_fill_symbols(importer, "OTZK", {{0, 0}, {9, 0}, {9, 6}, {0, 6}}, "Z", 3)
            .empty());
    EXPECT_TRUE(
        areas::generate_fill_symbols(importer, "OTBT", {{0, 0}, {9, 0}, {9, 6}, {0, 6}}, "Z", 3)
            .empty());
    EXPECT_TRUE(areas::generate_fill_symbols(importer, "", {{0, 0}, {9, 0}, {9, 6}, {0, 6}}, "Z", 3)
                    .empty());
}

// When the inset is empty or falls apart, the fill goes back to testing the plain outline. In the
// first case a block reaching 2 to each side needs a width of 4, but the area is 3 wide, and its
// single grid point at 1.25 still gets its symbol.
TEST_F(AreaFillsTest, FailedInsetTestsTheOutlineItself) {
    blocks->BLOCK_REGISTRY["OTZT_S"] = square_block("OTZT_S", 2.0);
    const GmlFileImporter importer(500);
    // Narrower than twice the extent: the inset is empty.
    expect_placed(
        areas::generate_fill_symbols(importer, "OTZT", {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, "Z", 3),
        {{"OTZT_S", 1.25, 1.25}}, 1e-9);
    // An inset that splits in two: the outline is tested, so the corridor gets symbols.
    blocks->BLOCK_REGISTRY["OTZT_S"] = square_block("OTZT_S", 0.5);
    // Two rooms joined by a corridor 0.6 high. An inset of 0.5 from both sides closes the corridor
    // and leaves two parts. The row at y = 3.75 runs through it, with a grid point at x = 12.5.
    const Points dumbbell = {{0, 0},  {10, 0}, {10, 3.5}, {14, 3.5}, {14, 2},  {20, 2},
                             {20, 8}, {14, 8}, {14, 4.1}, {10, 4.1}, {10, 10}, {0, 10}};
    // Counts the expected symbols on the same staggered grid with the plain crossing test, so the
    // number follows from the outline and not from the inset.
    std::size_t expected = 0;
    for (double y = 1.25; y < 10; y += 2.5) {
        // Rounded to the nearest whole row, so that a small error in the division cannot turn an
        // odd row into an even one.
        const bool odd = std::lround((y - 1.25) / 2.5) % 2 == 1;
        for (double x = 1.25 + (odd ? 1.25 : 0.0); x < 20; x += 2.5) {
            expected += areas::point_in_polygon(x, y, dumbbell) ? 1U : 0U;
        }
    }
    const EntityList inserts = areas::generate_fill_symbols(importer, "OTZT", dumbbell, "Z", 3);
    EXPECT_EQ(inserts.size(), expected);
    // Confirms that the narrow part itself received a symbol, which the total alone does not show.
    bool in_corridor = false;
    for (const EntityPtr& insert : inserts) {
        in_corridor = in_corridor || (insert->points[0].first > 10 && insert->points[0].first < 14);
    }
    EXPECT_TRUE(in_corridor);
}

// The fill stops after 2500 symbols instead of refusing the whole area as the dot fill does. The
// ring crosses itself, and the signed areas of its two halves cancel to zero.
TEST_F(AreaFillsTest, SymbolsStopAtTheCap) {
    blocks->BLOCK_REGISTRY["OTZT_S"] = square_block("OTZT_S", 0.0);
    const GmlFileImporter importer(500);
    // A bow-tie has no shoelace area, so its spacing stays 2.5 over its
    // 140 x 140 grid, about half of it inside.
    const Points bow_tie = {{0, 0}, {350, 350}, {350, 0}, {0, 350}};
    const EntityList inserts = areas::generate_fill_symbols(importer, "OTZT", bow_tie, "Z", 3);
    ASSERT_EQ(inserts.size(), 2500U);
    std::size_t count = 0;
    PointXY last;
    // Replays the scan, bottom row first and left to right, up to the 2500th point inside.
    // Comparing it with the last symbol shows that the fill is cut off in scan order and not
    // thinned out over the area.
    for (int r = 0; count < 2500; ++r) {
        const double y = 1.25 + 2.5 * r;
        for (double x = 1.25 + (r % 2 == 1 ? 1.25 : 0.0); x < 350 && count < 2500; x += 2.5) {
            if (areas::point_in_polygon(x, y, bow_tie)) {
                ++count;
                last = {x, y};
            }
        }
    }
    EXPECT_NEAR(inserts.back()->points[0].first, last.first, 1e-6);
    EXPECT_NEAR(inserts.back()->points[0].second, last.second, 1e-6);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
