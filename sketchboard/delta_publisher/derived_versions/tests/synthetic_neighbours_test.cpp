// Synthetic versions of unchanged neighbour parcels and split points inserted
// into changed parcels, with the outlines' bulges kept aligned.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Checks how boundary points split parcel edges, for unchanged neighbours
// (build_synthetic_modified_neighbors) and for the changed parcels themselves
// (augment_changed_parcels_with_boundary_split_points). Both take the changed parcels and the full
// entity list, and hand back altered copies while the inputs stay as they were. Most tests reuse
// parcel A west of x = 0, its neighbour B to the east and one boundary point near their common
// edge. Edge i runs from vertex i to the next one, and bulge i belongs to that edge.
class synthetic_neighbours : public ModuleTest {};

// The changed parcel west of x = 0 and its unchanged neighbour east of it;
// their common edge runs along x = 0 from y = 0 to y = 10.
EntityPtr changed_parcel(const char* status = "modified") {
    return egib("EGDE", "A", status, rect_xy(-10.0, 0.0, 0.0, 10.0));
}

EntityPtr neighbour() { return egib("EGDE", "B", "from_gml", rect_xy(0.0, 0.0, 10.0, 10.0)); }

// The helper's parcel defaults do not fit a single point, so the type and the closed flag are
// overwritten.
EntityPtr boundary_point(double x, double y, const char* status = "new") {
    auto point = egib("EGPG", "P", status, {{x, y}});
    point->entity_type = "POINT";
    point->is_closed = false;
    return point;
}

const Value* attr(const EntityPtr& ent, const char* key) { return ent->gml_attributes.find(key); }

} // namespace

