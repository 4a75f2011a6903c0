#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
namespace av = kal::host::arc_vertices;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using fb::testing::centres;
using fb::testing::expect_points;

namespace {

/// The arc path module, counting the paths it builds.
class CountingArcs : public av::Api {
public:
    std::pair<std::vector<av::Point>, std::vector<double>>
    gml_segmented_polyline_points_and_bulges(const kal::Value& maps) const override {
        return av::gml_segmented_polyline_points_and_bulges(maps);
    }
    av::PolylineArcPath make_path(const std::vector<av::Point>& points,
                                  const std::vector<double>& bulges) const override {
        ++paths;
        return av::PolylineArcPath(points, bulges);
    }
    mutable int paths = 0;
};

std::shared_ptr<CountingArcs> counting_arcs() {
    auto api = std::make_shared<CountingArcs>();
    kal::plugin::Registry::instance().provide<av::Api>(av::MODULE_NAME, api);
    return api;
}

/// A quarter circle of radius 10 about the origin from (10, 0) to (0, 10),
/// counter-clockwise: bulge tan(pi / 8).
const double QUARTER = std::tan(M_PI / 8.0);

} // namespace

TEST_F(BridgeTest, DispatchKnowsExactlyItsCodes) {
    const Importer importer(500);
    const P route = {{0, 0}, {40, 0}};
    for (const char* code : {"OTOO", "OTOB", "OTOF", "OTKZ", "OTKB", "OTKL", "OTSW"}) {
        EXPECT_FALSE(d::bdot_linear_decorations(importer, code, route, "L", 1, {}, false).empty())
            << code;
    }
    // OTKT has no entry; other codes neither.
    for (const char* code : {"OTKT", "OTDN", "SUKL", ""}) {
        EXPECT_TRUE(d::bdot_linear_decorations(importer, code, route, "L", 1, {}, false).empty())
            << code;
    }
    EXPECT_TRUE(
        d::bdot_linear_decorations(importer, "OTOO", {{0, 0}}, "L", 1, {0.5}, true).empty());
}

TEST_F(BridgeTest, StraightRoutesGoToTheGeneratorAsTheyAre) {
    const Importer importer(500);
    const auto arcs = counting_arcs();
    const P open = {{0, 0}, {10, 0}, {10, 10}};
    for (const std::vector<double>& bulges :
         {std::vector<double>{}, std::vector<double>{0, 0, 0}}) {
        expect_points(
            centres(d::bdot_linear_decorations(importer, "OTKB", open, "L", 1, bulges, false)),
            centres(d::generate_barrier_circles(importer, open, "L", 1)));
    }
    EXPECT_EQ(arcs->paths, 0);
    // Closed: the first point appended to the generator's copy.
    P ring = open;
    const auto closed = d::bdot_linear_decorations(importer, "OTKB", ring, "L", 1, {}, true);
    EXPECT_EQ(ring.size(), 3u);
    expect_points(centres(closed), centres(d::generate_barrier_circles(
                                       importer, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, "L", 1)));
    // Already closed: nothing appended (a repeat would add no segment of marks
    // anyway; the beaks show it, standing at the shared vertex).
    const P shut = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    const auto beaks = d::bdot_linear_decorations(importer, "OTKZ", shut, "L", 1, {}, true);
    ASSERT_EQ(beaks.size(), 4u);
    expect_points({beaks[2]->points.front()}, {{0, 0}});
    // The closing segment runs (10, 10) -> (0, 0): u = (-1, -1) / sqrt 2, n = (1, -1) / sqrt 2.
    expect_points({beaks[2]->points.back()},
                  {{(-0.265 + 0.425) / std::sqrt(2.0), (-0.265 - 0.425) / std::sqrt(2.0)}});
}

TEST_F(BridgeTest, TransportCarriesTheStraightFrameOntoTheRoute) {
    // Tangent (0, 1) at s = 0 on a path up the y axis from (5, 5).
    const av::PolylineArcPath up({{5, 5}, {5, 15}}, {0.0});
    fb::EntityList symbols = {d::new_entity("LINE", "L", 1)};
    symbols[0]->points = {{0 + 2, 1}};
    auto& same = d::transport_curve_symbols(symbols, up, [](const fb::DxfEntity&) { return 0.0; });
    EXPECT_EQ(&same, &symbols);
    expect_points(symbols[0]->points, {{5 - 1, 5 + 2}});
    // An ARC turned where the tangent is (0, -1): angles gain -90, unreduced.
    const av::PolylineArcPath down({{0, 10}, {0, 0}}, {0.0});
    fb::EntityList arcs = {d::new_entity("ARC", "L", 1)};
    arcs[0]->points = {{3, 0}};
    arcs[0]->start_angle = 10;
    arcs[0]->end_angle = 100;
    d::transport_curve_symbols(arcs, down,
                               [](const fb::DxfEntity& e) { return e.points[0].first; });
    EXPECT_DOUBLE_EQ(arcs[0]->start_angle, -80);
    EXPECT_DOUBLE_EQ(arcs[0]->end_angle, 10);
    expect_points(arcs[0]->points, {{0, 7}});
}

