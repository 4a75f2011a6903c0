// The shared-vertex square of the T-junction test at its exact bound: a
// vertex of the other contour exactly 0.02 away on an axis, as the test
// subtracts, still counts as a vertex there; the next double beyond does not.

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace aa = kal::conformance::adjacency_audit;

namespace {

constexpr double BOUND = aa::EGIB_JUNCTION_TOLERANCE;

aa::ContourRecord contour(const aa::Coords& ring) {
    std::vector<kal::geom::Coord> coords;
    for (const auto& [x, y] : ring) {
        coords.push_back({x, y});
    }
    return {std::make_shared<kal::geom::Geometry>(kal::geom::line_string(coords)), ring};
}

// The vertex (0, 0) of `own` lies on the straight edge y = 0 of `other`,
// whose ring has its far corners and the one vertex `near`.
std::optional<aa::Point> t_vertex_with_other_vertex(const aa::Point& near) {
    aa::ContourRecord other = contour({{-10, 0}, {10, 0}, {10, 10}, {-10, 10}, {-10, 0}});
    other.ring.push_back(near);
    return aa::contour_t_junction_vertex(contour({{0, 0}, {0, -5}}), other);
}

} // namespace

TEST(TJunctionSharedVertexRules, ExactlyAtTheBoundOnEitherAxisAndSign) {
    // The distances as the test computes them, |c - v| with v = (0, 0).
    const double beyond = std::nextafter(BOUND, 1.0);
    const double within = std::nextafter(BOUND, 0.0);
    ASSERT_EQ(std::fabs(BOUND - 0.0), BOUND);
    ASSERT_EQ(std::fabs(-BOUND - 0.0), BOUND);
    ASSERT_GT(std::fabs(beyond - 0.0), BOUND);

    struct Case {
        const char* label;
        aa::Point near;
        bool shared;
    };
    const Case cases[] = {
        {"x exactly at the bound", {BOUND, 0.0}, true},
        {"x exactly at the bound, other side", {-BOUND, 0.0}, true},
        {"y exactly at the bound", {0.0, BOUND}, true},
        {"y exactly at the bound, other side", {0.0, -BOUND}, true},
        {"both axes exactly at the bound", {BOUND, -BOUND}, true},
        {"x just within", {within, 0.0}, true},
        {"x just beyond", {beyond, 0.0}, false},
        {"x just beyond, other side", {-beyond, 0.0}, false},
        {"y just beyond", {0.0, beyond}, false},
        {"y just beyond, other side", {0.0, -beyond}, false},
        {"x at the bound, y just beyond", {BOUND, beyond}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto found = t_vertex_with_other_vertex(c.near);
        if (c.shared) {
            EXPECT_EQ(found, std::nullopt);
        } else {
            EXPECT_EQ(found, aa::Point(0.0, 0.0));
        }
    }
}
