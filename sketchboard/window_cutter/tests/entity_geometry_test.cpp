#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class entity_geometry : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;

Entity make(const std::string& type, XYList points, bool closed = false) {
    Entity e;
    e.entity_type = type;
    e.points = std::move(points);
    e.is_closed = closed;
    return e;
}

// Gives an absent geometry the name "none", so one string column can hold both the kinds and the
// refusals.
std::string kind(const std::optional<kal::geom::Geometry>& g) {
    return g ? g->geom_type() : "none";
}

TEST_F(entity_geometry, kinds_by_entity_type) {
    struct Case {
        Entity entity;
        std::string kind;
    };
    Entity circle = make("CIRCLE", {{0, 0}});
    circle.radius = 1.0;
    Entity flat_circle = circle;
    flat_circle.radius = 0.0;
    Entity negative_circle = circle;
    negative_circle.radius = -1.0;
    // An ellipse is described by its major axis and ratio and needs no points; a zero axis leaves
    // nothing to draw, as the dot_ellipse row shows.
    Entity ellipse = make("ELLIPSE", {});
    ellipse.ellipse_major_axis = {3, 0};
    ellipse.ellipse_ratio = 0.5;
    Entity dot_ellipse = ellipse;
    dot_ellipse.ellipse_major_axis = {0, 0};
    // The closed flag alone does not make a polygon: two vertices stay a LineString, three with an
    // area give a Polygon, and three on one line give nothing. SOLID becomes a Polygon without the
    // flag. Type names are matched with their case, so "lwpolyline" is refused.
    const Case cases[] = {
        {make("TEXT", {}), "none"},
        {make("INSERT", {{3, 4}}), "Point"},
        {make("MTEXT", {{3, 4}, {9, 9}}), "Point"},
        {circle, "Polygon"},
        {flat_circle, "none"},
        {negative_circle, "none"},
        {make("CIRCLE", {}), "none"},
        {ellipse, "LineString"},
        {dot_ellipse, "none"},
        {make("LINE", {{1, 1}}), "Point"},
        {make("LWPOLYLINE", {}), "none"},
        {make("LWPOLYLINE", {{0, 0}, {1, 0}}, true), "LineString"},
        {make("LWPOLYLINE", {{0, 0}, {1, 0}, {0, 1}}, true), "Polygon"},
        {make("LWPOLYLINE", {{0, 0}, {1, 0}, {0, 1}}, false), "LineString"},
        {make("LWPOLYLINE", {{0, 0}, {1, 0}, {2, 0}}, true), "none"},
        {make("SOLID", {{0, 0}, {1, 0}, {0, 1}}), "Polygon"},
        {make("DIMENSION", {{0, 0}, {1, 0}}), "none"},
        {make("", {{0, 0}, {1, 0}}), "none"},
        {make("lwpolyline", {{0, 0}, {1, 0}}), "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kind(entity_to_geometry(c.entity)), c.kind) << c.entity.entity_type;
    }
    const auto disc = entity_to_geometry(circle);
    // 128 chords plus the repeated first vertex. The chords lie inside the circle, so the area
    // falls short of pi: 64 * sin(pi / 64) is about 3.1403, some 0.0013 less, which the 0.002
    // below allows.
    EXPECT_EQ(disc->exterior_ring_coords().size(), 129u);
    EXPECT_LT(disc->area(), std::numbers::pi);
    EXPECT_GT(disc->area(), std::numbers::pi - 0.002);
    // With two vertices the closed flag adds no segment back to the start.
    const auto open = entity_to_geometry(make("LWPOLYLINE", {{0, 0}, {1, 0}}, true));
    EXPECT_EQ(open->to_wkt(), "LINESTRING (0 0, 1 0)");
}

TEST_F(entity_geometry, multicurve_members_come_first_except_for_decorations) {
    Entity e = make("LWPOLYLINE", {{0, 0}, {10, 0}, {10, 10}}, true);
    const Value a =
        Value::map({{"coords", Value::list({Value::list({0, 0}), Value::list({0, 10})})}});
    const Value b =
        Value::map({{"coords", Value::list({Value::list({5, 0}), Value::list({5, 10})})}});
    e.gml_attributes = Value::map({{"_gml_curve_members", Value::list({a, b})}});
    EXPECT_EQ(kind(entity_to_geometry(e)), "MultiLineString");
    // The same entity, members still attached, now falls back to its own three points and gives
    // the triangle.
    e.is_decoration = true;
    EXPECT_EQ(kind(entity_to_geometry(e)), "Polygon");
}

TEST_F(entity_geometry, flattening) {
    const auto c =
        kal::geom::from_wkt("GEOMETRYCOLLECTION (POLYGON ((0 0, 1 0, 1 1, 0 0)), LINESTRING EMPTY,"
                            " MULTILINESTRING ((0 0, 1 1), (2 2, 3 3)))");
    // The polygon, then the two lines of the nested multi-line in their order; the empty line is
    // dropped. A MultiPoint, by contrast, stays one part.
    const auto parts = flatten_geometry(&c);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].geom_type(), "Polygon");
    EXPECT_EQ(parts[2].to_wkt(), "LINESTRING (2 2, 3 3)");
    const auto mp = kal::geom::from_wkt("MULTIPOINT ((0 0), (1 1))");
    ASSERT_EQ(flatten_geometry(&mp).size(), 1u);
    EXPECT_EQ(flatten_geometry(&mp)[0].geom_type(), "MultiPoint");
    EXPECT_TRUE(flatten_geometry(nullptr).empty());
}