TEST_F(synthetic_neighbours,
       a_new_point_on_the_common_edge_gives_the_neighbour_a_synthetic_version) {
    auto a = changed_parcel();
    auto b = neighbour();
    b->gml_attributes.set("punkt_granicy_dzialki_refs", Value::list({Value("#x")}));
    // The original attributes keep the reference list, so the test can tell the emptied list of
    // the new version from the preserved original.
    b->gml_original_attributes = b->gml_attributes;
    // No boundary point lies on this parcel, so it must not get a version although it is unchanged
    // too.
    auto far = egib("EGDE", "C", "from_gml", rect_xy(50.0, 0.0, 60.0, 10.0));
    const auto result =
        dpd::build_synthetic_modified_neighbors({a}, {a, b, far, boundary_point(0.0, 5.0)});
    ASSERT_EQ(result.size(), 1U);
    const auto& synthetic = result.front();
    EXPECT_NE(synthetic, b);
    EXPECT_EQ(synthetic->gml_local_id, "B");
    EXPECT_EQ(synthetic->gml_status, "modified");
    // The split edge is the closing one, so the new vertex lands at the end of the list.
    EXPECT_EQ(synthetic->points,
              (PointList{{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}, {0.0, 5.0}}));
    EXPECT_EQ(synthetic->gml_original_points,
              (PointList{{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}));
    EXPECT_EQ(*attr(synthetic, "punkt_granicy_dzialki_refs"), Value::list());
    EXPECT_EQ(*attr(synthetic, "_synthetic_boundary_neighbor"), Value(true));
    EXPECT_EQ(b->gml_status, "from_gml");
    // The source outline repeats its first point, hence 5 points for a rectangle. The synthetic
    // version also has 5, but there the fifth is the inserted vertex.
    EXPECT_EQ(b->points.size(), 5U);
    EXPECT_EQ(*attr(b, "punkt_granicy_dzialki_refs"), Value::list({Value("#x")}));
    EXPECT_EQ(synthetic->gml_original_attributes.get_or("punkt_granicy_dzialki_refs"),
              Value::list({Value("#x")}));
}

TEST_F(synthetic_neighbours, the_split_tolerance_holds_at_its_boundary) {
    struct Case {
        const char* note;
        std::pair<double, double> point;
        const char* status;
        bool split;
    };
    // The limit is inclusive on both sides: at 0.05 from the edge a point still splits it, and at
    // 0.05 from a vertex it still counts as that vertex.
    const Case cases[] = {
        {"on the edge", {0.0, 5.0}, "new", true},
        {"0.05 from the edge", {0.05, 5.0}, "new", true},
        {"just beyond 0.05 from the edge", {0.0501, 5.0}, "new", false},
        {"0.05 from a vertex counts as that vertex", {0.0, 0.05}, "new", false},
        {"just beyond 0.05 from a vertex", {0.0, 0.0501}, "new", true},
        {"an empty status reads new", {0.0, 5.0}, "", true},
        {"a moved point splits", {0.0, 5.0}, "modified", true},
        {"an unchanged point does not", {0.0, 5.0}, "from_gml", false},
        {"a deleted point does not", {0.0, 5.0}, "deleted", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto a = changed_parcel();
        auto b = neighbour();
        const auto point = boundary_point(c.point.first, c.point.second, c.status);
        EXPECT_EQ(dpd::build_synthetic_modified_neighbors({a}, {a, b, point}).size(),
                  c.split ? 1U : 0U);
    }
}

TEST_F(synthetic_neighbours,
       a_deleted_changed_parcel_marks_its_former_boundary_and_an_unchanged_one_none) {
    auto gone = changed_parcel("deleted");
    // With the current points gone, the ring can only come from the original geometry.
    gone->points.clear();
    auto b = neighbour();
    EXPECT_EQ(
        dpd::build_synthetic_modified_neighbors({gone}, {gone, b, boundary_point(0.0, 5.0)}).size(),
        1U);
    // Listing a parcel as changed is not enough: with status from_gml it contributes no ring, so
    // the point splits nothing.
    auto untouched = changed_parcel("from_gml");
    EXPECT_TRUE(dpd::build_synthetic_modified_neighbors({untouched},
                                                        {untouched, b, boundary_point(0.0, 5.0)})
                    .empty());
}

TEST_F(synthetic_neighbours, two_points_on_one_edge_go_in_order_along_it_and_near_ones_merge) {
    auto a = changed_parcel();
    auto b = neighbour();
    // B's edge 3 runs from (0, 10) down to (0, 0).
    const auto result = dpd::build_synthetic_modified_neighbors(
        {a}, {a, b, boundary_point(0.0, 2.0), boundary_point(0.0, 7.0), boundary_point(0.0, 6.97)});
    ASSERT_EQ(result.size(), 1U);
    EXPECT_EQ(
        result[0]->points,
        (PointList{{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}, {0.0, 7.0}, {0.0, 2.0}}));
}

TEST_F(synthetic_neighbours, a_vertex_inserted_on_a_straight_edge_keeps_the_arcs_on_their_edges) {
    // Bulges used to stay as they were, so the arc of edge 1 ended up on the
    // edge after it once a vertex was inserted before it.
    auto a = changed_parcel();
    auto b = neighbour();
    // The arc is on edge 1 and the split on edge 3, so 0.3 must stay at index 1 while one 0 is
    // added for the new edge.
    b->bulges = {0.0, 0.3, 0.0, 0.0};
    b->gml_status = "from_gml";
    const auto result =
        dpd::build_synthetic_modified_neighbors({a}, {a, b, boundary_point(0.0, 5.0)});
    ASSERT_EQ(result.size(), 1U);
    EXPECT_EQ(result[0]->bulges, (std::vector<double>{0.0, 0.3, 0.0, 0.0, 0.0}));
    EXPECT_EQ(b->bulges, (std::vector<double>{0.0, 0.3, 0.0, 0.0}));

    // An outline with a plain bulge list gets one 0 per inserted vertex.
    auto plain = neighbour();
    // Five entries match the closed outline's five points; the result has five vertices and again
    // five bulges.
    plain->bulges = {0.0, 0.0, 0.0, 0.0, 0.0};
    const auto second =
        dpd::build_synthetic_modified_neighbors({a}, {a, plain, boundary_point(0.0, 5.0)});
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(second[0]->bulges, (std::vector<double>(5, 0.0)));
}

TEST_F(synthetic_neighbours, a_point_on_an_arc_edge_splits_the_arc_into_two_arcs) {
    // The common edge is an arc bulging 1.25 m to the west: B runs it from
    // (0, 10) to (0, 0) with bulge 0.25, A from (0, 0) to (0, 10) with -0.25.
    // The new point stands on the arc's middle, away from the chord.
    auto a = changed_parcel();
    a->bulges = {0.0, -0.25, 0.0, 0.0};
    auto b = neighbour();
    b->bulges = {0.0, 0.0, 0.0, 0.25};
    const auto point = boundary_point(-1.25, 5.0);
    // A bulge is the tangent of a quarter of the arc's angle. Splitting in the middle halves the
    // angle, so each part gets tan(atan(0.25) / 2), about 0.1231, rather than 0.125.
    const double half = std::tan(std::atan(0.25) / 2.0);

    // The point is 1.25 away from the chord, far beyond the 0.05 tolerance, so it is found only if
    // the distance is measured to the arc.
    const auto result = dpd::build_synthetic_modified_neighbors({a}, {a, b, point});
    ASSERT_EQ(result.size(), 1U);
    EXPECT_EQ(result[0]->points,
              (PointList{{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}, {-1.25, 5.0}}));
    ASSERT_EQ(result[0]->bulges.size(), 5U);
    EXPECT_EQ(result[0]->bulges[2], 0.0);
    EXPECT_NEAR(result[0]->bulges[3], half, 1e-12);
    EXPECT_NEAR(result[0]->bulges[4], half, 1e-12);

    const auto augmented =
        dpd::augment_changed_parcels_with_boundary_split_points({a}, {a, b, point});
    ASSERT_EQ(augmented.size(), 1U);
    ASSERT_NE(augmented[0], a);
    EXPECT_EQ(augmented[0]->points,
              (PointList{{-10.0, 0.0}, {0.0, 0.0}, {-1.25, 5.0}, {0.0, 10.0}, {-10.0, 10.0}}));
    ASSERT_EQ(augmented[0]->bulges.size(), 5U);
    // A runs the edge the other way, so both halves keep the negative sign.
    EXPECT_NEAR(augmented[0]->bulges[1], -half, 1e-12);
    EXPECT_NEAR(augmented[0]->bulges[2], -half, 1e-12);
    EXPECT_EQ(augmented[0]->bulges[3], 0.0);
    // The split is made on a copy; the changed parcel's own bulges must not move.
    EXPECT_EQ(a->bulges, (std::vector<double>{0.0, -0.25, 0.0, 0.0}));
}

TEST_F(synthetic_neighbours, augmentation_passes_through_what_gains_no_vertex) {
    auto a = changed_parcel();
    auto b = neighbour();
    const EntityList changed = {a, b};
    const auto none = dpd::augment_changed_parcels_with_boundary_split_points(changed, {a, b});
    EXPECT_EQ(none, changed);
    // A point at an existing vertex adds nothing; one on A's edge is inserted.
    auto at_vertex = dpd::augment_changed_parcels_with_boundary_split_points(
        changed, {a, b, boundary_point(0.0, 0.03)});
    EXPECT_EQ(at_vertex, changed);
    // The deleted parcel has the same outline, so the point lies on its boundary too, yet it must
    // be passed through untouched.
    auto gone = changed_parcel("deleted");
    const auto split = dpd::augment_changed_parcels_with_boundary_split_points(
        {a, gone}, {a, gone, boundary_point(-5.0, 0.0)});
    ASSERT_EQ(split.size(), 2U);
    EXPECT_NE(split[0], a);
    EXPECT_EQ(split[0]->points.size(), 5U);
    EXPECT_EQ(split[0]->gml_status, "modified");
    EXPECT_EQ(*attr(split[0], "punkt_granicy_dzialki_refs"), Value::list());
    // Only neighbours versioned on their own account carry this mark; an augmented parcel was
    // already changed.
    EXPECT_EQ(attr(split[0], "_synthetic_boundary_neighbor"), nullptr);
    EXPECT_EQ(split[1], gone);
}
