// Rules of the derived versions pinned where a changed comparison, order or
// default would slip through: boundary points inserted against earlier
// points of the ring, the plain curve wrapper of rebuilt arcs, the address a
// building key brings, the 0.05 m bounds of synthetic contours and an edited
// source of information left as the user wrote it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using derived_version_rules = ModuleTest;
using GT = kal::host::register_features::GeometryType;
using Point = dpd::Point;

dpd::RingInsert at(std::int64_t segment, double t, double x, double y) {
    return {segment, t, {x, y}};
}

} // namespace

// --- ring insertion -----------------------------------------------------------------------

TEST_F(derived_version_rules,
       an_inserted_point_is_compared_with_every_earlier_point_but_no_later_vertex) {
    const PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* note;
        std::vector<dpd::RingInsert> inserts;
        PointList expected;
    };
    const Case cases[] = {
        // On the third side, but within 0.05 of the first vertex, emitted long before.
        {"near an earlier vertex", {at(2, 0.5, 0.03, 0.0)}, square},
        // Within 0.05 of a point inserted on the first side.
        {"near a point inserted on an earlier side",
         {at(0, 0.5, 5, 0), at(2, 0.5, 5.02, 0)},
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
        // The records come in any order; the earlier side still wins.
        {"the earlier side wins whatever the record order",
         {at(2, 0.5, 5.02, 0), at(0, 0.5, 5, 0)},
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
        // Within 0.05 of vertex 3, which comes after the end of its side: still inserted.
        {"near a later vertex",
         {at(0, 0.5, 0.03, 10)},
         {{0, 0}, {0.03, 10}, {10, 0}, {10, 10}, {0, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dpd::insert_points_into_ring(square, c.inserts), c.expected);
    }
}

// --- the curve wrapper of rebuilt arcs ----------------------------------------------------

TEST_F(derived_version_rules,
       rebuilt_arcs_of_a_line_without_a_wrapper_are_written_in_a_plain_curve) {
    auto ent = register_entity("OTOG", {{0, 0}, {10, 0}, {10, 10}}, Value::map(), false);
    ent->bulges = {0, 0.5, 0};
    kal::host::register_features::GMLObject line;
    line.attributes = Value::map({{"keep", Value(1)}});
    dpd::refresh_geometry_segments_from_entity(line, *ent, GT::CURVE, ent->points);
    EXPECT_EQ(line.attributes.get_or("_gml_curve_wrapper"), Value("Curve"));
    EXPECT_EQ(line.attributes.get_or("keep"), Value(1));
    // Without arcs no wrapper is invented.
    ent->bulges.clear();
    kal::host::register_features::GMLObject straight;
    straight.attributes = Value::map();
    dpd::refresh_geometry_segments_from_entity(straight, *ent, GT::CURVE, ent->points);
    EXPECT_EQ(straight.attributes.find("_gml_curve_wrapper"), nullptr);
    // A polygon never gets one.
    ent->bulges = {0, 0.5, 0};
    kal::host::register_features::GMLObject area;
    area.attributes = Value::map();
    dpd::refresh_geometry_segments_from_entity(area, *ent, GT::POLYGON, ent->points);
    EXPECT_EQ(area.attributes.find("_gml_curve_wrapper"), nullptr);
}

// --- the address of a changed cluster -----------------------------------------------------

TEST_F(derived_version_rules, of_several_buildings_under_one_key_the_last_names_the_address) {
    auto earlier = building("B1", {}, Value::map({{"adres_budynku_ref", Value("A1")}}));
    auto later = building("B1", {}, Value::map({{"adres_budynku_ref", Value("A2")}}));
    later->gml_version_id = "2024-06-01T10:00:00";
    auto changed = block("k1", "B1", {}, "modified");
    auto first_address = egib("EGAD", "A1");
    auto second_address = egib("EGAD", "A2");
    const EntityList export_list = {changed};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "later building first" : "earlier building first");
        const EntityList all =
            reversed ? EntityList{later, earlier, changed, first_address, second_address}
                     : EntityList{earlier, later, changed, first_address, second_address};
        const auto result = dpd::augment_egib_building_clusters(export_list, all);
        ASSERT_EQ(result.size(), 4u);
        // Both buildings come as members, then the one address of the last entry.
        EXPECT_EQ(result[3]->gml_code, "EGAD");
        EXPECT_EQ(result[3]->gml_local_id, reversed ? "A1" : "A2");
        EXPECT_EQ(result[3]->gml_status, "supporting");
    }
}

// --- the 0.05 m bounds of synthetic contours ----------------------------------------------

namespace {

/// A register land-use contour whose first vertex is `first`.
EntityPtr land_contour(Point first) {
    auto ent = register_entity("EGUG", {first, {10, 0}, {10, 10}, {0, 10}},
                               Value::map({{"ofu", Value("R")}}));
    ent->gml_status = "from_gml";
    ent->gml_local_id = "u1";
    return ent;
}

EntityPtr moved_point(Point before, Point after) {
    auto ent = register_entity("EGPG", {after}, Value::map(), false);
    ent->entity_type = "POINT";
    ent->gml_original_points = {before};
    ent->gml_local_id = "p1";
    return ent;
}

/// The synthetic contours for one moved point, beside a changed parcel elsewhere.
EntityList synthetic_for(const EntityPtr& contour, const EntityPtr& point) {
    auto changed = register_entity("EGDE", {{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    changed->points[2].first += 1.0;
    return dpd::build_synthetic_modified_kontury({changed}, {changed, point, contour});
}

} // namespace

TEST_F(derived_version_rules, a_boundary_point_moved_by_exactly_five_centimetres_moves_no_contour) {
    // 0.1 - 0.05 is exactly 0.05 in binary. The contour vertex at 0.046 rounds to the
    // point's former key 0.05 and lies 0.054 from its new place, so a point that
    // counted as moved would give a synthetic contour.
    ASSERT_EQ(0.1 - 0.05, 0.05);
    struct Case {
        const char* note;
        Point after;
        bool synthetic;
    };
    const Case cases[] = {
        {"moved exactly 0.05", {0.1, 0.0}, false},
        {"moved just above 0.05", {0.1, 0.001}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto contour = land_contour({0.046, 0.0});
        const auto result = synthetic_for(contour, moved_point({0.05, 0.0}, c.after));
        ASSERT_EQ(result.size(), c.synthetic ? 1u : 0u);
        if (c.synthetic) {
            EXPECT_EQ(result[0]->points.front(), (Point{0.1, 0.0}));
            EXPECT_EQ(result[0]->gml_original_points.front(), (Point{0.046, 0.0}));
        }
    }
}

TEST_F(derived_version_rules,
       a_contour_vertex_ending_exactly_five_centimetres_away_gives_no_synthetic_contour) {
    // The point moves 0.054 m (above the bound); its new key 0.05 lies exactly
    // 0.05 from the contour vertex at the origin.
    struct Case {
        const char* note;
        Point after;
        bool synthetic;
    };
    const Case cases[] = {
        {"vertex moved to exactly 0.05", {0.054, 0.0}, false},
        {"vertex moved to 0.06", {0.064, 0.0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto contour = land_contour({0.0, 0.0});
        const auto result = synthetic_for(contour, moved_point({0.0, 0.0}, c.after));
        EXPECT_EQ(result.size(), c.synthetic ? 1u : 0u);
        EXPECT_EQ(contour->gml_status, "from_gml");
    }
}

// --- an edited source of information stays ----------------------------------------------

TEST_F(derived_version_rules,
       a_source_of_information_edited_by_the_user_is_not_set_to_the_work_origin) {
    struct Case {
        const char* note;
        const char* current;
        const char* expected;
    };
    const Case cases[] = {
        {"edited", "P", "P"},
        {"the register value with blanks round it", " D ", "O"},
        {"as in the register", "D", "O"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto fence = register_entity(
            "OTOG", {{0, 0}, {5, 0}},
            Value::map({{"zrodlo", Value("D")}, {"numer_operatu", Value("7/2019")}}), false);
        fence->gml_local_id = "F1";
        fence->gml_przestrzen_nazw = "NS";
        fence->points = {{0, 0}, {5, 0.5}};
        Value current = fence->gml_attributes;
        current.set("zrodlo", Value(c.current));
        fence->gml_attributes = current;
        EntityList no_labels;
        const auto obj = dpd::entity_to_gml_object(fence, no_labels, "NS", "2025-03-01T12:00:00");
        ASSERT_TRUE(obj);
        ASSERT_EQ(obj->change_type, "modified");
        Value stats = Value::map({{"ostrzezenia", Value::list()}});
        const Value origin = Value::map({{"numer_operatu", Value("12/2024")},
                                         {"data_pomiaru", Value("2024-05-06")},
                                         {"numery_nowych_obiektow", Value::list()}});
        dpd::apply_work_origin_to_changed_geometry({obj}, {fence}, origin, stats);
        EXPECT_EQ(*obj->get_field("zrodlo"), Value(c.expected));
        EXPECT_EQ(obj->attributes.get_or("zrodlo"), Value(c.expected));
        // The number of the work goes in all the same.
        EXPECT_EQ(*obj->get_field("numer_operatu"), Value("12/2024"));
    }
}
