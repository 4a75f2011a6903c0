#include <cmath>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace aa = kal::conformance::adjacency_audit;

namespace {

aa::ContourRecord contour(const aa::Coords& ring) {
    std::vector<kal::geom::Coord> coords;
    for (const auto& [x, y] : ring) {
        coords.push_back({x, y});
    }
    return {std::make_shared<kal::geom::Geometry>(kal::geom::line_string(coords)), ring};
}

// `other`: a straight edge from (0, 0) to (10, 0) and back up.
const aa::ContourRecord OTHER = contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});

} // namespace

TEST(ContourTJunctionVertex, MissingLineOrRing) {
    EXPECT_FALSE(aa::contour_t_junction_vertex(contour({{5, 0}, {5, -5}}),
                                               aa::ContourRecord{nullptr, {{0, 0}}}));
    EXPECT_FALSE(aa::contour_t_junction_vertex(aa::ContourRecord{nullptr, {}}, OTHER));
}

TEST(ContourTJunctionVertex, SharedVertexSquareTest) {
    EXPECT_EQ(aa::contour_t_junction_vertex(contour({{5, 0}, {5, -5}}), OTHER), aa::Point(5, 0));
    auto with_vertex = [](aa::Point near) {
        aa::ContourRecord other = OTHER;
        other.ring.push_back(near);
        return aa::contour_t_junction_vertex(contour({{5, 0}, {5, -5}}), other);
    };
    EXPECT_FALSE(with_vertex({5.015, 0.015}));
    EXPECT_FALSE(with_vertex({5.02, 0.0})); // exactly at the square's edge
    EXPECT_EQ(with_vertex({5.03, 0.0}), aa::Point(5, 0));
}

TEST(ContourTJunctionVertex, DistanceToleranceAndOrder) {
    EXPECT_EQ(aa::contour_t_junction_vertex(contour({{5, 0.000009}, {5, -5}}), OTHER),
              aa::Point(5, 0.000009));
    EXPECT_FALSE(aa::contour_t_junction_vertex(contour({{5, -0.00002}, {5, -5}}), OTHER));
    // Just outside the bounding box but within the tolerance of the line.
    EXPECT_EQ(aa::contour_t_junction_vertex(contour({{5, -0.000005}, {5, -5}}), OTHER),
              aa::Point(5, -0.000005));
    // The first qualifying vertex of the ring wins, not the nearest.
    EXPECT_EQ(aa::contour_t_junction_vertex(contour({{3, 0.000008}, {7, 0}}), OTHER),
              aa::Point(3, 0.000008));
}

TEST(IsContourTJunction, ReachAndRoles) {
    const aa::ContourRecord a = contour({{5, 0}, {5, -5}});
    EXPECT_TRUE(aa::is_contour_t_junction({5.0005, 0.0005}, a, OTHER));
    EXPECT_TRUE(aa::is_contour_t_junction({5.0005, 0.0005}, OTHER, a));
    EXPECT_FALSE(aa::is_contour_t_junction({5.0011, 0.0}, a, OTHER));
    EXPECT_FALSE(aa::is_contour_t_junction({2, 0}, contour({{2, -1}, {2, 1}}), OTHER));
    EXPECT_FALSE(aa::is_contour_t_junction({5, 0}, aa::ContourRecord{nullptr, {{5, 0}}},
                                           aa::ContourRecord{nullptr, {{5, 0}}}));
}

TEST(ContourTJunctionVertex, ExactlyAtTheToleranceCounts) {
    // A line without vertices of its own near the candidates, so that only
    // the box and the distance decide.  -1e-05 lies exactly at the box's
    // widened edge and exactly at the tolerance from the line's end.
    const aa::ContourRecord line_only{contour({{0, 0}, {10, 0}}).line, {}};
    const double at = -aa::EGIB_T_JUNCTION_TOLERANCE;
    EXPECT_EQ(aa::contour_t_junction_vertex(contour({{at, 0}, {-5, -5}}), line_only),
              aa::Point(at, 0));
    const double beyond = std::nextafter(at, -1.0);
    EXPECT_FALSE(aa::contour_t_junction_vertex(contour({{beyond, 0}, {-5, -5}}), line_only));
}

TEST(IsContourTJunction, ExactlyAtTheReachAndTheToleranceCounts) {
    const double reach = aa::EGIB_T_JUNCTION_VERTEX_REACH;
    EXPECT_TRUE(aa::is_contour_t_junction({reach, 0.0}, contour({{0, 0}, {0, -5}}), OTHER));
    EXPECT_FALSE(aa::is_contour_t_junction({std::nextafter(reach, 1.0), 0.0},
                                           contour({{0, 0}, {0, -5}}), OTHER));
    EXPECT_TRUE(aa::is_contour_t_junction({5.0, reach}, contour({{5, 0}, {5, -5}}), OTHER));
    EXPECT_FALSE(aa::is_contour_t_junction({5.0, std::nextafter(reach, 1.0)},
                                           contour({{5, 0}, {5, -5}}), OTHER));
    // The distance from the line, exactly at the tolerance and just beyond.
    const double at = -aa::EGIB_T_JUNCTION_TOLERANCE;
    const double beyond = std::nextafter(at, -1.0);
    EXPECT_TRUE(aa::is_contour_t_junction({at, 0.0}, contour({{at, 0}, {-5, -5}}), OTHER));
    EXPECT_FALSE(aa::is_contour_t_junction({beyond, 0.0}, contour({{beyond, 0}, {-5, -5}}), OTHER));
}
