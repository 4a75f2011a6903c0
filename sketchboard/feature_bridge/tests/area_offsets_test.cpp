// Slope and water ticks, the inward offset by both methods and the inner
// outlines of building areas.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using detail::Points;
namespace areas = detail::areas;
namespace rf = kal::host::register_features;

// Closed ring: the repeated first point must not turn up as a fifth vertex in any offset result.
const Points kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
// Open ring with one reflex corner, at (4, 4), where an inward offset moves the vertex to (3.5,
// 3.5) for 0.5.
const Points kL = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};

// Compares vertex by vertex, so the start vertex and the direction matter; use sorted() on both
// sides where they may differ. A size mismatch leaves only this helper, and the calling test goes
// on.
void expect_ring(const Points& actual, const Points& expected, double tol = 1e-9) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, tol) << "vertex " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, tol) << "vertex " << i;
    }
}

/// The ring's vertices in sorted order (the buffer picks its own start).
Points sorted(Points ring) {
    // Rounding comes before sorting: noise such as 0.5 against 0.4999999999 in x would otherwise
    // change the order of vertices that share a side. It also lets callers compare whole rings
    // with ==. The vertex order is lost, so a sorted comparison says nothing about direction.
    for (auto& [x, y] : ring) {
        x = std::round(x * 1e6) / 1e6;
        y = std::round(y * 1e6) / 1e6;
    }
    std::sort(ring.begin(), ring.end());
    return ring;
}

// ---- ticks ----

TEST(SlopeTicks, FailingOrEmptyComputationGivesNoTicks) {
    // The exception must be swallowed inside tick_lines; if it got out, this test would fail
    // instead of seeing an empty list.
    EXPECT_TRUE(
        areas::tick_lines([]() -> areas::TickResult { throw std::runtime_error("x"); }, "L", 7)
            .empty());
    // A result without a value and, below, a result holding an empty list are separate states, and
    // both must end as no ticks.
    EXPECT_TRUE(areas::tick_lines([] { return areas::TickResult{}; }, "L", 7).empty());
    EXPECT_TRUE(
        areas::tick_lines([] { return areas::TickResult{std::vector<rf::TickSegment>{}}; }, "L", 7)
            .empty());
}

TEST(SlopeTicks, OneSegmentSwappedToDrawingAxes) {
    const EntityList ticks = areas::tick_lines(
        [] {
            // The two coordinates differ by 2000, so a missing swap cannot pass unnoticed: (5000,
            // 7000) has to come out as (7000, 5000).
            return areas::TickResult{{{{5000.0, 7000.0}, {5001.5, 7000.5}}}};
        },
        "SKARPY", 3);
    ASSERT_EQ(ticks.size(), 1U);
    const DxfEntity& tick = *ticks[0];
    EXPECT_EQ(tick.entity_type, "LINE");
    EXPECT_EQ(tick.layer, "SKARPY");
    EXPECT_EQ(tick.color, 3);
    EXPECT_EQ(tick.linetype, "CONTINUOUS");
    EXPECT_TRUE(tick.is_decoration);
    EXPECT_EQ(tick.lineweight, -1);
    EXPECT_EQ(tick.gml_code, "");
    expect_ring(tick.points, {{7000.0, 5000.0}, {7000.5, 5001.5}});
}

TEST_F(StylesTest, SlopeTicksAreNeutralWaterTicksTakeTheColour) {
    GmlFileImporter importer(500);
    const auto& services = detail::decoration_services();
    GMLObjectPtr slope = make_object("OT_Skarpa");
    slope->geometry_type = GeometryType::CURVE;
    slope->coordinates = {{0, 0}, {0, 10}};
    const EntityList slope_ticks = services.convert_skarpa_ticks(importer, *slope, "SK");
    ASSERT_FALSE(slope_ticks.empty());
    const auto computed = slope->compute_ticks();
    // Computing the ticks again from the same object gives the reference: one line per segment, in
    // the same order at least for the first, with the axes swapped.
    ASSERT_EQ(slope_ticks.size(), computed->size());
    EXPECT_EQ(slope_ticks[0]->points[0],
              PointXY((*computed)[0].first.second, (*computed)[0].first.first));
    for (const EntityPtr& tick : slope_ticks) {
        // No colour is passed to the slope converter, so 7 is its own choice; the water converter
        // below gets 5 and must use it.
        EXPECT_EQ(tick->color, 7);
    }

    // Besides its geometry this object carries two attribute points, (0, 0) and (0, 10), which
    // match the ends of its curve.
    GMLObjectPtr water =
        make_object("OT_Wody", {{"poczatek_gory_skarpy", kal::Value::tuple({0.0, 0.0})},
                                {"koniec_gory_skarpy", kal::Value::tuple({0.0, 10.0})}});
    water->geometry_type = GeometryType::CURVE;
    water->coordinates = {{0, 0}, {0, 10}};
    const EntityList water_ticks = services.convert_wody_ticks(importer, *water, "W", 5);
    ASSERT_FALSE(water_ticks.empty());
    for (const EntityPtr& tick : water_ticks) {
        EXPECT_EQ(tick->color, 5);
        EXPECT_EQ(tick->layer, "W");
    }
}

