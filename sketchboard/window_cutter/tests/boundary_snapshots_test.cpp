/*
 * Checks how surface boundaries are written to attributes, read back, and rebuilt from an entity's
 * original ring. serialize_boundary_geometry turns a geometry into nested lists of lines, points
 * and coordinates; boundary_geometry_from_snapshot reads that form from CLIP_SOURCE_BOUNDARY_KEY.
 * original_boundary_geometry works instead from gml_original_points and the interior rings in
 * gml_original_attributes. Both readers answer with an empty optional when nothing usable is
 * stored.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class boundary_snapshots : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;

TEST_F(boundary_snapshots, serialising_keeps_lines_longer_than_the_least_length) {
    const auto square =
        kal::geom::from_wkt("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0), (1 1, 2 1, 2 2, 1 1))");
    const auto boundary = square.boundary();
    const Value lines = serialize_boundary_geometry(&boundary);
    // One line per ring: the outer square has 5 points and the triangular hole 4, because each
    // ring repeats its first point at the end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.at(0).size(), 5u);
    EXPECT_EQ(lines.at(0).at(4).at(0).as_float(), 0.0);
    EXPECT_EQ(lines.at(1).size(), 4u);
    // The limit is exclusive: a line exactly 1e-06 long is dropped, while the one of 1.5e-06
    // stays.
    const auto short_lines =
        kal::geom::from_wkt("MULTILINESTRING ((0 0, 1e-06 0), (0 0, 1.5e-06 0))");
    const Value kept = serialize_boundary_geometry(&short_lines);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.at(0).at(1).at(0).as_float(), 1.5e-06);
    const auto point = kal::geom::point(1, 1);
    EXPECT_TRUE(serialize_boundary_geometry(&point).empty());
    EXPECT_TRUE(serialize_boundary_geometry(nullptr).empty());
}

TEST_F(boundary_snapshots, reading_snapshots) {
    Entity e;
    const auto line = [](std::initializer_list<Value> points) { return Value::list(points); };
    // A numeric string such as "12.5" is read as a number. The line holding "x" adds no length,
    // yet does not spoil its neighbours.
    e.gml_attributes.set(CLIP_SOURCE_BOUNDARY_KEY,
                         Value::list({line({Value::list({0, 0}), Value::list({"12.5", 0})}),
                                      line({Value::list({0, 1}), Value::list({"x", 1})}),
                                      line({Value::list({5, 0}), Value::list({20, 0})})}));
    const auto g = boundary_geometry_from_snapshot(e);
    ASSERT_TRUE(g);
    // Adding the two lines would give 12.5 + 15 = 27.5, so 20 shows that the overlap is merged.
    EXPECT_DOUBLE_EQ(g->length(), 20.0); // 0..12.5 and 5..20 share 5..12.5 once
    for (const Value& bad : {Value("text"), Value::map(), Value::list()}) {
        e.gml_attributes.set(CLIP_SOURCE_BOUNDARY_KEY, bad);
        EXPECT_FALSE(boundary_geometry_from_snapshot(e));
    }
    e.gml_attributes.erase(CLIP_SOURCE_BOUNDARY_KEY);
    EXPECT_FALSE(boundary_geometry_from_snapshot(e));
    // Round trip of a serialised boundary.
    const auto square = kal::geom::box(0, 0, 3, 3).boundary();
    e.gml_attributes.set(CLIP_SOURCE_BOUNDARY_KEY, serialize_boundary_geometry(&square));
    EXPECT_TRUE(boundary_geometry_from_snapshot(e)->equals(square));
}

TEST_F(boundary_snapshots, original_boundaries) {
    Entity e;
    // The ring is left open here; the expected 40 includes the closing side from (0, 10) back to
    // (0, 0).
    e.gml_original_points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    e.gml_original_attributes = Value::map();
    kal::host::polygon_holes::set_attr_interior_rings_xy(e.gml_original_attributes,
                                                         {{{2, 2}, {4, 2}, {4, 4}}});
    auto b = original_boundary_geometry(e);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->geom_type(), "MultiLineString");
    // The hole adds two legs of 2 and a hypotenuse of sqrt(8).
    EXPECT_DOUBLE_EQ(b->length(), 40.0 + 4.0 + std::sqrt(8.0));
    e.gml_original_attributes = Value();
    e.gml_original_points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    b = original_boundary_geometry(e);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->geom_type(), "LineString");
    // An already closed ring gets no second closing point.
    EXPECT_EQ(b->coords().size(), 5u);
    // Two squares touching at a corner are repaired into a multi-polygon.
    e.gml_original_points = {{0, 0}, {2, 0}, {2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 2}, {0, 2}};
    b = original_boundary_geometry(e);
    ASSERT_TRUE(b);
    // The perimeters are 8 for the 2 by 2 square and 4 for the unit square.
    EXPECT_DOUBLE_EQ(b->length(), 12.0);
    // Too few points, or a ring folded back onto one segment, encloses no area and so yields no
    // boundary.
    for (const XYList& bad : {XYList{{0, 0}, {1, 0}}, XYList{{0, 0}, {1, 0}, {0, 0}},
                              XYList{{0, 0}, {1, 0}, {1, 0}, {0, 0}}}) {
        e.gml_original_points = bad;
        EXPECT_FALSE(original_boundary_geometry(e));
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter
