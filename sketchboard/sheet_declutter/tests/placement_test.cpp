// Label placement: polygons, then lines, then points, each label registered
// under its label entity as soon as it is placed.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/sheet_declutter/tests/fixture.hpp"
#include "sketchboard/sheet_declutter/tests/footprint_log.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

using detail::LabelCollisionIndex;
using detail::ObjectInfo;
using kal::geom::Coord;
using kal::geom::Geometry;

ObjectInfo object(const std::string& code, const std::string& geometry_type, Geometry geometry,
                  const std::string& text, double height = 1.0) {
    return ObjectInfo{.gml_local_id = "",
                      .gml_code = code,
                      .gml_attributes = kal::Value::map(),
                      .geometry_type = geometry_type,
                      .shapely_geom = std::move(geometry),
                      .entities = {},
                      .label_text = text,
                      .label_height = height,
                      .label_color = 94};
}

Geometry wkt(const std::string& text) { return kal::geom::from_wkt(text); }

class Placement : public testing::ModuleTest {
protected:
    void SetUp() override {
        testing::ModuleTest::SetUp();
        load();
        index = detail::bound().cutter.LabelCollisionIndex();
    }

    void place(std::vector<ObjectInfo>& objects) {
        std::vector<ObjectInfo>& back = detail::place_labels_vector(objects, index);
        EXPECT_EQ(&back, &objects);
    }

    LabelCollisionIndex index{};
};

void expect_placed(const ObjectInfo& o, double x, double y, double rotation, bool collision) {
    EXPECT_TRUE(o.placed);
    EXPECT_NEAR(o.placed_x, x, 1e-9);
    EXPECT_NEAR(o.placed_y, y, 1e-9);
    EXPECT_NEAR(o.placed_rotation, rotation, 1e-9);
    EXPECT_EQ(o.has_collision, collision);
}

/// Each placed object's footprint is in the index, in placement order, under
/// the object's own label entity, which stands where the label was placed.
void expect_registered_in_order(const LabelCollisionIndex& index,
                                const std::vector<const ObjectInfo*>& order) {
    ASSERT_EQ(index.owners().size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        const ObjectInfo& o = *order[i];
        ASSERT_TRUE(o.label_entity);
        EXPECT_EQ(index.owners()[i], o.label_entity);
        const detail::Entity& label = *o.label_entity;
        EXPECT_EQ(label.entity_type, "TEXT");
        EXPECT_EQ(label.layer, o.gml_code + "_OPIS");
        ASSERT_EQ(label.points.size(), 1u);
        EXPECT_EQ(label.points[0], (std::pair{o.placed_x, o.placed_y}));
        EXPECT_EQ(label.text_rotation, o.placed_rotation);
        EXPECT_EQ(label.text_content, o.label_text);
        EXPECT_EQ(label.color, o.label_color);
        const Geometry expected = detail::bound().cutter.label_footprint(
            o.placed_x, o.placed_y, o.label_text, o.label_height, o.placed_rotation);
        EXPECT_TRUE(index.footprints()[i].equals(expected));
    }
}

// The point comes first in the list and the polygon last, yet the polygon's
// label at (10, 10) is placed first: the line's midpoint and four more of its
// places meet it, so the line's label goes to a tenth of the line; that
// label in turn takes the point's north-east place.
TEST_F(Placement, polygons_lines_and_points_are_served_in_that_order) {
    std::vector<ObjectInfo> objects;
    objects.push_back(object("OTWS", "point", kal::geom::point(4, 9), "AB"));
    objects.push_back(object("SUWP", "line", wkt("LINESTRING (5 10.5, 15 10.5)"), "ABCDE"));
    objects.push_back(object("EGDE", "polygon", kal::geom::box(0, 0, 20, 20), "ABCDE"));
    place(objects);
    const Coord rep = kal::geom::box(0, 0, 20, 20).point_on_surface().coords().at(0);
    expect_placed(objects[2], rep.x, rep.y, 0.0, false);
    expect_placed(objects[1], 6.0, 10.5, 0.0, false);
    expect_placed(objects[0], 4.0, 9.0 + 1.2, 0.0, false); // north, as north-east is taken
    expect_registered_in_order(index, {&objects[2], &objects[1], &objects[0]});
}