// ---- cleaning and the bisector method ----

TEST(InwardOffset, CleaningDropsNearDuplicatesAndTheClosingPoint) {
    // 1e-9 apart is a duplicate, 1.1e-9 is not.
    const Points cleaned = areas::clean_ring_points(
        {{0, 0}, {1, 0}, {1, 1e-9}, {1, 1}, {1.1e-9, 1}, {0, 1}, {0, 1e-9}});
    // The point (1, 1e-9) goes as a repeat of its predecessor and (0, 1e-9) as a repeat of the
    // first point. The tolerance of 0 shows that the points kept are not altered.
    expect_ring(cleaned, {{0, 0}, {1, 0}, {1, 1}, {1.1e-9, 1}, {0, 1}}, 0.0);
}

struct BisectorCase {
    const char* name;
    Points ring;
    // When false, the method must return no value at all, and expected is left unread.
    bool gives_ring;
    Points expected;
};

TEST(InwardOffset, BisectorMethodCases) {
    // In the 0.8 m rectangle the long sides move from x = 0 and 0.8 to 0.5 and 0.3, so they have
    // changed places and the ring's direction is reversed. In the nearly closed case the last
    // point is about 1.27e-6 from the first in a straight line but 9e-7 on each axis, so the 1e-6
    // limit has to apply per axis.
    const std::vector<BisectorCase> cases = {
        {"square",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         true,
         {{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}}},
        {"clockwise square",
         {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
         true,
         {{0.5, 0.5}, {0.5, 9.5}, {9.5, 9.5}, {9.5, 0.5}}},
        // The reflex corner goes inside the area, as with the buffer.
        {"L shape",
         kL,
         true,
         {{0.5, 0.5}, {9.5, 0.5}, {9.5, 3.5}, {3.5, 3.5}, {3.5, 9.5}, {0.5, 9.5}}},
        // The moved vertices passed each other: the ring turned round.
        {"0.2 m rectangle", {{0, 0}, {0.2, 0}, {0.2, 10}, {0, 10}}, false, {}},
        {"0.8 m rectangle", {{0, 0}, {0.8, 0}, {0.8, 10}, {0, 10}}, false, {}},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false, {}},
        {"two points", {{0, 0}, {1, 0}}, false, {}},
        // A last point within 1e-6 of the first is dropped.
        {"nearly closed",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {9e-7, -9e-7}},
         true,
         {{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}}},
    };
    for (const BisectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moved = areas::offset_polygon_inward_bisector(c.ring, 0.5);
        // Has to stop the test on a mismatch, because the value is dereferenced next.
        ASSERT_EQ(moved.has_value(), c.gives_ring);
        if (c.gives_ring) {
            expect_ring(*moved, c.expected, 1e-12);
        }
    }
}

TEST(InwardOffset, BisectorSharpCornerMovesThreeOffsets) {
    const Points triangle = {{0, 0}, {10, 0}, {0, 1}};
    const Points moved = areas::bisector_moved_vertices(triangle, 0.5);
    ASSERT_EQ(moved.size(), 3U);
    // The corner at (10, 0) has an angle of about 5.7 degrees. Keeping 0.5 from both sides would
    // need a move of 0.5 / sin(2.86 degrees), about 10, which is the whole length of the triangle.
    // The move is cut to 3 * 0.5 = 1.5 along the bisector, giving 10 - 1.498 = 8.502.
    EXPECT_NEAR(moved[1].first, 8.50186, 1e-5);
    EXPECT_NEAR(moved[1].second, 0.07472, 1e-5);
    EXPECT_NEAR(std::hypot(moved[1].first - 10.0, moved[1].second), 1.5, 1e-12);
    // Its inscribed circle has a radius of about 0.475: at 0.5 the moved
    // vertices pass each other, so no ring comes; at 0.4 one does.
    EXPECT_FALSE(areas::offset_polygon_inward_bisector(triangle, 0.5).has_value());
    EXPECT_TRUE(areas::offset_polygon_inward_bisector(triangle, 0.4).has_value());
}

