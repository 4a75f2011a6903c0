// Deleted register lines redrawn as fragments, and their labels moved to
// the one fragment that holds each of them.

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using split_originals = ModuleTest;

namespace {

EntityPtr line(const std::string& id, const std::string& status, PointList points,
               const std::string& code = "OTOG") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_local_id = id;
    ent->gml_status = status;
    ent->points = std::move(points);
    return ent;
}

// The link attributes and the source label id are there to be dropped when the label gets a new
// parent; "keep" is there to show that unrelated attributes survive.
EntityPtr label(const std::string& parent, double x, double y) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->gml_code = "OTOG";
    ent->points = {{x, y}};
    ent->gml_attributes = Value::map({{"label_parent_local_id", Value(parent)},
                                      {"label_parent_gml_id", Value("NS_" + parent + "_1")},
                                      {"label_parent_version_id", Value("1")},
                                      {"_source_label_id", Value("PG_1")},
                                      {"keep", Value(1)}});
    return ent;
}

} // namespace

// A deleted line counts as split when at least two new fragments of the same code lie on its path
// and together cover 90 % of its length.
TEST_F(split_originals, a_line_is_split_when_its_fragments_cover_ninety_percent) {
    const auto original = line("o", "deleted", {{0, 0}, {100, 0}});
    struct Case {
        const char* note;
        EntityList fragments;
        bool split;
    };
    // The 90 % case adds 45 + 45 of 100 and also draws one fragment 0.15 m off the path, which is
    // still accepted; 44 + 45 falls short. In the last two cases one of the fragments does not
    // qualify, which leaves a single one, and that is not a split whatever it covers.
    const Case cases[] = {
        {"one fragment along the whole path", {line("a", "new", {{0, 0}, {100, 0}})}, false},
        {"two fragments, 90 %",
         {line("a", "new", {{0, 0.15}, {45, 0.15}}), line("b", "new", {{55, 0}, {100, 0}})},
         true},
        {"two fragments, 89 %",
         {line("a", "new", {{0, 0}, {44, 0}}), line("b", "new", {{55, 0}, {100, 0}})},
         false},
        {"a vertex 0.16 m off",
         {line("a", "new", {{0, 0}, {30, 0.16}, {50, 0}}), line("b", "new", {{50, 0}, {100, 0}})},
         false},
        {"other code",
         {line("a", "new", {{0, 0}, {50, 0}}), line("b", "new", {{50, 0}, {100, 0}}, "OTZT")},
         false},
        {"fragments not new by their own status",
         {line("a", "modified", {{0, 0}, {50, 0}}), line("b", "new", {{50, 0}, {100, 0}})},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EntityList all = c.fragments;
        // The original is part of the searched list, as it is in a real drawing, and must not
        // count as its own fragment.
        all.push_back(original);
        EXPECT_EQ(dpd::looks_like_split_closed_original(*original, all), c.split);
    }
    // Measured on the register points when the line was moved.
    auto moved = line("o", "deleted", {{0, 50}, {100, 50}});
    moved->gml_original_points = {{0, 0}, {100, 0}};
    const EntityList halves = {line("a", "new", {{0, 0}, {50, 0}}),
                               line("b", "new", {{50, 0}, {100, 0}}), moved};
    EXPECT_TRUE(dpd::looks_like_split_closed_original(*moved, halves));
    // The closing side of a closed polyline is not on its path.
    auto ring = line("r", "deleted", {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ring->is_closed = true;
    const EntityList sides = {line("a", "new", {{0, 0}, {100, 0}, {100, 100}}),
                              line("b", "new", {{100, 100}, {0, 100}}),
                              line("c", "new", {{0, 100}, {0, 50}, {0, 0}}), ring};
    EXPECT_TRUE(dpd::looks_like_split_closed_original(*ring, sides));
    EXPECT_FALSE(dpd::fragment_lies_on_source_path({{0, 100}, {0, 50}, {0, 0}}, ring->points));
    // Without a lokalnyId no label could be traced to the original, so it is refused although the
    // fragments fit.
    auto anonymous = line("", "deleted", {{0, 0}, {100, 0}});
    EXPECT_FALSE(dpd::looks_like_split_closed_original(*anonymous, halves));
    // The entity type is checked as well: an arc with the same two points is not taken for a split
    // line.
    auto arc = line("o", "deleted", {{0, 0}, {100, 0}});
    arc->entity_type = "ARC";
    EXPECT_FALSE(dpd::looks_like_split_closed_original(*arc, halves));
    EXPECT_DOUBLE_EQ(dpd::path_length_xy({{0, 0}, {3, 4}, {3, 0}}), 9.0);
    EXPECT_DOUBLE_EQ(dpd::path_length_xy({{1, 1}}), 0.0);
}

TEST_F(split_originals, the_lokalny_id_of_an_original_is_read_trimmed) {
    // The fragments have no id here, which does not stop them from counting towards the split.
    const auto a = line("", "new", {{0, 0}, {50, 0}});
    const auto b = line("", "new", {{50, 0}, {100, 0}});
    // Blanks of every kind the host language strips, the no-break and the
    // ideographic space included, are no identity.
    for (const char* blank : {" ", "\t\n", "\u00a0", "\u3000"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(blank)));
        const auto original = line(blank, "deleted", {{0, 0}, {100, 0}});
        EXPECT_FALSE(dpd::looks_like_split_closed_original(*original, {original, a, b}));
        const auto padded = line(std::string(blank) + "o" + blank, "deleted", {{0, 0}, {100, 0}});
        EXPECT_TRUE(dpd::looks_like_split_closed_original(*padded, {padded, a, b}));
        // A padded identity still finds the labels of its trimmed one.
        const auto fragment = line(std::string(blank) + "f", "new", {{0, 0}, {50, 0}});
        // Parent id, original id and fragment id are each padded differently; the link written
        // back is the trimmed "f".
        const auto near = label(std::string("o") + blank, 20, 0.4);
        const auto relinked = dpd::relink_split_original_labels({padded, fragment, b}, {near});
        EXPECT_EQ(relinked[0]->gml_attributes.get_or("label_parent_local_id"), Value("f"));
    }
}

// Moving a label needs exactly one free fragment within 0.5 m. The result keeps the order of the
// input, and a label that does not move comes back as the same pointer, which is what the
// comparisons below rely on.
TEST_F(split_originals, labels_move_to_the_one_fragment_that_holds_them) {
    const auto original = line("o", "deleted", {{0, 0}, {100, 0}});
    const auto a = line("a", "new", {{0, 0}, {50, 0}});
    const auto b = line("b", "new", {{50, 0}, {100, 0}});
    const EntityList entities = {original, a, b};
    const auto near_a = label("o", 20, 0.4);
    const auto at_split = label("o", 50, 0.4);
    const auto other = label("x", 20, 0.4);
    const auto second_near_a = label("o", 30, 0.5);
    const auto result =
        dpd::relink_split_original_labels(entities, {at_split, near_a, other, second_near_a});
    ASSERT_EQ(result.size(), 4u);
    // At the split point it stands 0.4 m from both fragments: never guessed.
    EXPECT_EQ(result[0], at_split);
    // A moved label is a new entity. The input must stay unchanged, since the caller's drawing
    // still holds it.
    ASSERT_NE(result[1], near_a);
    EXPECT_EQ(result[1]->gml_attributes,
              Value::map({{"label_parent_local_id", Value("a")}, {"keep", Value(1)}}));
    EXPECT_EQ(near_a->gml_attributes.get_or("label_parent_local_id"), Value("o"));
    EXPECT_EQ(result[2], other);
    // Fragment a is taken now; b lies 20 m away.
    EXPECT_EQ(result[3], second_near_a);

    // 0.5 m is still near; 0.51 m is not.
    EXPECT_NE(dpd::relink_split_original_labels(entities, {label("o", 20, 0.5)})[0]
                  ->gml_attributes.get_or("label_parent_local_id"),
              Value("o"));
    const auto too_far = label("o", 20, 0.51);
    EXPECT_EQ(dpd::relink_split_original_labels(entities, {too_far})[0], too_far);
    // A fragment some label already names gets no label of the original.
    const auto names_a = label("a", 90, 90);
    EXPECT_EQ(dpd::relink_split_original_labels(entities, {near_a, names_a})[0], near_a);
}

TEST_F(split_originals, closed_fragments_marks_and_overrides) {
    auto original = line("o", "deleted", {{0, 0}, {10, 0}});
    // The mark replaces the geometric test: a single closed fragment would not pass as a split by
    // coverage.
    original->gml_attributes = Value::map({{"_split_closed_original", Value(true)}});
    auto lot = line("c", "new", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    lot->is_closed = true;
    // For a closed fragment being inside decides, not distance: this point is 0.2 m from the edge
    // but outside and is refused, while (5, 5) is 5 m from every side and is accepted.
    const auto outside = label("o", 10.2, 5);
    EXPECT_EQ(dpd::relink_split_original_labels({original, lot}, {outside})[0], outside);
    const auto inside = label("o", 5, 5);
    EXPECT_NE(dpd::relink_split_original_labels({original, lot}, {inside})[0], inside);

    // An override turns an entity into a fragment for the labels.
    auto kept = line("k", "modified", {{0, 0}, {10, 0}});
    // Overrides are keyed by the entity's address, so they apply to this very object and not to a
    // copy of it. The entity's own status stays "modified".
    const dpd::StatusOverrides overrides = {{kept.get(), "new"}};
    const auto near = label("o", 5, 0.3);
    EXPECT_EQ(dpd::relink_split_original_labels({original, kept}, {near})[0], near);
    EXPECT_NE(dpd::relink_split_original_labels({original, kept}, {near}, &overrides)[0], near);
    // No split original: the labels unchanged.
    const auto unchanged = dpd::relink_split_original_labels({lot}, {near});
    EXPECT_EQ(unchanged, (EntityList{near}));
}
