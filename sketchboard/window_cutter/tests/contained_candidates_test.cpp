#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class contained_candidates : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::geom::Coord;
using kal::geom::Geometry;

// "ABCDE" at height 1 has a footprint 3.3 wide and 1.3 high; inside this
// rectangle the centre region is [2, 8] x [1, 5] upright and [1, 9] x [2, 4]
// turned by 90 degrees.
constexpr const char* TEXT = "ABCDE";
Geometry sheet_rectangle() { return kal::geom::box(0.35, 0.35, 9.65, 5.65); }

/// The centre of the footprint a candidate stands for.
Coord centre_of(const LocalLabelCandidate& candidate) {
    const std::vector<Coord> c = candidate.footprint.centroid().coords();
    return c.front();
}

kal::geom::Bounds centre_bounds(const std::vector<LocalLabelCandidate>& candidates,
                                double rotation) {
    kal::geom::Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const LocalLabelCandidate& candidate : candidates) {
        if (candidate.rotation != rotation) {
            continue;
        }
        const Coord c = centre_of(candidate);
        b = {std::min(b.minx, c.x), std::min(b.miny, c.y), std::max(b.maxx, c.x),
             std::max(b.maxy, c.y)};
    }
    return b;
}

TEST_F(contained_candidates, centre_regions_of_a_rectangle) {
    const Geometry rectangle = sheet_rectangle();
    const std::vector<LocalLabelCandidate> candidates =
        local_contained_label_candidates(&rectangle, TEXT, 1.0, {0.0, 90.0});
    ASSERT_FALSE(candidates.empty());
    // Upright first: the region centroid (5, 3) less the footprint's centre offset (1.5, 0.5).
    EXPECT_NEAR(candidates[0].anchor.first, 3.5, 1e-12);
    EXPECT_NEAR(candidates[0].anchor.second, 2.5, 1e-12);
    EXPECT_EQ(candidates[0].rotation, 0.0);
    EXPECT_EQ(candidates[0].text_height, 1.0);
    const kal::geom::Bounds upright = centre_bounds(candidates, 0.0);
    EXPECT_NEAR(upright.minx, 2.0, 1e-5);
    EXPECT_NEAR(upright.miny, 1.0, 1e-5);
    EXPECT_NEAR(upright.maxx, 8.0, 1e-5);
    EXPECT_NEAR(upright.maxy, 5.0, 1e-5);
    const kal::geom::Bounds turned = centre_bounds(candidates, 90.0);
    EXPECT_NEAR(turned.minx, 1.0, 1e-5);
    EXPECT_NEAR(turned.miny, 2.0, 1e-5);
    EXPECT_NEAR(turned.maxx, 9.0, 1e-5);
    EXPECT_NEAR(turned.maxy, 4.0, 1e-5);
    // Every candidate: its footprint is the label's at its anchor, and the polygon covers it.
    std::size_t first_turned = candidates.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const LocalLabelCandidate& c = candidates[i];
        EXPECT_TRUE(rectangle.covers(c.footprint)) << i;
        EXPECT_TRUE(c.footprint.equals(
            label_footprint(c.anchor.first, c.anchor.second, TEXT, 1.0, {c.rotation})))
            << i;
        if (c.rotation == 90.0) {
            first_turned = std::min(first_turned, i);
        } else {
            EXPECT_EQ(first_turned, candidates.size()) << "grouped by rotation, in the given order";
        }
    }
    ASSERT_LT(first_turned, candidates.size());
    // Turned: the centroid (5, 3) less the turned offset (-0.5, 1.5).
    EXPECT_NEAR(candidates[first_turned].anchor.first, 5.5, 1e-12);
    EXPECT_NEAR(candidates[first_turned].anchor.second, 1.5, 1e-12);
    // Of the corner (2, 1) the points 1e-6 and 0.001 of the way towards the
    // polygon's centroid (5, 3) enter (the corner itself only when rounding
    // leaves its footprint inside).
    const auto has_centre = [&](double x, double y) {
        return std::any_of(candidates.begin(), candidates.end(), [&](const LocalLabelCandidate& c) {
            const Coord centre = centre_of(c);
            return c.rotation == 0.0 && std::fabs(centre.x - x) < 1e-9 &&
                   std::fabs(centre.y - y) < 1e-9;
        });
    };
    EXPECT_TRUE(has_centre(2.0 + 3e-6, 1.0 + 2e-6));
    EXPECT_TRUE(has_centre(2.003, 1.002));
    EXPECT_TRUE(has_centre(5.0, 1.0)); // midpoint of the lower side
}

TEST_F(contained_candidates, same_rotation_twice_and_coinciding_centres_count_once) {
    const Geometry rectangle = sheet_rectangle();
    const std::vector<LocalLabelCandidate> once =
        local_contained_label_candidates(&rectangle, TEXT, 1.0, {0.0});
    const std::vector<LocalLabelCandidate> twice =
        local_contained_label_candidates(&rectangle, TEXT, 1.0, {0.0, 0.0});
    ASSERT_EQ(once.size(), twice.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(once[i].anchor, twice[i].anchor) << i;
    }
    // The representative point is the region centroid (5, 3) again: one candidate.
    const auto at_centre =
        std::count_if(once.begin(), once.end(), [](const LocalLabelCandidate& c) {
            return std::fabs(c.anchor.first - 3.5) < 1e-9 &&
                   std::fabs(c.anchor.second - 2.5) < 1e-9;
        });
    EXPECT_EQ(at_centre, 1);
}

TEST_F(contained_candidates, unusable_polygons_give_nothing) {
    struct Case {
        const char* note;
        const char* wkt;
    };
    const Case cases[] = {
        {"empty", "POLYGON EMPTY"},
        {"holed", "POLYGON((0 0,20 0,20 20,0 20,0 0),(9 9,11 9,11 11,9 11,9 9))"},
        {"L-shaped", "POLYGON((0 0,20 0,20 10,10 10,10 20,0 20,0 0))"},
        {"multi-part", "MULTIPOLYGON(((0 0,20 0,20 20,0 20,0 0)),((30 0,50 0,50 20,30 20,30 0)))"},
        {"line", "LINESTRING(0 0,20 20)"},
        {"too small for the label", "POLYGON((0 0,2 0,2 2,0 2,0 0))"},
    };
    for (const Case& c : cases) {
        const Geometry g = kal::geom::from_wkt(c.wkt);
        EXPECT_TRUE(local_contained_label_candidates(&g, TEXT, 1.0, {0.0, 45.0, 90.0}).empty())
            << c.note;
    }
    EXPECT_TRUE(local_contained_label_candidates(nullptr, TEXT, 1.0, {0.0}).empty());
    const Geometry big = kal::geom::box(0, 0, 20, 20);
    EXPECT_FALSE(local_contained_label_candidates(&big, TEXT, 1.0, {0.0}).empty());
    EXPECT_TRUE(local_contained_label_candidates(&big, TEXT, 1.0, {}).empty());
}

TEST_F(contained_candidates, convexity_tolerance_at_its_boundary) {
    // A square with its top side dented at the middle by `depth`: the hull
    // exceeds it by size x depth / 2.
    const auto dented = [](double size, double depth) {
        return kal::geom::polygon(
            {{0, 0}, {size, 0}, {size, size}, {size / 2.0, size - depth}, {0, size}});
    };
    struct Case {
        const char* note;
        double size;
        double excess;
        bool convex;
    };
    const Case cases[] = {
        // 1e-9 x area is below min_area (1e-06): min_area is the limit.
        {"small, within min_area", 10.0, 0.9e-6, true},
        {"small, beyond min_area", 10.0, 1.1e-6, false},
        // area 1e6: 1e-9 x area (1e-03) is the limit.
        {"large, within 1e-9 x area", 1000.0, 0.9e-3, true},
        {"large, beyond 1e-9 x area", 1000.0, 1.1e-3, false},
    };
    for (const Case& c : cases) {
        const Geometry polygon = dented(c.size, 2.0 * c.excess / c.size);
        const double excess = polygon.convex_hull().difference(polygon).area();
        ASSERT_NEAR(excess, c.excess, c.excess * 1e-3) << c.note;
        EXPECT_EQ(!local_contained_label_candidates(&polygon, TEXT, 1.0, {0.0}).empty(), c.convex)
            << c.note;
    }
}

