// Polygons of entity rings: closing, holes, the repair of invalid rings
// (both lobes of a bow-tie kept, no line part of a spike) and areas.

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/geom/availability.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

class entity_polygons : public ModuleTest {};

double area_of(const PointList& points, const Value& holes = Value::list()) {
    const auto polygon = dpd::points_to_shapely_polygon(points, holes);
    return polygon ? dpd::shapely_area_m2(&*polygon) : -1.0;
}

} // namespace

TEST_F(entity_polygons, open_and_closed_rings_give_the_same_polygon) {
    EXPECT_DOUBLE_EQ(area_of(square(0, 0, 10)), 100.0);
    EXPECT_DOUBLE_EQ(area_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 100.0);
    // A last point within 0.001 of the first counts as the closing one.
    EXPECT_DOUBLE_EQ(area_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.0005, 0}}), 100.0);
    EXPECT_EQ(area_of({{0, 0}, {1, 1}}), -1.0);
    EXPECT_EQ(area_of({{0, 0}, {1, 1}, {0, 0}}), -1.0);
    EXPECT_EQ(area_of({{0, 0}, {1, 1}, {2, 2}}), -1.0);
}

TEST_F(entity_polygons, an_invalid_ring_keeps_every_lobe_and_no_line_part) {
    // Bow-tie: two triangles of 1 m² each; a zero-width buffer keeps only one.
    const auto bow_tie =
        dpd::points_to_shapely_polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, Value::list());
    ASSERT_TRUE(bow_tie);
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&*bow_tie), 2.0);
    EXPECT_EQ(bow_tie->type_id(), kal::geom::GeometryType::MultiPolygon);
    // Spike: the square stays, the spike line is no part of the result.
    const auto spike = dpd::points_to_shapely_polygon(
        {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 3}, {1, 2}, {0, 2}}, Value::list());
    ASSERT_TRUE(spike);
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&*spike), 4.0);
    for (const auto& part : spike->parts()) {
        EXPECT_TRUE(part.type_id() == kal::geom::GeometryType::Polygon);
    }
    EXPECT_TRUE(spike->type_id() == kal::geom::GeometryType::Polygon ||
                spike->type_id() == kal::geom::GeometryType::MultiPolygon);
}

TEST_F(entity_polygons, holes_are_cut_and_unusable_holes_left_out) {
    const Value hole = Value::list({pts({{2, 2}, {4, 2}, {4, 4}, {2, 4}})});
    EXPECT_DOUBLE_EQ(area_of(square(0, 0, 10), hole), 96.0);
    // The host's ring reader leaves out a ring of two points.
    EXPECT_DOUBLE_EQ(area_of(square(0, 0, 10), Value::list({pts({{2, 2}, {4, 2}})})), 100.0);
    auto ent = egib("EGDE", "d", "new", square(0, 0, 10), Value::map({{"interior_rings", hole}}));
    const auto polygon = dpd::entity_to_shapely_polygon(*ent);
    ASSERT_TRUE(polygon);
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&*polygon), 96.0);
    auto no_holes =
        egib("EGDE", "d", "new", square(0, 0, 10), Value::map({{"interior_rings", Value::list()}}));
    const auto plain = dpd::entity_to_shapely_polygon(*no_holes);
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&*plain), 100.0);
}

TEST_F(entity_polygons, areas_of_nothing_and_of_parts) {
    EXPECT_EQ(dpd::shapely_area_m2(nullptr), 0.0);
    const auto empty = kal::geom::empty_polygon();
    EXPECT_EQ(dpd::shapely_area_m2(&empty), 0.0);
    std::vector<kal::geom::Geometry> parts;
    parts.push_back(kal::geom::box(0, 0, 1, 1));
    parts.push_back(kal::geom::box(5, 5, 7, 7));
    const auto multi = kal::geom::multi_polygon(std::move(parts));
    EXPECT_DOUBLE_EQ(dpd::shapely_area_m2(&multi), 5.0);
}

TEST_F(entity_polygons, without_the_geometry_library_there_is_no_polygon) {
    const kal::geom::ScopedForceUnavailable off;
    EXPECT_FALSE(dpd::points_to_shapely_polygon(square(0, 0, 10), Value::list()));
}

TEST_F(entity_polygons, holes_the_module_refuses_make_that_one_polygon_unreadable_and_named) {
    // One bad stored value must not end the work on every other entity.
    auto bad = egib("EGDE", "D-5", "modified", square(0, 0, 10),
                    Value::map({{"interior_rings", Value(5)}}));
    auto good = egib("EGDE", "d", "modified", square(0, 0, 10), Value::map());
    kal::console::ConsoleCapture console;
    EXPECT_FALSE(dpd::entity_to_shapely_polygon(*bad));
    EXPECT_TRUE(dpd::entity_to_shapely_polygon(*good));
    EXPECT_FALSE(dpd::points_to_shapely_polygon(square(0, 0, 10), Value("nie JSON")));
    EXPECT_EQ(
        console.text(),
        "[DELTA] Pominieto wielokat obiektu EGDE D-5: Otwory wielokąta (interior_rings) muszą być "
        "listą pierścieni, a są wartością typu int\n"
        "[DELTA] Pominieto wielokat: Tekst otworów wielokąta (interior_rings) nie jest listą "
        "pierścieni w zapisie JSON\n");
}
