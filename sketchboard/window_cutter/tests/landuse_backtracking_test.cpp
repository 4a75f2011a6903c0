#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/landuse_placement.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using kal::geom::Geometry;
using kal::host::sheet_items::PointList;

class landuse_backtracking : public kal::sketchboard::window_cutter::testing::ModuleTest {
protected:
    void TearDown() override {
        detail::backtrack_test_hook() = {};
        ModuleTest::TearDown();
    }
};

/// A parcel-number label that the clip pass suggested, not yet registered.
EntityPtr suggested(const std::string& text, double x, double y, double rotation = 0.0,
                    double height = 1.0) {
    EntityPtr label =
        kal::sketchboard::window_cutter::testing::label("EGDE", text, x, y, height, rotation);
    label->gml_attributes =
        Value::map({{"_clip_suggestion", true}, {"label_position", Value::list({y, x})}});
    return label;
}

void register_entity(LabelCollisionIndex& index, const EntityPtr& label) {
    index.register_label(label->points.front().first, label->points.front().second,
                         label->text_content, label->text_height, {label->text_rotation, label});
}

/// A footprint owned by nobody, for blocking part of a polygon.
void block(LabelCollisionIndex& index, const std::string& text, double x, double y, double height) {
    index.register_label(x, y, text, height, {0.0, nullptr});
}

Geometry footprint_of(const Entity& label) {
    return label_footprint(label.points.front().first, label.points.front().second,
                           label.text_content, label.text_height, {label.text_rotation});
}

/// The positions at which `owner` holds footprints in the index.
std::vector<std::size_t> positions_of(const LabelCollisionIndex& index, const EntityPtr& owner) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < index.owners().size(); ++i) {
        if (index.owners()[i].get() == owner.get()) {
            positions.push_back(i);
        }
    }
    return positions;
}

/// The owners of the index in order, as object addresses.
std::vector<const Entity*> owner_ids(const LabelCollisionIndex& index) {
    std::vector<const Entity*> ids;
    for (const EntityPtr& owner : index.owners()) {
        ids.push_back(owner.get());
    }
    return ids;
}

/// What a label looks like from outside, to see that nothing changed.
struct LabelState {
    PointList points;
    double rotation;
    Value attributes;
    friend bool operator==(const LabelState&, const LabelState&) = default;
};

LabelState state_of(const Entity& label) {
    return {label.points, label.text_rotation, label.gml_attributes};
}

/// The lifted label holds exactly one footprint, that of its current fields.
void expect_one_footprint_where_it_stands(const LabelCollisionIndex& index, const EntityPtr& label,
                                          const char* note) {
    const std::vector<std::size_t> at = positions_of(index, label);
    ASSERT_EQ(at.size(), 1u) << note << " " << label->text_content;
    EXPECT_TRUE(index.footprints()[at[0]].equals(footprint_of(*label)))
        << note << " " << label->text_content;
}

const Geometry& polygon_20x10() {
    static const Geometry polygon = kal::geom::box(0, 0, 20, 10);
    return polygon;
}

TEST_F(landuse_backtracking, one_suggested_label_makes_room) {
    const Geometry polygon = kal::geom::box(0, 0, 20, 9);
    LabelCollisionIndex index;
    const EntityPtr s = suggested("A", 10, 4.5);
    register_entity(index, s);
    const auto result = try_local_klasouzytek_suggestion_backtrack(index, polygon, "R", 1.0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text_height, 1.0);
    // The farthest apart: opposite corners, both upright (turned labels
    // would stand closer), 18.2 across and 6.4 up or down from each other;
    // the candidates nearest the corners may lie a micrometre inside.
    EXPECT_EQ(result->rotation, 0.0);
    EXPECT_EQ(s->text_rotation, 0.0);
    EXPECT_TRUE(result->footprint.equals(
        label_footprint(result->anchor.first, result->anchor.second, "R", 1.0)));
    EXPECT_NEAR(result->anchor.first, 0.15, 1e-4);
    ASSERT_EQ(s->points.size(), 1u);
    EXPECT_NEAR(s->points[0].first, 19.25, 1e-4);
    EXPECT_NEAR(std::fabs(s->points[0].second - result->anchor.second), 7.7, 1e-4);
    EXPECT_NEAR(footprint_of(*s).distance(result->footprint), std::hypot(18.2, 6.4), 1e-4);
    EXPECT_EQ(s->gml_attributes["label_position"],
              Value::list({s->points[0].second, s->points[0].first}));
    EXPECT_TRUE(s->gml_attributes["_clip_suggestion"].as_bool());
    // The index holds the moved label under its own object, the new label not.
    ASSERT_EQ(index.owners().size(), 1u);
    EXPECT_EQ(index.owners()[0].get(), s.get());
    expect_one_footprint_where_it_stands(index, s, "moved");
    EXPECT_FALSE(index.footprints()[0].intersects(result->footprint));
    EXPECT_TRUE(polygon.covers(result->footprint));
}

