/*
 * Pins down two functions on rings of (x, y) pairs, point_in_ring and doubled_signed_area, down to
 * the last bit of their floating-point results. Small rings are written open, and the two helpers
 * derive closed and reversed variants, so one table of expectations covers several spellings of
 * the same outline. The membership tests fix a half-open boundary: the square's left and bottom
 * edges belong to it, its right and top edges do not. The area tests fix the sign, the degenerate
 * rings and the order of summation.
 */
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/planar.hpp"

namespace kal::geom {
namespace {

using Ring = std::vector<std::pair<double, double>>;

// Works on its own copy, so the caller's ring stays open. The ring must not be empty, since
// front() needs an element.
Ring closed(Ring ring) {
    ring.push_back(ring.front());
    return ring;
}

Ring reversed(Ring ring) {
    std::reverse(ring.begin(), ring.end());
    return ring;
}

TEST(point_in_ring, square_boundary_decisions) {
    struct Case {
        const char* note;
        double x, y;
        bool inside;
    };
    // Far coarser than the spacing of doubles near 10 (about 2e-15), so 10 - e and 10 + e really
    // differ from 10.
    constexpr double e = 1e-9;
    // clang-format off
    const std::vector<Case> cases = {
        {"centre", 5, 5, true},
        {"on the left edge", 0, 5, true},
        {"on the bottom edge", 5, 0, true},
        {"on the right edge", 10, 5, false},
        {"on the top edge", 5, 10, false},
        {"bottom-left vertex", 0, 0, true},
        {"bottom-right vertex", 10, 0, false},
        {"top-right vertex", 10, 10, false},
        {"top-left vertex", 0, 10, false},
        {"just inside the left edge", e, 5, true},
        {"just outside the left edge", -e, 5, false},
        {"just inside the right edge", 10 - e, 5, true},
        {"just outside the right edge", 10 + e, 5, false},
        {"just inside the bottom edge", 5, e, true},
        {"just outside the bottom edge", 5, -e, false},
        {"just inside the top edge", 5, 10 - e, true},
        {"just outside the top edge", 5, 10 + e, false},
        {"left of the ring on a vertex row", -1, 0, false},
        {"right of the ring", 15, 5, false},
    };
    // clang-format on
    const Ring square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Neither the direction nor a repeated first vertex may change a verdict. The size in the
    // failure message tells open (4) from closed (5), but not the direction.
    for (const Ring& ring : {square, closed(square), reversed(square), closed(reversed(square))}) {
        for (const Case& c : cases) {
            EXPECT_EQ(point_in_ring(c.x, c.y, ring), c.inside)
                << c.note << ", " << ring.size() << " points";
        }
    }
}

TEST(point_in_ring, slanted_edge_counts_the_point_left_of_its_crossing) {
    // The hypotenuse from (10, 0) to (0, 10) crosses y = 5 at x = 5.
    const Ring triangle = {{0, 0}, {10, 0}, {0, 10}};
    for (const Ring& ring : {triangle, closed(triangle), reversed(triangle)}) {
        EXPECT_FALSE(point_in_ring(5, 5, ring));
        EXPECT_TRUE(point_in_ring(5 - 1e-9, 5, ring));
        EXPECT_FALSE(point_in_ring(5 + 1e-9, 5, ring));
        EXPECT_FALSE(point_in_ring(10, 0, ring));
        EXPECT_FALSE(point_in_ring(0, 10, ring));
    }
}

TEST(point_in_ring, crossing_is_computed_in_one_operation_order) {
    // The crossing of the right edge is (xj - xi) * (y - yi) / (yj - yi) + xi
    // with (xi, yi) the later vertex; dividing before multiplying lands one
    // unit in the last place off, which would move these points across.
    struct Case {
        Ring ring;
        double y;
        double crossing;
    };
    const std::vector<Case> cases = {
        {{{0, 0}, {2.96, 0}, {12.167, 1.093}, {0, 1.093}}, 0.158, 4.29092955169259},
        {{{0, 0}, {6.724, 0}, {1.589, 17.445}, {0, 17.445}}, 8.247, 4.2964651762682715},
    };
    for (const Case& c : cases) {
        // No reversed ring here: reversal swaps which end of the edge is the later vertex, and the
        // rounding may then differ.
        for (const Ring& ring : {c.ring, closed(c.ring)}) {
            EXPECT_FALSE(point_in_ring(c.crossing, c.y, ring)) << c.crossing;
            // Both crossings are positive, so stepping towards 0.0 gives the nearest double to the
            // left.
            EXPECT_TRUE(point_in_ring(std::nextafter(c.crossing, 0.0), c.y, ring)) << c.crossing;
        }
    }
}

TEST(point_in_ring, rings_of_too_few_points_hold_nothing) {
    EXPECT_FALSE(point_in_ring(0, 0, Ring{}));
    EXPECT_FALSE(point_in_ring(0, 0, Ring{{0, 0}}));
    EXPECT_FALSE(point_in_ring(0.5, 0, Ring{{0, 0}, {1, 0}}));
    // The closed form of the two-point ring: three entries, still no interior.
    EXPECT_FALSE(point_in_ring(0.5, 0, Ring{{0, 0}, {1, 0}, {0, 0}}));
}

TEST(point_in_ring, hole_of_a_ring_drawn_as_one_outline_is_outside) {
    // An outer square and an inner one joined by a seam, as one ring: the
    // even-odd rule leaves the inner square out.
    const Ring ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                       {3, 3}, {3, 7},  {7, 7},   {7, 3},  {3, 3}};
    // The row y = 5 meets edges at x = 0, 3, 7 and 10; the seam ends at y = 3. Right of x = 1 lie
    // three crossings (odd, inside), right of 5 two (outside), right of 8 one (inside).
    EXPECT_TRUE(point_in_ring(1, 5, ring));
    EXPECT_FALSE(point_in_ring(5, 5, ring));
    EXPECT_TRUE(point_in_ring(8, 5, ring));
}

TEST(doubled_signed_area, sign_follows_the_turn_and_a_closing_vertex_adds_nothing) {
    const Ring square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Twice the area of 10 by 10, positive for this counter-clockwise order.
    EXPECT_EQ(doubled_signed_area(square), 200.0);
    EXPECT_EQ(doubled_signed_area(closed(square)), 200.0);
    EXPECT_EQ(doubled_signed_area(reversed(square)), -200.0);
    EXPECT_EQ(doubled_signed_area(Ring{}), 0.0);
    EXPECT_EQ(doubled_signed_area(Ring{{3, 4}}), 0.0);
    EXPECT_EQ(doubled_signed_area(Ring{{0, 0}, {1, 1}}), 0.0);
}

TEST(doubled_signed_area, terms_are_added_from_the_first_vertex_on) {
    // Adding the same terms from the closing edge on gives 2731.3026999999997.
    const Ring ring = {{72.94, 28.79}, {98.02, 11.81}, {41.81, 75.71}, {15.2, 48.9}};
    // EXPECT_EQ compares exactly; EXPECT_DOUBLE_EQ, which tolerates four units in the last place,
    // would let the other order pass.
    EXPECT_EQ(doubled_signed_area(ring), 2731.3027);
    EXPECT_EQ(doubled_signed_area(closed(ring)), 2731.3027);
}

} // namespace
} // namespace kal::geom
