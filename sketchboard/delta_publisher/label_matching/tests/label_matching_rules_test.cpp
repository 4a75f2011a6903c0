// The batch label matching pinned on its first pass: objects whose expected
// text a label carries are served, group by group in the order first seen,
// before any other object, and inside such a group geometry alone decides.

#include <string>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using label_matching_rules = ModuleTest;

EntityPtr parcel(const std::string& local_id, PointList points, const char* shown) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = "EGDE";
    ent->gml_local_id = local_id;
    ent->gml_status = "modified";
    ent->is_closed = true;
    ent->points = std::move(points);
    ent->gml_attributes = Value::map({{"identyfikator", Value(shown)}});
    return ent;
}

EntityPtr text(const char* shown, double x, double y) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->gml_code = "EGDE";
    ent->text_content = shown;
    ent->points = {{x, y}};
    ent->gml_attributes = Value::map();
    return ent;
}

const PointList kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

} // namespace

TEST_F(label_matching_rules, the_first_pass_serves_text_groups_in_order_before_the_best_score) {
    // "0001.12" reaches the label 12 by its last token, "12" by equal text. Scored
    // together the equal text would win; the first pass gives the label to the
    // group met first.
    const auto by_token = parcel("a", kSquare, "0001.12");
    const auto by_text = parcel("b", kSquare, "12");
    const auto label = text("12", 5, 5);
    ASSERT_EQ(dpd::prepare_label_match_info(by_token)->expected_label_text, "0001.12");
    struct Case {
        const char* note;
        EntityPtr first;
        EntityPtr second;
    };
    const Case cases[] = {{"token group first", by_token, by_text},
                          {"text group first", by_text, by_token}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto assigned = dpd::preassign_current_label_entities(
            {{c.first, std::nullopt, std::nullopt}, {c.second, std::nullopt, std::nullopt}},
            {label});
        ASSERT_EQ(assigned.size(), 1u);
        EXPECT_EQ(assigned.at(c.first.get()), label);
        EXPECT_EQ(assigned.count(c.second.get()), 0u);
    }
}

TEST_F(label_matching_rules, inside_a_text_group_the_nearer_label_wins_over_the_equal_text) {
    // Both labels carry the expected text (one as its last token); the one
    // nearer the middle of the parcel is taken.
    const auto target = parcel("a", kSquare, "0001.12");
    const auto near = text("12", 5, 5);
    const auto far = text("0001.12", 9, 9);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "far label listed first" : "near label listed first");
        const EntityList labels = reversed ? EntityList{far, near} : EntityList{near, far};
        const auto assigned =
            dpd::preassign_current_label_entities({{target, std::nullopt, std::nullopt}}, labels);
        ASSERT_EQ(assigned.size(), 1u);
        EXPECT_EQ(assigned.at(target.get()), near);
    }
}

TEST_F(label_matching_rules, a_label_reading_as_a_height_at_its_own_decimals_is_its_label) {
    struct Case {
        const char* text;
        bool reads;
    };
    for (const Case& c : {Case{"154.36", true}, Case{"154,36", true}, Case{"154.4", true},
                          Case{"154", true}, Case{"154.360", true}, Case{"154.37", false},
                          Case{"154.3", false}, Case{"154.361", false}, Case{"-154.36", false},
                          Case{"154.36 m", false}, Case{"gn 32", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dpd::label_reads_as_height(*text(c.text, 0, 0), {152.1, 154.36}), c.reads);
    }
    EXPECT_FALSE(dpd::label_reads_as_height(*text("154.36", 0, 0), {}));

    // A new height point drawn without a link: its label stands within 5 m of it.
    auto point = kal::host::sheet_items::make_entity();
    point->entity_type = "CIRCLE";
    point->gml_code = "GES_Rzedna";
    point->gml_status = "new";
    point->points = {{100.0, 200.0}};
    point->gml_attributes = Value::map({{"rzedna", Value("154.36")}});
    const auto info = dpd::prepare_label_match_info(point);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->expected_label_text, "");
    EXPECT_EQ(info->heights, std::vector<double>{154.36});
    const auto drawn = [](const char* shown, double x, double y) {
        auto label = text(shown, x, y);
        label->gml_code = "GES_Rzedna_OPIS";
        label->gml_status = "new";
        return label;
    };
    EXPECT_TRUE(dpd::label_can_represent_exported_entity(*info, *drawn("154.36", 103, 204)));
    EXPECT_FALSE(dpd::label_can_represent_exported_entity(*info, *drawn("154.36", 103, 204.01)));
    EXPECT_FALSE(dpd::label_can_represent_exported_entity(*info, *drawn("154.19", 101, 201)));
    const auto assigned = dpd::preassign_current_label_entities(
        {{point, std::nullopt, std::nullopt}},
        {drawn("154.19", 101, 201), drawn("154.4", 101, 201)});
    ASSERT_EQ(assigned.count(point.get()), 1u);
    EXPECT_EQ(assigned.at(point.get())->text_content, "154.4");
}