TEST_F(landuse_backtracking, two_suggested_labels_move_together) {
    LabelCollisionIndex index;
    const EntityPtr other = kal::sketchboard::window_cutter::testing::label("EGBU", "b", 30, 30);
    const EntityPtr b = suggested("B", 6, 5);
    const EntityPtr a = suggested("A", 10, 5);
    register_entity(index, other);
    register_entity(index, b);
    register_entity(index, a);
    const auto result =
        try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "RIIIa", 1.0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text_height, 1.0);
    // The untouched label keeps its place; the lifted ones follow in their
    // sort order (text "A" before "B"), each once, where they now stand.
    EXPECT_EQ(owner_ids(index), (std::vector<const Entity*>{other.get(), a.get(), b.get()}));
    expect_one_footprint_where_it_stands(index, a, "moved");
    expect_one_footprint_where_it_stands(index, b, "moved");
    const Geometry fa = footprint_of(*a);
    const Geometry fb = footprint_of(*b);
    for (const Geometry* f : {&fa, &fb, &result->footprint}) {
        EXPECT_TRUE(polygon_20x10().covers(*f));
    }
    EXPECT_FALSE(fa.intersects(fb));
    EXPECT_FALSE(fa.intersects(result->footprint));
    EXPECT_FALSE(fb.intersects(result->footprint));
    // Three labels of about 1 x 3 at most in a 20 x 10 box: spread to the
    // corners, every gap well above the 5 units a middle placement would give.
    EXPECT_GT(
        std::min({fa.distance(fb), fa.distance(result->footprint), fb.distance(result->footprint)}),
        7.0);
    for (const EntityPtr& label : {a, b}) {
        EXPECT_EQ(label->gml_attributes["label_position"],
                  Value::list({label->points[0].second, label->points[0].first}));
    }
}

TEST_F(landuse_backtracking, three_suggested_labels_or_none_change_nothing) {
    struct Case {
        const char* note;
        int suggestions;
    };
    for (const Case c : {Case{"none", 0}, Case{"three", 3}}) {
        LabelCollisionIndex index;
        std::vector<EntityPtr> labels;
        labels.push_back(kal::sketchboard::window_cutter::testing::label("EGBU", "b", 2, 2));
        for (int i = 0; i < c.suggestions; ++i) {
            labels.push_back(
                suggested(std::string(1, static_cast<char>('A' + i)), 3.0 + 4.0 * i, 5));
        }
        for (const EntityPtr& label : labels) {
            register_entity(index, label);
        }
        block(index, "x", 15, 1, 1.0);
        const std::vector<const Entity*> before = owner_ids(index);
        std::vector<LabelState> states;
        for (const EntityPtr& label : labels) {
            states.push_back(state_of(*label));
        }
        EXPECT_FALSE(try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "R", 1.0))
            << c.note;
        EXPECT_EQ(owner_ids(index), before) << c.note;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(state_of(*labels[i]), states[i]) << c.note;
            expect_one_footprint_where_it_stands(index, labels[i], c.note);
        }
    }
}

TEST_F(landuse_backtracking, which_labels_are_lifted) {
    // Each label alone in a roomy polygon, registered before a foreign
    // footprint: a lifted label would move (or at least come back at the end
    // of the index); one that does not qualify leaves everything as it was.
    struct Case {
        const char* note;
        bool lifted;
        void (*change)(Entity&);
    };
    const Case cases[] = {
        {"a suggested parcel number", true, [](Entity&) {}},
        {"an MTEXT label", true, [](Entity& e) { e.entity_type = "MTEXT"; }},
        {"the code by its layer", true,
         [](Entity& e) {
             e.gml_code = "";
             e.layer = "EGDE_OPIS";
         }},
        {"marker as text", false,
         [](Entity& e) { e.gml_attributes.set("_clip_suggestion", "true"); }},
        {"marker as the number 1", false,
         [](Entity& e) { e.gml_attributes.set("_clip_suggestion", 1); }},
        {"marker false", false, [](Entity& e) { e.gml_attributes.set("_clip_suggestion", false); }},
        {"no marker", false, [](Entity& e) { e.gml_attributes = Value::map(); }},
        {"no attributes", false, [](Entity& e) { e.gml_attributes = Value(); }},
        {"a building label", false, [](Entity& e) { e.gml_code = "EGBU"; }},
        {"not a text", false, [](Entity& e) { e.entity_type = "INSERT"; }},
        {"no insert point", false, [](Entity& e) { e.points.clear(); }},
        {"no text", false, [](Entity& e) { e.text_content.clear(); }},
    };
    for (const Case& c : cases) {
        LabelCollisionIndex index;
        const EntityPtr s = suggested("12", 10, 5);
        register_entity(index, s);
        c.change(*s);
        block(index, "x", 1, 1, 1.0);
        const LabelState before = state_of(*s);
        const auto result =
            try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "R", 1.0);
        EXPECT_EQ(result.has_value(), c.lifted) << c.note;
        EXPECT_EQ(index.owners().size(), 2u) << c.note;
        if (c.lifted) {
            EXPECT_EQ(index.owners()[1].get(), s.get()) << c.note;
            EXPECT_FALSE(state_of(*s) == before) << c.note;
        } else {
            EXPECT_EQ(index.owners()[0].get(), s.get()) << c.note;
            EXPECT_EQ(state_of(*s), before) << c.note;
        }
    }
}

TEST_F(landuse_backtracking, a_footprint_reaching_outside_is_not_lifted) {
    struct Case {
        double x;
        bool lifted;
    };
    // "12" at height 2.5 spans x - 0.375 to x + 3.375: at 16.625 it ends on
    // the boundary (covered), a little further it crosses it.
    for (const Case c :
         {Case{16.625, true}, Case{16.626, false}, Case{0.375, true}, Case{0.374, false}}) {
        LabelCollisionIndex index;
        const EntityPtr s = suggested("12", c.x, 5, 0.0, 2.5);
        register_entity(index, s);
        block(index, "x", 8, 1, 1.0);
        EXPECT_EQ(try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "R", 1.0)
                      .has_value(),
                  c.lifted)
            << c.x;
        expect_one_footprint_where_it_stands(index, s, "outside");
    }
}

TEST_F(landuse_backtracking, a_label_registered_twice_is_lifted_once) {
    LabelCollisionIndex index;
    const EntityPtr s = suggested("A", 10, 5);
    register_entity(index, s);
    register_entity(index, s);
    const auto result =
        try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "R", 1.0);
    ASSERT_TRUE(result.has_value());
    expect_one_footprint_where_it_stands(index, s, "twice");
}

TEST_F(landuse_backtracking, without_any_position_the_labels_come_back) {
    // A polygon with a hole offers no contained position at all; so does a
    // concave one.  The lifted labels are registered again, once each, at
    // the end of the index, and nothing about them changes.
    const Geometry holed = kal::geom::polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}},
                                              {{{9, 1}, {11, 1}, {11, 2}, {9, 2}}});
    const Geometry concave =
        kal::geom::polygon({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 5}, {0, 5}});
    for (const Geometry* polygon : {&holed, &concave}) {
        for (const int count : {1, 2}) {
            LabelCollisionIndex index;
            const EntityPtr a = suggested("A", 2, 2, 270.0);
            const EntityPtr b = suggested("B", 15, 2);
            register_entity(index, a);
            if (count == 2) {
                register_entity(index, b);
                register_entity(index, a);
            }
            block(index, "x", 17, 8, 1.0);
            const LabelState sa = state_of(*a);
            const LabelState sb = state_of(*b);
            EXPECT_FALSE(try_local_klasouzytek_suggestion_backtrack(index, *polygon, "R", 1.0))
                << count;
            EXPECT_EQ(state_of(*a), sa);
            EXPECT_EQ(state_of(*b), sb);
            expect_one_footprint_where_it_stands(index, a, "restored");
            if (count == 2) {
                expect_one_footprint_where_it_stands(index, b, "restored");
                EXPECT_EQ(owner_ids(index),
                          (std::vector<const Entity*>{nullptr, a.get(), b.get()}));
            } else {
                EXPECT_EQ(owner_ids(index), (std::vector<const Entity*>{nullptr, a.get()}));
            }
        }
    }
}

/// Blockers that leave free only the 4 x 3 window [16, 20] x [7, 10] of the
/// 20 x 10 box.
void leave_top_right_window(LabelCollisionIndex& index) {
    block(index, "xxx", -3.5, -1.5, 10.0); // [-5, 16] x [-3, 10]
    block(index, "xx", 15.9, 0.1, 6.0);    // [15, 23.7] x [-0.8, 7]
}

TEST_F(landuse_backtracking, a_failing_second_label_puts_both_back) {
    LabelCollisionIndex index;
    // "B1234567" (5.1 long) fits the window at no angle; "A" would.  The
    // long one is registered first but sorts second.
    const EntityPtr second = suggested("B1234567", 6, 8, 270.0);
    const EntityPtr first = suggested("A", 2, 2);
    register_entity(index, second);
    register_entity(index, first);
    leave_top_right_window(index);
    const LabelState s1 = state_of(*first);
    const LabelState s2 = state_of(*second);
    EXPECT_FALSE(try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "R", 1.0));
    EXPECT_EQ(state_of(*first), s1);
    EXPECT_EQ(state_of(*second), s2);
    // Back in their sort order after the blockers, at their former insert
    // points and rotations (270 as it was, not folded).
    EXPECT_EQ(owner_ids(index),
              (std::vector<const Entity*>{nullptr, nullptr, first.get(), second.get()}));
    expect_one_footprint_where_it_stands(index, first, "first");
    expect_one_footprint_where_it_stands(index, second, "second");
    EXPECT_TRUE(index.footprints()[3].equals(label_footprint(6, 8, "B1234567", 1.0, {270.0})));
}

TEST_F(landuse_backtracking, a_lifted_label_is_tried_upright) {
    // In a 3 x 1 strip both labels fit only across it, turned by 90 degrees;
    // the label standing at 270 is moved at 90, its upright form.
    LabelCollisionIndex index;
    const EntityPtr s = suggested("A", 1, 0.8, 270.0);
    register_entity(index, s);
    const Geometry strip = kal::geom::box(0, 0, 3, 1);
    const auto result = try_local_klasouzytek_suggestion_backtrack(index, strip, "R", 1.0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->rotation, 90.0);
    EXPECT_EQ(s->text_rotation, 90.0);
    EXPECT_TRUE(strip.covers(footprint_of(*s)));
    EXPECT_FALSE(footprint_of(*s).intersects(result->footprint));
    expect_one_footprint_where_it_stands(index, s, "upright");
}

TEST_F(landuse_backtracking, the_first_scale_that_fits_wins) {
    // In a 2.8 square beside "A" (0.9 x 1.3) the five letters of "RIIIa"
    // (3.3 x 1.3 at full height, 2.97 wide at 0.9, 2.64 at 0.8) fit only
    // from 0.8 on; 0.75 is never reached.
    LabelCollisionIndex index;
    const EntityPtr s = suggested("A", 1, 1);
    register_entity(index, s);
    const Geometry square = kal::geom::box(0, 0, 2.8, 2.8);
    const auto result = try_local_klasouzytek_suggestion_backtrack(index, square, "RIIIa", 1.0);
    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->text_height, 0.8);
    EXPECT_TRUE(square.covers(result->footprint));
    EXPECT_FALSE(result->footprint.intersects(footprint_of(*s)));
    // The standard height is scaled, whatever it is.
    LabelCollisionIndex again;
    const EntityPtr t = suggested("A", 1, 1);
    register_entity(again, t);
    const auto bigger = try_local_klasouzytek_suggestion_backtrack(
        again, kal::geom::box(0, 0, 5.6, 5.6), "RIIIa", 2.0);
    ASSERT_TRUE(bigger.has_value());
    EXPECT_DOUBLE_EQ(bigger->text_height, 1.6);
}

TEST_F(landuse_backtracking, touching_counts_as_overlap) {
    // At height 1.25 a one-letter label covers 1.125 x 1.625 (all of it
    // exact in binary).  Two of them fill the 2.25 wide box only side by
    // side, touching along x = 1.125: that is rejected, and the new label
    // is placed at 0.9 of its height instead.
    LabelCollisionIndex index;
    const EntityPtr s = suggested("A", 0.1875, 0.1875, 0.0, 1.25);
    register_entity(index, s);
    const Geometry box = kal::geom::box(0, 0, 2.25, 2);
    const auto result = try_local_klasouzytek_suggestion_backtrack(index, box, "R", 1.25);
    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->text_height, 1.125);
    EXPECT_GT(footprint_of(*s).distance(result->footprint), 0.0);
}

// --- an error after lifting -------------------------------------------------------------

TEST_F(landuse_backtracking, an_error_after_lifting_puts_the_labels_back) {
    struct Case {
        const char* note;
        detail::BacktrackStage stage;
        std::size_t count;
    };
    const Case cases[] = {
        {"after lifting", detail::BacktrackStage::lifted, 2},
        {"after moving the first", detail::BacktrackStage::applied, 1},
        {"after moving both", detail::BacktrackStage::applied, 2},
    };
    for (const Case& c : cases) {
        LabelCollisionIndex index;
        const EntityPtr other =
            kal::sketchboard::window_cutter::testing::label("EGBU", "b", 30, 30);
        const EntityPtr b = suggested("B", 6, 5, 270.0);
        const EntityPtr a = suggested("A", 10, 5);
        register_entity(index, other);
        register_entity(index, a);
        register_entity(index, b);
        register_entity(index, a); // twice: still one footprint afterwards
        const LabelState sa = state_of(*a);
        const LabelState sb = state_of(*b);
        detail::backtrack_test_hook() = [&](detail::BacktrackStage stage, std::size_t count) {
            if (stage == c.stage && count == c.count) {
                throw std::runtime_error("forced");
            }
        };
        EXPECT_THROW(
            try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "RIIIa", 1.0),
            std::runtime_error)
            << c.note;
        detail::backtrack_test_hook() = {};
        EXPECT_EQ(state_of(*a), sa) << c.note;
        EXPECT_EQ(state_of(*b), sb) << c.note;
        EXPECT_EQ(index.owners().size(), 3u) << c.note;
        EXPECT_EQ(index.owners()[0].get(), other.get()) << c.note;
        expect_one_footprint_where_it_stands(index, other, c.note);
        expect_one_footprint_where_it_stands(index, a, c.note);
        expect_one_footprint_where_it_stands(index, b, c.note);
        EXPECT_TRUE(index.footprints()[positions_of(index, b)[0]].equals(
            label_footprint(6, 5, "B", 1.0, {270.0})))
            << c.note;
        // The index is whole again: the same call now succeeds.
        EXPECT_TRUE(
            try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "RIIIa", 1.0))
            << c.note;
    }
}

TEST_F(landuse_backtracking, the_hook_sees_each_stage) {
    LabelCollisionIndex index;
    register_entity(index, suggested("B", 6, 5));
    register_entity(index, suggested("A", 10, 5));
    std::vector<std::pair<detail::BacktrackStage, std::size_t>> seen;
    detail::backtrack_test_hook() = [&](detail::BacktrackStage stage, std::size_t count) {
        seen.emplace_back(stage, count);
    };
    ASSERT_TRUE(try_local_klasouzytek_suggestion_backtrack(index, polygon_20x10(), "R", 1.0));
    const std::vector<std::pair<detail::BacktrackStage, std::size_t>> expected{
        {detail::BacktrackStage::lifted, 2},
        {detail::BacktrackStage::applied, 1},
        {detail::BacktrackStage::applied, 2}};
    EXPECT_EQ(seen, expected);
}

// --- the score of an arrangement ----------------------------------------------------------

LocalLabelCandidate at(double x, double y, double rotation) {
    return LocalLabelCandidate{{x, y}, rotation, 1.0, label_footprint(x, y, "R", 1.0, {rotation})};
}

/// The positions of an arrangement (the candidates are move-only).
std::vector<LocalLabelCandidate> positions(LocalLabelCandidate first,
                                           std::optional<LocalLabelCandidate> second = {}) {
    std::vector<LocalLabelCandidate> all;
    all.push_back(std::move(first));
    if (second) {
        all.push_back(std::move(*second));
    }
    return all;
}

detail::BacktrackScore score(double gap, const std::vector<LocalLabelCandidate>& positions) {
    std::vector<const LocalLabelCandidate*> pointers;
    for (const LocalLabelCandidate& position : positions) {
        pointers.push_back(&position);
    }
    return detail::backtrack_arrangement_score(gap, pointers);
}

TEST_F(landuse_backtracking, score_ties_at_their_rounding) {
    const std::vector<LocalLabelCandidate> upright = positions(at(5, 5, 0.0), at(1, 1, 0.0));
    const std::vector<LocalLabelCandidate> turned = positions(at(0, 0, 10.0), at(0, 0, 0.0));
    struct Case {
        const char* note;
        double gap_upright;
        double gap_turned;
        bool upright_wins;
        bool turned_wins;
    };
    const Case cases[] = {
        // Gaps equal to 12 decimals: the smaller rotation sum wins.
        {"equal gaps", 2.0, 2.0, true, false},
        {"gaps apart by 4e-13", 2.0, 2.0000000000004, true, false},
        {"gaps apart by 6e-13 (rounds to the next step)", 2.0, 2.0000000000006, false, true},
        {"a larger gap beats the rotations", 2.0, 2.1, false, true},
        {"the upright gap larger", 2.1, 2.0, true, false},
    };
    for (const Case& c : cases) {
        const auto a = score(c.gap_upright, upright);
        const auto b = score(c.gap_turned, turned);
        EXPECT_EQ(a < b, c.upright_wins) << c.note;
        EXPECT_EQ(b < a, c.turned_wins) << c.note;
    }
    // Rotation sums count absolute angles and tie at 9 decimals; then the
    // positions decide: new label x, y, rotation, then the lifted labels'.
    struct Order {
        const char* note;
        std::vector<LocalLabelCandidate> first;
        std::vector<LocalLabelCandidate> second;
        bool first_wins;
    };
    std::vector<Order> orders;
    orders.reserve(6);
    orders.push_back(Order{"-30 and 30 sum alike, smaller x first", {}, {}, true});
    orders.back().first.push_back(at(1, 9, -30.0));
    orders.back().second.push_back(at(2, 0, 30.0));
    orders.push_back(Order{"sums apart by 4e-10 tie", {}, {}, true});
    orders.back().first.push_back(at(1, 0, 10.0000000004));
    orders.back().second.push_back(at(2, 0, 10.0));
    orders.push_back(Order{"sums apart by 6e-10 do not", {}, {}, false});
    orders.back().first.push_back(at(1, 0, 10.0000000006));
    orders.back().second.push_back(at(2, 0, 10.0));
    orders.push_back(Order{"equal x: the smaller y", {}, {}, false});
    orders.back().first.push_back(at(1, 3, 0.0));
    orders.back().second.push_back(at(1, 2, 0.0));
    orders.push_back(Order{"x equal to 9 decimals: y decides", {}, {}, true});
    orders.back().first.push_back(at(1.0000000004, 2, 0.0));
    orders.back().second.push_back(at(1.0, 3, 0.0));
    orders.push_back(Order{"the new label equal: the lifted label decides", {}, {}, true});
    orders.back().first = positions(at(1, 1, 0.0), at(4, 1, 0.0));
    orders.back().second = positions(at(1, 1, 0.0), at(5, 0, 0.0));
    for (const Order& o : orders) {
        const auto a = score(3.0, o.first);
        const auto b = score(3.0, o.second);
        EXPECT_EQ(a < b, o.first_wins) << o.note;
        EXPECT_EQ(b < a, !o.first_wins) << o.note;
    }
    // An equal score is not better: the arrangement found first stays.
    EXPECT_FALSE(score(3.0, upright) < score(3.0, upright));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
