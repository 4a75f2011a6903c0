#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class free_in_polygon : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::geom::Geometry;
using Place = std::optional<std::pair<double, double>>;

/// Whether the label set at the place lies in the polygon and meets no stored label.
bool fits(LabelCollisionIndex& index, const Geometry& polygon, const Place& place,
          const std::string& text, double height, double rotation = 0.0) {
    if (!place) {
        return false;
    }
    const Geometry footprint =
        label_footprint(place->first, place->second, text, height, {rotation});
    return polygon.covers(footprint) && !index.has_footprint_collision(footprint);
}

TEST_F(free_in_polygon, representative_point_minus_the_centre_offset) {
    const Geometry square = kal::geom::box(0, 0, 20, 20);
    LabelCollisionIndex index;
    const Place place = index.find_free_in_polygon(square, "AB", 1.0);
    ASSERT_TRUE(place.has_value());
    // The representative point (10, 10) less the footprint's centre (0.6, 0.5).
    EXPECT_NEAR(place->first, 9.4, 1e-9);
    EXPECT_NEAR(place->second, 9.5, 1e-9);
    EXPECT_TRUE(index.footprints().empty()); // nothing registered
    // Same call, same answer.
    EXPECT_EQ(index.find_free_in_polygon(square, "AB", 1.0), place);
}

TEST_F(free_in_polygon, c_shape_and_holed_polygon) {
    // A C opening to the right: a spine 3 wide too narrow for the label, two arms 10 high.
    const Geometry c_shape =
        kal::geom::from_wkt("POLYGON((0 0,30 0,30 10,3 10,3 20,30 20,30 30,0 30,0 0))");
    LabelCollisionIndex index;
    const Place in_c = index.find_free_in_polygon(c_shape, "ABCDEFGHIJKLMNO", 1.0);
    ASSERT_TRUE(fits(index, c_shape, in_c, "ABCDEFGHIJKLMNO", 1.0));
    EXPECT_TRUE(in_c->second < 10.0 || in_c->second > 20.0);

    // A frame 5 wide round a hole; the label (6.3 long) fits only in its top or bottom band.
    const Geometry frame =
        kal::geom::from_wkt("POLYGON((0 0,20 0,20 20,0 20,0 0),(5 5,15 5,15 15,5 15,5 5))");
    for (const bool exhaustive : {false, true}) {
        const Place in_frame =
            index.find_free_in_polygon(frame, "ABCDEFGHIJ", 1.0, {0.0, exhaustive});
        ASSERT_TRUE(fits(index, frame, in_frame, "ABCDEFGHIJ", 1.0)) << exhaustive;
    }
    // Turned upright it fits in a side band; a label higher than the bands fits nowhere.
    const Place upright = index.find_free_in_polygon(frame, "ABCDEFGHIJ", 1.0, {90.0, true});
    EXPECT_TRUE(fits(index, frame, upright, "ABCDEFGHIJ", 1.0, 90.0));
    EXPECT_EQ(index.find_free_in_polygon(frame, "ABCDEFGHIJ", 8.0, {0.0, true}), std::nullopt);
}

TEST_F(free_in_polygon, narrow_strip_gives_nothing_even_exhaustively) {
    // The footprint's shorter side is 1.3; a strip 1.0 high is narrower by more than twice 0.1.
    const Geometry strip = kal::geom::box(0, 0, 50, 1.0);
    LabelCollisionIndex index;
    EXPECT_EQ(index.find_free_in_polygon(strip, "AB", 1.0), std::nullopt);
    EXPECT_EQ(index.find_free_in_polygon(strip, "AB", 1.0, {0.0, false}), std::nullopt);
    // Turned along the strip's length it still does not fit: no angle is tried but the given one.
    EXPECT_EQ(index.find_free_in_polygon(strip, "AB", 1.0, {90.0, true}), std::nullopt);
    EXPECT_EQ(index.find_free_in_polygon(kal::geom::empty_polygon(), "AB", 1.0), std::nullopt);
}

TEST_F(free_in_polygon, touching_the_boundary_from_inside_is_allowed) {
    // The polygon is exactly the footprint of "A" at height 10 set at (0, 0).
    const Geometry exact = kal::geom::box(-1.5, -1.5, 7.5, 11.5);
    LabelCollisionIndex index;
    const Place place = index.find_free_in_polygon(exact, "A", 10.0);
    ASSERT_TRUE(place.has_value());
    EXPECT_NEAR(place->first, 0.0, 1e-9);
    EXPECT_NEAR(place->second, 0.0, 1e-9);
    // Smaller by 1e-6 on one side: the footprint would poke out anywhere.
    EXPECT_EQ(index.find_free_in_polygon(kal::geom::box(-1.5, -1.5, 7.5 - 1e-6, 11.5), "A", 10.0),
              std::nullopt);
}

TEST_F(free_in_polygon, blocked_candidates_and_the_grid_scan) {
    const Geometry square = kal::geom::box(0, 0, 20, 20);
    LabelCollisionIndex index;
    // Two tall labels block 3.8..16 x 3.8..14.2, the middle of the square.
    index.register_label(5, 5, "A", 8.0);
    index.register_label(10, 5, "A", 8.0);
    EXPECT_EQ(index.find_free_in_polygon(square, "AB", 1.0, {0.0, false}), std::nullopt);
    const Place place = index.find_free_in_polygon(square, "AB", 1.0);
    ASSERT_TRUE(fits(index, square, place, "AB", 1.0));
    // Grid of centres: x from 0.75 in 64 steps over 18.5, y from 0.65 in 65
    // steps over 18.7 (the step raised to keep about 4096 positions).  The
    // farthest from the boundary is 4.965 away (row 50, just above the
    // block); of the many positions at that distance the first in scan
    // order (column 15) wins.
    EXPECT_NEAR(place->first, 0.75 + 18.5 * 15.0 / 64.0 - 0.6, 1e-9);
    EXPECT_NEAR(place->second, 0.65 + 18.7 * 50.0 / 65.0 - 0.5, 1e-9);
}

TEST_F(free_in_polygon, grid_of_one_row) {
    // The polygon is exactly as high as the footprint of "A" at height 10, so
    // the scan runs along the single row y = 6.5.
    const Geometry band = kal::geom::box(0, 0, 200, 13);
    LabelCollisionIndex index;
    // The exact anchors (both ends and the middle of the one line of insert
    // points) are blocked: 0..21, 60..141 and 178.5..199.5.
    index.register_label(1.5, 1.5, "AAA", 10.0);
    index.register_label(61.5, 1.5, "AAAAAAAAAAAAA", 10.0);
    index.register_label(180, 1.5, "AAA", 10.0);
    EXPECT_EQ(index.find_free_in_polygon(band, "A", 10.0, {0.0, false}), std::nullopt);
    const Place place = index.find_free_in_polygon(band, "A", 10.0);
    ASSERT_TRUE(place.has_value());
    // Centres from 4.5 in 213 steps of 191 / 213, all 6.5 from the long
    // sides; the first clear of the left block is column 24.
    EXPECT_NEAR(place->first, 4.5 + 191.0 * 24.0 / 213.0 - 3.0, 1e-9);
    EXPECT_NEAR(place->second, 1.5, 1e-9);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
