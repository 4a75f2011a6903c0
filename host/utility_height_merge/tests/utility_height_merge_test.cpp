// Reconciliation of a new elevation point drawn over the register point of
// the same parent.

#include <string>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"

namespace uhm = kal::host::utility_height_merge;
using kal::Value;
using kal::host::sheet_items::EntityPtr;
using EntityList = std::vector<EntityPtr>;

namespace {

// The defaults put each point at (10, 20), so two points built without an x coincide and count as
// the same point. The parents become the point's side of the link, linked_parent_local_ids.
EntityPtr height(const char* local, const char* status, std::vector<const char*> parents,
                 double x = 10.0) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "POINT";
    ent->gml_code = "SURZ";
    ent->gml_local_id = local;
    ent->gml_status = status;
    ent->points = {{x, 20.0}};
    kal::ValueList ids;
    for (const char* id : parents) {
        ids.emplace_back(id);
    }
    ent->gml_attributes.set("linked_parent_local_ids", Value::list(std::move(ids)));
    return ent;
}

// Holds the parent's side of the link. A merge needs exactly one id in this list, so the number of
// heights passed decides whether the parent is considered at all.
EntityPtr parent(const char* local, std::vector<const char*> heights) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = "SUGA";
    ent->gml_local_id = local;
    ent->gml_status = "from_gml";
    kal::ValueList ids;
    for (const char* id : heights) {
        ids.emplace_back(id);
    }
    ent->gml_attributes.set("linked_rzedna_local_ids", Value::list(std::move(ids)));
    return ent;
}

// Shares the code SURZ with the points but is a TEXT, so it is never gathered as an elevation
// point; only the final redirect pass touches it.
EntityPtr label(const char* parent_local, const char* parent_gml_id) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->gml_code = "SURZ";
    ent->gml_attributes.set("label_parent_local_id", Value(parent_local));
    ent->gml_attributes.set("label_parent_gml_id", Value(parent_gml_id));
    return ent;
}

std::string text_attr(const EntityPtr& ent, const char* key) {
    return kal::py::py_str(ent->gml_attributes.get_or(key));
}

} // namespace

// Follows one merge through each kind of reference to the new point: the parent's id list, both
// label fields and the owner of a decoration.
TEST(utility_height_merge,
     a_new_point_over_the_register_point_of_its_parent_becomes_its_new_version) {
    auto old_point = height("R7", "from_gml", {"P1"});
    old_point->gml_attributes.set("rzedna", Value(101.0));
    old_point->gml_attributes.set("zrodlo", Value("O"));
    // One centimetre from the register point: inside the tolerance, yet different enough for the
    // comparison of points below to show that the position was taken over.
    auto fresh = height("N1", "new", {"P1"}, 10.01);
    fresh->gml_attributes.set("rzedna", Value(101.5));
    fresh->gml_geometry = "point";
    auto conduit = parent("P1", {"N1"});
    auto caption = label("N1", "#PL.NS_N1_2024-01-01T10-00-00");
    auto mark = kal::host::sheet_items::make_entity();
    mark->is_decoration = true;
    mark->decoration_of = fresh;
    const EntityList entities = {old_point, fresh, conduit, caption, mark};
    // Copied before the call. The check on it below fails if the merge writes through storage
    // shared with this copy instead of giving the point a new map.
    const Value old_attrs_before = old_point->gml_attributes;

    const auto [result, warnings, errors] = uhm::reconcile_gesut_rzedna_replacements(entities);
    // The new point is gone and the rest keep their order. The merge changes the entities
    // themselves, so the checks below read them through the pointers made above.
    EXPECT_EQ(result, (EntityList{old_point, conduit, caption, mark}));
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0],
              "GESUT: scalono nowa GES_Rzedna lokalnyId=N1 z obiektem zasobowym lokalnyId=R7 dla "
              "rodzica lokalnyId=P1.");
    EXPECT_EQ(old_point->gml_status, "modified");
    EXPECT_TRUE(old_point->visible);
    EXPECT_EQ(old_point->gml_local_id, "R7");
    EXPECT_EQ(old_point->points, fresh->points);
    EXPECT_EQ(old_point->gml_geometry, "point");
    EXPECT_EQ(old_point->gml_attributes.get_or("rzedna"), Value(101.5));
    // Only the register point had this key, so it survives: the new attributes are laid over the
    // old ones and do not replace the whole map.
    EXPECT_EQ(text_attr(old_point, "zrodlo"), "O");
    EXPECT_EQ(kal::py::py_repr(old_point->gml_attributes.get_or("linked_parent_local_ids")),
              "['P1']");
    EXPECT_EQ(old_attrs_before.get_or("rzedna"), Value(101.0));
    EXPECT_EQ(kal::py::py_repr(conduit->gml_attributes.get_or("linked_rzedna_local_ids")),
              "['R7']");
    EXPECT_EQ(text_attr(caption, "label_parent_local_id"), "R7");
    EXPECT_EQ(text_attr(caption, "label_parent_gml_id"), "#PL.NS_R7_2024-01-01T10-00-00");
    EXPECT_EQ(mark->decoration_of.lock(), old_point);
}