TEST(InwardOffset, BisectorRefusesAMovedOutlineThatCrossesItself) {
    // A 10 m square with a spike 0.2 m wide on its top edge: the spike's
    // base vertices swap sides when moved by 0.5 m, so the moved outline
    // runs back over itself although its area keeps its sign.
    const std::vector<std::pair<const char*, Points>> spiked = {
        {"2 m spike", {{0, 0}, {10, 0}, {10, 10}, {5.1, 10}, {5, 12}, {4.9, 10}, {0, 10}}},
        {"0.2 m spike", {{0, 0}, {10, 0}, {10, 10}, {5.1, 10}, {5, 10.2}, {4.9, 10}, {0, 10}}},
        {"slanted spike", {{0, 0}, {10, 0}, {10, 10}, {5.1, 10.3}, {5, 12}, {4.9, 10.1}, {0, 9}}},
    };
    for (const auto& [name, ring] : spiked) {
        SCOPED_TRACE(name);
        // Every vertex is still moved, so the refusal comes from checking the moved outline and
        // not from a failed move. In the 2 m spike the base vertex at x = 5.1 lands near 4.62 and
        // the one at 4.9 near 5.38.
        ASSERT_EQ(areas::bisector_moved_vertices(ring, 0.5).size(), ring.size());
        EXPECT_FALSE(areas::offset_polygon_inward_bisector(ring, 0.5).has_value());
    }
    // A spike wide enough keeps its ring.
    const Points wide = {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {5, 12}, {3, 10}, {0, 10}};
    EXPECT_TRUE(areas::offset_polygon_inward_bisector(wide, 0.5).has_value());
}

// ---- the dispatch with and without the geometry library ----

class InwardOffsetTest : public StylesTest {};

TEST_F(InwardOffsetTest, SquareByTheBuffer) {
    const auto rings = areas::offset_polygon_inward_rings(kSquare, 0.5);
    ASSERT_EQ(rings.size(), 1U);
    EXPECT_EQ(sorted(rings[0]), sorted({{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}}));
    // The reflex corner comes back as the single vertex (3.5, 3.5), so the buffer has to use
    // mitred joins; round ones would put an arc there.
    const auto l_rings = areas::offset_polygon_inward_rings(kL, 0.5);
    ASSERT_EQ(l_rings.size(), 1U);
    EXPECT_EQ(sorted(l_rings[0]),
              sorted({{0.5, 0.5}, {9.5, 0.5}, {9.5, 3.5}, {3.5, 3.5}, {3.5, 9.5}, {0.5, 9.5}}));
}

TEST_F(InwardOffsetTest, SquareByTheBisectorWithoutTheLibrary) {
    // Makes the geometry library count as unavailable while this object lives, which sends the
    // dispatch to the bisector method.
    const kal::geom::ScopedForceUnavailable no_geos(MODULE_NAME);
    const auto rings = areas::offset_polygon_inward_rings(kSquare, 0.5);
    ASSERT_EQ(rings.size(), 1U);
    // Compared unsorted, since the bisector method keeps the vertex order of its input.
    expect_ring(rings[0], {{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}}, 1e-12);
}

TEST_F(InwardOffsetTest, NarrowRectangleShrinksAtTheFirstTrialThatLeavesArea) {
    // Half the width is 0.4, so the full 0.5 leaves nothing. The inset 0.375, three quarters of
    // 0.5, leaves a strip 0.8 - 2 * 0.375 = 0.05 wide.
    const auto rings =
        areas::offset_polygon_inward_rings({{0, 0}, {0.8, 0}, {0.8, 10}, {0, 10}}, 0.5);
    ASSERT_EQ(rings.size(), 1U);
    EXPECT_EQ(sorted(rings[0]),
              sorted({{0.375, 0.375}, {0.425, 0.375}, {0.425, 9.625}, {0.375, 9.625}}));
    // The bisector path does not retry with a smaller inset, so the same outline gives nothing
    // here.
    const kal::geom::ScopedForceUnavailable no_geos(MODULE_NAME);
    EXPECT_TRUE(
        areas::offset_polygon_inward_rings({{0, 0}, {0.8, 0}, {0.8, 10}, {0, 10}}, 0.5).empty());
}

