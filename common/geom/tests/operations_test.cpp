/*
 * Exercises the Geometry operations on small shapes whose answers can be worked out by hand:
 * predicates, overlays, buffers, representative points, hulls, ring orientation, normal form,
 * linear referencing and triangulation. Most tests build shapes from coordinates or WKT, call one
 * operation and compare areas, bounds, coordinates or topological equality. Exact comparison is
 * used where the arithmetic allows it, and a small slack where rounding or curve approximation
 * enters. Several tests also check that an operation leaves its input unchanged.
 */
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/tests/expect_error.hpp"

namespace kal::geom {
namespace {

constexpr double pi = 3.14159265358979323846;

TEST(operations, predicates_between_typical_pairs) {
    // The rows below are filled by position, so the order of these ten flags must match the order
    // of the values. Each flag describes the first shape relative to the second, which matters for
    // one-way relations such as contains and within.
    struct Case {
        const char* note;
        const char* a;
        const char* b;
        bool intersects, contains, covers, covered_by, within, touches, overlaps, crosses, disjoint,
            equals;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"point inside", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POINT (2 2)",
         true, true, true, false, false, false, false, false, false, false},
        {"point on the boundary", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POINT (4 2)",
         true, false, true, false, false, true, false, false, false, false},
        {"point outside", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POINT (5 5)",
         false, false, false, false, false, false, false, false, true, false},
        {"shared edge", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POLYGON ((4 0, 8 0, 8 4, 4 4, 4 0))",
         true, false, false, false, false, true, false, false, false, false},
        {"partial overlap", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POLYGON ((2 2, 6 2, 6 6, 2 6, 2 2))",
         true, false, false, false, false, false, true, false, false, false},
        {"small inside large", "POLYGON ((1 1, 2 1, 2 2, 1 2, 1 1))", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))",
         true, false, false, true, true, false, false, false, false, false},
        {"line through polygon", "LINESTRING (-1 2, 5 2)", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))",
         true, false, false, false, false, false, false, true, false, false},
        {"same square, other start", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))", "POLYGON ((4 4, 0 4, 0 0, 4 0, 4 4))",
         true, true, true, true, true, false, false, false, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const Geometry a = from_wkt(c.a);
        const Geometry b = from_wkt(c.b);
        EXPECT_EQ(a.intersects(b), c.intersects);
        EXPECT_EQ(a.contains(b), c.contains);
        EXPECT_EQ(a.covers(b), c.covers);
        EXPECT_EQ(a.covered_by(b), c.covered_by);
        EXPECT_EQ(a.within(b), c.within);
        EXPECT_EQ(a.touches(b), c.touches);
        EXPECT_EQ(a.overlaps(b), c.overlaps);
        EXPECT_EQ(a.crosses(b), c.crosses);
        EXPECT_EQ(a.disjoint(b), c.disjoint);
        EXPECT_EQ(a.equals(b), c.equals);
    }
}

TEST(operations, relate_gives_the_matrix_and_matches_patterns) {
    const Geometry a = box(0, 0, 4, 4);
    const Geometry inside = point(2, 2);
    const Geometry edge = box(4, 0, 8, 4);
    // The rows are the interior, boundary and exterior of the box, the columns those of the point.
    // The first row, 0F2, says that the interiors meet in a point (0), that a point has no
    // boundary to meet (F), and that the rest of the box is an area outside the point (2).
    EXPECT_EQ(a.relate(inside), "0F2FF1FF2");
    EXPECT_TRUE(a.relate_pattern(inside, "T********"));
    // The first cell asks for shared interior, but these boxes share only the edge x = 4. The next
    // pattern accepts them: interiors apart, boundaries meeting in the fifth cell.
    EXPECT_FALSE(a.relate_pattern(edge, "T********"));
    EXPECT_TRUE(a.relate_pattern(edge, "F***T****"));
    // A pattern needs nine characters, one per matrix cell, so three are refused with an error and
    // not padded.
    testing::expect_error<GeometryError>(
        [&] { a.relate_pattern(edge, "T**"); },
        "IllegalArgumentException: IllegalArgumentException: Should be length 9, is [T**] instead");
}

