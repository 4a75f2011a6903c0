/*
 * Checks the geometry helpers behind contour topology: the distance from a point to a segment, and
 * neighbour queries through a spatial index that is null, grid-based or an R-tree. The last test
 * builds both kinds of index over the same points and compares their answers.
 */
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"

namespace {

namespace swd = kal::sketchboard::schema_writer::detail;
using swd::Point;

} // namespace

TEST(contour_topology, point_segment_distance_limits_the_ratio_to_the_segment) {
    struct Case {
        Point point, start, end;
        double distance, ratio;
    };
    const Case cases[] = {
        {{1, 1}, {0, 0}, {2, 0}, 1.0, 0.5},
        {{5, 0}, {0, 0}, {2, 0}, 3.0, 1.0},
        {{-3, 4}, {0, 0}, {2, 0}, 5.0, 0.0},
        {{3, 4}, {0, 0}, {0, 0}, 5.0, 0.0},
    };
    // (5, 0) projects to ratio 2.5 on the segment (0, 0)-(2, 0); limited to 1, it is measured from
    // (2, 0), which gives 3. Equal ends give ratio 0 and the distance to that point.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        const auto [distance, ratio] = swd::point_segment_distance(c.point, c.start, c.end);
        EXPECT_DOUBLE_EQ(distance, c.distance);
        EXPECT_DOUBLE_EQ(ratio, c.ratio);
    }
}

TEST(contour_topology, query_tree_without_an_index_returns_every_index) {
    EXPECT_EQ(swd::query_tree(nullptr, {0, 0}, 1.0, 3), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(contour_topology, the_grid_answers_everything_the_r_tree_does) {
    std::vector<Point> points;
    for (int i = 0; i < 200; ++i) {
        // A deterministic scatter over 10 m with clumps closer than the tolerance.
        points.push_back({(i * 37 % 100) * 0.1 + (i % 3) * 0.007, (i * 53 % 100) * 0.1});
    }
    std::shared_ptr<swd::SpatialIndex> grid;
    {
        // The kind of index is settled during build, so this guard has to end before the tree is
        // built.
        kal::geom::ScopedForceUnavailable absent("schema_writer");
        grid = swd::SpatialIndex::build(points, 0.02);
    }
    const auto tree = swd::SpatialIndex::build(points, 0.02);
    ASSERT_TRUE(grid && tree);
    EXPECT_FALSE(grid->is_rtree());
    EXPECT_TRUE(tree->is_rtree());
    for (const auto& p : points) {
        const auto exact = swd::query_tree(tree.get(), p, 0.02, points.size());
        const auto coarse = swd::query_tree(grid.get(), p, 0.02, points.size());
        EXPECT_TRUE(std::is_sorted(coarse.begin(), coarse.end()));
        // The grid may return extra candidates, but it must not miss one that the tree finds.
        for (const std::size_t index : exact) {
            EXPECT_NE(std::find(coarse.begin(), coarse.end(), index), coarse.end());
        }
    }
    EXPECT_EQ(swd::SpatialIndex::build(std::vector<Point>{}, 0.02), nullptr);
}