TEST_F(InwardOffsetTest, SpikedOutlineGivesNoRingWithoutTheLibrary) {
    const Points spiked = {{0, 0}, {10, 0}, {10, 10}, {5.1, 10}, {5, 10.2}, {4.9, 10}, {0, 10}};
    // With the library the spike simply disappears in the buffer and the square's ring remains.
    EXPECT_EQ(areas::offset_polygon_inward_rings(spiked, 0.5).size(), 1U);
    const kal::geom::ScopedForceUnavailable no_geos(MODULE_NAME);
    EXPECT_TRUE(areas::offset_polygon_inward_rings(spiked, 0.5).empty());
    EXPECT_FALSE(areas::offset_polygon_inward(spiked, 0.5).has_value());
}

TEST_F(InwardOffsetTest, CollapsedOutlinesGiveNoRingInEitherBuild) {
    // The first outline is 0.2 wide, so the retries must end before the inset falls below 0.1. The
    // second has no area, and the third is left with two points once its near duplicate is
    // dropped.
    const std::vector<Points> outlines = {
        {{0, 0}, {0.2, 0}, {0.2, 10}, {0, 10}},
        {{0, 0}, {1, 0}, {2, 0}},
        {{0, 0}, {1, 0}, {1, 1e-10}},
    };
    for (const bool geos : {true, false}) {
        // The optional lets the guard exist in the second pass only; it is destroyed at the end of
        // that pass.
        std::optional<kal::geom::ScopedForceUnavailable> off;
        if (!geos) {
            off.emplace(MODULE_NAME);
        }
        for (const Points& outline : outlines) {
            EXPECT_TRUE(areas::offset_polygon_inward_rings(outline, 0.5).empty()) << geos;
            EXPECT_FALSE(areas::offset_polygon_inward(outline, 0.5).has_value()) << geos;
        }
    }
}

TEST_F(InwardOffsetTest, CorridorSplitsIntoTwoRingsLargestFirst) {
    // A 10 m and a 6 m square joined by a corridor 5.3 - 4.7 = 0.6 wide. An inset of 0.5 needs
    // more than 1.0, so the corridor vanishes and two separate rings remain.
    const Points dumbbell = {{0, 0},  {10, 0}, {10, 4.7}, {14, 4.7}, {14, 2},  {20, 2},
                             {20, 8}, {14, 8}, {14, 5.3}, {10, 5.3}, {10, 10}, {0, 10}};
    const auto rings = areas::offset_polygon_inward_rings(dumbbell, 0.5);
    ASSERT_EQ(rings.size(), 2U);
    // The buffer may keep the corridor's ends as vertices on the sides.
    const auto within = [](const Points& ring, double x0, double y0, double x1, double y1) {
        for (const auto& [x, y] : ring) {
            EXPECT_TRUE(x >= x0 - 1e-9 && x <= x1 + 1e-9 && y >= y0 - 1e-9 && y <= y1 + 1e-9)
                << x << " " << y;
        }
        // Lying inside the rectangle and having its full area together prove the shape, whatever
        // extra vertices lie on its sides: 9 * 9 = 81 for the first ring and 5 * 5 = 25 for the
        // second.
        EXPECT_NEAR(GmlFileImporter::_polygon_area_abs(ring), (x1 - x0) * (y1 - y0), 1e-9);
    };
    within(rings[0], 0.5, 0.5, 9.5, 9.5);
    within(rings[1], 14.5, 2.5, 19.5, 7.5);
    // The single-ring form has to give the first, and so the largest, of the rings.
    const auto first = areas::offset_polygon_inward(dumbbell, 0.5);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(sorted(*first), sorted(rings[0]));
}

