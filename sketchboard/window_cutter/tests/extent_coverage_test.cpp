/*
 * Checks how the clipping extent is picked from a drawing, when an entity's geometry counts as
 * covered by it, and when a surface outline runs along its boundary. Coverage is stricter for
 * curves, since their geometry is made of chords that can lie inside the true curve. The expected
 * values sit close on both sides of the tolerances, so a changed margin or comparison shows up as
 * a failed row.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class extent_coverage : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::geom::Geometry;

Entity make(const std::string& type, XYList points, bool closed = false) {
    Entity e;
    e.entity_type = type;
    e.points = std::move(points);
    e.is_closed = closed;
    return e;
}

// Four corners without repeating the first, so whether the outline is closed rests on the entity's
// flag.
XYList rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Returns -1 when there is no extent, a value no area can take.
double extent_area(const std::vector<Entity>& drawing) {
    const auto extent = extract_extent_polygon(drawing);
    return extent ? extent->area() : -1.0;
}

// The candidates differ in area, so the area found tells which outline was chosen.
TEST_F(extent_coverage, the_extent_is_the_first_closed_outline) {
    const Entity text = make("TEXT", {{0, 0}});
    const Entity two = make("LWPOLYLINE", {{0, 0}, {1, 0}});
    const Entity open_note = make("LWPOLYLINE", rect(0, 0, 1, 2), false); // area 2 if taken
    const Entity closed_a = make("LWPOLYLINE", rect(0, 0, 10, 10), true); // 100
    const Entity closed_b = make("LWPOLYLINE", rect(0, 0, 20, 10), true); // 200
    XYList repeated = rect(0, 0, 3, 1);
    repeated.push_back(repeated.front());
    const Entity closed_by_points = make("LWPOLYLINE", repeated, false);   // 3
    const Entity open_other = make("LWPOLYLINE", rect(0, 0, 5, 1), false); // 5
    // Closed, but its vertices lie on one line, so it encloses nothing and is passed over even
    // when it comes first.
    const Entity flat = make("LWPOLYLINE", {{0, 0}, {1, 0}, {2, 0}}, true);
    struct Case {
        std::vector<Entity> drawing;
        double area;
    };
    const Case cases[] = {
        {{text, two, closed_a}, 100.0},
        {{open_note, closed_a}, 100.0},       // an open note drawn first no longer wins
        {{open_note, closed_by_points}, 3.0}, // a repeated first vertex counts as closed
        {{open_note, open_other}, 2.0},       // only open candidates: the first of them
        {{closed_b, closed_a}, 200.0},        // of closed ones the first
        {{flat, open_note, closed_b, closed_a}, 200.0},
        {{text, two}, -1.0},
        {{flat}, -1.0},
        {{}, -1.0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(extent_area(cases[i].drawing), cases[i].area) << "case " << i;
    }
}

struct Coverage {
    bool plain;
    bool prepared;
};

// Asks both overloads, with the plain and with the prepared extent, so that the caller can require
// the same answer from them.
Coverage covered(const Entity& entity, const Geometry& extent) {
    const auto geometry = entity_to_geometry(entity);
    EXPECT_TRUE(geometry);
    const kal::geom::Prepared prepared(extent);
    return {extent_safely_covers_geometry(entity, *geometry, extent),
            extent_safely_covers_geometry(entity, *geometry, prepared)};
}

TEST_F(extent_coverage, coverage_allows_for_the_chords_of_curves) {
    const Geometry extent = kal::geom::box(0, 0, 10, 10);
    // Centre (5, 5) and radius 5: the true curve reaches the edges x = 0, x = 10 and y = 10,
    // leaving no room for the chord error. At radius 4.9 there is 0.1 to spare.
    Entity arc = make("ARC", {{5, 5}});
    arc.radius = 5.0;
    arc.start_angle = 0.0;
    arc.end_angle = 180.0;
    Entity small_arc = arc;
    small_arc.radius = 4.9;

    // A semicircle of radius 1 bulging down from (2,5)-(4,5), then a straight
    // run to a vertex `inside` metres from the right edge.
    const auto bulged = [](double inside) {
        Entity e = make("LWPOLYLINE", {{2, 5}, {4, 5}, {10.0 - inside, 5}});
        // One bulge for each vertex, applying to the segment that starts there; 1 is a half circle
        // and 0 a straight run.
        e.bulges = {1.0, 0.0, 0.0};
        return e;
    };
    // The error depends on the curved segment alone, so the distance passed here does not matter.
    // It is the gap between arc and chord for 16 chords to the half circle: 1 - cos(pi / 32),
    // about 0.0048.
    const double error = curve_linearization_error(bulged(0.0));
    ASSERT_NEAR(error, 1.0 - std::cos(std::acos(-1.0) / 32), 1e-15);
    ASSERT_GT(error, 0.004);
    struct Case {
        Entity entity;
        bool covered;
    };
    // The required distance is the error plus 1e-06. Hence 0.003 is too little and 0.005 enough,
    // and the last two rows lie 1e-08 either side of the limit.
    const Case cases[] = {
        {make("LINE", {{5, 5}, {10, 5}}), true}, // ends on the boundary, no curve
        {make("LINE", {{5, 5}, {10.001, 5}}), false},
        {arc, false}, // touches the edge from inside
        {small_arc, true},
        {bulged(0.003), false},
        {bulged(0.005), true},
        {bulged(error + 1e-06 - 1e-08), false},
        {bulged(error + 1e-06 + 1e-08), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Coverage c = covered(cases[i].entity, extent);
        EXPECT_EQ(c.plain, cases[i].covered) << "case " << i;
        EXPECT_EQ(c.prepared, c.plain) << "case " << i;
    }
}

TEST_F(extent_coverage, surface_outlines_along_the_extent) {
    const Geometry extent = kal::geom::box(0, 0, 100, 100);
    const auto overlaps = [&](const Entity& e) {
        const auto g = entity_to_geometry(e);
        return g && surface_boundary_overlaps_extent(e, *g, extent);
    };
    const Entity along = make("LWPOLYLINE", rect(0, 0, 10, 10), true); // shares a 10 m edge twice
    // Meets the extent only at the point (100, 100), so the shared length is zero.
    const Entity corner =
        make("LWPOLYLINE", {{100, 100}, {110, 100}, {110, 110}, {100, 110}}, true);
    // Each copy changes one property of an outline that does overlap, so that property alone
    // explains the refusal.
    Entity deco = along;
    deco.is_decoration = true;
    Entity hatch = along;
    hatch.entity_type = "HATCH";
    Entity open = along;
    open.is_closed = false;
    EXPECT_TRUE(overlaps(along));
    EXPECT_FALSE(overlaps(corner));
    EXPECT_FALSE(overlaps(deco));
    EXPECT_FALSE(overlaps(hatch));
    EXPECT_FALSE(overlaps(open));
    // The entity qualifies, but the geometry passed with it is a line, and running 10 along the
    // edge does not make it a surface.
    const Geometry line = kal::geom::from_wkt("LINESTRING (0 0, 0 10)");
    EXPECT_FALSE(surface_boundary_overlaps_extent(along, line, extent));
    // A shared edge of exactly 1e-06 is not more than the least length.
    const Geometry tiny = kal::geom::from_wkt("POLYGON ((0 0, 1e-06 0, 1e-06 5, 0 5, 0 0))");
    // Lies on the other side of y = 0, so the two rectangles share just their short edge; the long
    // sides meet only at its ends.
    const Geometry tiny_extent =
        kal::geom::from_wkt("POLYGON ((0 0, 1e-06 0, 1e-06 -5, 0 -5, 0 0))");
    EXPECT_FALSE(surface_boundary_overlaps_extent(along, tiny, tiny_extent));
    const Geometry wider = kal::geom::from_wkt("POLYGON ((0 0, 2e-06 0, 2e-06 5, 0 5, 0 0))");
    const Geometry wider_extent =
        kal::geom::from_wkt("POLYGON ((0 0, 2e-06 0, 2e-06 -5, 0 -5, 0 0))");
    EXPECT_TRUE(surface_boundary_overlaps_extent(along, wider, wider_extent));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