TEST(utility_height_merge, a_short_lokalny_id_turns_only_the_lokalny_id_field_of_a_reference) {
    // Every occurrence of "12" used to be replaced, namespaces and times included.
    auto old_point = height("R7", "from_gml", {"P1"});
    // The lokalnyId "12" also occurs in the namespaces, versions and longer ids of the labels
    // below, where it must stay as it is.
    auto fresh = height("12", "new", {"P1"});
    auto conduit = parent("P1", {"12"});
    auto own = label("12", "PL.NS.12_12_2024-12-12T12-12-12");
    // The label's local id is "x", so this shows that the gml:id text is turned on its own,
    // whether or not label_parent_local_id matches.
    auto hashed = label("x", "#12");
    // The field here is "112", which contains "12" but does not equal it.
    auto other = label("x", "PL.NS.12_112_2024-12-12T12-12-12");
    // Without a version there is a single underscore, and the field runs from it to the end of the
    // text.
    auto pair = label("x", "PL.NS.12_12");
    const auto [result, warnings, errors] = uhm::reconcile_gesut_rzedna_replacements(
        {old_point, fresh, conduit, own, hashed, other, pair});
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(text_attr(own, "label_parent_gml_id"), "PL.NS.12_R7_2024-12-12T12-12-12");
    EXPECT_EQ(text_attr(own, "label_parent_local_id"), "R7");
    EXPECT_EQ(text_attr(hashed, "label_parent_gml_id"), "#R7");
    EXPECT_EQ(text_attr(other, "label_parent_gml_id"), "PL.NS.12_112_2024-12-12T12-12-12");
    EXPECT_EQ(text_attr(pair, "label_parent_gml_id"), "PL.NS.12_R7");
    // An empty id to look for matches nothing, so the text comes back as it was.
    EXPECT_EQ(uhm::redirect_gml_id_text("PL.NS_12_v", "", "R7"), "PL.NS_12_v");
}

TEST(utility_height_merge, the_same_point_tolerance_is_two_centimetres_inclusive) {
    struct Case {
        double x;
        bool merged;
    };
    // In double arithmetic 10.0 + 0.02 - 10.0 comes out a hair below 0.02, so the second case
    // passes the <= comparison, while 10.0201 lies clearly beyond it.
    for (const Case c :
         {Case{10.01, true}, Case{10.0 + 0.02, true}, Case{10.0201, false}, Case{10.03, false}}) {
        SCOPED_TRACE(c.x);
        auto old_point = height("R7", "from_gml", {"P1"}, 0.0);
        old_point->points = {{10.0, 20.0}};
        auto fresh = height("N1", "new", {"P1"});
        fresh->points = {{c.x, 20.0}};
        const auto [result, warnings, errors] =
            uhm::reconcile_gesut_rzedna_replacements({old_point, fresh, parent("P1", {"N1"})});
        // A merge gives one warning and drops the new point, leaving two of three entities. A
        // point too far away is still a stale candidate of the parent, so it gives an error and
        // all three stay.
        EXPECT_EQ(warnings.size(), c.merged ? 1U : 0U);
        EXPECT_EQ(errors.size(), c.merged ? 0U : 1U);
        EXPECT_EQ(result.size(), c.merged ? 2U : 3U);
    }
}

TEST(utility_height_merge, ambiguous_replacements_are_errors_and_merge_nothing) {
    struct Case {
        const char* note;
        EntityList entities;
        const char* error;
    };
    auto two_a = height("R1", "from_gml", {"P1"});
    // With no lokalnyId this point still counts as a stale candidate and appears as <brak> in the
    // message. Its status "modified" marks a register point just as "from_gml" does.
    auto two_b = height("", "modified", {"P1"});
    // Naming P2 as well rules out the merge even though the two points coincide, because a merged
    // point is linked to one parent only.
    auto second_parent_new = height("N1", "new", {"P1", "P2"});
    auto second_parent_old = height("R1", "supporting", {"P1", "P2"});
    const Case cases[] = {
        {"two stale candidates, one without lokalnyId",
         {two_a, two_b, height("N1", "new", {"P1"}), parent("P1", {"N1"})},
         "GESUT: niejednoznaczne zastapienie GES_Rzedna dla rodzica lokalnyId=P1; nowa=N1; "
         "stare=R1, <brak>."},
        {"the new point names a second parent",
         {height("R1", "from_gml", {"P1"}), second_parent_new, parent("P1", {"N1"})},
         "GESUT: niejednoznaczne zastapienie GES_Rzedna dla rodzica lokalnyId=P1; nowa=N1; "
         "stare=R1."},
        {"the register point names a second parent",
         {second_parent_old, height("N1", "new", {"P1"}), parent("P1", {"N1"})},
         "GESUT: niejednoznaczne zastapienie GES_Rzedna dla rodzica lokalnyId=P1; nowa=N1; "
         "stare=R1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto [result, warnings, errors] =
            uhm::reconcile_gesut_rzedna_replacements(c.entities);
        // The pointers are compared, so this checks that no entity was dropped, added or moved in
        // the list.
        EXPECT_EQ(result, c.entities);
        EXPECT_TRUE(warnings.empty());
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0], c.error);
    }
}

// The cases follow the silent exits of the reconciliation in order: not exactly one linked id, not
// exactly one point with that id, a current point that is not new, no stale candidate, and a
// candidate without a lokalnyId.
TEST(utility_height_merge, parents_that_cannot_be_reconciled_are_left_alone_silently) {
    struct Case {
        const char* note;
        EntityList entities;
    };
    const Case cases[] = {
        {"no elevation point listed",
         {height("R1", "from_gml", {"P1"}), height("N1", "new", {"P1"}), parent("P1", {})}},
        {"two listed",
         {height("R1", "from_gml", {"P1"}), height("N1", "new", {"P1"}),
          parent("P1", {"N1", "R1"})}},
        {"no indexed match", {height("R1", "from_gml", {"P1"}), parent("P1", {"N9"})}},
        {"two new points with one lokalnyId",
         {height("R1", "from_gml", {"P1"}), height("N1", "new", {"P1"}),
          height("N1", "new", {"P1"}), parent("P1", {"N1"})}},
        {"the current point is no new one",
         {height("R1", "from_gml", {"P1"}), height("N1", "modified", {"P1"}),
          parent("P1", {"N1"})}},
        {"no stale candidate", {height("N1", "new", {"P1"}), parent("P1", {"N1"})}},
        {"the only candidate has no lokalnyId",
         {height("", "from_gml", {"P1"}), height("N1", "new", {"P1"}), parent("P1", {"N1"})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto [result, warnings, errors] =
            uhm::reconcile_gesut_rzedna_replacements(c.entities);
        EXPECT_EQ(result, c.entities);
        EXPECT_TRUE(warnings.empty());
        EXPECT_TRUE(errors.empty());
    }
}
