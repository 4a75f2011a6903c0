/*
 * Checks the overlap test of a label against a 10 by 10 square, the inputs that give false, and
 * the registration and removal of the module. The labels come from one helper with a known
 * footprint, so the boundary cases can be worked out by hand.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/trimmed_caption_overlap/trimmed_caption_overlap.hpp"

namespace tco = kal::host::trimmed_caption_overlap;
namespace si = kal::host::sheet_items;

namespace {

/// "R" at (x, 0), height 1: its footprint runs from x - 0.15 to x + 0.75.
si::EntityPtr label_at(double x) {
    si::EntityPtr e = si::make_entity();
    e->entity_type = "TEXT";
    e->text_content = "R";
    e->text_height = 1.0;
    e->points = {{x, 0.0}};
    return e;
}

} // namespace

TEST(TrimmedCaptionOverlap, FootprintMeetsGeometryTouchingIncluded) {
    const kal::geom::Geometry square = kal::geom::box(0, -5, 10, 5);
    EXPECT_TRUE(tco::intersects(*label_at(5), &square));
    EXPECT_TRUE(tco::intersects(*label_at(9.9), &square));   // reaches out
    // The left edge is 10.15 - 0.15 = 10, exactly the side of the square; 0.01 further right
    // leaves a gap.
    EXPECT_TRUE(tco::intersects(*label_at(10.15), &square)); // touches the edge
    EXPECT_FALSE(tco::intersects(*label_at(10.16), &square));
    // The right edge is -0.76 + 0.75 = -0.01, just short of the side at x = 0.
    EXPECT_FALSE(tco::intersects(*label_at(-0.76), &square));
}

TEST(TrimmedCaptionOverlap, NothingToTestGivesFalse) {
    const kal::geom::Geometry square = kal::geom::box(0, -5, 10, 5);
    const kal::geom::Geometry empty = kal::geom::empty_polygon();
    EXPECT_FALSE(tco::intersects(*label_at(5), nullptr));
    EXPECT_FALSE(tco::intersects(*label_at(5), &empty));
    si::EntityPtr pointless = label_at(5);
    pointless->points.clear();
    EXPECT_FALSE(tco::intersects(*pointless, &square));
    si::EntityPtr no_height = label_at(5);
    // A NaN height passes the checks for points and geometry, so this case gets as far as building
    // the footprint.
    no_height->text_height = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(tco::intersects(*no_height, &square));
}

TEST(TrimmedCaptionOverlap, RegisteredUnderItsNameAndRemovable) {
    kal::plugin::Registry::instance().reset_for_tests();
    const auto api = tco::register_standin();
    EXPECT_EQ(kal::plugin::Registry::instance().find<tco::Api>(tco::MODULE_NAME), api);
    ASSERT_TRUE(api->intersects);
    tco::register_unavailable();
    EXPECT_FALSE(kal::plugin::Registry::instance().has(tco::MODULE_NAME));
}
