/*
 * Tests how a conduit is drawn at its real width. _convert_gesut_dimensioned_curve compares the
 * diameter with a limit that follows the drawing scale; an empty result means that the curve does
 * not qualify. A wide curve gives three entities in a fixed order: the axis, the left edge and the
 * right edge. A narrow closed SULL outline gives the outline and a centre line instead. The
 * helpers for offsets, line crossings and centre lines are tested on their own first, with their
 * tolerances.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using kal::Value;

namespace {

// srednica is the one attribute set, in thousandths of a drawing unit, so 1000 means a width of 1.
// The code, such as SUWP, is passed to the importer separately.
kal::host::register_features::GMLObjectPtr conduit(Value diameter) {
    auto object = kal::host::register_features::register_standin()->make("GES_Przewod");
    object->attributes = Value::map({{"srednica", std::move(diameter)}});
    return object;
}

// The size check comes first so that expected[i] stays in range. When it fails it leaves this
// function, not the calling test.
void expect_points(const P& actual, const P& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-12) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-12) << i;
    }
}

} // namespace

TEST_F(BridgeTest, OffsetOfOpenPolylines) {
    const Importer importer;
    struct Case {
        P points;
        double offset;
        P expected;
    };
    // A positive offset lies to the left of the direction of travel. At the right-angled corner
    // the shifted lines y = 1 and x = 9 meet in (9, 1). Collinear segments have no such crossing,
    // so the middle point simply moves sideways to (5, 1). Where the line turns straight back, the
    // two shifts cancel out and the vertex stays at (10, 0). If the points coincide, no segment is
    // left and the result is empty.
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, 0.5, {{0, 0.5}, {10, 0.5}}},
        {{{0, 0}, {10, 0}}, -0.5, {{0, -0.5}, {10, -0.5}}},
        {{{0, 0}, {10, 0}, {10, 10}}, 1.0, {{0, 1}, {9, 1}, {9, 10}}},
        {{{0, 0}, {5, 0}, {10, 0}}, 1.0, {{0, 1}, {5, 1}, {10, 1}}},
        {{{0, 0}, {10, 0}, {0, 0}}, 1.0, {{0, 1}, {10, 0}, {0, -1}}},
        // a point exactly 1e-9 from the last kept one is dropped, just beyond it is kept
        {{{0, 0}, {1e-9, 0}, {10, 0}}, 1.0, {{0, 1}, {10, 1}}},
        {{{0, 0}, {0, 0}, {0, 0}}, 1.0, {}},
    };
    for (const Case& c : cases) {
        expect_points(importer._offset_open_polyline(c.points, c.offset), c.expected);
    }
    EXPECT_EQ(importer._offset_open_polyline(P{{0, 0}, {2e-9, 0}, {10, 0}}, 1.0).size(), 3u);
}

TEST(TrueWidthGeometry, LineIntersection) {
    EXPECT_FALSE(Importer::_line_intersection({0, 0}, {1, 0}, {0, 1}, {1, 1}).has_value());
    const auto crossing = Importer::_line_intersection({0, 0}, {2, 2}, {0, 2}, {2, 0});
    ASSERT_TRUE(crossing.has_value());
    EXPECT_DOUBLE_EQ(crossing->first, 1.0);
    EXPECT_DOUBLE_EQ(crossing->second, 1.0);
    // denominators 1e-9 (intersects) and just below (parallel)
    EXPECT_TRUE(Importer::_line_intersection({0, 0}, {1, 0}, {5, 0}, {6, 1e-9}).has_value());
    // The directions (1, 0) and (1, 0.99e-9) have a cross product just under the limit of 1e-9. In
    // the check above, the crossing lies at x = 5, outside the first pair of points, so the pairs
    // stand for endless lines and not for segments.
    EXPECT_FALSE(Importer::_line_intersection({0, 0}, {1, 0}, {5, 0}, {6, 0.99e-9}).has_value());
}

TEST(TrueWidthGeometry, CentreLineOfClosedQuadrilaterals) {
    const P rectangle{{0, 0}, {10, 0}, {10, 2}, {0, 2}, {0, 0}};
    struct Case {
        P points;
        std::optional<std::vector<double>> bulges;
        std::optional<P> expected;
    };
    // The centre line joins the middles of the two shorter opposite sides, (10, 1) and (0, 1) for
    // the 10 by 2 rectangle. In the square neither pair is shorter, and the first and third sides
    // are used. The ring must end within 1e-6 of its start, have four corners once repeated points
    // are dropped, and be straight, where a bulge of up to 1e-12 counts as zero.
    const Case cases[] = {
        {rectangle, std::nullopt, P{{10, 1}, {0, 1}}},
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, std::nullopt, P{{1, 0}, {1, 2}}},
        {{{0, 0}, {10, 0}, {10, 2}, {0, 2}}, std::nullopt, std::nullopt},
        {{{0, 0}, {10, 0}, {10, 2}, {5, 3}, {0, 2}, {0, 0}}, std::nullopt, std::nullopt},
        {rectangle, std::vector<double>{0, 0.5, 0, 0, 0}, std::nullopt},
        {rectangle, std::vector<double>{1e-13, 0, 0, 0, 0}, P{{10, 1}, {0, 1}}},
        {rectangle, std::vector<double>{1e-12, 0, 0, 0, 0}, P{{10, 1}, {0, 1}}},
        {rectangle, std::vector<double>{1.1e-12, 0, 0, 0, 0}, std::nullopt},
        {{{0, 0}, {10, 0}, {10, 0}, {10, 2}, {0, 2}, {0, 0}}, std::nullopt, P{{10, 1}, {0, 1}}},
        {{{0, 0}, {10, 0}, {10, 2}, {0, 2}, {0, 1e-6}}, std::nullopt, P{{10, 1}, {0, 1}}},
        {{{0, 0}, {10, 0}, {10, 2}, {0, 2}, {0, 1.1e-6}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto centre = Importer::_closed_quadrilateral_centerline(c.points, c.bulges);
        // Has to stop on a mismatch, because c.expected is dereferenced below.
        ASSERT_EQ(centre.has_value(), c.expected.has_value()) << c.points.size();
        if (centre) {
            expect_points(*centre, *c.expected);
        }
    }
}

TEST_F(BridgeTest, TrueWidthThresholdFollowsTheScale) {
    const P line{{0, 0}, {10, 0}};
    Importer importer(500);
    // The limit is 1.5 times the scale: 1.5 * 500 = 750. So 749.9 is too narrow, and 750 itself is
    // wide enough.
    EXPECT_TRUE(
        importer
            ._convert_gesut_dimensioned_curve("SUWP", line, "L", 5, 25, "DASHED", *conduit(749.9))
            .empty());
    const fb::EntityList wide = importer._convert_gesut_dimensioned_curve("SUWP", line, "L", 5, 25,
                                                                          "DASHED", *conduit(750));
    ASSERT_EQ(wide.size(), 3u);
    // The axis keeps the given points but not the given style: it is continuous with weight 0,
    // while the edges take the caller's weight and line type.
    EXPECT_EQ(wide[0]->entity_type, "LWPOLYLINE");
    EXPECT_TRUE(wide[0]->is_gesut_dimension_axis);
    EXPECT_EQ(wide[0]->lineweight, 0);
    EXPECT_EQ(wide[0]->linetype, "CONTINUOUS");
    EXPECT_EQ(wide[0]->points, line);
    EXPECT_TRUE(wide[0]->bulges.empty());
    EXPECT_FALSE(wide[0]->is_decoration);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_TRUE(wide[i]->is_decoration);
        EXPECT_TRUE(wide[i]->is_gesut_dimension_edge);
        EXPECT_EQ(wide[i]->lineweight, 25);
        EXPECT_EQ(wide[i]->linetype, "DASHED");
        EXPECT_EQ(wide[i]->layer, "L");
        EXPECT_EQ(wide[i]->color, 5);
    }
    // 750 is a width of 0.75, so the edges lie 0.375 to the left and to the right of the axis.
    expect_points(wide[1]->points, {{0, 0.375}, {10, 0.375}});
    expect_points(wide[2]->points, {{0, -0.375}, {10, -0.375}});

    // The scale is read at the time of the call, so changing it moves the limit of this importer
    // to 1.5 * 1000 = 1500.
    importer.drawing_scale = 1000;
    EXPECT_TRUE(
        importer._convert_gesut_dimensioned_curve("SUWP", line, "L", 5, 25, "C", *conduit(1499))
            .empty());
    EXPECT_EQ(
        importer._convert_gesut_dimensioned_curve("SUWP", line, "L", 5, 25, "C", *conduit(1500))
            .size(),
        3u);
    // A scale of 0 acts like 1 and gives a limit of 1.5. Multiplying by 0 would give a limit of 0
    // and let 1.4 through.
    importer.drawing_scale = 0;
    EXPECT_TRUE(
        importer._convert_gesut_dimensioned_curve("SUWP", line, "L", 5, 25, "C", *conduit(1.4))
            .empty());
    EXPECT_EQ(
        importer._convert_gesut_dimensioned_curve("SUWP", line, "L", 5, 25, "C", *conduit(1.5))
            .size(),
        3u);
}

TEST_F(BridgeTest, TrueWidthNeedsAListedCodeADimensionAndTwoPoints) {
    const Importer importer;
    const P line{{0, 0}, {10, 0}};
    // 2000 is wide enough, since the arc test gets its edges from 1000 with the same default
    // importer. The empty result is due to the code SUEP.
    EXPECT_TRUE(
        importer._convert_gesut_dimensioned_curve("SUEP", line, "L", 1, 0, "C", *conduit(2000))
            .empty());
    EXPECT_TRUE(importer._convert_gesut_dimensioned_curve("SUWP", line, "L", 1, 0, "C", *conduit(0))
                    .empty());
    EXPECT_TRUE(
        importer._convert_gesut_dimensioned_curve("SUWP", line, "L", 1, 0, "C", *conduit(Value()))
            .empty());
    // The two points coincide and collapse into one, which leaves no direction to offset from.
    EXPECT_TRUE(importer
                    ._convert_gesut_dimensioned_curve("SUWP", P{{1, 1}, {1, 1}}, "L", 1, 0, "C",
                                                      *conduit(2000))
                    .empty());
}

TEST_F(BridgeTest, NarrowSullOutlinesGetACentreLine) {
    const Importer importer;
    const P rectangle{{0, 0}, {10, 0}, {10, 2}, {0, 2}, {0, 0}};
    // 100 is under the limit, where SUWP gives nothing for the same outline. For SULL the closed
    // quadrilateral stays as a thin axis, and the caller's weight of 18 goes to the centre line.
    const fb::EntityList narrow = importer._convert_gesut_dimensioned_curve(
        "SULL", rectangle, "L", 3, 18, "C", *conduit(100));
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[0]->points, rectangle);
    EXPECT_EQ(narrow[0]->lineweight, 0);
    EXPECT_TRUE(narrow[0]->is_gesut_dimension_axis);
    expect_points(narrow[1]->points, {{10, 1}, {0, 1}});
    EXPECT_TRUE(narrow[1]->is_decoration);
    EXPECT_FALSE(narrow[1]->is_gesut_dimension_edge);
    EXPECT_EQ(narrow[1]->lineweight, 18);
    // This call and the next two change one condition each: an open line has no centre line, SUWP
    // has no such rule, and at 800 the usual axis and two edges take over.
    EXPECT_TRUE(importer
                    ._convert_gesut_dimensioned_curve("SULL", P{{0, 0}, {10, 0}}, "L", 3, 18, "C",
                                                      *conduit(100))
                    .empty());
    EXPECT_TRUE(
        importer._convert_gesut_dimensioned_curve("SUWP", rectangle, "L", 3, 18, "C", *conduit(100))
            .empty());
    EXPECT_EQ(
        importer._convert_gesut_dimensioned_curve("SULL", rectangle, "L", 3, 18, "C", *conduit(800))
            .size(),
        3u);
}

TEST_F(BridgeTest, ArcLinesGetExactEndsAndKeepTheirBulges) {
    const Importer importer;
    // a half circle of radius 5 around (5, 0), from (0, 0) to (10, 0)
    const P points{{0, 0}, {10, 0}};
    // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees, and a
    // positive one runs counterclockwise, here below the x axis. It belongs to the segment that
    // starts at its vertex; the last 0 has no segment in an open line.
    const std::vector<double> bulges{1.0, 0.0};
    const fb::EntityList result = importer._convert_gesut_dimensioned_curve(
        "SUKP", points, "L", 1, 0, "C", *conduit(1000), bulges);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]->points, points);
    EXPECT_EQ(result[0]->bulges, bulges);
    const kal::host::arc_vertices::PolylineArcPath path(points, bulges);
    for (const double s : {0.0, path.length()}) {
        const auto [point, tangent] = path.point_tangent(s);
        const auto& left = s == 0.0 ? result[1]->points.front() : result[1]->points.back();
        const auto& right = s == 0.0 ? result[2]->points.front() : result[2]->points.back();
        // (-y, x) is the tangent turned 90 degrees to the left, and 0.5 is half the width of 1. At
        // the start the tangent is (0, -1), so the left edge begins at (0.5, 0) and the right one
        // at (-0.5, 0).
        EXPECT_NEAR(left.first, point.first - tangent.second * 0.5, 1e-12);
        EXPECT_NEAR(left.second, point.second + tangent.first * 0.5, 1e-12);
        EXPECT_NEAR(right.first, point.first + tangent.second * 0.5, 1e-12);
        EXPECT_NEAR(right.second, point.second - tangent.first * 0.5, 1e-12);
    }
    // interior points of the edges lie half the dimension from the circle
    for (std::size_t i = 1; i + 1 < result[1]->points.size(); ++i) {
        const auto& [x, y] = result[1]->points[i];
        // The left edge runs inside the circle at radius 4.5. The absolute value would accept 5.5
        // too, but the end checks above settle the side. The tolerance is wider than at the ends,
        // which must be exact.
        EXPECT_NEAR(std::abs(std::hypot(x - 5.0, y) - 5.0), 0.5, 2e-4);
    }
    // Guards against too coarse an edge: with few points the half circle would shrink to a handful
    // of chords, and the loop above would have little to check.
    EXPECT_GT(result[1]->points.size(), 20u);
}
