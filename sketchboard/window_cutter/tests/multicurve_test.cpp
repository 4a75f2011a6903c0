/*
 * Tests how curve members stored in an entity's attributes become lines, how far the chords of
 * arcs stray from the true curve, and how entity outlines become polygons. The small builders
 * below assemble the nested attribute values, with coordinates in north, east order, and the
 * expected lines are in east, north order. Whether an entity counts as a multicurve depends on its
 * number of members and on its not being a decoration; members that give no usable line are then
 * dropped.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class multicurve : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;

// Builds a list of two-element lists, north first. The elements are Values and not doubles so that
// a test can also pass text as a coordinate.
Value ne(std::initializer_list<std::pair<Value, Value>> pairs) {
    kal::ValueList list;
    for (const auto& [n, e] : pairs) {
        list.push_back(Value::list({n, e}));
    }
    return Value::list(std::move(list));
}

// The members are stored under the attribute key that the functions under test read; the entity's
// own two points stay the same in all tests.
Entity multicurve_entity(kal::ValueList members) {
    Entity e;
    e.entity_type = "LWPOLYLINE";
    e.points = {{0, 0}, {10, 0}};
    e.gml_attributes = Value::map({{"_gml_curve_members", Value::list(std::move(members))}});
    return e;
}

// A member with direct coordinates and no segments, the simplest form.
Value coords_member(Value coords) { return Value::map({{"coords", std::move(coords)}}); }

TEST_F(multicurve, members_given_by_coordinates_swap_their_axes) {
    const auto lines = gml_multicurve_lines(multicurve_entity(
        {coords_member(ne({{0, 0}, {0, 10}})), coords_member(ne({{5, 0}, {5, 10}}))}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].to_wkt(), "LINESTRING (0 0, 10 0)");
    // North 5, east 0 to 10 turns into y = 5, x 0 to 10.
    EXPECT_EQ(lines[1].to_wkt(), "LINESTRING (0 5, 10 5)");
}

TEST_F(multicurve, single_members_and_decorations_are_no_multicurves) {
    Entity one = multicurve_entity({coords_member(ne({{0, 0}, {0, 10}}))});
    EXPECT_TRUE(gml_multicurve_lines(one).empty());
    EXPECT_EQ(gml_multicurve_linearization_error(one), 0.0);
    Entity deco = multicurve_entity(
        {coords_member(ne({{0, 0}, {0, 10}})), coords_member(ne({{5, 0}, {5, 10}}))});
    // Both members are usable, so the empty result is due to this flag alone.
    deco.is_decoration = true;
    EXPECT_TRUE(gml_multicurve_lines(deco).empty());
}

TEST_F(multicurve, unusable_and_short_members_are_dropped) {
    // Of six members two survive. A length of exactly 1e-06 is still too short, while 2e-06 is
    // kept; text coordinates and a member that is no map are skipped without an error.
    const auto lines = gml_multicurve_lines(multicurve_entity({
        coords_member(ne({{"x", 1}, {"y", "z"}})),
        coords_member(ne({{0, 0}, {0, 0}})),
        coords_member(ne({{0, 0}, {0, 1e-06}})),
        coords_member(ne({{0, 0}, {0, 2e-06}})),
        coords_member(ne({{1, 0}, {1, 4}})),
        Value("not a member"),
    }));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].length(), 2e-06, 1e-18);
    EXPECT_EQ(lines[1].to_wkt(), "LINESTRING (0 1, 4 1)");
}

TEST_F(multicurve, a_single_segment_vertex_leads_the_member_coordinates) {
    // One vertex makes no line by itself. It is put in front of the member's own coordinates, so
    // (9, 9) is followed by (0, 0) and (1, 0).
    const Value segment = Value::map({{"type", "LineStringSegment"}, {"coords", ne({{9, 9}})}});
    const Value member =
        Value::map({{"segments", Value::list({segment})}, {"coords", ne({{0, 0}, {0, 1}})}});
    const auto lines =
        gml_multicurve_lines(multicurve_entity({member, coords_member(ne({{5, 0}, {5, 10}}))}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].to_wkt(), "LINESTRING (9 9, 0 0, 1 0)");
}

TEST_F(multicurve, arc_members_and_their_error) {
    // A half turn of radius 10 around (0,0), from (10,0) through (0,10) to (-10,0).
    const Value arc =
        Value::map({{"type", "ArcString"}, {"coords", ne({{0, 10}, {10, 0}, {0, -10}})}});
    const Value straight =
        Value::map({{"type", "LineStringSegment"}, {"coords", ne({{20, 0}, {20, 5}})}});
    const Entity e = multicurve_entity({Value::map({{"segments", Value::list({arc})}}),
                                        Value::map({{"segments", Value::list({straight})}})});
    // The largest gap between a chord and its arc is r (1 - cos(half the step)). The half turn is
    // cut into 50 steps of pi/50, so half a step is pi/100.
    EXPECT_NEAR(gml_multicurve_linearization_error(e),
                10.0 * (1 - std::cos(std::numbers::pi / 100)), 1e-12);
    EXPECT_NEAR(gml_multicurve_linearization_error(e), 0.0049344, 1e-7);
    const auto lines = gml_multicurve_lines(e);
    ASSERT_EQ(lines.size(), 2u);
    // 50 chords have 51 vertices.
    EXPECT_EQ(lines[0].coords().size(), 51u);
    EXPECT_EQ(lines[1].to_wkt(), "LINESTRING (0 20, 5 20)");
    const Entity straight_only =
        multicurve_entity({Value::map({{"segments", Value::list({straight})}}),
                           Value::map({{"segments", Value::list({straight})}})});
    // Straight segments are reproduced exactly, so the error is a true 0 and not just a small
    // number.
    EXPECT_EQ(gml_multicurve_linearization_error(straight_only), 0.0);
}

TEST_F(multicurve, polygons_of_entities) {
    Entity e;
    e.entity_type = "LWPOLYLINE";
    e.is_closed = true;
    e.points = {{0, 0}, {4, 0}, {0, 3}};
    auto triangle = polygon_from_entity(e);
    ASSERT_TRUE(triangle);
    // Three corners plus the first one repeated to close the ring.
    EXPECT_EQ(triangle->exterior_ring_coords().size(), 4u);
    e.points = {{0, 0}, {4, 0}};
    EXPECT_FALSE(polygon_from_entity(e));
    e.points = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // Four points on one line enclose no area, so having enough vertices does not suffice for a
    // polygon.
    EXPECT_FALSE(polygon_from_entity(e));

    // A square of side 10 with a stored hole of side 2.
    e.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The hole is stored in the attributes and not in the points; the conversion has to read it
    // from there: 100 - 4 = 96.
    kal::host::polygon_holes::set_attr_interior_rings_xy(e.gml_attributes,
                                                         {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    auto holed = polygon_from_entity(e);
    ASSERT_TRUE(holed);
    EXPECT_DOUBLE_EQ(holed->area(), 96.0);

    // Two squares joined at a corner by a bow-tie outline: the larger part stays.
    Entity bow;
    // The outline passes through (2, 2) twice, which splits it into a square of area 4 and one of
    // area 1.
    bow.points = {{0, 0}, {2, 0}, {2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 2}, {0, 2}};
    auto part = polygon_from_entity(bow);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->geom_type(), "Polygon");
    EXPECT_DOUBLE_EQ(part->area(), 4.0);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
