/*
 * Checks the two lookup helpers, Prepared and STRtree, against slower direct answers. Prepared
 * must agree with the plain Geometry predicates and stay usable after its source is destroyed or
 * it is moved. STRtree compares envelopes only and must return ascending indices without repeats,
 * whatever the insertion order. Queries work with or without an explicit build, and items may
 * still be added after a query.
 */
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/geom/tests/expect_error.hpp"

namespace kal::geom {
namespace {

// The intervals are closed, so sharing an edge or a corner counts: [0, 1] and [1, 2] meet at 1. A
// NaN bound makes its comparison false, so such an envelope meets nothing.
bool envelopes_meet(const Bounds& a, const Bounds& b) {
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

std::vector<std::size_t> scan(const std::vector<Bounds>& items, const Bounds& query) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (envelopes_meet(items[i], query)) {
            found.push_back(i);
        }
    }
    return found;
}

// Small boxes on a 0.5 lattice, so that many envelopes touch exactly.
std::vector<Bounds> random_boxes(std::size_t count, unsigned seed) {
    // A fixed seed repeats the same boxes on each run. The standard leaves the distributions'
    // algorithms to the library, so tests should not depend on particular boxes.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> corner(-40, 40);
    std::uniform_int_distribution<int> size(0, 6);
    std::vector<Bounds> boxes;
    for (std::size_t i = 0; i < count; ++i) {
        // Halves are exact in binary, so touching sides are truly equal. Corners run from -20 to
        // 20 and sizes from 0 to 3, where a zero size gives a segment or a point.
        const double x = corner(random) * 0.5;
        const double y = corner(random) * 0.5;
        boxes.push_back(Bounds{x, y, x + size(random) * 0.5, y + size(random) * 0.5});
    }
    return boxes;
}

TEST(prepared, predicates_agree_with_the_plain_ones) {
    const Geometry shape =
        polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}});
    const Prepared prepared(shape);
    // The two flags differ when the other shape touches the boundary: it is still covered, but not
    // properly contained.
    struct Case {
        const char* note;
        const char* wkt;
        bool covers;
        bool contains_properly;
    };
    const std::vector<Case> cases = {
        {"inside", "POINT (1 1)", true, true},
        {"on the outer edge", "POINT (10 5)", true, false},
        {"on the hole's edge", "POINT (4 5)", true, false},
        {"in the hole", "POINT (5 5)", false, false},
        {"outside", "POINT (11 5)", false, false},
        {"line along the edge", "LINESTRING (0 0, 10 0)", true, false},
        {"line across the hole", "LINESTRING (3 5, 7 5)", false, false},
        {"box inside", "POLYGON ((1 1, 3 1, 3 3, 1 3, 1 1))", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Geometry other = from_wkt(c.wkt);
        EXPECT_EQ(prepared.covers(other), c.covers);
        // The table checks the expected value, and this checks that the prepared and plain forms
        // agree on it.
        EXPECT_EQ(prepared.covers(other), shape.covers(other));
        EXPECT_EQ(prepared.intersects(other), shape.intersects(other));
        EXPECT_EQ(prepared.contains(other), shape.contains(other));
        EXPECT_EQ(prepared.contains_properly(other), c.contains_properly);
    }
}

TEST(prepared, outlives_the_geometry_it_was_made_from) {
    std::optional<Geometry> original = box(0, 0, 2, 2);
    Prepared prepared(*original);
    // Destroys the source while the prepared form is still in use, so Prepared must not depend on
    // the caller's object.
    original.reset();
    Prepared moved = std::move(prepared);
    EXPECT_TRUE(moved.covers(point(1, 1)));
    EXPECT_FALSE(moved.covers(point(3, 1)));
    EXPECT_DOUBLE_EQ(moved.base().area(), 4.0);

    Prepared other(box(10, 10, 11, 11));
    EXPECT_TRUE(other.covers(point(10.5, 10.5)));
    // Move assignment must replace both the geometry and what was prepared from it: the old square
    // at (10, 10) no longer answers.
    other = std::move(moved);
    EXPECT_TRUE(other.covers(point(1, 1)));
    EXPECT_FALSE(other.covers(point(10.5, 10.5)));
}