TEST(operations, overlay_results_have_the_expected_areas) {
    const Geometry a = box(0, 0, 4, 4);
    const Geometry b = box(2, 2, 6, 6);
    // Each square has area 16 and they share a 2 by 2 corner. That gives 4 shared, 16 - 4 = 12
    // left of the first, 12 + 12 = 24 in just one of them, and 16 + 16 - 4 = 28 together.
    EXPECT_DOUBLE_EQ(a.intersection(b).area(), 4.0);
    EXPECT_DOUBLE_EQ(a.difference(b).area(), 12.0);
    EXPECT_DOUBLE_EQ(a.sym_difference(b).area(), 24.0);
    EXPECT_DOUBLE_EQ(a.union_(b).area(), 28.0);
    EXPECT_TRUE(a.intersection(box(10, 10, 11, 11)).is_empty());

    std::vector<Geometry> tiles;
    tiles.push_back(box(0, 0, 1, 1));
    tiles.push_back(box(1, 0, 2, 1));
    tiles.push_back(box(0, 1, 2, 2));
    const Geometry merged = unary_union(tiles);
    // A single Polygon proves that the shared edges were dissolved; merely collecting the tiles
    // would give a multi-part type.
    EXPECT_EQ(merged.geom_type(), "Polygon");
    EXPECT_TRUE(merged.equals(box(0, 0, 2, 2)));
    EXPECT_EQ(tiles.size(), 3U); // the inputs are left alone
    // An empty list gives an empty geometry, not an error.
    EXPECT_TRUE(unary_union({}).is_empty());
    EXPECT_TRUE(from_wkt("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 1, 0 0)), ((1 0, 2 0, 2 1, 1 1, 1 0)))")
                    .unary_union()
                    .equals(box(0, 0, 2, 1)));
}

