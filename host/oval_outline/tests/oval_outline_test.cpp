/*
 * Checks ellipse_polyline on a rotated full ellipse, for closure and chord error, and on one
 * without extent.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "host/oval_outline/oval_outline.hpp"

namespace kal::host::oval_outline {
namespace {

TEST(oval_outline, a_full_ellipse_stays_within_the_error_and_closes) {
    kal::host::sheet_items::DxfEntity e;
    e.entity_type = "ELLIPSE";
    e.ellipse_center = {10, 20};
    e.ellipse_major_axis = {0, 4}; // major axis along y
    e.ellipse_ratio = 0.5;
    const auto points = ellipse_polyline(e, 0.0001);
    ASSERT_GT(points.size(), 10u);
    EXPECT_NEAR(points.front().first, 10.0, 1e-12);
    // Parameter 0 is the end of the major axis: (10, 20) plus (0, 4).
    EXPECT_NEAR(points.front().second, 24.0, 1e-12);
    EXPECT_NEAR(points.back().first, points.front().first, 1e-9);
    EXPECT_NEAR(points.back().second, points.front().second, 1e-9);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The midpoint of each chord lies at most the error inside the ellipse.
        const double x = (points[i].first + points[i + 1].first) / 2 - 10;
        const double y = (points[i].second + points[i + 1].second) / 2 - 20;
        // The semi-axes are 2 along x and 4 along y, so level is 1 on the curve and smaller inside
        // it.
        const double level = std::hypot(x / 2.0, y / 4.0);
        EXPECT_LE(level, 1.0);
        // A gap of 0.0001 lowers the level most along the shorter semi-axis, by 0.0001 / 2.
        EXPECT_GT(level, 1.0 - 0.0001 / 2.0);
    }
}

TEST(oval_outline, a_degenerate_ellipse_gives_its_centre) {
    kal::host::sheet_items::DxfEntity e;
    e.ellipse_center = {1, 2};
    e.ellipse_major_axis = {0, 0};
    EXPECT_EQ(ellipse_polyline(e, 0.0001).size(), 1u);
}

} // namespace
} // namespace kal::host::oval_outline
