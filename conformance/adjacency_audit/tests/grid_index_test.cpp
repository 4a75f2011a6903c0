/*
 * Pins the contract of GridIndex, which files values under square cells and returns those within a
 * tolerance of a point. The tests cover the cell size, the rounding of keys, the square search
 * window, the order of results and the refusal of non-finite numbers.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace aa = kal::conformance::adjacency_audit;
using Grid = aa::GridIndex<std::string>;

TEST(GridIndex, CellHasAFloor) {
    // Zero and negative sizes are raised to 1e-06, which keeps the division by the cell size
    // defined.
    EXPECT_EQ(Grid(0.0).cell(), 1e-06);
    EXPECT_EQ(Grid(-1.0).cell(), 1e-06);
    EXPECT_EQ(Grid(0.05).cell(), 0.05);
    EXPECT_THROW(Grid(std::numeric_limits<double>::quiet_NaN()), kal::ValueError);
}

TEST(GridIndex, KeysFloorAndBordersGoUp) {
    const Grid grid(0.05);
    // -0.01 / 0.05 is -0.2, which floors to -1; truncation would give 0.
    EXPECT_EQ(grid.key({-0.01, 0.0}), Grid::Key(-1, 0));
    const Grid unit(1.0);
    EXPECT_EQ(unit.key({2.0, -3.0}), Grid::Key(2, -3));
    EXPECT_EQ(unit.key({1.999, -2.001}), Grid::Key(1, -3));
}

TEST(GridIndex, EmptyAndFarQueriesGiveNothing) {
    Grid grid(1.0);
    EXPECT_TRUE(grid.near({0, 0}, 1.0).empty());
    grid.add({10, 10}, "a");
    EXPECT_TRUE(grid.near({0, 0}, 1.0).empty());
}

TEST(GridIndex, ToleranceWindowIsAClosedSquare) {
    struct Case {
        aa::Point at;
        bool found;
    };
    // Binary-exact values, so that "exactly tol" is exact.
    const double tol = 0.25;
    const Case cases[] = {
        {{1.25, 1.0}, true},       // exactly tol along x
        {{1.0, 0.75}, true},       // exactly tol along y, below
        {{1.2500001, 1.0}, false}, // just beyond
        {{1.0, 0.7499999}, false}, // just beyond, below
        {{1.2499, 1.2499}, true},  // corner of the square, beyond the circle
        {{1.0, 1.0}, true},
    };
    for (const auto& c : cases) {
        Grid grid(0.25);
        grid.add(c.at, "p");
        EXPECT_EQ(grid.near({1.0, 1.0}, tol).size(), c.found ? 1U : 0U)
            << c.at.first << " " << c.at.second;
    }
}

TEST(GridIndex, ZeroAndNegativeTolerance) {
    Grid grid(1.0);
    grid.add({0.5, 0.5}, "same");
    grid.add({0.5000001, 0.5}, "close");
    // A zero tolerance still finds exact matches, while a negative one finds nothing.
    EXPECT_EQ(grid.near({0.5, 0.5}, 0.0), std::vector<std::string>{"same"});
    EXPECT_TRUE(grid.near({0.5, 0.5}, -1.0).empty());
}

TEST(GridIndex, OrderByColumnRowThenInsertionAndNoDeduplication) {
    Grid grid(1.0);
    grid.add({0.2, -0.2}, "cell(0,-1)");
    grid.add({-0.2, 1.2}, "cell(-1,1)");
    grid.add({0.6, 0.6}, "twice");
    grid.add({0.6, 0.6}, "twice");
    const auto got = grid.near({0.5, 0.5}, 1.0);
    // Cells are visited by column, then row, so cell(-1,1) comes first although it was added
    // second. Within a cell insertion order holds, and equal entries stay doubled.
    EXPECT_EQ(got, (std::vector<std::string>{"cell(-1,1)", "cell(0,-1)", "twice", "twice"}));
}

TEST(GridIndex, NonFiniteInputIsAnError) {
    Grid grid(1.0);
    EXPECT_THROW(grid.add({std::numeric_limits<double>::infinity(), 0}, "x"), kal::ValueError);
    EXPECT_THROW(grid.near({0, 0}, std::numeric_limits<double>::quiet_NaN()), kal::ValueError);
}