TEST_F(InwardOffsetTest, NoOffsetGivesTheCleanedOutline) {
    // A negative offset must not grow the outline; like zero, it only cleans away the near
    // duplicate and the closing point.
    for (const double offset : {0.0, -1.0}) {
        const auto rings = areas::offset_polygon_inward_rings(
            {{0, 0}, {10, 0}, {10, 5e-10}, {10, 10}, {0, 10}, {0, 0}}, offset);
        ASSERT_EQ(rings.size(), 1U);
        expect_ring(rings[0], {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.0);
    }
}

TEST_F(InwardOffsetTest, RingsOfACollectionSkipOtherMembers) {
    // Two members must give no ring: the line, and the polygon whose points all coincide.
    const kal::geom::Geometry collection = kal::geom::from_wkt(
        "GEOMETRYCOLLECTION (LINESTRING (0 0, 5 5), POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0)),"
        " MULTIPOLYGON (((10 10, 13 10, 13 13, 10 13, 10 10))), POLYGON ((20 20, 20 20, 20 20, 20 "
        "20)))");
    const auto rings = areas::rings_from_geos_geometry(&collection);
    ASSERT_EQ(rings.size(), 2U);
    // The 3 by 3 square comes later in the collection but leads the result, because rings are
    // ordered by area, 9 before 1.
    EXPECT_EQ(rings[0].front(), PointXY(10, 10));
    // WKT closes the ring with a fifth point, which is removed here.
    EXPECT_EQ(rings[1].size(), 4U);
    EXPECT_TRUE(areas::rings_from_geos_geometry(nullptr).empty());
}

// ---- inner outlines ----

TEST_F(InwardOffsetTest, InnerOutlinesByCode) {
    const GmlFileImporter importer(500);
    // A code without an inner outline gives an empty list from the plural form and a null pointer
    // from the single one.
    EXPECT_TRUE(areas::generate_inner_lines(importer, "OTBU", kSquare, "L", 3).empty());
    EXPECT_EQ(areas::generate_inner_line(importer, "OTBU", kSquare, "L", 3), nullptr);
    struct Row {
        const char* code;
        const char* linetype;
    };
    // Only the line type depends on the code; the other properties checked below are the same for
    // all three rows.
    for (const Row& row :
         {Row{"EGBT", "CONTINUOUS"}, Row{"OTBI", "DOT"}, Row{"EGBW", "GM_DASH_04"}}) {
        SCOPED_TRACE(row.code);
        const EntityList lines = areas::generate_inner_lines(importer, row.code, kSquare, "BUD", 3);
        ASSERT_EQ(lines.size(), 1U);
        const DxfEntity& line = *lines[0];
        EXPECT_EQ(line.entity_type, "LWPOLYLINE");
        EXPECT_EQ(line.layer, "BUD");
        EXPECT_EQ(line.color, 3);
        EXPECT_TRUE(line.is_closed);
        EXPECT_EQ(line.lineweight, 18);
        EXPECT_EQ(line.linetype, row.linetype);
        EXPECT_FALSE(line.is_decoration);
        EXPECT_EQ(sorted(line.points), sorted({{0.5, 0.5}, {9.5, 0.5}, {9.5, 9.5}, {0.5, 9.5}}));
    }
    // Dropping the closing point leaves two points, too few for an area.
    EXPECT_TRUE(
        areas::generate_inner_lines(importer, "EGBT", {{0, 0}, {1, 0}, {0, 0}}, "L", 3).empty());
}

TEST_F(InwardOffsetTest, InnerOutlineInsetFollowsTheScale) {
    const GmlFileImporter importer(1000);
    const EntityList lines = areas::generate_inner_lines(importer, "OTBT", kSquare, "L", 1);
    ASSERT_EQ(lines.size(), 1U);
    // The inset is 0.5 at 1:500 and 1 at 1:1000, which is 1 mm on paper at both scales.
    EXPECT_EQ(sorted(lines[0]->points), sorted({{1, 1}, {9, 1}, {9, 9}, {1, 9}}));
}

TEST_F(InwardOffsetTest, NarrowBuildingGetsItsOutlineAtTheSmallerInset) {
    const GmlFileImporter importer(500);
    const Points narrow = {{0, 0}, {0.8, 0}, {0.8, 10}, {0, 10}};
    const EntityList lines = areas::generate_inner_lines(importer, "OTBT", narrow, "L", 1);
    ASSERT_EQ(lines.size(), 1U);
    // The smaller inset of 0.375 reaches the drawn entity, so a narrow building deliberately gets
    // a line nearer to its edge than the scale asks for.
    EXPECT_EQ(sorted(lines[0]->points),
              sorted({{0.375, 0.375}, {0.425, 0.375}, {0.425, 9.625}, {0.375, 9.625}}));
    // No outline is drawn outside the area.
    EXPECT_TRUE(areas::generate_inner_lines(importer, "OTBT",
                                            {{0, 0}, {0.2, 0}, {0.2, 10}, {0, 10}}, "L", 1)
                    .empty());
    // Without the library there is no smaller trial, so the narrow building has no inner outline
    // at all.
    const kal::geom::ScopedForceUnavailable no_geos(MODULE_NAME);
    EXPECT_TRUE(areas::generate_inner_lines(importer, "OTBT", narrow, "L", 1).empty());
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