TEST_F(BridgeTest, PerSegmentCodesGenerateEverySegmentOnItsOwnFrame) {
    const Importer importer(500);
    const auto arcs = counting_arcs();
    // Four points, the middle segment a quarter circle: three paths.
    const P route = {{10, -10}, {10, 0}, {0, 10}, {-10, 10}};
    const auto circles =
        d::bdot_linear_decorations(importer, "OTKB", route, "L", 1, {0, QUARTER, 0}, false);
    EXPECT_EQ(arcs->paths, 3);
    // Straight segments restart at s/2 = 1.75 from their own start.
    // The arc is 15.708 long: circles at 1.75 + 3.5k, k = 0..3 (15.75 is beyond).
    ASSERT_EQ(circles.size(), 3u + 4u + 3u);
    expect_points({circles[0]->points[0]}, {{10, -8.25}});
    for (int k = 0; k < 4; ++k) {
        const double angle = (1.75 + 3.5 * k) / 10.0;
        expect_points({circles[3 + k]->points[0]}, {{10 * std::cos(angle), 10 * std::sin(angle)}});
    }
    expect_points({circles[7]->points[0]}, {{-1.75, 10}});
    // A bulge list shorter than the segments: the missing ones straight.
    const auto short_list =
        d::bdot_linear_decorations(importer, "OTKB", route, "L", 1, {0.0, QUARTER}, false);
    EXPECT_EQ(short_list.size(), circles.size());
    // Squares anchor at their centre: each square's mean lies on the arc.
    for (const auto& square : d::bdot_linear_decorations(importer, "OTKL", {{10, 0}, {0, 10}}, "L",
                                                         1, {QUARTER}, false)) {
        double x = 0, y = 0;
        for (const auto& [px, py] : square->points) {
            x += px / 4;
            y += py / 4;
        }
        EXPECT_NEAR(std::hypot(x, y), 10.0, 1e-9);
    }
}

TEST_F(BridgeTest, ArcsShorterThanTheGuardGetNoMarks) {
    const Importer importer(500);
    // A half circle of chord c has length c * pi / 2; bulge 1.
    const double at = 0.01 * 2.0 / M_PI;
    const double over = 0.0101 * 2.0 / M_PI;
    // Per segment: the short arc is skipped, the straight one keeps its marks.
    const P route = {{0, 0}, {at, 0}, {at, 10}};
    EXPECT_EQ(d::bdot_linear_decorations(importer, "OTKB", route, "L", 1, {1.0, 0.0}, false).size(),
              3u);
    // Whole route of exactly 0.01 or just above.
    EXPECT_TRUE(
        d::bdot_linear_decorations(importer, "OTOF", {{0, 0}, {at, 0}}, "L", 1, {1.0}, false)
            .empty());
    // The bound 0.01 is reached with rounding; 0.0101 clears it.
    EXPECT_EQ(
        d::bdot_linear_decorations(importer, "OTOF", {{0, 0}, {over, 0}}, "L", 1, {1.0}, false)
            .size(),
        1u);
}

TEST_F(BridgeTest, WholeRouteCodesAnchorByCode) {
    const Importer importer(500);
    // Quarter circle from (10, 0) to (0, 10), 15.708 long.
    const P route = {{10, 0}, {0, 10}};
    const std::vector<double> bulges = {QUARTER};
    // Fence dots: on the arc at 3.75 and 11.25.
    const auto dots = d::bdot_linear_decorations(importer, "OTOO", route, "L", 1, bulges, false);
    ASSERT_EQ(dots.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const double angle = (3.75 + 7.5 * k) / 10.0;
        expect_points(dots[k]->points, {{10 * std::cos(angle), 10 * std::sin(angle)}});
    }
    // Gate: the straight figure carried to the arc's middle, turned to its tangent.
    const auto gate = d::bdot_linear_decorations(importer, "OTOB", route, "L", 1, bulges, false);
    ASSERT_EQ(gate.size(), 2u);
    const double c = 10 / std::sqrt(2.0);
    expect_points({gate[0]->points.back()}, {{c, c}});
    expect_points({gate[1]->points.front()}, {{c, c}});
    const auto straight = d::generate_gate_arcs(importer, {{0, 0}, {10 * M_PI / 2, 0}}, "L", 1);
    for (std::size_t k = 0; k < 13; ++k) {
        const auto [sx, sy] = straight[0]->points[k];
        const auto [gx, gy] = gate[0]->points[k];
        // Tangent at the middle is (-1, 1) / sqrt 2; the left normal (-1, -1) / sqrt 2.
        const double along = ((gx - c) * -1 + (gy - c)) / std::sqrt(2.0);
        const double left = ((gx - c) * -1 + (gy - c) * -1) / std::sqrt(2.0);
        EXPECT_NEAR(along, sx - 10 * M_PI / 4, 1e-9);
        EXPECT_NEAR(left, sy, 1e-9);
    }
    // Wicket: carried into the frame of the start; tangent (0, 1) there.
    const auto wicket = d::bdot_linear_decorations(importer, "OTOF", route, "L", 1, bulges, false);
    ASSERT_EQ(wicket.size(), 1u);
    expect_points({wicket[0]->points.front(), wicket[0]->points.back()},
                  {{10, 0}, {10 + 0.75 * std::sin(M_PI / 3), 0.375}});
    // Beaks: at their first point, the route's ends.
    const auto beaks = d::bdot_linear_decorations(importer, "OTKZ", route, "L", 1, bulges, false);
    ASSERT_EQ(beaks.size(), 4u);
    expect_points({beaks[0]->points[0], beaks[2]->points[0]}, {{10, 0}, {0, 10}});
    expect_points({beaks[0]->points[1]}, {{10 - 0.425, -0.265}});
    // The other direction: the same arc walked clockwise.
    const auto back =
        d::bdot_linear_decorations(importer, "OTOO", {{0, 10}, {10, 0}}, "L", 1, {-QUARTER}, false);
    ASSERT_EQ(back.size(), 2u);
    expect_points(back[0]->points, {{10 * std::sin(0.375), 10 * std::cos(0.375)}});
}