TEST_F(contained_candidates, clockwise_ring_is_walked_as_its_reverse) {
    const std::vector<Coord> clockwise{{0, 0}, {0, 6}, {12, 8}, {12, 0}};
    std::vector<Coord> reversed(clockwise.rbegin(), clockwise.rend());
    const Geometry cw = kal::geom::polygon(clockwise);
    const Geometry ccw = kal::geom::polygon(reversed);
    const std::vector<LocalLabelCandidate> a =
        local_contained_label_candidates(&cw, TEXT, 1.0, {0.0, 30.0});
    const std::vector<LocalLabelCandidate> b =
        local_contained_label_candidates(&ccw, TEXT, 1.0, {0.0, 30.0});
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].anchor, b[i].anchor) << i;
        EXPECT_EQ(a[i].rotation, b[i].rotation) << i;
        EXPECT_TRUE(cw.covers(a[i].footprint)) << i;
    }
}

TEST_F(contained_candidates, half_plane_clipping) {
    const std::vector<Coord> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The kept side is the left of the edge direction (here: y above the line).
    EXPECT_TRUE(clip_convex_centre_region_half_plane({}, 1, 0, 0, 0, 0).empty());
    EXPECT_EQ(clip_convex_centre_region_half_plane(square, 1, 0, 0, -1, 0), square);
    EXPECT_TRUE(clip_convex_centre_region_half_plane(square, 1, 0, 0, 2, 0).empty());
    // The margin shifts the line inwards, in units of edge length times distance.
    EXPECT_EQ(clip_convex_centre_region_half_plane(square, 2, 0, 0, 0, 1.0),
              (std::vector<Coord>{{1, 0.5}, {1, 1}, {0, 1}, {0, 0.5}}));
    // A zero-length edge keeps the region.
    EXPECT_EQ(clip_convex_centre_region_half_plane(square, 0, 0, 0.5, 0.5, 0.0), square);

    // A side value of exactly -1e-12 is inside; beyond it, outside.
    const std::vector<Coord> at{{0, -1e-12}, {1, 1}, {-1, 1}};
    EXPECT_EQ(clip_convex_centre_region_half_plane(at, 1, 0, 0, 0, 0), at);
    const std::vector<Coord> beyond{{0, -1.5e-12}, {1, 1}, {-1, 1}};
    const std::vector<Coord> cut = clip_convex_centre_region_half_plane(beyond, 1, 0, 0, 0, 0);
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(cut[1], (Coord{1, 1}));
    EXPECT_GE(cut[0].y, 0.0);
    // The same through the margin: side = y - margin.
    EXPECT_EQ(
        clip_convex_centre_region_half_plane({{0, 0}, {1, 1}, {-1, 1}}, 1, 0, 0, 0, 1e-12).size(),
        3u);
    EXPECT_EQ(
        clip_convex_centre_region_half_plane({{0, 0}, {1, 1}, {-1, 1}}, 1, 0, 0, 0, 1.5e-12).size(),
        4u);

    // A vertex on the line followed by an outside vertex comes out twice.
    const std::vector<Coord> touching{{0, 0}, {1, -1}, {1, 1}};
    EXPECT_EQ(clip_convex_centre_region_half_plane(touching, 1, 0, 0, 0, 0),
              (std::vector<Coord>{{0, 0}, {0, 0}, {1, 0}, {1, 1}}));
    // Side values closer than 1e-18 place no intersection.
    const std::vector<Coord> close{{0, -1e-12}, {1, -1.0000001e-12}, {1, 1}};
    const std::vector<Coord> kept = clip_convex_centre_region_half_plane(close, 1, 0, 0, 0, 0);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], close[0]);
    EXPECT_EQ(kept[2], close[2]);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
