// Parcel boundary rings, boundary points on a parcel, collinear vertex
// changes and the technical-only rule.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Builds register entities on round coordinates, edits their fields in place and then asks the
// selection functions for a verdict. A parcel starts with equal current and register outlines, so
// the one edit a case makes is what decides its result. Boundary-point answers are taken both by
// scanning the entity list and through a ParcelPass built over the same list, and the two have to
// match. The technical-only test comes after the tests of outline and point rules, and also covers
// attributes and status.
class parcel_boundary : public ModuleTest {};

// An open ring: the first vertex is not repeated at the end, so the side from (0, 10) back to (0,
// 0) exists only as the closing edge.
const PointList kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

/// Register attributes of a parcel kept to 0.0001 m.
Value parcel_attrs() {
    return Value::map({{"identyfikator_dzialki", Value("061304_5.0001.12")},
                       {kal::host::coordinate_rounding::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(4)}});
}

// The square becomes both the current and the register outline. Tests rely on this: replacing or
// clearing points leaves kSquare behind as the register side.
EntityPtr square_parcel() { return register_entity("EGDE", kSquare, parcel_attrs()); }

// Register points and attributes are emptied after registration, because register_entity fills
// them. The status is a parameter, so a test can vary it while the geometry stays the same.
EntityPtr boundary_point(double x, double y, const char* status = "new") {
    auto point = register_entity("EGPG", {{x, y}}, Value::map(), false);
    point->entity_type = "POINT";
    point->gml_status = status;
    point->gml_original_points.clear();
    point->gml_original_attributes = Value();
    return point;
}

// Gives one ring as a list of [x, y] lists. The interior_rings attribute holds a list of such
// rings, so callers wrap the result once more.
Value ring_value(const PointList& points) {
    kal::ValueList items;
    for (const auto& [x, y] : points) {
        items.push_back(Value::list({Value(x), Value(y)}));
    }
    return Value::list(std::move(items));
}

/// Both forms of the boundary-point test, which must always agree.
bool point_on_parcel(const EntityPtr& parcel, const EntityList& entities) {
    const bool scanned = dpd::has_changed_boundary_point_on_parcel(*parcel, entities);
    dpd::ParcelPass pass(entities);
    // A disagreement is recorded as a failure without stopping, and the caller still receives the
    // scan's answer.
    EXPECT_EQ(pass.has_changed_boundary_point_on(*parcel), scanned);
    return scanned;
}

} // namespace

TEST_F(parcel_boundary,
       rings_fall_back_to_register_points_and_take_holes_from_current_attributes_first) {
    const Value hole = Value::list({ring_value({{2, 2}, {3, 2}, {3, 3}})});
    auto parcel = square_parcel();
    parcel->points.clear();
    auto original = Value::map({{"interior_rings", hole}});
    parcel->gml_original_attributes = original;
    // With no interior_rings key here, the holes come from the register attributes. A key that is
    // present but holds an empty list, as in the next step, ends the search instead.
    parcel->gml_attributes = Value::map();
    auto rings = dpd::parcel_boundary_rings(*parcel);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0], kSquare);
    EXPECT_EQ(rings[1], (PointList{{2, 2}, {3, 2}, {3, 3}}));

    // An empty list of holes in the current attributes means no holes.
    parcel->gml_attributes = Value::map({{"interior_rings", Value::list()}});
    EXPECT_EQ(dpd::parcel_boundary_rings(*parcel).size(), 1u);
    // A hole of two vertices is left out; a two-vertex exterior is kept.
    parcel->points = {{0, 0}, {1, 0}};
    parcel->gml_attributes =
        Value::map({{"interior_rings", Value::list({ring_value({{2, 2}, {3, 2}})})}});
    rings = dpd::parcel_boundary_rings(*parcel);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].size(), 2u);
    // Neither points: only the holes.
    parcel->points.clear();
    parcel->gml_original_points.clear();
    parcel->gml_attributes = Value::map({{"interior_rings", hole}});
    rings = dpd::parcel_boundary_rings(*parcel);
    ASSERT_EQ(rings.size(), 1u);
    // With no exterior at all, the hole moves up to index 0, so the first ring returned is not
    // necessarily the exterior.
    EXPECT_EQ(rings[0].size(), 3u);
}

