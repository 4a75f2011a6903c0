// The cursors of the marks along long curved routes answer as full searches:
// the transport onto the route, the cable duct's chords and arc points.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
namespace av = kal::host::arc_vertices;
using fb::testing::BridgeTest;
using P = std::vector<fb::PointXY>;

namespace {

/// A wavy route of many arcs and straight pieces, with a repeated point.
void wavy_route(P& points, std::vector<double>& bulges) {
    // Points advance by 2 with every third one raised by 0.5. The bulges repeat as 0, -0.3, 0.4,
    // -0.3, so straight pieces alternate with arcs bending both ways.
    for (int i = 0; i < 60; ++i) {
        points.push_back({2.0 * i, (i % 3 == 0) ? 0.5 : 0.0});
        bulges.push_back(i % 4 == 0 ? 0.0 : (i % 2 == 0 ? 0.4 : -0.3));
    }
    // The repeated point makes a piece of zero length. Both vectors get an entry at the same
    // index, because each bulge belongs to the point at its own position.
    points.insert(points.begin() + 20, points[20]);
    bulges.insert(bulges.begin() + 20, 0.0);
}

} // namespace

TEST_F(BridgeTest, TransportKeepsTheOrderAndAnswersAsTheFullSearch) {
    P points;
    std::vector<double> bulges;
    wavy_route(points, bulges);
    const av::PolylineArcPath route(points, bulges);
    // Anchors up, then down, then jumping about: the list order stays.
    std::vector<double> anchors;
    // Rising anchors suit a cursor that only moves forward; the falling and jumping ones after
    // them give wrong answers unless it can also go back.
    for (double s = 0.0; s <= route.length(); s += 0.37) {
        anchors.push_back(s);
    }
    for (double s = route.length(); s >= 0.0; s -= 1.9) {
        anchors.push_back(s);
    }
    for (int k = 0; k < 50; ++k) {
        anchors.push_back(std::fmod(k * 13.7, route.length()));
    }
    fb::EntityList symbols;
    for (const double s : anchors) {
        fb::EntityPtr mark = d::new_entity("ARC", "L", 1);
        // The anchor distance is stored as the x of the first point, where the callback below
        // reads it. The second point lies 0.2 further along and 0.1 to the side.
        mark->points = {{s, 0.0}, {s + 0.2, 0.1}};
        mark->start_angle = 10.0;
        mark->end_angle = 100.0;
        symbols.push_back(mark);
    }
    d::transport_curve_symbols(symbols, route,
                               [](const fb::DxfEntity& e) { return e.points.front().first; });
    ASSERT_EQ(symbols.size(), anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const double s = anchors[i];
        const auto [point, tangent] = route.point_tangent(s);
        const auto [px, py] = point;
        const auto [tx, ty] = tangent;
        const double x = s + 0.2;
        // Each point is moved into the route's frame at the anchor: its distance past the anchor
        // runs along the tangent and its y along the left normal. The first point thus lands on
        // the route itself. The comparison is exact, with no tolerance.
        const P expected = {{px + (s - s) * tx - 0.0 * ty, py + (s - s) * ty + 0.0 * tx},
                            {px + (x - s) * tx - 0.1 * ty, py + (x - s) * ty + 0.1 * tx}};
        EXPECT_EQ(symbols[i]->points, expected) << i;
        // The arc's angles turn with the route by the tangent's direction in degrees, so on a
        // stretch heading due east they stay as they were.
        EXPECT_EQ(symbols[i]->start_angle, 10.0 + std::atan2(ty, tx) * 180.0 / M_PI) << i;
    }
}

TEST_F(BridgeTest, CableDuctStrokesAnswerAsTheFullSearch) {
    const fb::GmlFileImporter importer(500);
    P points;
    std::vector<double> bulges;
    wavy_route(points, bulges);
    // A straight route too: chords of every length, one shorter than 0.01.
    const P straight = {{0, 0}, {0.345, 0}, {0.352, 0},  {3, 1},
                        {3, 1}, {7, -2},    {7.004, -2}, {12, 0}};
    for (const bool curved : {true, false}) {
        SCOPED_TRACE(curved);
        const P& axis = curved ? points : straight;
        const std::vector<double> no_bulges;
        const std::vector<double>& b = curved ? bulges : no_bulges;
        const fb::EntityList duct = d::generate_sukl_decoration(importer, axis, "D", 5, false, b);
        // The reference: every chord searched from the first, every arc
        // point from the route's start.
        const P flat = curved ? av::expanded_polyline_points(axis, b, false, 0.0001) : axis;
        // Running length at each vertex, so chord j spans cum[j] to cum[j + 1].
        std::vector<double> cum = {0.0};
        for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
            cum.push_back(cum.back() + std::hypot(flat[i + 1].first - flat[i].first,
                                                  flat[i + 1].second - flat[i].second));
        }
        const av::PolylineArcPath route(axis, b);
        // Distances on the curved route are measured along the true arcs, not along the chords
        // that approximate them.
        const double total = curved ? route.length() : cum.back();
        const double step = importer._scale_500(0.35);
        const double hw = importer._scale_500(0.25);
        std::vector<P> expected;
        for (double dist = step; dist < total - 0.01; dist += step) {
            std::size_t j = 0;
            // The first bound stops the search at the last chord, which keeps cum[j + 1] valid
            // even if dist passes the summed chords. The 1e-9 assigns a distance that falls on a
            // vertex to the chord before it.
            while (j + 1 < cum.size() - 1 && !(cum[j + 1] >= dist - 1e-9)) {
                ++j;
            }
            const double sl = cum[j + 1] - cum[j];
            // A chord this short gives no stroke. On the straight route the piece from 0.345 to
            // 0.352 is only 0.007 long, so a distance falling in it is skipped. The check also
            // keeps the repeated points from causing a division by zero.
            if (sl < 0.01) {
                continue;
            }
            const double t = (dist - cum[j]) / sl;
            const auto& [x1, y1] = flat[j];
            const auto& [x2, y2] = flat[j + 1];
            fb::PointXY c{x1 + t * (x2 - x1), y1 + t * (y2 - y1)};
            fb::PointXY n{-(y2 - y1) / sl, (x2 - x1) / sl};
            // On arcs the stroke is centred on the arc and stands square to its tangent, but the
            // chord found above still decides whether it is drawn.
            if (curved) {
                const auto [point, tangent] = route.point_tangent(dist);
                c = point;
                n = {-tangent.second, tangent.first};
            }
            expected.push_back({{c.first + hw * n.first, c.second + hw * n.second},
                                {c.first - hw * n.first, c.second - hw * n.second}});
        }
        // The duct's first entity is not a stroke, hence the extra one here and the shift by one
        // in the loop.
        ASSERT_EQ(duct.size(), 1 + expected.size());
        // Guards against a pass in which hardly any strokes were compared.
        EXPECT_GT(expected.size(), 20U);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ASSERT_EQ(duct[k + 1]->points.size(), 2U);
            for (int e = 0; e < 2; ++e) {
                EXPECT_NEAR(duct[k + 1]->points[e].first, expected[k][e].first, 1e-12) << k;
                EXPECT_NEAR(duct[k + 1]->points[e].second, expected[k][e].second, 1e-12) << k;
            }
        }
    }
}