TEST_F(Placement, a_polygon_object_is_labelled_in_its_largest_polygon) {
    struct Case {
        const char* name;
        const char* wkt;
        kal::geom::Bounds inside;
    };
    const std::vector<Case> cases = {
        {"multipolygon",
         "MULTIPOLYGON (((0 0, 2 0, 2 2, 0 2, 0 0)), ((10 10, 30 10, 30 30, 10 30, 10 10)))",
         {10, 10, 30, 30}},
        {"equal parts, the first",
         "MULTIPOLYGON (((50 0, 70 0, 70 20, 50 20, 50 0)), ((0 0, 20 0, 20 20, 0 20, 0 0)))",
         {50, 0, 70, 20}},
        {"collection",
         "GEOMETRYCOLLECTION (LINESTRING (0 0, 100 100), POLYGON ((0 0, 20 0, 20 20, 0 20, 0 0)))",
         {0, 0, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        index = detail::bound().cutter.LabelCollisionIndex();
        std::vector<ObjectInfo> objects;
        objects.push_back(object("EGDE", "polygon", wkt(c.wkt), "123"));
        place(objects);
        ASSERT_TRUE(objects[0].placed);
        EXPECT_GT(objects[0].placed_x, c.inside.minx);
        EXPECT_LT(objects[0].placed_x, c.inside.maxx);
        EXPECT_GT(objects[0].placed_y, c.inside.miny);
        EXPECT_LT(objects[0].placed_y, c.inside.maxy);
        EXPECT_FALSE(objects[0].has_collision);
    }
}

TEST_F(Placement, objects_without_their_kind_of_geometry_or_of_other_kinds_are_left_alone) {
    std::vector<ObjectInfo> none;
    place(none);
    std::vector<ObjectInfo> objects;
    objects.push_back(object("EGDE", "polygon", wkt("LINESTRING (0 0, 10 0)"), "1"));
    objects.push_back(object("EGDE", "polygon", wkt("MULTILINESTRING ((0 0, 10 0))"), "1"));
    objects.push_back(object("SUWP", "line", kal::geom::box(0, 0, 10, 10), "1"));
    objects.push_back(object("SUWP", "line", wkt("GEOMETRYCOLLECTION EMPTY"), "1"));
    objects.push_back(object("OTWS", "point", wkt("POINT EMPTY"), "1"));
    objects.push_back(object("EGDE", "area", kal::geom::box(0, 0, 10, 10), "1"));
    objects.push_back(object("EGDE", "", kal::geom::point(0, 0), "1"));
    place(objects);
    for (const ObjectInfo& o : objects) {
        EXPECT_FALSE(o.placed);
        EXPECT_FALSE(o.label_entity);
    }
    EXPECT_TRUE(index.footprints().empty());
}

// A rectangle 20 x 4 turned by 30 degrees.
Geometry turned_rectangle() {
    const double c = std::cos(std::numbers::pi / 6);
    const double s = std::sin(std::numbers::pi / 6);
    const auto at = [&](double x, double y) {
        return Coord{100 + x * c - y * s, 100 + x * s + y * c};
    };
    return kal::geom::polygon({at(0, 0), at(20, 0), at(20, 4), at(0, 4), at(0, 0)});
}

TEST_F(Placement, building_polygons_run_along_their_longest_edge_others_stay_horizontal) {
    std::vector<ObjectInfo> objects;
    objects.push_back(object("EGBU", "polygon", turned_rectangle(), "1"));
    objects.push_back(object("OTBB", "polygon", turned_rectangle().translate(100, 0), "2"));
    objects.push_back(object("EGDE", "polygon", turned_rectangle().translate(200, 0), "3"));
    objects.push_back(object("EGBX", "polygon", turned_rectangle().translate(300, 0), "4"));
    place(objects);
    EXPECT_NEAR(objects[0].placed_rotation, 30.0, 1e-9);
    EXPECT_NEAR(objects[1].placed_rotation, 30.0, 1e-9);
    EXPECT_EQ(objects[2].placed_rotation, 0.0);
    EXPECT_EQ(objects[3].placed_rotation, 0.0);
    EXPECT_EQ(detail::BUILDING_CODES().size(), 30u);
    EXPECT_EQ(detail::BUILDING_CODES().count("EGBO") + detail::BUILDING_CODES().count("OTBO"), 1u);
    EXPECT_EQ(detail::BUILDING_CODES().count("OTBB") + detail::BUILDING_CODES().count("EGBB"), 1u);
}

// Without any position from the search (every footprint fails to build
// there), the label goes to the representative point, with a collision
// recorded untested, and a building keeps its longest-edge rotation.
TEST_F(Placement, the_polygon_fallback_takes_the_representative_point) {
    const auto log = testing::load_with_footprint_log();
    log->fail = true;
    index = detail::bound().cutter.LabelCollisionIndex();
    std::vector<ObjectInfo> objects;
    objects.push_back(object("EGBU", "polygon", turned_rectangle(), "12"));
    objects.push_back(object("EGDE", "polygon", turned_rectangle().translate(100, 0), "12"));
    place(objects);
    const Coord rep0 = turned_rectangle().point_on_surface().coords().at(0);
    const Coord rep1 = turned_rectangle().translate(100, 0).point_on_surface().coords().at(0);
    expect_placed(objects[0], rep0.x, rep0.y, 30.0, true);
    expect_placed(objects[1], rep1.x, rep1.y, 0.0, true);
    log->fail = false;
    expect_registered_in_order(index, {&objects[0], &objects[1]});
}

TEST_F(Placement, a_polygon_label_placed_over_another_records_the_collision) {
    index.register_label(-5, -5, std::string(40, 'X'), 30.0); // covers the whole square
    std::vector<ObjectInfo> objects;
    objects.push_back(object("EGDE", "polygon", kal::geom::box(0, 0, 20, 20), "ABCDE"));
    place(objects);
    const Coord rep = kal::geom::box(0, 0, 20, 20).point_on_surface().coords().at(0);
    expect_placed(objects[0], rep.x, rep.y, 0.0, true);
    EXPECT_EQ(index.footprints().size(), 2u);
    EXPECT_EQ(index.owners()[1], objects[0].label_entity);
}

TEST_F(Placement, lines_from_a_tenth_of_a_metre_are_labelled) {
    const double just_under = std::nextafter(0.1, 0.0);
    struct Case {
        double length;
        bool placed;
    };
    const std::vector<Case> cases = {{0.09, false}, {just_under, false}, {0.1, true}, {0.11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        index = detail::bound().cutter.LabelCollisionIndex();
        const Geometry line = kal::geom::line_string({{0, 0}, {c.length, 0}});
        ASSERT_EQ(line.length(), c.length);
        std::vector<ObjectInfo> objects;
        objects.push_back(object("SUWP", "line", line.clone(), "W", 0.5));
        place(objects);
        EXPECT_EQ(objects[0].placed, c.placed);
        if (c.placed) {
            expect_placed(objects[0], c.length / 2, 0.0, 0.0, false);
        }
    }
}

TEST_F(Placement, a_multi_line_is_labelled_on_its_longest_part_along_it) {
    std::vector<ObjectInfo> objects;
    objects.push_back(object(
        "SUWP", "line", wkt("MULTILINESTRING ((0 0, 1 0), (0 10, 0 20), (50 0, 50 10))"), "W"));
    place(objects);
    expect_placed(objects[0], 0.0, 15.0, 90.0, false);
}

// Of line strings equally long the first is labelled, in a multi-line and
// in a collection alike; a longer one later in the list wins.
TEST_F(Placement, of_equally_long_lines_the_first_is_labelled) {
    struct Case {
        const char* wkt;
        double x, y;
    };
    const std::vector<Case> cases = {
        {"MULTILINESTRING ((0 0, 10 0), (0 50, 10 50))", 5.0, 0.0},
        {"MULTILINESTRING ((0 50, 10 50), (0 0, 10 0))", 5.0, 50.0},
        {"GEOMETRYCOLLECTION (POINT (0 0), LINESTRING (0 30, 10 30), LINESTRING (0 60, 10 60))",
         5.0, 30.0},
        {"MULTILINESTRING ((0 0, 10 0), (0 50, 10.5 50))", 5.25, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wkt);
        index = detail::bound().cutter.LabelCollisionIndex();
        std::vector<ObjectInfo> objects;
        objects.push_back(object("SUWP", "line", wkt(c.wkt), "W"));
        place(objects);
        expect_placed(objects[0], c.x, c.y, 0.0, false);
    }
}

// find_free_on_line answers with the occupied midpoint when every place
// along the line is taken: that position is asked again, so the collision
// is recorded; a free position records none.
TEST_F(Placement, a_line_label_on_its_occupied_midpoint_records_the_collision) {
    index.register_label(-10, -5, std::string(30, 'X'), 10.0); // covers the whole line
    std::vector<ObjectInfo> objects;
    objects.push_back(object("SUWP", "line", wkt("LINESTRING (0 0, 10 0)"), "W"));
    objects.push_back(object("SUWP", "line", wkt("LINESTRING (0 100, 10 100)"), "W"));
    place(objects);
    expect_placed(objects[0], 5.0, 0.0, 0.0, true);
    expect_placed(objects[1], 5.0, 100.0, 0.0, false);
    EXPECT_EQ(index.footprints().size(), 3u);
    EXPECT_EQ(index.owners()[1], objects[0].label_entity);
}

TEST_F(Placement, point_labels_take_the_first_free_direction) {
    // North-east free: 1.2 text heights up and right.
    {
        std::vector<ObjectInfo> objects;
        objects.push_back(object("OTWS", "point", kal::geom::point(10, 10), "AB", 2.0));
        place(objects);
        expect_placed(objects[0], 10 + 2.4, 10 + 2.4, 0.0, false);
    }
    // Every direction taken: north-east all the same, with the collision.
    {
        index = detail::bound().cutter.LabelCollisionIndex();
        index.register_label(0, 0, std::string(20, 'X'), 20.0);
        std::vector<ObjectInfo> objects;
        objects.push_back(object("OTWS", "point", kal::geom::point(10, 10), "AB", 2.0));
        place(objects);
        expect_placed(objects[0], 10 + 2.4, 10 + 2.4, 0.0, true);
        EXPECT_EQ(index.owners().back(), objects[0].label_entity);
    }
    // Two objects at one point: the second takes the next direction clear
    // of the first label (a one-character label leaves the north free).
    {
        index = detail::bound().cutter.LabelCollisionIndex();
        std::vector<ObjectInfo> objects;
        objects.push_back(object("OTWS", "point", kal::geom::point(10, 10), "A"));
        objects.push_back(object("OTWS", "point", kal::geom::point(10, 10), "A"));
        objects.push_back(object("OTWS", "point", kal::geom::point(10, 10), "ABCDEF"));
        place(objects);
        expect_placed(objects[0], 11.2, 11.2, 0.0, false);
        expect_placed(objects[1], 10.0, 11.2, 0.0, false);
        // Six characters reach the first two from the north-east, the north
        // and the east; the south-east is the first place clear of both.
        expect_placed(objects[2], 11.2, 8.8, 0.0, false);
        expect_registered_in_order(index, {&objects[0], &objects[1], &objects[2]});
    }
}

// The eight directions in the table's order: with the first k taken by
// blockers, the label goes to direction k + 1.
TEST_F(Placement, point_directions_are_tried_in_the_table_order) {
    const double offset = 1.2;
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        index = detail::bound().cutter.LabelCollisionIndex();
        for (std::size_t i = 0; i < k; ++i) {
            const auto& d = detail::OFFSETS_8DIR[i];
            // A speck inside that candidate's footprint only.
            index.register_label(50 + d.dx * offset + 0.3, 50 + d.dy * offset + 0.5, "", 0.05);
        }
        std::vector<ObjectInfo> objects;
        objects.push_back(object("OTWS", "point", kal::geom::point(50, 50), "A"));
        place(objects);
        const auto& d = detail::OFFSETS_8DIR[k];
        expect_placed(objects[0], 50 + d.dx * offset, 50 + d.dy * offset, 0.0, false);
    }
}

TEST_F(Placement, a_point_object_of_another_shape_is_labelled_from_its_centroid) {
    std::vector<ObjectInfo> objects;
    objects.push_back(object("OTWS", "point", wkt("MULTIPOINT ((0 0), (10 20))"), "A"));
    place(objects);
    expect_placed(objects[0], 5 + 1.2, 10 + 1.2, 0.0, false);
}

// A stage that retires a placed label by its entity takes its footprint
// out of the index with it.
TEST_F(Placement, a_label_retired_by_its_entity_frees_its_place) {
    std::vector<ObjectInfo> objects;
    objects.push_back(object("EGUG", "polygon", kal::geom::box(0, 0, 20, 20), "ABC"));
    objects.push_back(object("SUWP", "line", wkt("LINESTRING (0 40, 10 40)"), "W"));
    objects.push_back(object("OTWS", "point", kal::geom::point(0, 60), "A"));
    place(objects);
    for (const ObjectInfo& o : objects) {
        ASSERT_TRUE(o.placed);
        EXPECT_TRUE(index.has_collision(o.placed_x, o.placed_y, o.label_text, o.label_height,
                                        {o.placed_rotation, {}}));
        index.remove_owner(o.label_entity);
        EXPECT_FALSE(index.has_collision(o.placed_x, o.placed_y, o.label_text, o.label_height,
                                         {o.placed_rotation, {}}));
    }
    EXPECT_TRUE(index.footprints().empty());
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter
