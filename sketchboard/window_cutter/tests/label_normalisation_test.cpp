/*
 * Tests normalize_surface_labels_to_polygons, which matches labels to the surfaces they describe,
 * removes orphans and moves labels that stick out, and find_surface_label_placement, which looks
 * for a place inside a polygon. The result carries the new entity list with counts of moved and
 * removed labels. Comparing that list by pointer shows whether a label was kept, replaced by a
 * clone or moved in place. Where a collision index is passed, it has to be seeded before the call,
 * and the tests check that it follows the changes.
 */
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using testing::box_outline;
using testing::label;
using testing::outline;

class label_normalisation : public testing::ModuleTest {};

Value parcel_number(const char* number) { return Value::map({{"numer_dzialki", Value(number)}}); }

/// Whether the label's footprint lies in the box.
bool inside(const Entity& l, double x0, double y0, double x1, double y1) {
    // The footprint includes the margin around the text, so a label whose characters fit but whose
    // margin crosses the edge does not count as inside.
    return kal::geom::box(x0, y0, x1, y1)
        .covers(label_footprint(l.points[0].first, l.points[0].second, l.text_content,
                                l.text_height, {l.text_rotation}));
}

// The layer name is matched regardless of case, since the mixed-case label is dropped. The hidden
// label stays although its layer matches, and without the option both stay.
TEST_F(label_normalisation, generated_land_use_labels_dropped_on_request) {
    auto generated = label("", "R", 0, 0);
    generated->layer = "egib_Klasouzytki";
    auto hidden = label("", "R", 0, 0);
    hidden->layer = "EGIB_KLASOUZYTKI";
    hidden->visible = false;
    const std::vector<EntityPtr> entities{generated, hidden};
    const auto dropped =
        normalize_surface_labels_to_polygons(entities, {.remove_generated_klasouzytki = true});
    EXPECT_EQ(dropped.entities, std::vector<EntityPtr>{hidden});
    EXPECT_EQ(dropped.removed, 1);
    const auto kept = normalize_surface_labels_to_polygons(entities);
    EXPECT_EQ(kept.entities, entities);
    EXPECT_EQ(kept.removed, 0);
}

// The label "9" is an orphan because parcels exist but none has that number. The building label
// stays, as the drawing holds no building outline to judge it by.
TEST_F(label_normalisation, orphans_and_labels_without_polygons) {
    auto parcel = box_outline("EGDE", "D1", 0, 0, 10, 10, parcel_number("7"));
    auto orphan = label("EGDE", "9", 5, 5);
    auto building_label = label("EGBU", "mz", 5, 5);
    const std::vector<EntityPtr> entities{parcel, orphan, building_label};
    LabelCollisionIndex index;
    index.add_from_entities(entities);
    const auto result = normalize_surface_labels_to_polygons(entities, {.collision_index = &index});
    EXPECT_EQ(result.entities, (std::vector<EntityPtr>{parcel, building_label}));
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.moved, 0);
    // The building label sits at the same point and would collide itself; naming it as owner
    // leaves it out, so the query shows whether the orphan's footprint has gone.
    EXPECT_FALSE(index.has_collision(5, 5, "9", 1.0, {0.0, building_label}));
    const auto kept = normalize_surface_labels_to_polygons(entities, {.remove_orphans = false});
    EXPECT_EQ(kept.entities, entities);
    EXPECT_EQ(kept.removed, 0);
}

// At height 1 the label at x = 9.5 reaches 9.5 + 0.6 + 0.15 = 10.25 and crosses the parcel's edge
// at 10. Cloning is tested first because it leaves the entities as they were; the run that moves
// in place would otherwise leave nothing to move.
TEST_F(label_normalisation, label_sticking_out_is_moved_inside) {
    auto parcel = box_outline("EGDE", "D1", 0, 0, 10, 10, parcel_number("7"));
    auto sticking_out = label("EGDE", "7", 9.5, 5);
    auto fitting = label("EGDE", "7", 2, 2);
    auto other = label("XXXX", "7", 2.2, 2.2);
    const std::vector<EntityPtr> entities{parcel, sticking_out, fitting, other};

    const auto cloned = normalize_surface_labels_to_polygons(entities);
    EXPECT_EQ(cloned.moved, 1);
    ASSERT_EQ(cloned.entities.size(), 4U);
    EXPECT_NE(cloned.entities[1], sticking_out);
    EXPECT_EQ(sticking_out->points[0], (std::pair{9.5, 5.0}));
    EXPECT_TRUE(inside(*cloned.entities[1], 0, 0, 10, 10));
    // The stored position holds y before x, the reverse of the order in points.
    EXPECT_EQ(*cloned.entities[1]->gml_attributes.find("label_position"),
              Value::list({Value(cloned.entities[1]->points[0].second),
                           Value(cloned.entities[1]->points[0].first)}));
    // A label that fits stays, even though it meets another.
    EXPECT_EQ(cloned.entities[2], fitting);
    EXPECT_EQ(fitting->points[0], (std::pair{2.0, 2.0}));

    LabelCollisionIndex index;
    index.add_from_entities(entities);
    const auto in_place = normalize_surface_labels_to_polygons(
        entities, {.collision_index = &index, .clone_on_move = false});
    // The same pointers come back in the same order: the move has changed the label object itself,
    // which callers may share.
    EXPECT_EQ(in_place.entities, entities);
    EXPECT_TRUE(inside(*sticking_out, 0, 0, 10, 10));
    // The index follows the move: the old place is free, the new one taken by the label.
    EXPECT_FALSE(index.has_collision(9.9, 5.1, ".", 0.1));
    // A null owner excludes nothing, so the label's own footprint is found. The query that follows
    // names the label as owner and finds nothing, which shows that the hit came from that
    // footprint alone.
    EXPECT_TRUE(index.has_collision(sticking_out->points[0].first, sticking_out->points[0].second,
                                    ".", 0.1, {0.0, nullptr}));
    EXPECT_FALSE(index.has_collision(sticking_out->points[0].first, sticking_out->points[0].second,
                                     ".", 0.1, {0.0, sticking_out}));
}