TEST(operations, buffers_follow_cap_join_and_mitre_settings) {
    const Geometry square = box(0, 0, 10, 10);
    const Geometry segment = line_string({{0, 0}, {10, 0}});
    const Geometry elbow = line_string({{0, 0}, {10, 0}, {10, 10}});
    const Geometry spike = polygon({{0, 0}, {10, 0}, {0, 1}});

    BufferParams mitre;
    mitre.join = JoinStyle::mitre;
    BufferParams bevel;
    bevel.join = JoinStyle::bevel;
    BufferParams flat;
    flat.cap = CapStyle::flat;
    // A copy of the flat settings, so only the join differs; the one-sided and tight variants are
    // derived the same way.
    BufferParams flat_mitre = flat;
    flat_mitre.join = JoinStyle::mitre;
    BufferParams one_side = flat;
    one_side.single_sided = true;
    BufferParams tight_mitre = mitre;
    tight_mitre.mitre_limit = 1.0;

    struct Case {
        const char* note;
        Geometry result;
        double min_area;
        double max_area;
    };
    std::vector<Case> cases;
    // The sides add 4 x 10 to the original 100, and the four round corners together make one
    // circle of radius 1. Arcs are drawn as chords inside the true circle, so the area may fall
    // slightly short of pi but not exceed it.
    cases.push_back({"round square", square.buffer(1.0), 140.0 + 0.99 * pi, 140.0 + pi});
    cases.push_back({"mitre square", square.buffer(1.0, mitre), 144.0 - 1e-9, 144.0 + 1e-9});
    // A bevel cuts each 1 by 1 corner in half: 140 + 4 x 0.5 = 142. The mitre keeps the corners
    // whole and gives 12 x 12 = 144.
    cases.push_back({"bevel square", square.buffer(1.0, bevel), 142.0 - 1e-9, 142.0 + 1e-9});
    cases.push_back({"flat segment", segment.buffer(1.0, flat), 20.0 - 1e-9, 20.0 + 1e-9});
    cases.push_back({"round segment", segment.buffer(1.0), 20.0 + 0.99 * pi, 20.0 + pi});
    // The two arms are 10 by 2 each. They overlap in a unit square inside the bend, and the mitre
    // adds a unit square outside it, so the total stays 40.
    cases.push_back({"flat mitre elbow", elbow.buffer(1.0, flat_mitre), 40.0 - 1e-9, 40.0 + 1e-9});
    cases.push_back({"one-sided segment", segment.buffer(1.0, one_side), 10.0 - 1e-9, 10.0 + 1e-9});
    // A negative distance shrinks the square by 1 on each side, to 8 x 8.
    cases.push_back({"inward", square.buffer(-1.0, mitre), 64.0 - 1e-9, 64.0 + 1e-9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_TRUE(c.result.is_valid());
        EXPECT_GE(c.result.area(), c.min_area);
        EXPECT_LE(c.result.area(), c.max_area);
    }
    // Flat caps stop exactly at the line's ends, x = 0 and y = 10, while the mitred corner reaches
    // (11, -1).
    EXPECT_EQ(elbow.buffer(1.0, flat_mitre).bounds(), (Bounds{0, -1, 11, 10}));

    // The spike's tip angle would put a full mitre 2.0 beyond the tip; the
    // limit of 5 cuts it near 5 x 0.1, and a limit of 1 shorter still.
    BufferParams loose_mitre = mitre;
    // The full mitre is about 20 times the buffer distance, so a limit of 100 does not cut it and
    // the tip reaches about x = 12.
    loose_mitre.mitre_limit = 100.0;
    const Geometry full_tip = spike.buffer(0.1, loose_mitre);
    const Geometry long_tip = spike.buffer(0.1, mitre);
    const Geometry short_tip = spike.buffer(0.1, tight_mitre);
    EXPECT_TRUE(full_tip.is_valid());
    EXPECT_TRUE(long_tip.is_valid());
    EXPECT_TRUE(short_tip.is_valid());
    EXPECT_GT(full_tip.bounds().maxx, 11.9);
    EXPECT_GT(long_tip.bounds().maxx, 10.4);
    EXPECT_LT(long_tip.bounds().maxx, 10.6);
    EXPECT_LT(short_tip.bounds().maxx, long_tip.bounds().maxx);
    // The outlines share long edges, so a tiny buffer keeps rounding there from failing the
    // nesting check.
    EXPECT_TRUE(short_tip.covered_by(long_tip.buffer(1e-9)));
    EXPECT_TRUE(long_tip.covered_by(full_tip.buffer(1e-9)));

    BufferParams coarse;
    // One segment per quarter turn makes the circle a square with its corners on the circle, of
    // area 2, clearly below the finer default.
    coarse.quadrant_segments = 1;
    EXPECT_LT(point(0, 0).buffer(1.0, coarse).area(), point(0, 0).buffer(1.0).area());
}

TEST(operations, buffer0_mends_a_bowtie_into_a_valid_polygon) {
    // The edges cross at (1, 1) and form two triangles of area 1 each. The bounds below also
    // accept a repair that keeps only one of them.
    const Geometry bowtie = from_wkt("POLYGON ((0 0, 2 2, 2 0, 0 2, 0 0))");
    const Geometry mended = bowtie.buffer0();
    EXPECT_TRUE(mended.is_valid());
    EXPECT_GT(mended.area(), 0.0);
    EXPECT_LE(mended.area(), 2.0 + 1e-9);
    EXPECT_TRUE(box(0, 0, 1, 1).buffer0().equals(box(0, 0, 1, 1)));
}

TEST(operations, representative_points_lie_where_expected) {
    const Geometry ell = from_wkt("POLYGON ((0 0, 10 0, 10 2, 2 2, 2 10, 0 10, 0 0))");
    EXPECT_TRUE(ell.contains(ell.point_on_surface()));
    // The arms have areas 20 and 16, which puts the centroid near (3.2, 3.2), beyond the arm width
    // of 2 in both directions.
    EXPECT_FALSE(ell.contains(ell.centroid())); // the centroid of an L falls outside it
    EXPECT_TRUE(box(0, 0, 4, 2).centroid().equals(point(2, 1)));

    const double tolerance = 0.01;
    const InscribedCircle circle = ell.maximum_inscribed_circle(tolerance);
    const Geometry centre = point(circle.centre.x, circle.centre.y);
    EXPECT_TRUE(ell.contains(centre));
    // Wedged into the inner corner: as far from both outer edges as from (2, 2).
    EXPECT_NEAR(circle.radius, 2.0 * std::sqrt(2.0) / (1.0 + std::sqrt(2.0)), tolerance);
    // The search may stop short of the best centre, but the radius must match the centre it
    // returned, hence the much tighter bound.
    EXPECT_NEAR(ell.boundary().distance(centre), circle.radius, 1e-9);

    // The height of 4 limits the circle to radius 2. An approximate centre can only make it
    // smaller, so the upper bound is strict while the lower one allows the tolerance.
    const InscribedCircle wide = box(0, 0, 10, 4).maximum_inscribed_circle(tolerance);
    EXPECT_NEAR(wide.radius, 2.0, tolerance);
    EXPECT_LE(wide.radius, 2.0 + 1e-9);
}

TEST(operations, hulls_and_rectangles_enclose_the_input) {
    const Geometry diamond = polygon({{5, 0}, {10, 5}, {5, 10}, {0, 5}});
    const Geometry rectangle = diamond.minimum_rotated_rectangle();
    // The diamond's sides are 5 times the root of 2, so a rectangle turned to fit has area 50. An
    // axis-aligned one would have 100.
    EXPECT_NEAR(rectangle.area(), 50.0, 1e-9);
    EXPECT_TRUE(rectangle.buffer(1e-9).covers(diamond));

    const Geometry scattered = multi_point({{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}});
    // The point (2, 1) lies inside the other four and must not affect the hull.
    const Geometry hull = scattered.convex_hull();
    EXPECT_TRUE(hull.equals(box(0, 0, 4, 4)));
}

TEST(operations, is_ccw_reads_ring_orientation) {
    struct Case {
        const char* note;
        // May be given closed or open; repeating the first point at the end must not change the
        // answer.
        std::vector<Coord> ring;
        bool ccw;
    };
    const std::vector<Case> cases = {
        {"counter-clockwise closed", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true},
        {"counter-clockwise open", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"clockwise closed", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, false},
        {"clockwise triangle open", {{0, 0}, {0, 1}, {1, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(is_ccw(c.ring), c.ccw);
    }
}

TEST(operations, normalize_makes_equal_shapes_serialise_alike) {
    // The same square with a different starting corner and the opposite direction, so normalizing
    // has to settle both.
    const Geometry a = from_wkt("POLYGON ((4 4, 0 4, 0 0, 4 0, 4 4))");
    const Geometry b = from_wkt("POLYGON ((0 0, 0 4, 4 4, 4 0, 0 0))");
    EXPECT_NE(a.to_wkt(), b.to_wkt());
    EXPECT_EQ(a.normalize().to_wkt(), b.normalize().to_wkt());
    EXPECT_EQ(a.to_wkt(), "POLYGON ((4 4, 0 4, 0 0, 4 0, 4 4))"); // the original is untouched
}

TEST(operations, line_merge_and_boundary) {
    // The second piece runs towards the shared point (1, 1), so joining them means reversing one.
    const Geometry pieces = from_wkt("MULTILINESTRING ((0 0, 1 1), (2 2, 1 1))");
    const Geometry merged = pieces.line_merge();
    EXPECT_EQ(merged.geom_type(), "LineString");
    EXPECT_DOUBLE_EQ(merged.length(), pieces.length());
    // An open line's boundary is its two end points, while a box without holes has one closed
    // ring.
    EXPECT_TRUE(line_string({{0, 0}, {3, 0}}).boundary().equals(multi_point({{0, 0}, {3, 0}})));
    EXPECT_EQ(box(0, 0, 1, 1).boundary().geom_type(), "LineString");
}

TEST(operations, project_and_interpolate_walk_along_a_line) {
    const Geometry line = line_string({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_DOUBLE_EQ(line.project(point(4, 3)), 4.0);
    // The nearest point on the line is (10, 5): 10 along the first leg plus 5 up the second.
    EXPECT_DOUBLE_EQ(line.project(point(12, 5)), 15.0);
    EXPECT_DOUBLE_EQ(line.project_normalized(point(10, 0)), 0.5);
    EXPECT_TRUE(line.interpolate(15.0).equals(point(10, 5)));
    // A negative distance is measured back from the end: 20 - 5 = 15, the same point as above. A
    // distance past the end, such as 99 below, stops at the last point.
    EXPECT_TRUE(line.interpolate(-5.0).equals(point(10, 5)));
    EXPECT_TRUE(line.interpolate_normalized(0.25).equals(point(5, 0)));
    EXPECT_TRUE(line.interpolate(99.0).equals(point(10, 10)));
}

TEST(operations, translate_moves_every_vertex) {
    const Geometry with_hole =
        polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {2, 4}, {4, 4}, {4, 2}}});
    const Geometry moved = with_hole.translate(5.5, -3);
    EXPECT_EQ(moved.bounds(), (Bounds{5.5, -3, 15.5, 7}));
    EXPECT_DOUBLE_EQ(moved.area(), with_hole.area());
    // The hole must move with the shell: (2, 2) becomes (7.5, -1). The ring comes back closed, so
    // four corners give five coordinates.
    EXPECT_EQ(moved.interior_rings_coords()[0],
              (std::vector<Coord>{{7.5, -1}, {7.5, 1}, {9.5, 1}, {9.5, -1}, {7.5, -1}}));
    EXPECT_TRUE(empty_polygon().translate(1, 1).is_empty());
}

TEST(operations, constrained_delaunay_tiles_the_polygon_with_triangles) {
    const Geometry ell = from_wkt("POLYGON ((0 0, 10 0, 10 2, 2 2, 2 10, 0 10, 0 0))");
    const Geometry triangles = ell.constrained_delaunay();
    EXPECT_EQ(triangles.geom_type(), "GeometryCollection");
    // A simple polygon with n corners splits into n - 2 triangles, so the six corners here give
    // four.
    EXPECT_EQ(triangles.num_geometries(), 4U);
    double total = 0.0;
    for (const Geometry& triangle : triangles.parts()) {
        // A closed triangle ring repeats its first point, hence four coordinates.
        EXPECT_EQ(triangle.exterior_ring_coords().size(), 4U);
        EXPECT_TRUE(ell.buffer(1e-9).covers(triangle));
        total += triangle.area();
    }
    // Gaps would pull the sum below the polygon's area of 36, and overlaps would push it above.
    EXPECT_NEAR(total, ell.area(), 1e-9);
}

} // namespace
} // namespace kal::geom
