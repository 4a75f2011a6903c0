/*
 * Checks the angles at which a label may be tried inside a polygon, and whether its footprint fits
 * there. Angles are first brought to an upright reading direction; candidates then come from the
 * sides of the minimum rotated rectangle, from the polygon's own edges or from a 5 degree grid.
 * Their order is part of the result, and directions that nearly coincide are listed once. Several
 * tests sit just inside and just outside a tolerance, so changing a limit or the order of folding
 * and snapping shows up here.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class rotation_candidates : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::geom::Geometry;

// Compares position by position, so the order of the candidates matters. The size check returns
// from this helper on a mismatch, which keeps the loop within both lists.
void expect_angles(const std::vector<double>& actual, const std::vector<double>& expected,
                   double tolerance, const char* note) {
    ASSERT_EQ(actual.size(), expected.size()) << note;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << note << " #" << i;
    }
}

TEST_F(rotation_candidates, upright_rule) {
    struct Case {
        double angle;
        double upright;
    };
    // Half turns are added or removed until the angle lies above -90 and up to 90: 135 becomes
    // -45, -100 becomes 80, and -90 and 270 both become 90.
    const Case cases[] = {
        {0, 0.0},     {45, 45},   {90, 90.0},   {270, 90.0},   {-90, 90.0},
        {-270, 90.0}, {180, 0.0}, {-180, 0.0},  {360, 0.0},    {135, -45},
        {100, -80},   {-100, 80}, {1e-10, 0.0}, {-5e-10, 0.0}, {-89.9999999995, 90.0},
        {-10, -10},   {170, -10}};
    for (const Case& c : cases) {
        EXPECT_NEAR(upright_text_rotation(c.angle), c.upright, 1e-12) << c.angle;
    }
    EXPECT_EQ(upright_text_rotation(1e-10), 0.0);
    EXPECT_EQ(upright_text_rotation(90.0), 90.0);
    // Just outside the snapping tolerances the angle stays as it is.
    EXPECT_NE(upright_text_rotation(2e-9), 0.0);
    // Snapping to 90 works from the -90 side. An angle 1e-10 below 90 is already upright and stays
    // as it is.
    EXPECT_NE(upright_text_rotation(89.9999999999), 90.0);
    EXPECT_LT(upright_text_rotation(89.9999999999), 90.0);
    // This is 2e-9 away from -90, twice the snapping tolerance.
    EXPECT_NE(upright_text_rotation(-89.999999998), 90.0);
}

TEST_F(rotation_candidates, from_the_minimum_rotated_rectangle) {
    const Geometry axis = kal::geom::box(0, 0, 10, 2);
    expect_angles(klasouzytek_rotation_candidates(axis), {0.0, 90.0}, 1e-9, "axis-parallel");
    std::vector<double> grid{0.0, 90.0};
    // The grid skips 0 and stops at 85 because 0 and 90 are already listed from the rectangle: 2 +
    // 34 = 36 angles.
    for (int a = -85; a <= 85; a += 5) {
        if (a != 0) {
            grid.push_back(a);
        }
    }
    expect_angles(klasouzytek_rotation_candidates(axis, {true}), grid, 1e-9, "with the grid");
    EXPECT_EQ(grid.size(), 36u);

    // A long rectangle turned by 30 degrees: 0, then about 30, then about -60.
    const double c = std::cos(std::numbers::pi / 6.0);
    const double s = std::sin(std::numbers::pi / 6.0);
    // The sides are 10 long at 30 degrees and 2 long at 120 degrees, and 120 folds to -60.
    const Geometry turned = kal::geom::polygon(
        {{0, 0}, {10 * c, 10 * s}, {10 * c - 2 * s, 10 * s + 2 * c}, {-2 * s, 2 * c}});
    expect_angles(klasouzytek_rotation_candidates(turned), {0.0, 30.0, -60.0}, 1e-6, "turned");
    // The angle 0 remains even when no rectangle can be read, so the list is not empty.
    expect_angles(klasouzytek_rotation_candidates(kal::geom::empty_polygon()), {0.0}, 0.0, "empty");
    expect_angles(
        klasouzytek_rotation_candidates(kal::geom::from_wkt("POLYGON((0 0,10 0,20 0,0 0))")), {0.0},
        0.0, "degenerate to a line");
}

TEST_F(rotation_candidates, from_the_polygon_edges) {
    // The edges run at 0, 90, 180 and 270 degrees, and the last two fold onto the first two.
    expect_angles(
        polygon_edge_rotation_candidates(kal::geom::from_wkt("POLYGON((0 0,1 0,1 1,0 1,0 0))")),
        {0.0, 90.0}, 0.0, "unit square");
    // Directions are listed in the order in which the ring meets them, so the same square started
    // at another corner gives 90 first.
    expect_angles(
        polygon_edge_rotation_candidates(kal::geom::from_wkt("POLYGON((1 0,1 1,0 1,0 0,1 0))")),
        {90.0, 0.0}, 0.0, "starting at (1, 0)");
    expect_angles(
        polygon_edge_rotation_candidates(kal::geom::from_wkt("POLYGON((0 0,1 0,1 0,1 1,0 0))")),
        {0.0, 90.0, 45.0}, 1e-12, "a repeated vertex adds nothing");
    // Directions within 1e-07 of one already listed are the same direction.
    const double d = 1e-8 * std::numbers::pi / 180.0 * 100.0;
    expect_angles(polygon_edge_rotation_candidates(
                      kal::geom::polygon({{0, 0}, {100, 0}, {200, d}, {200, 50}})),
                  {0.0, 90.0, -165.96375653207352 + 180.0}, 1e-6, "nearly the same direction");
    // 2e-7 degrees apart they are two directions.
    const double far = std::tan(2e-7 * std::numbers::pi / 180.0) * 100.0;
    const std::vector<double> two = polygon_edge_rotation_candidates(
        kal::geom::polygon({{0, 0}, {100, 0}, {200, far}, {200, 50}}));
    // The four are 0, the tilted edge, 90 and the closing edge, which runs back at about -165.96
    // and folds to 14.04.
    ASSERT_EQ(two.size(), 4u);
    EXPECT_NEAR(two[1], 2e-7, 1e-12);
    // Neither a multipolygon nor a line is read for edges; both give an empty list.
    EXPECT_TRUE(polygon_edge_rotation_candidates(
                    kal::geom::from_wkt("MULTIPOLYGON(((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))"))
                    .empty());
    EXPECT_TRUE(
        polygon_edge_rotation_candidates(kal::geom::from_wkt("LINESTRING(0 0,1 1)")).empty());
}

TEST_F(rotation_candidates, snapping_and_same_direction_tolerances_at_their_boundary) {
    // Within 1e-09 of 0 an angle snaps to 0, within 1e-09 of -90 to 90.
    EXPECT_EQ(upright_text_rotation(0.99e-9), 0.0);
    EXPECT_EQ(upright_text_rotation(-0.99e-9), 0.0);
    EXPECT_NE(upright_text_rotation(1.01e-9), 0.0);
    EXPECT_EQ(upright_text_rotation(-90.0 + 0.99e-9), 90.0);
    // Folding gives -90 + 0.99e-9, and that value then snaps to 90. Snapping before folding would
    // leave it near -90.
    EXPECT_EQ(upright_text_rotation(90.0 + 0.99e-9), 90.0);
    // Just beyond the tolerance the angle stays close to -90, although a label at 90 would look
    // almost the same.
    EXPECT_NEAR(upright_text_rotation(-90.0 + 1.01e-9), -90.0 + 1.01e-9, 1e-13);
    // Edges within 1e-07 degrees of a listed direction add nothing; just beyond, they do.
    const auto second_edge_at = [](double degrees) {
        // Gives the second edge exactly the wanted tilt. The other edges add 0, 90 and about
        // 14.04, so three results mean that the tilted edge was merged and four that it was kept.
        const double rise = std::tan(degrees * std::numbers::pi / 180.0) * 100.0;
        return polygon_edge_rotation_candidates(
            kal::geom::polygon({{0, 0}, {100, 0}, {200, rise}, {200, 50}}));
    };
    EXPECT_EQ(second_edge_at(0.99e-7).size(), 3u);
    const std::vector<double> beyond = second_edge_at(1.01e-7);
    ASSERT_EQ(beyond.size(), 4u);
    EXPECT_NEAR(beyond[1], 1.01e-7, 1e-12);
    // Across the fold: up at 90 - d and down at -90 + d differ by 2d from one
    // direction (the base, shorter than min_length, adds nothing).
    const auto spike = [](double d) {
        // The two long edges lean by d to either side of the vertical, one going up and the other
        // down.
        const double run = std::tan(d * std::numbers::pi / 180.0) * 100.0;
        return polygon_edge_rotation_candidates(
            kal::geom::polygon({{0, 0}, {run, 100}, {2 * run, 0}}));
    };
    // 2d is 0.8e-7, within the tolerance, so one direction remains. As numbers the two angles are
    // almost 180 apart, so the comparison has to work modulo a half turn.
    const std::vector<double> folded = spike(0.4e-7);
    ASSERT_EQ(folded.size(), 1u);
    EXPECT_NEAR(folded[0], 90.0 - 0.4e-7, 1e-12);
    // Here 2d is 1.2e-7, just beyond the tolerance, and both directions stay.
    const std::vector<double> apart = spike(0.6e-7);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_NEAR(apart[1], -90.0 + 0.6e-7, 1e-12);
}

TEST_F(rotation_candidates, long_sides_come_first_whatever_the_ring_start) {
    // A tall rectangle turned by 30 degrees: its long sides run at 120, upright -60.
    const double c = std::cos(std::numbers::pi / 6.0);
    const double s = std::sin(std::numbers::pi / 6.0);
    // The ring begins with a short side at 30 degrees, yet -60, the direction of the long sides,
    // must come before it.
    const Geometry tall = kal::geom::polygon(
        {{0, 0}, {2 * c, 2 * s}, {2 * c - 10 * s, 2 * s + 10 * c}, {-10 * s, 10 * c}});
    expect_angles(klasouzytek_rotation_candidates(tall), {0.0, -60.0, 30.0}, 1e-6, "tall");
    // With the grid, -60 and 30 are not repeated.
    const std::vector<double> with_grid = klasouzytek_rotation_candidates(tall, {true});
    // Three angles come from the shape and 33 from the grid, which has 35 values without 0 and
    // loses -60 and 30.
    ASSERT_EQ(with_grid.size(), 36u);
    EXPECT_NEAR(with_grid[1], -60.0, 1e-6);
    EXPECT_NEAR(with_grid[2], 30.0, 1e-6);
    EXPECT_EQ(with_grid[3], -85.0);
    // When no rectangle can be read the grid still follows 0.0.
    std::vector<double> grid_only{0.0};
    // This grid runs up to 90, since no rectangle has supplied that angle beforehand.
    for (int a = -85; a <= 90; a += 5) {
        if (a != 0) {
            grid_only.push_back(a);
        }
    }
    expect_angles(klasouzytek_rotation_candidates(kal::geom::empty_polygon(), {true}), grid_only,
                  0.0, "empty");
    // A slanted polygon's edges: interior rings are not read.
    expect_angles(polygon_edge_rotation_candidates(kal::geom::from_wkt(
                      "POLYGON((0 0,10 0,10 10,0 10,0 0),(5 2,8 5,5 8,2 5,5 2))")),
                  {0.0, 90.0}, 0.0, "holed");
    EXPECT_TRUE(polygon_edge_rotation_candidates(kal::geom::empty_polygon()).empty());
}

TEST_F(rotation_candidates, footprint_in_geometry) {
    Entity label;
    label.entity_type = "TEXT";
    label.text_content = "ab";
    label.text_height = 10.0;
    // The box matches the label's footprint at the origin: two characters take 12 by 10, with 1.5
    // added on each side. A shift beyond the tolerance therefore shows at once.
    const Geometry exact = kal::geom::box(-1.5, -1.5, 13.5, 11.5);
    EXPECT_FALSE(label_footprint_in_geometry(label, &exact)); // no points
    label.points = {{0, 0}};
    EXPECT_TRUE(label_footprint_in_geometry(label, &exact));
    // Within the grown boundary (1e-06) it still fits; beyond it, not.
    label.points = {{5e-7, 0}};
    EXPECT_TRUE(label_footprint_in_geometry(label, &exact));
    label.points = {{2e-6, 0}};
    EXPECT_FALSE(label_footprint_in_geometry(label, &exact));
    label.points = {{0, 0}};
    // Turned about its insertion point, the footprint reaches from x -11.5 to 1.5 and leaves the
    // box on the left.
    label.text_rotation = 90.0;
    EXPECT_FALSE(label_footprint_in_geometry(label, &exact));
    EXPECT_FALSE(label_footprint_in_geometry(label, nullptr));
    // An empty geometry is refused just like a null one.
    const Geometry empty = kal::geom::empty_polygon();
    EXPECT_FALSE(label_footprint_in_geometry(label, &empty));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
