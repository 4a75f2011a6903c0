/*
 * Checks where a label goes when an object brings no position of its own, and when the rules must
 * leave it alone. A test builds an object with the fixture's make, fills in coordinates and
 * fields, runs swd::ensure_label_position and reads the stored field back through label_of. The
 * contour tests also call swd::representative_polygon_label_position, which returns the point
 * instead of storing it. Where more than one point would be right, the result is judged by
 * geometry through inside or a polygon union, not by fixed numbers.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
using kal::Value;
using swd::Point;

class label_positions : public SchemaWriterTest {};

// Reads the field and not the attributes, so an object whose position sits in its attributes alone
// gives nullopt. A field that holds none counts as missing too.
std::optional<Point> label_of(const rf::GMLObject& obj) {
    const auto field = obj.get_field("label_position");
    if (!field || field->is_none()) {
        return std::nullopt;
    }
    return Point{field->at(0).as_float(), field->at(1).as_float()};
}

// Hands the rings to the geometry library as they stand, so a caller must first drop a ring that
// cannot bound an area. The test is covers, which also accepts a point on the boundary.
bool inside(const Point& p, const rf::GMLObject& obj) {
    std::vector<kal::geom::Coord> shell;
    for (const auto& c : obj.coordinates) {
        shell.push_back({c.first, c.second});
    }
    std::vector<std::vector<kal::geom::Coord>> holes;
    for (const auto& ring : obj.interior_rings) {
        std::vector<kal::geom::Coord> hole;
        for (const auto& c : ring) {
            hole.push_back({c.first, c.second});
        }
        holes.push_back(hole);
    }
    return kal::geom::polygon(shell, holes).covers(kal::geom::point(p.first, p.second));
}

} // namespace

TEST_F(label_positions, a_set_label_position_or_a_usable_attribute_stops_the_rules) {
    auto obj = make("OT_Rzedna");
    obj->coordinates = coords({{1, 2}});
    // The stored 9/9 differs from the single vertex 1/2, so an overwrite by the rules would show.
    obj->set_field("label_position", Value::tuple({9.0, 9.0}));
    swd::ensure_label_position(*obj);
    EXPECT_EQ(label_of(*obj), (Point{9, 9}));

    struct Case {
        const char* name;
        Value attribute;
        // False means that the attribute was usable and no field was written beside it.
        bool field_set;
    };
    // Two numbers count as a position, also when written as texts. A lone number, a list of one
    // and texts that are no numbers do not, so the rules go on and write the field.
    const std::vector<Case> cases = {
        {"numeric pair", Value::list({1.0, 2.0}), false},
        {"numeric texts", Value::tuple({"1.5", "2"}), false},
        {"a single number", Value(3.0), true},
        {"one member", Value::list({1.0}), true},
        {"not a number", Value::list({"a", "b"}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto height = make("OT_Rzedna");
        height->coordinates = coords({{1, 2}});
        height->attributes.set("label_position", c.attribute);
        swd::ensure_label_position(*height);
        EXPECT_EQ(label_of(*height).has_value(), c.field_set);
    }
}

TEST_F(label_positions, boundary_points_are_labelled_beside_the_point_when_identified) {
    auto point = make("EGB_PunktGraniczny");
    point->coordinates = coords({{100.0, 200.0}});
    point->attributes.set("id_punktu", 12);
    swd::ensure_label_position(*point);
    const auto label = label_of(*point);
    ASSERT_TRUE(label);
    // The label stands 0.4 away on both axes: 100.0 becomes 100.4 and 200.0 becomes 200.4.
    EXPECT_DOUBLE_EQ(label->first, 100.4);
    EXPECT_DOUBLE_EQ(label->second, 200.4);

    auto anonymous = make("EGB_PunktGraniczny");
    anonymous->coordinates = coords({{100.0, 200.0}});
    // A blank text counts as no identifier, and without one the point gets no label.
    anonymous->set_field("id_punktu", "  ");
    swd::ensure_label_position(*anonymous);
    EXPECT_FALSE(label_of(*anonymous));
}

TEST_F(label_positions, labelled_classes_get_the_vertex_mean_and_others_nothing) {
    struct Case {
        const char* class_name;
        // Null for classes whose label does not hang on a kind; the loop then sets no such field.
        const char* kind_field;
        const char* kind;
        rf::CoordinateList points;
        std::optional<Point> expected;
    };
    // In the closed OT_Budowle ring x adds up to 3 and y to 6 over four vertices, which gives
    // 0.75/1.5; leaving out the repeated vertex would give 1/2. The same class with kind x gets no
    // label, so the class alone does not decide.
    const std::vector<Case> cases = {
        {"OT_Rzedna", nullptr, nullptr, coords({{3, 4}}), Point{3, 4}},
        {"GES_Rzedna", nullptr, nullptr, coords({{1, 1}, {3, 3}}), Point{2, 2}},
        {"OS_PunktOsnowyPoziomej", nullptr, nullptr, coords({{5, 6}}), Point{5, 6}},
        // A closed ring counts its first vertex twice.
        {"OT_Budowle", "rodzaj_budowli", "m", coords({{0, 0}, {0, 3}, {3, 3}, {0, 0}}),
         Point{0.75, 1.5}},
        {"OT_BudynekNiewykazanyWEGIB", nullptr, nullptr, coords({{0, 0}, {0, 3}, {3, 3}}),
         std::nullopt},
        {"OT_Budowle", "rodzaj_budowli", "x", coords({{0, 0}, {0, 3}, {3, 3}}), std::nullopt},
        {"EGB_Dzialka", nullptr, nullptr, coords({{0, 0}, {0, 3}, {3, 3}}), std::nullopt},
        {"EGB_Budynek", nullptr, nullptr, coords({{0, 0}, {0, 3}, {3, 3}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.class_name);
        auto obj = make(c.class_name);
        obj->coordinates = c.points;
        if (c.kind_field) {
            obj->set_field(c.kind_field, c.kind);
        }
        swd::ensure_label_position(*obj);
        EXPECT_EQ(label_of(*obj), c.expected);
    }
}

TEST_F(label_positions, contours_are_labelled_inside_their_polygon) {
    // A U shape whose vertex mean lies in the notch, outside the polygon.
    auto contour = make("EGB_KonturUzytkuGruntowego");
    // The mean is 40/8 = 5 and 44/8 = 5.5, and the notch spans x from 2 to 8 above y = 2, so a
    // plain mean would fail the check below.
    contour->coordinates =
        coords({{0, 0}, {10, 0}, {10, 10}, {8, 10}, {8, 2}, {2, 2}, {2, 10}, {0, 10}});
    swd::ensure_label_position(*contour);
    const auto label = label_of(*contour);
    ASSERT_TRUE(label);
    EXPECT_TRUE(inside(*label, *contour));

    // A hole of two vertices is left out; a hole that covers the middle is respected.
    auto holed = make("EGB_KonturKlasyfikacyjny");
    holed->coordinates = coords({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // The second hole spans 2 to 8 on both axes and so swallows the centre 5/5 of the square.
    holed->interior_rings = {coords({{1, 1}, {9, 9}}), coords({{2, 2}, {8, 2}, {8, 8}, {2, 8}})};
    const auto point = swd::representative_polygon_label_position(*holed);
    ASSERT_TRUE(point);
    // The copy keeps just the four-vertex hole, because inside would pass the two-vertex ring on
    // to the polygon. The point itself was computed with both rings present.
    auto checked = holed->clone_deep();
    checked->interior_rings = {holed->interior_rings[1]};
    EXPECT_TRUE(inside(*point, *checked));

    // A bow tie is repaired by the zero buffer and labelled on one of its parts.
    auto bow = make("EGB_KonturUzytkuGruntowego");
    // The two diagonals cross at 5/5 and leave a left and a right triangle. The check accepts a
    // point on either, as both are valid places.
    bow->coordinates = coords({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    const auto bow_label = swd::representative_polygon_label_position(*bow);
    ASSERT_TRUE(bow_label);
    EXPECT_TRUE(kal::geom::from_wkt("POLYGON ((0 0, 5 5, 0 10, 0 0))")
                    .union_(kal::geom::from_wkt("POLYGON ((10 0, 10 10, 5 5, 10 0))"))
                    .covers(kal::geom::point(bow_label->first, bow_label->second)));
}

TEST_F(label_positions, contours_fall_back_to_the_mean_of_their_vertices) {
    auto closed_sliver = make("EGB_KonturUzytkuGruntowego");
    closed_sliver->coordinates = coords({{0, 0}, {4, 2}, {0, 0}}); // A, B, A forms no ring
    // The closing vertex is left out here: (0+4)/2 = 2 and (0+2)/2 = 1. Counting it would give 4/3
    // and 2/3, unlike the class rule tested above, which does count it.
    EXPECT_EQ(swd::representative_polygon_label_position(*closed_sliver), (Point{2, 1}));

    auto two = make("EGB_KonturUzytkuGruntowego");
    two->coordinates = coords({{0, 0}, {4, 2}});
    // Two open vertices give no point from the polygon function, and the plain vertex mean is what
    // labels the object in the next step.
    EXPECT_FALSE(swd::representative_polygon_label_position(*two));
    swd::ensure_label_position(*two); // rule 8 still labels it
    EXPECT_EQ(label_of(*two), (Point{2, 1}));

    // Lasts until the end of the test, so whatever needs the geometry library belongs above this
    // line. The square below then gets the mean of its four distinct corners, 20/4 = 5; with the
    // closing vertex it would be 20/5 = 4.
    kal::geom::ScopedForceUnavailable absent("schema_writer");
    auto contour = make("EGB_KonturUzytkuGruntowego");
    contour->coordinates = coords({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_EQ(swd::representative_polygon_label_position(*contour), (Point{5, 5}));
}
