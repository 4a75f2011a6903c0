/*
 * Checks how merge_colocated_gesut_rzedne() joins a point that carries only a top height with one
 * that carries only a bottom height. Small builders make GES_Rzedna records with a position, a set
 * of parent keys and one of the heights, and the table tests compare how many records disappear
 * from the list. The remaining checks look at the surviving top, which takes over the bottom's
 * height, label and links. Records are held by shared pointer and the merge changes them in place,
 * so a test sees the result on the pointers it kept.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/gesut_links.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

// Holds no importer: the tests create one for each merge, so that many cases can run in one test.
class rzedna_merge : public testing::StandinTest {};

// Sets neither height, so a caller decides whether the point is a top or a bottom. `at` is
// northing, then easting. The keys are stored as given, with their order and duplicates, which
// lets a test check that they are compared as a set.
GMLObjectPtr point(const std::string& id, Point at, std::vector<std::string> keys) {
    auto p = GMLObject::make("GES_Rzedna");
    p->gml_id = id;
    p->coordinates = {at};
    ValueList items;
    for (const auto& key : keys) {
        items.emplace_back(key);
    }
    p->attributes.set("_presentation_parent_keys", Value::list(std::move(items)));
    return p;
}

// The default key "A" is the same as in bottom(), so points built without keys belong to one
// parent set and may pair.
GMLObjectPtr top(const std::string& id, Point at, std::vector<std::string> keys = {"A"}) {
    auto p = point(id, at, std::move(keys));
    p->set_field("rzedna_gory", Value(101.0));
    return p;
}

GMLObjectPtr bottom(const std::string& id, Point at, std::vector<std::string> keys = {"A"}) {
    auto p = point(id, at, std::move(keys));
    p->set_field("rzedna_dolu", Value(99.0));
    return p;
}

// One presentation with one label. A bar in the text separates its values, so "1|2" holds two.
Value labelled(const std::string& text) {
    return Value::list(
        {Value::map({{"labels", Value::list({Value::map({{"text", Value(text)}})})}})});
}

// The number of records the merge took out of the list: two in and one left gives 1. Only the
// pointers are copied, so the merge still changes the caller's records.
std::size_t merged_count(const ObjectList& objects) {
    RORIZUImporter importer;
    importer.objects = objects;
    merge_colocated_gesut_rzedne(importer);
    return objects.size() - importer.objects.size();
}

TEST_F(rzedna_merge, pairs_in_one_placement_cell_and_state_merge) {
    struct Case {
        const char* name;
        ObjectList objects;
        std::size_t merged;
    };
    auto deleted_top = top("t", {0, 100.001});
    deleted_top->koniec_obiekt = "2020";
    auto deleted_bottom = bottom("b", {0, 100.004});
    deleted_bottom->koniec_obiekt = "2020";
    auto other_deleted = bottom("b2", {0, 100.004});
    other_deleted->koniec_obiekt = "2021";
    auto both = top("both", {0, 100.001});
    both->set_field("rzedna_dolu", Value(98.0));
    // The rounded cell decides, not the distance: 100.001 and 100.004 both fall in 100.00, whereas
    // 100.004 and 100.006 are closer but fall in 100.00 and 100.01. A point with both heights is
    // no partner for a bottom, {"A", "B"} equals {"B", "A", "A"}, and two empty key sets do not
    // count as a match.
    const Case cases[] = {
        {"rounded cells agree", {top("t", {0, 100.001}), bottom("b", {0, 100.004})}, 1},
        {"cells differ", {top("t", {0, 100.004}), bottom("b", {0, 100.006})}, 0},
        {"current and deleted", {top("t", {0, 100.001}), deleted_bottom}, 0},
        {"both deleted alike", {deleted_top, deleted_bottom}, 1},
        {"deleted differently", {deleted_top, other_deleted}, 0},
        {"top and bottom in one point", {both, bottom("b", {0, 100.001})}, 0},
        {"two tops, one key set", {top("t1", {0, 1}), top("t2", {0, 1}), bottom("b", {0, 1})}, 0},
        {"key sets as sets",
         {top("t", {0, 1}, {"A", "B"}), bottom("b", {0, 1}, {"B", "A", "A"})},
         1},
        {"top without keys", {top("t", {0, 1}, {}), bottom("b", {0, 1}, {})}, 0},
        {"single point", {top("t", {0, 1})}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merged_count(c.objects), c.merged);
    }
}

TEST_F(rzedna_merge, placement_cells_round_the_exact_value_to_hundredths_ties_to_even) {
    // Eastings of a top-only and a bottom-only point; northing 0.  The cell
    // rounds the double itself (2.675 is stored just below 2.675), not its
    // shortest text nor a product with 100, and an exact tie goes to the
    // even hundredth.
    struct Case {
        double top_at;
        double bottom_at;
        std::size_t merged;
    };
    // 0.125 and 0.375 are exact in binary and hence true ties. For 2.675 a product with 100 would
    // give 267.5 and round to 268, while the stored value lies below the tie and belongs to 2.67.
    // The double for -0.005 lies just beyond its tie and goes to -0.01.
    const Case cases[] = {
        {0.12499999, 0.12, 1},                        // just below the tie
        {0.125, 0.12, 1},                             // exact tie: to the even 0.12
        {0.125, 0.13, 0},      {0.12500001, 0.13, 1}, // just above the tie
        {0.12500001, 0.12, 0}, {0.375, 0.38, 1},      // exact tie: to the even 0.38
        {0.375, 0.37, 0},      {2.675, 2.67, 1},      // the double lies below 2.675
        {2.675, 2.68, 0},      {0.015, 0.01, 1},      // likewise below 0.015
        {0.015, 0.02, 0},      {-0.001, 0.0, 1},      // -0.0 and 0.0 are one cell
        {-0.005, -0.01, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.top_at) + " / " + std::to_string(c.bottom_at));
        // Both runs build their points anew, because a merge gives the top a bottom height and it
        // would no longer be a top only.
        EXPECT_EQ(merged_count({top("t", {0, c.top_at}), bottom("b", {0, c.bottom_at})}), c.merged);
        // The northing rounds by the same rule.
        EXPECT_EQ(merged_count({top("t", {c.top_at, 0}), bottom("b", {c.bottom_at, 0})}), c.merged);
    }
}

TEST_F(rzedna_merge, a_top_merges_only_with_the_one_bottom_of_its_parent_key_set) {
    struct Case {
        const char* name;
        ObjectList objects;
        std::size_t merged;
    };
    // Within a cell, each key set is judged by itself and merges only if it holds exactly one top
    // and one bottom. Two bottoms for one top are ambiguous, so nothing merges. In the last case
    // set A has two bottoms and set B has none, which gives 0.
    const Case cases[] = {
        {"one top, one bottom", {top("t", {0, 1}), bottom("b", {0, 1})}, 1},
        {"one top, two bottoms of its set",
         {top("t", {0, 1}), bottom("b1", {0, 1}), bottom("b2", {0, 1})},
         0},
        {"one top, one bottom of its set and one of another",
         {top("t", {0, 1}), bottom("b1", {0, 1}, {"B"}), bottom("b2", {0, 1})},
         1},
        {"two tops of one set, one bottom",
         {top("t1", {0, 1}), top("t2", {0, 1}), bottom("b", {0, 1})},
         0},
        {"two tops of two sets, a bottom for each",
         {top("t1", {0, 1}, {"A"}), top("t2", {0, 1}, {"B"}), bottom("b1", {0, 1}, {"B"}),
          bottom("b2", {0, 1}, {"A"})},
         2},
        {"two tops of two sets, two bottoms of one",
         {top("t1", {0, 1}, {"A"}), top("t2", {0, 1}, {"B"}), bottom("b1", {0, 1}, {"A"}),
          bottom("b2", {0, 1}, {"A"})},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merged_count(c.objects), c.merged);
    }

    // Which bottom leaves: the one of the top's own set.
    RORIZUImporter importer;
    auto t = top("t", {0, 1});
    auto other = bottom("other", {0, 1}, {"B"});
    auto mine = bottom("mine", {0, 1});
    // The bottom of the other set stands first, so a merge that took the nearest entry in the list
    // would pick the wrong one.
    importer.objects = {t, other, mine};
    merge_colocated_gesut_rzedne(importer);
    EXPECT_EQ(importer.objects, (ObjectList{t, other}));
    EXPECT_EQ(t->attributes["presentation_owner_gml_ids"],
              Value::list({Value("t"), Value("mine")}));
}

TEST_F(rzedna_merge, labels_decide_whether_and_how_a_pair_merges) {
    struct Case {
        const char* name;
        Value top_presentations;
        Value bottom_presentations;
        bool top_flag;
        bool bottom_flag;
        std::size_t merged;
    };
    // Labels on both sides prevent the merge, and so do two label flags without any stored
    // presentation. A label on the bottom alone is accepted when it holds two values: "1|2"
    // passes, "118.20" has one value and "1||2" has an empty one between.
    const Case cases[] = {
        {"labels on both", labelled("1|2"), labelled("3|4"), false, false, 0},
        {"both carried a label", Value(), Value(), true, true, 0},
        {"bottom label with two values", Value(), labelled("1|2"), false, true, 1},
        {"single value", Value(), labelled("118.20"), false, false, 0},
        {"empty line between values", Value(), labelled("1||2"), false, false, 0},
        {"no label at all", Value(), Value(), false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = top("t", {0, 1});
        auto b = bottom("b", {0, 1});
        // A none in the table leaves the field unset instead of storing a none in it.
        if (!c.top_presentations.is_none()) {
            t->set_field("presentations", c.top_presentations);
        }
        if (!c.bottom_presentations.is_none()) {
            b->set_field("presentations", c.bottom_presentations);
        }
        t->set_field("source_pg_has_etykieta", Value(c.top_flag));
        b->set_field("source_pg_has_etykieta", Value(c.bottom_flag));
        EXPECT_EQ(merged_count({t, b}), c.merged);
    }
}

TEST_F(rzedna_merge, the_top_takes_the_bottom_value_presentations_and_links) {
    RORIZUImporter importer;
    auto t = top("T", {0, 1});
    t->set_field("linked_parent_network_codes", Value::list({Value("w")}));
    t->set_field("linked_parent_local_ids", Value::list({Value("P1")}));
    auto b = bottom("B", {0, 1});
    b->set_field("rzedna_dolu", Value(118.2));
    // Differs from rzedna_dolu on purpose: the top must end with 118.2 in both fields, so
    // rzedna_dolu takes precedence.
    b->set_field("rzedna_dna", Value(117.9));
    b->set_field("presentations", labelled("1|2"));
    b->set_field("label_position", point_to_value({5, 6}));
    b->set_field("linked_parent_network_codes", Value::list({Value("k"), Value("w")}));
    b->set_field("linked_parent_local_ids", Value::list({Value("P2"), Value("P1")}));
    // Stands between the pair to show that the other records keep their place when the bottom is
    // removed.
    auto unrelated = GMLObject::make("GES_PrzewodGazowy");
    importer.objects = {t, unrelated, b};

    merge_colocated_gesut_rzedne(importer);

    ASSERT_EQ(importer.objects.size(), 2u);
    EXPECT_EQ(importer.objects[0], t);
    EXPECT_EQ(importer.objects[1], unrelated);
    EXPECT_EQ(t->get_field("rzedna_dolu"), Value(118.2));
    EXPECT_EQ(t->get_field("rzedna_dna"), Value(118.2));
    EXPECT_EQ(t->attributes["presentation_owner_gml_ids"], Value::list({Value("T"), Value("B")}));
    // Names the record that the bottom height came from, which is B alone, while the owner list
    // above holds both ids.
    EXPECT_EQ(t->attributes["presentation_value_owner_gml_ids"]["bottom"],
              Value::list({Value("B")}));
    EXPECT_EQ(t->get_field("presentations"), labelled("1|2"));
    EXPECT_EQ(t->get_field("label_text"), Value("1|2"));
    EXPECT_EQ(t->get_field("label_position"), point_to_value({5, 6}));
    // The top's own entries come first, then those of the bottom that are new: {w} and {k, w} give
    // {w, k}. The field and the attribute both receive the joined list.
    EXPECT_EQ(t->get_field("linked_parent_network_codes"), Value::list({Value("w"), Value("k")}));
    EXPECT_EQ(t->attributes["linked_parent_network_codes"], Value::list({Value("w"), Value("k")}));
    EXPECT_EQ(t->get_field("linked_parent_local_ids"), Value::list({Value("P1"), Value("P2")}));

    // Only rzedna_dna on the bottom: both values take it.
    RORIZUImporter second;
    auto t2 = top("T2", {0, 1});
    // Built with point() so that rzedna_dolu is absent; rzedna_dna alone is enough to make the
    // record a bottom.
    auto b2 = point("B2", {0, 1}, {"A"});
    b2->set_field("rzedna_dna", Value(117.9));
    second.objects = {t2, b2};
    merge_colocated_gesut_rzedne(second);
    EXPECT_EQ(t2->get_field("rzedna_dolu"), Value(117.9));
    EXPECT_EQ(t2->get_field("rzedna_dna"), Value(117.9));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