// The parent's status decides, compared exactly, so "New" and " new" do not match "new". No set at
// all means no restriction, whereas an empty set lets no label move, and an empty status matches
// when the set contains it.
TEST_F(label_normalisation, statuses_enforced_as_written) {
    struct Case {
        const char* parent_status;
        std::optional<std::set<std::string>> enforce;
        bool moved;
    };
    const Case cases[] = {
        {"new", std::nullopt, true},
        {"new", std::set<std::string>{"new", "modified"}, true},
        {"New", std::set<std::string>{"new", "modified"}, false},
        {" new", std::set<std::string>{"new"}, false},
        {"", std::set<std::string>{""}, true},
        {"new", std::set<std::string>{}, false},
    };
    for (const auto& c : cases) {
        auto parcel = box_outline("EGDE", "D1", 0, 0, 10, 10, parcel_number("7"));
        parcel->gml_status = c.parent_status;
        auto sticking_out = label("EGDE", "7", 9.5, 5);
        auto orphan = label("EGDE", "8", 5, 5);
        const auto result = normalize_surface_labels_to_polygons({parcel, sticking_out, orphan},
                                                                 {.enforce_statuses = c.enforce});
        EXPECT_EQ(result.moved, c.moved ? 1 : 0) << "'" << c.parent_status << "'";
        // Orphans go whatever the statuses.
        EXPECT_EQ(result.removed, 1) << "'" << c.parent_status << "'";
    }
}

TEST_F(label_normalisation, parcel_labels_turn_to_fit_other_labels_do_not) {
    // A strip 20 long and 2 wide turned by 30 degrees.
    const double a = 30.0 * std::numbers::pi / 180.0;
    // At height 1 "12/3" needs 2.7 by 1.3. Unturned, it measures 2.7 * sin 30 + 1.3 * cos 30 =
    // 2.48 across the strip, more than its width of 2; turned by 30 degrees it needs 1.3.
    const XYList strip{{0, 0},
                       {20 * std::cos(a), 20 * std::sin(a)},
                       {20 * std::cos(a) - 2 * std::sin(a), 20 * std::sin(a) + 2 * std::cos(a)},
                       {-2 * std::sin(a), 2 * std::cos(a)}};
    std::vector<kal::geom::Coord> ring;
    for (const auto& [x, y] : strip) {
        ring.push_back({x, y});
    }
    const auto polygon = kal::geom::polygon(ring);
    auto parcel = outline("EGDE", "D1", strip, parcel_number("12/3"));
    auto number = label("EGDE", "12/3", 0, 0);
    auto building = outline("EGBU", "B1", strip);
    auto description = label("EGBU", "mz", -5, 0);
    // Four characters make this label as wide as the parcel number. The shorter "mz" needs 1.5 *
    // 0.5 + 1.3 * 0.87 = 1.88 across the strip and could fit without turning, which would defeat
    // the test.
    description->text_content = "mzx3";
    const auto result =
        normalize_surface_labels_to_polygons({parcel, number, building, description});
    EXPECT_EQ(result.moved, 1);
    const auto& moved = *result.entities[1];
    EXPECT_NEAR(moved.text_rotation, 30.0, 1e-6);
    EXPECT_TRUE(polygon.covers(label_footprint(moved.points[0].first, moved.points[0].second,
                                               "12/3", 1.0, {moved.text_rotation})));
    EXPECT_EQ(result.entities[3], description);
    EXPECT_EQ(description->points[0], (std::pair{-5.0, 0.0}));

    // The placement itself: none at the given rotation without turning, the
    // rotation of the fit with it.
    EXPECT_FALSE(find_surface_label_placement(polygon, "12/3", 1.0).has_value());
    const auto turned = find_surface_label_placement(polygon, "12/3", 1.0, {.rotate_to_fit = true});
    ASSERT_TRUE(turned.has_value());
    EXPECT_NEAR(turned->second, 30.0, 1e-6);
    // The given rotation is searched first and returned as given.
    const auto opposite = find_surface_label_placement(polygon, "12/3", 1.0,
                                                       {.rotation = 210.0, .rotate_to_fit = true});
    ASSERT_TRUE(opposite.has_value());
    // 210 degrees lies along the same axis as 30, so the text fits there too and is not switched
    // to the angle of the fit.
    EXPECT_NEAR(opposite->second, 210.0, 1e-6);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
