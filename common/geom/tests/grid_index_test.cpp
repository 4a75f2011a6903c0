/*
 * Checks GridIndex by comparing it with a plain walk over the list. A query returns candidate
 * indices that may include items beyond the tolerance, so the tests pass them through the same
 * exact distance filter as the full list and demand equal results. A candidate the grid misses
 * therefore shows up as a difference, while a surplus one does not. Further tests pin the answers
 * for infinite, NaN and huge input, and the cell sizes the constructor refuses.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/grid_index.hpp"
#include "common/geom/tests/expect_error.hpp"

namespace kal::geom {
namespace {

// Zero when the point lies in the box or on its edge, otherwise the distance to the nearest side
// or corner. For a box from (0, 0) to (1, 1) and the point (4, 5), dx is 3 and dy is 4, which
// gives 5.
double box_distance(const Bounds& box, double x, double y) {
    const double dx = std::max({box.minx - x, 0.0, x - box.maxx});
    const double dy = std::max({box.miny - y, 0.0, y - box.maxy});
    return std::hypot(dx, dy);
}

// What a caller does with the candidates: re-check the distance, keep list order.
std::vector<std::size_t> within(const std::vector<std::size_t>& candidates,
                                const std::vector<Bounds>& items, double x, double y, double tol) {
    std::vector<std::size_t> kept;
    for (const std::size_t i : candidates) {
        if (box_distance(items[i], x, y) <= tol) {
            kept.push_back(i);
        }
    }
    return kept;
}

// Runs the full index list, in ascending order, through the same filter, so rounding in the
// distance cannot cause a mismatch with the grid's answer.
std::vector<std::size_t> scan(const std::vector<Bounds>& items, double x, double y, double tol) {
    std::vector<std::size_t> all(items.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    return within(all, items, x, y, tol);
}

struct Query {
    double x;
    double y;
    double tol;
};

std::vector<Query> queries() {
    std::vector<Query> result;
    // Points on cell corners and edges, both sides of zero, where truncation
    // instead of floor would lose neighbours.
    for (const double x : {-1.0, -0.25, -0.125, 0.0, 0.1, 0.25, 0.75}) {
        for (const double y : {-0.5, -0.25, 0.0, 0.3}) {
            // A tolerance of 0 keeps exact hits only, and 0.25 puts lattice neighbours exactly at
            // the limit, where <= must still accept them.
            for (const double tol : {0.0, 0.1, 0.25, 0.3, 0.5, 1.0}) {
                result.push_back(Query{x, y, tol});
            }
        }
    }
    return result;
}

TEST(grid_index, points_near_a_query_equal_a_brute_force_scan) {
    std::vector<Bounds> items;
    for (int i = -12; i <= 12; ++i) {
        for (int j = -12; j <= 12; ++j) {
            // Multiples of 0.125 are exact in binary, so every second lattice line falls exactly
            // on a border of the 0.25 cells.
            items.push_back(Bounds{i * 0.125, j * 0.125, i * 0.125, j * 0.125});
        }
    }
    std::mt19937 random(42U);
    std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
    for (int k = 0; k < 200; ++k) {
        const double x = coordinate(random);
        const double y = coordinate(random);
        items.push_back(Bounds{x, y, x, y});
    }
    // After the shuffle an index says nothing about position, so visiting cells in spatial order
    // would not yield sorted indices by luck.
    std::shuffle(items.begin(), items.end(), random);

    for (const double cell : {0.25, 0.1, 1.0}) {
        GridIndex grid(cell);
        for (std::size_t i = 0; i < items.size(); ++i) {
            grid.insert(i, items[i].minx, items[i].miny);
        }
        for (const Query& q : queries()) {
            SCOPED_TRACE("cell " + std::to_string(cell) + " at " + std::to_string(q.x) + " " +
                         std::to_string(q.y) + " tol " + std::to_string(q.tol));
            const std::vector<std::size_t> candidates = grid.near(q.x, q.y, q.tol);
            EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
            // This finds duplicates only in a sorted list, so it relies on the check before it.
            EXPECT_EQ(std::adjacent_find(candidates.begin(), candidates.end()), candidates.end());
            EXPECT_EQ(within(candidates, items, q.x, q.y, q.tol), scan(items, q.x, q.y, q.tol));
        }
    }
}

TEST(grid_index, boxes_near_a_query_equal_a_brute_force_scan) {
    std::mt19937 random(3U);
    std::uniform_real_distribution<double> corner(-1.5, 1.5);
    std::uniform_real_distribution<double> size(0.0, 0.8);
    std::vector<Bounds> items;
    for (int k = 0; k < 150; ++k) {
        const double x = corner(random);
        const double y = corner(random);
        items.push_back(Bounds{x, y, x + size(random), y + size(random)});
    }
    // At index 150 it contains the whole query set, so it belongs in each answer. With 0.25 cells
    // it would span about 8000 by 8000 of them.
    items.push_back(Bounds{-1000, -1000, 1000, 1000}); // too large to file cell by cell
    GridIndex grid(0.25);
    for (std::size_t i = 0; i < items.size(); ++i) {
        grid.insert_box(i, items[i]);
    }
    for (const Query& q : queries()) {
        SCOPED_TRACE(std::to_string(q.x) + " " + std::to_string(q.y) + " tol " +
                     std::to_string(q.tol));
        // The filter keeps repeats, so a box reported once per cell it covers would fail here, as
        // would a wrong order.
        EXPECT_EQ(within(grid.near(q.x, q.y, q.tol), items, q.x, q.y, q.tol),
                  scan(items, q.x, q.y, q.tol));
    }
}

TEST(grid_index, unusual_tolerances_and_coordinates) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    GridIndex grid(0.25);
    grid.insert(2, 0.0, 0.0);
    grid.insert(0, 1.0e6, -1.0e6);
    grid.insert(1, nan, 0.0); // at no finite distance from anything
    grid.insert(3, 1.0e300, 1.0e300);
    grid.insert_box(4, empty_polygon().bounds());

    EXPECT_EQ(grid.near(0.1, 0.1, 0.2), (std::vector<std::size_t>{2}));
    // An infinite tolerance reaches the items with finite coordinates, but neither the NaN point
    // nor the empty polygon's bounds.
    EXPECT_EQ(grid.near(0.0, 0.0, inf), (std::vector<std::size_t>{0, 2, 3}));
    // The items are about 1.41e6 apart, well inside 1e7. The search square is 80 million cells
    // wide for only a handful of items.
    EXPECT_EQ(grid.near(1.0e6, -1.0e6, 1.0e7), (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(grid.near(0.0, 0.0, nan).empty());
    EXPECT_TRUE(grid.near(nan, 0.0, 1.0).empty());
    EXPECT_TRUE(grid.near(0.0, 0.0, -1.0).empty());
    // Dividing 1e300 by the cell size goes far beyond 64-bit integers, yet a zero tolerance must
    // still find the exact point.
    EXPECT_EQ(grid.near(1.0e300, 1.0e300, 0.0), (std::vector<std::size_t>{3}));
}

TEST(grid_index, cell_size_must_be_positive_and_finite) {
    testing::expect_error<ValueError>(
        [] { GridIndex grid(0.0); },
        "Rozmiar oczka siatki musi być dodatnią liczbą skończoną, podano 0");
    EXPECT_THROW(GridIndex(-1.0), ValueError);
    // NaN makes a test such as "size <= 0" false, so it needs a check that handles it explicitly.
    EXPECT_THROW(GridIndex(std::numeric_limits<double>::quiet_NaN()), ValueError);
    EXPECT_THROW(GridIndex(std::numeric_limits<double>::infinity()), ValueError);
}

} // namespace
} // namespace kal::geom
