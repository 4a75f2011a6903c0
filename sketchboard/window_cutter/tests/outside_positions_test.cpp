#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class outside_positions : public testing::ModuleTest {};

using XYPair = std::pair<double, double>;

void expect_near(const std::optional<XYPair>& got, double x, double y) {
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->first, x, 1e-9);
    EXPECT_NEAR(got->second, y, 1e-9);
}

TEST_F(outside_positions, straight_out_then_to_either_side) {
    const auto extent = kal::geom::box(0, 0, 100, 50);
    LabelCollisionIndex index;
    // Level with the centroid, nearest the right edge: 3 heights beyond it.
    expect_near(find_pos_outside_extent({95, 25}, extent, "12", 2.0, index), 106.0, 25.0);
    // Blocked there: 2 heights to the counter-clockwise side (up), then down.
    index.register_label(106.0, 25.0, "1", 0.5);
    expect_near(find_pos_outside_extent({95, 25}, extent, "12", 2.0, index), 106.0, 29.0);
    index.register_label(106.0, 29.0, "1", 0.5);
    expect_near(find_pos_outside_extent({95, 25}, extent, "12", 2.0, index), 106.0, 21.0);
    // Higher up the same edge the outward direction tilts upwards.
    LabelCollisionIndex empty;
    const auto tilted = find_pos_outside_extent({95, 40}, extent, "12", 2.0, empty);
    ASSERT_TRUE(tilted.has_value());
    const double length = std::hypot(50.0, 15.0);
    EXPECT_NEAR(tilted->first, 100.0 + 6.0 * 50.0 / length, 1e-9);
    EXPECT_NEAR(tilted->second, 40.0 + 6.0 * 15.0 / length, 1e-9);
    // A point outside the extent takes the boundary point nearest to it too.
    expect_near(find_pos_outside_extent({130, 25}, extent, "12", 2.0, empty), 106.0, 25.0);
}

TEST_F(outside_positions, candidates_inside_or_colliding_are_skipped) {
    // A U whose notch bottom holds the centroid: the outward direction is
    // degenerate and becomes +x; points inside are passed over, and one on
    // the boundary is not inside.
    const double yb = -40.0 + std::sqrt(2000.0);
    const auto u = kal::geom::polygon(
        {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, yb}, {4, yb}, {4, 10}, {0, 10}});
    const auto centre = u.centroid().coords().at(0);
    ASSERT_LT(std::hypot(centre.x - 5.0, centre.y - yb), 0.01);
    LabelCollisionIndex index;
    expect_near(find_pos_outside_extent({5, yb}, u, "1", 1.0, index), 10.0, yb);
    // Every candidate blocked: none.
    index.register_label(-100, -100, std::string(60, 'X'), 200.0);
    EXPECT_FALSE(find_pos_outside_extent({95, 25}, kal::geom::box(0, 0, 100, 50), "12", 2.0, index)
                     .has_value());
}

TEST_F(outside_positions, leader_runs_along_the_underline_to_the_target) {
    struct Case {
        const char* name;
        double target_x, target_y;
        std::vector<XYPair> points;
    };
    // Label "abc" of height 1 at (10, 5.15): underline at y 5 from x 10 to 11.8.
    const Case cases[] = {
        {"target to the left", 0, 0, {{11.8, 5}, {10, 5}, {0, 0}}},
        {"target at the insert point's x", 10, 0, {{11.8, 5}, {10, 5}, {10, 0}}},
        {"target beyond the right end", 20, 0, {{10, 5}, {11.8, 5}, {20, 0}}},
    };
    for (const auto& c : cases) {
        const auto leader = create_odnosnik(10, 5.15, "abc", 1.0, c.target_x, c.target_y, "EGDE");
        ASSERT_EQ(leader->points.size(), c.points.size()) << c.name;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(leader->points[i].first, c.points[i].first, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(leader->points[i].second, c.points[i].second, 1e-9) << c.name << " " << i;
        }
    }
    // The segment to the target from 0.05 on (underline at y 0 here).
    EXPECT_EQ(create_odnosnik(0, 0.15, "abc", 1.0, -0.0499, 0, "EGDE")->points.size(), 2U);
    EXPECT_EQ(create_odnosnik(0, 0.15, "abc", 1.0, -0.05, 0, "EGDE")->points.size(), 3U);
    EXPECT_EQ(create_odnosnik(0, 0.15, "abc", 1.0, -0.0501, 0, "EGDE")->points.size(), 3U);
    const auto leader = create_odnosnik(10, 5.15, "", 1.0, 0, 0, "EGDE");
    ASSERT_EQ(leader->points.size(), 3U);
    EXPECT_EQ(leader->points[0], leader->points[1]);
    EXPECT_EQ(leader->entity_type, "LWPOLYLINE");
    EXPECT_EQ(leader->layer, "EGDE_OPIS");
    EXPECT_EQ(leader->color, 7);
    EXPECT_EQ(leader->lineweight, 18);
    EXPECT_EQ(leader->linetype, "CONTINUOUS");
    EXPECT_FALSE(leader->is_closed);
    // Code points count, not bytes.
    const auto polish = create_odnosnik(0, 0.15, "\xC4\x85\xC5\x82", 1.0, -5, 0, "EGDE");
    EXPECT_NEAR(polish->points[0].first, 1.2, 1e-12);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