TEST_F(parcel_boundary,
       a_new_point_counts_within_five_centimetres_of_an_edge_the_closing_edge_included) {
    auto parcel = square_parcel();
    struct Case {
        double x, y;
        bool on;
    };
    // Distances are to the nearest side of the square: 0.05 still counts and 0.06 does not. The
    // point (5, 5) is 5 m from the sides, so lying inside the parcel is not enough.
    const Case cases[] = {
        {5.0, -0.049, true}, {5.0, -0.05, true},
        {5.0, -0.06, false}, {-0.049, 5.0, true}, // closing edge
        {5.0, 5.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        EXPECT_EQ(point_on_parcel(parcel, {parcel, boundary_point(c.x, c.y)}), c.on);
    }
}

TEST_F(parcel_boundary, only_new_and_really_modified_points_count_by_their_first_vertex) {
    auto parcel = square_parcel();
    // The point stands at (5, 0), exactly on the bottom side, so a refusal here can only come from
    // its status.
    for (const char* status : {"from_gml", "deleted"}) {
        EXPECT_FALSE(point_on_parcel(parcel, {parcel, boundary_point(5, 0, status)}));
    }
    auto missing = boundary_point(5, 0, "");
    missing->gml_version_id = "v1";
    EXPECT_FALSE(point_on_parcel(parcel, {parcel, missing}));
    // Modified without any change: a no-op, never counted.
    auto noop = register_entity("EGPG", {{5, 0}}, Value::map(), false);
    EXPECT_FALSE(point_on_parcel(parcel, {parcel, noop}));
    // Unlike the no-op above, this point has a register position 1 m away, which makes the
    // modification real. Its current position is the one on the side.
    auto moved = register_entity("EGPG", {{5, 0}}, Value::map(), false);
    moved->gml_original_points = {{5, 1}};
    EXPECT_TRUE(point_on_parcel(parcel, {parcel, moved}));
    // Only the first vertex is tested.
    auto two = boundary_point(5, 5);
    // The second vertex would hit the bottom side, but the first one, in the middle of the square,
    // decides.
    two->points.push_back({5, 0});
    EXPECT_FALSE(point_on_parcel(parcel, {parcel, two}));
    // A parcel without a ring of three vertices never has one.
    parcel->points = {{0, 0}, {10, 0}};
    // With the register outline emptied too, no ring of three vertices is left. The point lies on
    // the remaining two-vertex line and is still refused.
    parcel->gml_original_points.clear();
    EXPECT_FALSE(point_on_parcel(parcel, {parcel, boundary_point(5, 0)}));
}

TEST_F(parcel_boundary,
       inserted_vertices_are_collinear_only_on_the_register_edge_they_stand_between) {
    struct Case {
        const char* name;
        PointList current;
        bool collinear;
    };
    // The tolerance is 0.001 and includes its limit. The register vertices must also be met again
    // in ring order, though the direction may be reversed and the start may differ. That is why
    // the reversed ring passes while the ring that lost (0, 10) fails.
    const Case cases[] = {
        {"unchanged", kSquare, true},
        {"0.0005 off the side", {{0, 0}, {5, -0.0005}, {10, 0}, {10, 10}, {0, 10}}, true},
        {"0.001 off the side", {{0, 0}, {5, -0.001}, {10, 0}, {10, 10}, {0, 10}}, true},
        {"0.002 off the side", {{0, 0}, {5, -0.002}, {10, 0}, {10, 10}, {0, 10}}, false},
        {"reversed, other start", {{10, 10}, {10, 0}, {5, 0}, {0, 0}, {0, 10}}, true},
        {"on the closing edge", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}, true},
        {"register vertex moved 0.002", {{0, 0}, {10.002, 0}, {10, 10}, {0, 10}}, false},
        {"register vertex removed", {{0, 0}, {10, 0}, {10, 10}}, false},
        {"vertex added off the outline", {{0, 0}, {5, 3}, {10, 0}, {10, 10}, {0, 10}}, false},
        // Re-threaded through the same vertices: the old positional test
        // took this for an unchanged outline.
        {"re-threaded", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},
        // On a register edge, but not the one between its neighbours.
        {"inserted on another side", {{0, 0}, {10, 5}, {10, 0}, {10, 10}, {0, 10}}, false},
        // A register vertex doubled just beyond the end of the next edge: it
        // stands on the register vertex, within the tolerance at 0.001 and
        // outside it at 0.0011.
        {"doubled 0.001 beyond an edge end",
         {{0, 0}, {10, 0}, {10, -0.001}, {10, 10}, {0, 10}},
         true},
        {"doubled 0.0011 beyond an edge end",
         {{0, 0}, {10, 0}, {10, -0.0011}, {10, 10}, {0, 10}},
         false},
        {"doubled before the vertex", {{0, 0}, {10.001, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parcel = square_parcel();
        parcel->points = c.current;
        EXPECT_EQ(dpd::only_collinear_vertex_changes(*parcel), c.collinear);
    }
    // Without register points there is nothing to compare with, so the answer is false rather than
    // a trivially true one.
    auto fresh = square_parcel();
    fresh->gml_original_points.clear();
    EXPECT_FALSE(dpd::only_collinear_vertex_changes(*fresh));
}

TEST_F(parcel_boundary, technical_only_needs_every_step_to_pass) {
    // Only the area varies; the codes are fixed, so a difference between two such lists is purely
    // one of area.
    const auto rows = [](double area) {
        return Value::list({Value::map({{"ofu", Value("R")},
                                        {"ozu", Value("R")},
                                        {"ozk", Value("IVa")},
                                        {"powierzchnia", Value(area)}})});
    };
    auto base_attrs = parcel_attrs();
    // 0.01 ha is the 100 m2 of the 10 by 10 square.
    base_attrs.set("klasouzytki", rows(0.01));
    // Register side: the plain square with base_attrs. Current side: the same square with a
    // collinear vertex at (5, 0) and the given attributes. The outline step therefore passes, and
    // what a case changes on top decides.
    const auto parcel_with = [&](Value current) {
        auto parcel = register_entity("EGDE", kSquare, base_attrs);
        parcel->points = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
        parcel->gml_attributes = std::move(current);
        return parcel;
    };
    auto plain = parcel_with(base_attrs);
    // This baseline has to be true, otherwise the refusals below would prove nothing about their
    // own step.
    EXPECT_TRUE(dpd::egib_parcel_modification_is_technical_only(*plain, {plain}));

    // A land-use area off by 0.00004 ha is still technical; by 0.0001 ha it is not.
    Value near_rows = base_attrs;
    // The difference is 0.4 m2 here and 1 m2 in the next case.
    near_rows.set("klasouzytki", rows(0.01004));
    auto near = parcel_with(near_rows);
    EXPECT_TRUE(dpd::egib_parcel_modification_is_technical_only(*near, {near}));
    Value far_rows = base_attrs;
    far_rows.set("klasouzytki", rows(0.0101));
    auto far = parcel_with(far_rows);
    EXPECT_FALSE(dpd::egib_parcel_modification_is_technical_only(*far, {far}));

    Value label = base_attrs;
    // The flag alone blocks the rule, although outline and land-use rows are as in the baseline.
    label.set("_presentation_label_changed", Value(true));
    auto labelled = parcel_with(label);
    EXPECT_FALSE(dpd::egib_parcel_modification_is_technical_only(*labelled, {labelled}));

    auto no_register_attrs = parcel_with(base_attrs);
    no_register_attrs->gml_original_attributes = Value::map();
    EXPECT_FALSE(
        dpd::egib_parcel_modification_is_technical_only(*no_register_attrs, {no_register_attrs}));

    Value renamed = base_attrs;
    renamed.set("identyfikator_dzialki", Value("061304_5.0001.13"));
    auto other = parcel_with(renamed);
    EXPECT_FALSE(dpd::egib_parcel_modification_is_technical_only(*other, {other}));

    auto unchanged_status = parcel_with(base_attrs);
    // Content is the same as in the baseline; only the status differs, so unmodified parcels are
    // refused before their content can matter.
    unchanged_status->gml_status = "from_gml";
    EXPECT_FALSE(
        dpd::egib_parcel_modification_is_technical_only(*unchanged_status, {unchanged_status}));

    auto split = parcel_with(base_attrs);
    // The point at (0, 5) lies on the closing edge, where the parcel itself has no vertex. The
    // list form and the ParcelPass form must both refuse.
    const EntityList with_point = {split, boundary_point(0, 5)};
    EXPECT_FALSE(dpd::egib_parcel_modification_is_technical_only(*split, with_point));
    dpd::ParcelPass pass(with_point);
    EXPECT_FALSE(dpd::egib_parcel_modification_is_technical_only(*split, pass));

    // Without the land-use module the rule cannot run.
    kal::plugin::Registry::instance().remove(kal::host::landuse_areas::MODULE_NAME);
    // The same call returned true at the start of this test, so the exception comes from the
    // removed module. The removal stands last because the calls above need that module.
    EXPECT_THROW(dpd::egib_parcel_modification_is_technical_only(*plain, {plain}),
                 kal::ImportError);
}

TEST_F(parcel_boundary, one_pass_answers_like_the_scan_for_many_parcels) {
    EntityList entities;
    // Twenty squares in a row, each sharing a side with the next one.
    for (int i = 0; i < 20; ++i) {
        const double x = i * 10.0;
        entities.push_back(register_entity("EGDE", {{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}}));
    }
    // Points go to parcels 0, 3, 6 and so on up to 18, 0.03 above the middle of the top side and
    // so within the tolerance. The other parcels are 5 m or more away, which gives both answers in
    // one run.
    for (int i = 0; i < 20; i += 3) {
        entities.push_back(boundary_point(i * 10.0 + 5.0, 10.03));
    }
    // This one is inside parcel 5, which has no point of its own, so a test by bounding box alone
    // would wrongly say yes.
    entities.push_back(boundary_point(55.0, 5.0)); // inside, on no edge
    dpd::ParcelPass pass(entities);
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGDE") {
            EXPECT_EQ(pass.has_changed_boundary_point_on(*ent),
                      dpd::has_changed_boundary_point_on_parcel(*ent, entities));
        }
    }
}
