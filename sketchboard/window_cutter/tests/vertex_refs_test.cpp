/*
 * Checks how vertex names and heights follow an entity through a change of its geometry. The first
 * test covers the rounded key that the matching rests on. The next three collect a table and apply
 * it; where the points are replaced, that happens between the two steps. The last test goes
 * through store_polygon_geometry, which does both steps itself and also handles holes, bulges and
 * null attributes.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class vertex_refs : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;

// Two different markers tell a missing attribute from a map without the key, so a failed
// comparison shows which of them happened. A value that is found must be text, which holds after
// an apply because rebuild stores strings.
std::string text_at(const Entity& e, const char* attr, const char* key) {
    const Value* map = e.gml_attributes.find(attr);
    if (map == nullptr) {
        return "<no map>";
    }
    const Value* v = map->find(key);
    return v == nullptr ? "<none>" : v->as_str();
}

TEST_F(vertex_refs, keys_round_to_the_millimetre_half_to_even) {
    struct Case {
        double in;
        double out;
    };
    // 0.0625 and 0.1875 are exact in binary and so true ties: the first goes down to the even
    // 0.062, the second up to the even 0.188. 100.00050000000001 lies just above its tie and goes
    // up.
    const Case cases[] = {{0.0625, 0.062},
                          {0.1875, 0.188},
                          {100.0004, 100.0},
                          {2.0625, 2.062},
                          {100.00050000000001, 100.001},
                          {100.0006, 100.001},
                          {-0.0004, 0.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(vertex_ref_key(c.in, 0.0).x, c.out) << c.in;
    }
    EXPECT_EQ(vertex_ref_key(-0.0, 1.0), vertex_ref_key(0.0, 1.0));
    // Equal keys must also hash alike, or the unordered map could miss a vertex at -0.0 that was
    // stored at 0.0.
    EXPECT_EQ(VertexRefKeyHash{}(vertex_ref_key(-0.0, 1.0)),
              VertexRefKeyHash{}(vertex_ref_key(0.0, 1.0)));
}

TEST_F(vertex_refs, a_cut_square_keeps_the_names_of_surviving_vertices) {
    Entity e;
    e.entity_type = "LWPOLYLINE";
    e.is_closed = true;
    e.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    e.gml_attributes = Value::map(
        {{"_vertex_point_names", Value::map({{"0", "A"}, {"1", "B"}, {"2", "C"}, {"3", "D"}})},
         {"_vertex_point_heights", Value::map({{"2", 12.5}, {"3", 0}})}});
    const auto refs = collect_vertex_refs_by_coord(e);
    EXPECT_EQ(refs.size(), 4u);
    // (10,10) moves from index 2 to 0 and (0,10) stays at 3, while (5,10) and (5,5) are new, so C
    // and 12.5 must turn up under key 0.
    e.points = {{10, 10}, {5, 10}, {5, 5}, {0, 10}};
    apply_vertex_refs_by_coord(e, refs);
    EXPECT_EQ(text_at(e, "_vertex_point_names", "0"), "C");
    EXPECT_EQ(text_at(e, "_vertex_point_names", "1"), "<none>");
    EXPECT_EQ(text_at(e, "_vertex_point_names", "2"), "<none>");
    EXPECT_EQ(text_at(e, "_vertex_point_names", "3"), "D");
    EXPECT_EQ(text_at(e, "_vertex_point_heights", "0"), "12.5");
    // A numeric height of 0 is a real value, not a missing one; it comes back as the text 0.
    EXPECT_EQ(text_at(e, "_vertex_point_heights", "3"), "0");
    EXPECT_EQ(e.gml_attributes.find("_vertex_point_names")->size(), 2u);

    // No vertex survives: the attributes go.
    e.points = {{50, 50}, {60, 50}, {60, 60}};
    apply_vertex_refs_by_coord(e, refs);
    EXPECT_FALSE(e.gml_attributes.contains("_vertex_point_names"));
    EXPECT_FALSE(e.gml_attributes.contains("_vertex_point_heights"));
}

TEST_F(vertex_refs, first_values_win_and_empty_names_are_missing) {
    Entity e;
    e.points = {{100.0004, 0}, {100.0001, 0}, {7, 7}};
    e.gml_attributes =
        Value::map({{"_vertex_point_names", Value::map({{"0", "P1"}, {"1", "P2"}, {"2", ""}})},
                    {"_vertex_point_heights", Value::map({{"1", 3.25}})}});
    const auto refs = collect_vertex_refs_by_coord(e);
    // The first two points share the key (100.0, 0) and (7,7) has only an empty name, so one entry
    // remains. It takes P1 from index 0 and the height from index 1, since the two are filled
    // separately.
    ASSERT_EQ(refs.size(), 1u);
    e.points = {{100.0003, 0}, {9, 9}, {100.0, 0}};
    apply_vertex_refs_by_coord(e, refs);
    EXPECT_EQ(text_at(e, "_vertex_point_names", "0"), "P1");
    EXPECT_EQ(text_at(e, "_vertex_point_names", "2"), "P1"); // two new vertices at one key
    EXPECT_EQ(text_at(e, "_vertex_point_heights", "0"), "3.25");
}

TEST_F(vertex_refs, entities_without_references_get_none) {
    Entity e;
    e.points = {{0, 0}, {1, 0}, {1, 1}};
    e.gml_attributes = Value::map({{"kod", "x"}});
    // Neither the table nor the entity has references, so apply returns before touching the map
    // and kod stays alone.
    apply_vertex_refs_by_coord(e, collect_vertex_refs_by_coord(e));
    EXPECT_EQ(e.gml_attributes.size(), 1u);
    Entity bare;
    bare.gml_attributes = Value();
    EXPECT_TRUE(collect_vertex_refs_by_coord(bare).empty());
    apply_vertex_refs_by_coord(bare, collect_vertex_refs_by_coord(e));
    EXPECT_TRUE(bare.gml_attributes.is_none());
}

TEST_F(vertex_refs, interior_references_move_with_their_vertices) {
    Entity e;
    e.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    kal::host::polygon_holes::set_attr_interior_rings_xy(e.gml_attributes,
                                                         {{{2, 2}, {4, 2}, {4, 4}}});
    // Key 0:1 is the second point of the first hole, (4,2).
    e.gml_attributes.set("_interior_vertex_point_names", Value::map({{"0:1", "H"}}));
    e.gml_attributes.set("_vertex_point_names", Value::map({{"2", "K"}}));
    e.bulges = {0.3, 0, 0, 0};
    // The hole's vertex (4,2) becomes a corner of the outline; the outline corner (10,10) goes.
    const auto polygon =
        kal::geom::from_wkt("POLYGON ((0 0, 4 2, 0 10, 0 0), (1 4, 1.5 4, 1.5 5, 1 4), "
                            "(0.5 1, 0.6 1, 0.6 1.2, 0.5 1))");
    store_polygon_geometry(e, polygon);
    EXPECT_EQ(e.points, (XYList{{0, 0}, {4, 2}, {0, 10}}));
    EXPECT_TRUE(e.is_closed);
    EXPECT_TRUE(e.bulges.empty());
    const auto rings = kal::host::polygon_holes::get_attr_interior_rings_xy(e.gml_attributes);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].size(), 3u);
    EXPECT_EQ(rings[1][0], (std::pair<double, double>{0.5, 1}));
    EXPECT_EQ(text_at(e, "_vertex_point_names", "1"), "H");
    EXPECT_FALSE(e.gml_attributes.contains("_interior_vertex_point_names"));

    const auto square = kal::geom::from_wkt("POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))");
    // The new square has no hole, so the two rings stored before must disappear.
    store_polygon_geometry(e, square);
    EXPECT_EQ(e.points.size(), 4u);
    EXPECT_TRUE(kal::host::polygon_holes::get_attr_interior_rings_xy(e.gml_attributes).empty());
    Entity null_attrs;
    null_attrs.gml_attributes = Value();
    store_polygon_geometry(null_attrs, square);
    EXPECT_TRUE(null_attrs.gml_attributes.is_map());
    EXPECT_TRUE(null_attrs.gml_attributes.empty());
}

} // namespace
} // namespace kal::sketchboard::window_cutter
