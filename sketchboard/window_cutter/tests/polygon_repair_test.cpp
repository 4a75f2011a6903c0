/*
 * Checks how coordinate lists, stored values and hatch entities become area geometry, with an
 * empty result where no area can be made. One function builds and mends a single outline, another
 * reduces a geometry to its polygon parts, and the hatch function combines loops and turns to the
 * entity's own points when no loop is usable.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class polygon_repair : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::geom::Geometry;

// Builds a loop in its stored form: a map whose "points" entry is a list of two-number lists.
kal::Value loop(const XYList& points) {
    kal::ValueList list;
    for (const auto& [x, y] : points) {
        list.push_back(kal::Value::list({x, y}));
    }
    return kal::Value::map({{"points", kal::Value::list(std::move(list))}});
}

// The corners run counter-clockwise and the first is not repeated, so closing the ring is left to
// the code under test.
XYList square(double lo, double hi) { return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}; }

TEST_F(polygon_repair, polygons_from_coordinates) {
    const auto four = polygon_from_xy(square(0, 1));
    ASSERT_TRUE(four);
    // An outline that is already closed must not get a second closing vertex: both forms end with
    // five coordinates.
    const auto five = polygon_from_xy(XYList{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    ASSERT_TRUE(five);
    EXPECT_TRUE(four->equals(*five));
    EXPECT_EQ(five->exterior_ring_coords().size(), 5u);

    // The doubled first vertex is dropped, leaving three corners and the closing one.
    const auto triangle = polygon_from_xy(XYList{{0, 0}, {0, 0}, {1, 0}, {1, 1}});
    ASSERT_TRUE(triangle);
    EXPECT_EQ(triangle->exterior_ring_coords().size(), 4u);
    EXPECT_DOUBLE_EQ(triangle->area(), 0.5);

    // Refused in turn: two points, three points of which two coincide, and three points on one
    // line that enclose nothing.
    EXPECT_FALSE(polygon_from_xy(XYList{{0, 0}, {1, 0}}));
    EXPECT_FALSE(polygon_from_xy(XYList{{0, 0}, {1, 0}, {1, 0}}));
    EXPECT_FALSE(polygon_from_xy(XYList{{0, 0}, {1, 0}, {2, 0}}));
    // A bow tie is mended into an area.
    const auto bow = polygon_from_xy(XYList{{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    ASSERT_TRUE(bow);
    EXPECT_TRUE(bow->is_valid());
}

TEST_F(polygon_repair, stored_coordinates_texts_and_malformed_vertices) {
    // Texts that read as numbers are accepted, blanks included. The vertices with a word, a single
    // number or no list are skipped one by one, which leaves (0, 0), (1, 0), (1, 1) and the area
    // 0.5.
    const kal::Value points =
        kal::Value::list({kal::Value::list({"0", 0.0}), kal::Value::list({1.0, 0.0}),
                          kal::Value::list({1.0, "brak"}), kal::Value::list({1.0}), kal::Value("x"),
                          kal::Value::list({1.0, " 1 "})});
    const auto p = polygon_from_xy(points);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->area(), 0.5);
    EXPECT_FALSE(polygon_from_xy(kal::Value()));
}

TEST_F(polygon_repair, collections_keep_polygons_above_the_least_area) {
    // 2e-06 stays, exactly 1e-06 goes, and the line is dropped.
    const Geometry c = kal::geom::from_wkt(
        "GEOMETRYCOLLECTION (POLYGON ((-2 0, 0 0, 0 1e-06, -2 1e-06, -2 0)),"
        " POLYGON ((5 0, 6 0, 6 1e-06, 5 1e-06, 5 0)), LINESTRING (9 9, 10 10))");
    // The area has to equal the limit exactly, or the next check would not show that a part at the
    // limit is dropped.
    ASSERT_EQ(c.geometry_n(1).area(), CLIP_TOLERANCES.min_area);
    const auto kept = clean_polygon_geometry(&c);
    ASSERT_TRUE(kept);
    // A single remaining part comes back as a plain polygon, not wrapped in a collection.
    EXPECT_EQ(kept->geom_type(), "Polygon");
    EXPECT_EQ(kept->area(), 2e-06);
    const Geometry tiny = kal::geom::from_wkt("POLYGON ((0 0, 0.0001 0, 0.0001 0.0001, 0 0))");
    EXPECT_TRUE(clean_polygon_geometry(&tiny)); // a polygon itself has no area filter
    const Geometry line = kal::geom::from_wkt("LINESTRING (0 0, 1 1)");
    EXPECT_FALSE(clean_polygon_geometry(&line));
    EXPECT_FALSE(clean_polygon_geometry(nullptr));
}

TEST_F(polygon_repair, hatch_loops_follow_the_even_odd_rule) {
    Entity hatch;
    hatch.entity_type = "HATCH";
    // The inner loop lies at depth two and becomes a hole: 100 - 36 = 64.
    hatch.hatch_loops = kal::Value::list({loop(square(0, 10)), loop(square(2, 8))});
    auto holed = hatch_geometry(hatch);
    ASSERT_TRUE(holed);
    EXPECT_EQ(holed->geom_type(), "Polygon");
    EXPECT_EQ(holed->interior_rings_coords().size(), 1u);
    EXPECT_DOUBLE_EQ(holed->area(), 64.0);

    // The third loop lies at depth three and is filled again: 64 + 4 = 68, in two separate parts.
    hatch.hatch_loops =
        kal::Value::list({loop(square(0, 10)), loop(square(2, 8)), loop(square(4, 6))});
    auto nested = hatch_geometry(hatch);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->geom_type(), "MultiPolygon");
    EXPECT_DOUBLE_EQ(nested->area(), 68.0);
}

TEST_F(polygon_repair, hatch_without_usable_loops_falls_back_to_its_outline) {
    Entity hatch;
    hatch.entity_type = "HATCH";
    // None of these is usable: a loop of two points, a map without points and a bare list in place
    // of a map. The outline of 3 by 3 then gives the area.
    hatch.hatch_loops = kal::Value::list({loop({{0, 0}, {1, 1}}), kal::Value::map({{"flags", 1}}),
                                          kal::Value::list({kal::Value::list({0.0, 0.0})})});
    hatch.points = square(0, 3);
    const auto area = hatch_geometry(hatch);
    ASSERT_TRUE(area);
    EXPECT_DOUBLE_EQ(area->area(), 9.0);
    hatch.hatch_loops = kal::Value();
    // With no loops and too few points for an outline, neither source yields an area.
    hatch.points = {{0, 0}, {1, 1}};
    EXPECT_FALSE(hatch_geometry(hatch));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