TEST_F(entity_geometry, outline_only_decorations_by_fill_colour) {
    Entity e = make("LWPOLYLINE", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
    e.is_decoration = true;
    // 257 qualifies while its neighbours 256 and 258 do not, so the rule cannot be reduced to a
    // single upper limit.
    for (const int fill : {-1, -100, 257}) {
        e.fill_color = fill;
        EXPECT_TRUE(is_outline_only_closed_decoration(e)) << fill;
    }
    for (const int fill : {0, 7, 256, 258}) {
        e.fill_color = fill;
        EXPECT_FALSE(is_outline_only_closed_decoration(e)) << fill;
    }
    // Back to a qualifying colour after the loop left 258. The three copies below inherit it, so
    // each is refused only for the one property it changes.
    e.fill_color = -1;
    const auto ring = closed_decoration_line(e);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->coords().size(), 5u);
    Entity two = e;
    two.points = {{0, 0}, {1, 0}};
    Entity open = e;
    open.is_closed = false;
    Entity plain = e;
    plain.is_decoration = false;
    for (const Entity* not_outline : {&two, &open, &plain}) {
        EXPECT_FALSE(is_outline_only_closed_decoration(*not_outline));
        EXPECT_FALSE(closed_decoration_line(*not_outline));
    }
}

TEST_F(entity_geometry, lines_of_line_work) {
    EXPECT_EQ(line_geometry_from_entity(make("LWPOLYLINE", {{0, 0}, {1, 0}, {1, 1}}, true))
                  ->coords()
                  .size(),
              4u);
    // A LINE whose ends coincide is still a line here, of length zero; line_from_points below
    // refuses points that close together.
    EXPECT_EQ(line_geometry_from_entity(make("LINE", {{0, 0}, {0, 0}}))->length(), 0.0);
    EXPECT_FALSE(line_geometry_from_entity(make("LINE", {{0, 0}})));
    EXPECT_FALSE(line_geometry_from_entity(make("ARC", {{0, 0}, {1, 0}})));

    const auto pair = [](Value x, Value y) { return Value::list({std::move(x), std::move(y)}); };
    EXPECT_DOUBLE_EQ(line_from_points(Value::list({pair(0, 0), pair(1, 0)}))->length(), 1.0);
    EXPECT_DOUBLE_EQ(line_from_points(Value::list({pair(0, 0), pair(1, 0)}), true)->length(), 2.0);
    // Only one entry is a usable point: a bare string and a one-number list are not, and a line
    // needs two.
    EXPECT_FALSE(line_from_points(Value::list({pair(0, 0), Value("x"), Value::list({1})})));
    // Two good points do not rescue the line: one coordinate that is not a number refuses the
    // whole list. Numbers written as text, even with blanks round them, are accepted in the next
    // check.
    EXPECT_FALSE(line_from_points(Value::list({pair(0, 0), pair(1, 0), pair("brak", 2)})));
    EXPECT_TRUE(line_from_points(Value::list({pair("0", 0), pair(1, " 2 ")})));
    // The length must exceed 1e-06: exactly that much is still refused, and 1.000001e-06 is the
    // first value tried that passes.
    EXPECT_FALSE(line_from_points(Value::list({pair(0, 0), pair(1e-07, 0)})));
    EXPECT_FALSE(line_from_points(Value::list({pair(0, 0), pair(1e-06, 0)})));
    EXPECT_TRUE(line_from_points(Value::list({pair(0, 0), pair(1.000001e-06, 0)})));
    EXPECT_FALSE(line_from_points(Value()));
    EXPECT_FALSE(line_from_points(Value::list()));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
