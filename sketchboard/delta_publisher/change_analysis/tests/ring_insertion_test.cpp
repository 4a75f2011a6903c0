// Boundary points inserted into a square outline: order along the edges,
// points the outline already has, and the closing segment.

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using ring_insertion = ModuleTest;

namespace {

const dpd::PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// The position t only orders the inserts within a segment. The coordinates go into the ring as
// given and are not recomputed from t.
dpd::RingInsert at(std::int64_t segment, double t, double x, double y) {
    return {segment, t, {x, y}};
}

} // namespace

TEST_F(ring_insertion, points_follow_their_edges_in_order_of_t) {
    struct Case {
        const char* note;
        std::vector<dpd::RingInsert> inserts;
        dpd::PointList expected;
    };
    const Case cases[] = {
        {"sorted by t",
         {at(0, 0.7, 7, 0), at(0, 0.3, 3, 0)},
         {{0, 0}, {3, 0}, {7, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"near the start vertex", {at(0, 0.003, 0.03, 0)}, square},
        {"at the tolerance from the start vertex", {at(0, 0.005, 0.05, 0)}, square},
        {"just beyond the tolerance",
         {at(0, 0.0051, 0.051, 0)},
         {{0, 0}, {0.051, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"near the end vertex", {at(0, 0.996, 9.96, 0)}, square},
        {"the smaller t of two close points",
         {at(0, 0.504, 5.04, 0), at(0, 0.5, 5, 0)},
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"closing segment goes last",
         {at(3, 0.5, 0, 5)},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}},
        {"equal t keeps record order",
         {at(1, 0.5, 10, 6), at(1, 0.5, 10, 4)},
         {{0, 0}, {10, 0}, {10, 6}, {10, 4}, {10, 10}, {0, 10}}},
    };
    dpd::PointList closed = square;
    closed.emplace_back(0, 0);
    // Each case passes the closed ring and expects an open one, so the closing vertex must go
    // before segments are counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dpd::insert_points_into_ring(closed, c.inserts), c.expected);
    }
}

// With only two distinct vertices the ring comes back open and the insert is ignored.
TEST_F(ring_insertion, short_rings_and_vertices_near_their_predecessor) {
    EXPECT_EQ(dpd::insert_points_into_ring({{0, 0}, {5, 0}, {0, 0}}, {at(0, 0.5, 2.5, 0)}),
              (dpd::PointList{{0, 0}, {5, 0}}));
    // The same 0.05 rule thins the outline's own vertices even without inserts: (10.02, 0) is 0.02
    // from its predecessor.
    EXPECT_EQ(dpd::insert_points_into_ring({{0, 0}, {10, 0}, {10.02, 0}, {10, 10}, {0, 10}}, {}),
              square);
}

// Four vertices give segments 0 to 3, the last being the closing one, so 4 is the first index to
// be refused.
TEST_F(ring_insertion, a_segment_outside_the_ring_fails_and_changes_nothing) {
    const std::vector<dpd::RingInsert> inserts = {at(4, 0.5, 5, 5)};
    EXPECT_THROW(dpd::insert_points_into_ring(square, inserts), kal::IndexError);
}