TEST(strtree, queries_equal_a_scan_of_the_envelopes_in_list_order) {
    const std::vector<Bounds> items = random_boxes(300, 20240611U);
    const std::vector<Bounds> queries = random_boxes(80, 7U);
    // With two children per node, 300 items need at least nine levels; with ten they need three.
    // Both a deep and a shallow tree are covered.
    for (const std::size_t capacity : {std::size_t{2}, std::size_t{10}}) {
        SCOPED_TRACE("node capacity " + std::to_string(capacity));
        STRtree tree(capacity);
        for (std::size_t i = 0; i < items.size(); ++i) {
            tree.insert(i, items[i]);
        }
        tree.build();
        for (const Bounds& query : queries) {
            EXPECT_EQ(tree.query(query), scan(items, query));
        }
        // A point on a lattice corner meets every box that has it as a corner.
        EXPECT_EQ(tree.query(Bounds{1.5, 1.5, 1.5, 1.5}), scan(items, Bounds{1.5, 1.5, 1.5, 1.5}));
    }
}

TEST(strtree, geometry_items_and_queries_use_their_envelopes) {
    std::vector<Geometry> shapes;
    shapes.push_back(box(0, 0, 1, 1));
    shapes.push_back(line_string({{5, 5}, {6, 7}}));
    // The empty polygon takes index 2 and counts towards the size, but has no envelope to meet, so
    // no query below returns it.
    shapes.push_back(empty_polygon());
    shapes.push_back(point(2, 2));
    shapes.push_back(polygon({{1, 0}, {3, 0}, {3, 2}}));
    STRtree tree;
    // Inserted out of order: the answer is still ascending.
    for (std::size_t i = shapes.size(); i-- > 0;) {
        tree.insert(i, shapes[i]);
    }
    EXPECT_EQ(tree.size(), 5U);
    // Item 3 is the point (2, 2), exactly on the query's corner, so touching is enough. Item 1
    // starts at (5, 5) and stays out.
    EXPECT_EQ(tree.query(box(0.5, 0.5, 2, 2)), (std::vector<std::size_t>{0, 3, 4}));
    EXPECT_EQ(tree.query(point(5.5, 6)), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(tree.query(empty_polygon()).empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(tree.query(Bounds{nan, nan, nan, nan}).empty());
}

TEST(strtree, inserting_after_a_query_rebuilds_and_repeats_are_reported_once) {
    STRtree tree;
    tree.insert(4, Bounds{0, 0, 1, 1});
    // This query comes before any build call, so it must prepare the tree itself. The inserts that
    // follow must then be taken in rather than refused or lost.
    EXPECT_EQ(tree.query(Bounds{0, 0, 5, 5}), (std::vector<std::size_t>{4}));
    tree.insert(1, Bounds{2, 2, 3, 3});
    tree.insert(4, Bounds{4, 4, 5, 5}); // a second part of item 4
    // Both boxes of item 4 match, yet it appears once, and item 1 comes first although it was
    // inserted later.
    EXPECT_EQ(tree.query(Bounds{0, 0, 5, 5}), (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(tree.query(Bounds{4.5, 4.5, 9, 9}), (std::vector<std::size_t>{4}));
    EXPECT_TRUE(STRtree().query(Bounds{0, 0, 1, 1}).empty());
}

TEST(strtree, node_capacity_below_two_is_refused) {
    // With one child per node a level would hold as many nodes as the one below it, and the tree
    // could never narrow to a root.
    testing::expect_error<ValueError>(
        [] { STRtree tree(1); }, "Pojemność węzła STRtree musi wynosić co najmniej 2, podano 1");
}

} // namespace
} // namespace kal::geom
