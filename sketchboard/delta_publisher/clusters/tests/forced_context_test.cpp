// Building clusters and parcels forced into the export, and the supporting copy.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using forced_context = ModuleTest;

// The forced-context functions take their keys as a set value. A plain text value is refused with
// kal::TypeError, as forced_cluster_members_by_status checks, so tests build keys through this
// helper.
Value keys(std::initializer_list<const char*> texts) {
    kal::ValueList items;
    for (const char* text : texts) {
        items.push_back(Value(text));
    }
    return Value::set(std::move(items));
}

std::vector<std::string> statuses(const EntityList& entities) {
    std::vector<std::string> out;
    for (const auto& ent : entities) {
        out.push_back(ent->gml_status);
    }
    return out;
}

// The square gives the parcel an area; its forced key is the lokalnyId and the version joined by
// "|", as the parcel test below spells out.
EntityPtr parcel(const std::string& local_id, const std::string& status) {
    return egib("EGDE", local_id, status, square(0, 0, 10));
}

} // namespace

TEST_F(forced_context, supporting_copy_is_a_visible_separate_entity) {
    auto hidden = building("b1", {}, Value::map({{"a", Value(1)}}));
    // The source is hidden on purpose, so that the visible flag of the copy can only come from
    // clone_as_supporting and not from the source.
    hidden->visible = false;
    auto copy = dpd::clone_as_supporting(*hidden);
    EXPECT_NE(copy.get(), hidden.get());
    // The copy needs a serial of its own, because the code tells objects apart by serial where
    // lokalnyId is blank or where a status is suppressed for one object only.
    EXPECT_NE(copy->serial(), hidden->serial());
    EXPECT_EQ(copy->gml_status, "supporting");
    EXPECT_TRUE(copy->visible);
    EXPECT_FALSE(hidden->visible);
    EXPECT_EQ(hidden->gml_status, "from_gml");
    // Writing to the attributes of the copy must not reach the source, so the attribute map may
    // not be shared between the two.
    copy->gml_attributes.set("a", Value(2));
    EXPECT_EQ(hidden->gml_attributes["a"], Value(1));
}

TEST_F(forced_context, forced_cluster_members_by_status) {
    auto house = building("B1");
    auto fresh = block("k1", "B1", {}, "new");
    auto gone = egib("EGBO", "o1", "deleted", {}, Value::map({{"budynek_ref", Value("B1")}}));
    auto old = egib("EGBO", "o2", "historical", {}, Value::map({{"budynek_ref", Value("B1")}}));
    auto lost = egib("EGBO", "o3", "", {}, Value::map({{"budynek_ref", Value("B1")}}));
    auto odd = egib("EGBO", "o4", "strange", {}, Value::map({{"budynek_ref", Value("B1")}}));
    const EntityList all = {house, fresh, gone, old, lost, odd};
    // Status decides how a member of a forced cluster enters: the unchanged house comes as a
    // supporting copy, and the new block as itself. Deleted, historical, empty and unknown
    // statuses are left out, so six entities give two additions.
    const auto added = dpd::forced_egib_building_cluster_entities(all, keys({"B1"}));
    // This is an ASSERT because the lines below index the list.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_NE(added[0].get(), house.get());
    EXPECT_EQ(added[0]->gml_local_id, "B1");
    EXPECT_EQ(added[0]->gml_status, "supporting");
    EXPECT_EQ(added[1].get(), fresh.get());
    // Keys are matched as given: an empty key selects nothing, and " B1" with its leading blank
    // does not match "B1". A null value means that nothing is forced, whereas a value of the wrong
    // kind throws.
    EXPECT_TRUE(dpd::forced_egib_building_cluster_entities(all, keys({""})).empty());
    EXPECT_TRUE(dpd::forced_egib_building_cluster_entities(all, keys({" B1"})).empty());
    EXPECT_TRUE(dpd::forced_egib_building_cluster_entities(all, Value()).empty());
    EXPECT_THROW(dpd::forced_egib_building_cluster_entities(all, Value("B1")), kal::TypeError);
}

TEST_F(forced_context, taken_cluster_members_count_by_identity_triple) {
    auto house = building("B1");
    auto part = block("k1", "B1", {}, "modified");
    auto part_twin = block("k1", "B1", {}, "modified");
    const EntityList all = {house, part, part_twin};
    // The twin shares the triple of the part: added once.
    const auto first = dpd::forced_egib_building_cluster_entities(all, keys({"B1"}));
    // first[0] is the supporting copy made by the call, which the test has no other handle on. The
    // comparison therefore checks that exactly two entries come back and that the second is part,
    // not its twin.
    EXPECT_EQ(first, (EntityList{first[0], part}));
    // A supporting copy made earlier counts as the building itself.
    const auto again = dpd::forced_egib_building_cluster_entities(all, keys({"B1"}), {first[0]});
    // The copy from the first call is passed as already taken. It shares the triple of the house,
    // so the house is not copied a second time and only the part is left to add.
    EXPECT_EQ(again, (EntityList{part}));
    // A member without lokalnyId is taken only as that very object.
    auto blank = block("", "B1", {}, "new");
    // The clone of the blank block is given as taken, but without lokalnyId the identity falls
    // back to the serial, and the clone has another one. The original block is therefore still
    // added.
    const auto with_blank =
        dpd::forced_egib_building_cluster_entities({house, blank}, keys({"B1"}), {blank->clone()});
    EXPECT_EQ(with_blank.back(), blank);
}

TEST_F(forced_context, forced_keys_are_taken_in_text_order) {
    auto b2 = building("B2");
    auto b10 = building("B10");
    auto b2_part = block("k2", "B2", {}, "new");
    auto b10_part = block("k10", "B10", {}, "new");
    // Keys are worked through as text, not as numbers or in list order: "B10" sorts before "B2"
    // because '1' is less than '2'. Within one key the entity list order holds, and "B99", which
    // matches nothing, adds nothing.
    const auto added = dpd::forced_egib_building_cluster_entities({b2, b2_part, b10, b10_part},
                                                                  keys({"B2", "B10", "B99"}));
    EXPECT_EQ(local_ids(added), (std::vector<std::string>{"B10", "k10", "B2", "k2"}));
    // A given context is used as it is.
    const auto context = dpd::egib_building_cluster_context({b2, b2_part});
    // This context was built without b10_part, so k10 cannot be found through it. The building B10
    // still comes in, since its own lokalnyId is its key.
    const auto only_b2 = dpd::forced_egib_building_cluster_entities(
        {b2, b2_part, b10, b10_part}, keys({"B2", "B10"}), {}, &context);
    EXPECT_EQ(local_ids(only_b2), (std::vector<std::string>{"B10", "B2", "k2"}));
}

TEST_F(forced_context, membership_test) {
    auto house = building("B1");
    auto part = block("k1", "B1");
    auto parcel_b1 = egib("EGDE", "B1");
    const auto context = dpd::egib_building_cluster_context({house, part, parcel_b1});
    // A part needs the context to learn its cluster key, whereas a building is recognised by its
    // own lokalnyId even with a null context. The parcel that shares the text "B1" is no cluster
    // member, whatever the keys say.
    EXPECT_TRUE(dpd::is_entity_in_forced_egib_building_cluster(*part, &context, keys({"B1"})));
    EXPECT_TRUE(dpd::is_entity_in_forced_egib_building_cluster(*house, nullptr, keys({"B1"})));
    EXPECT_FALSE(dpd::is_entity_in_forced_egib_building_cluster(*part, nullptr, keys({"B1"})));
    EXPECT_FALSE(
        dpd::is_entity_in_forced_egib_building_cluster(*parcel_b1, &context, keys({"B1"})));
    EXPECT_FALSE(dpd::is_entity_in_forced_egib_building_cluster(*part, &context, keys({})));
    EXPECT_FALSE(dpd::is_entity_in_forced_egib_building_cluster(*part, &context, Value()));
    EXPECT_FALSE(dpd::is_entity_in_forced_egib_building_cluster(*part, &context, keys({"B2"})));
}

TEST_F(forced_context, forced_parcels_count_by_run_time_identity) {
    auto selected = parcel("d1", "modified");
    auto unchanged = parcel("d2", "from_gml");
    auto gone = parcel("d3", "deleted");
    auto old = parcel("d4", "historical");
    auto unforced = parcel("d5", "new");
    auto nameless = parcel("", "new");
    // With lokalnyId and version both blank, the export key of this parcel falls back to its
    // public designation, which is the form used in the forced set below.
    nameless->gml_version_id = "";
    nameless->gml_attributes = Value::map({{"identyfikator_dzialki", Value("146501_1.0001.7")}});
    // This building has the lokalnyId and version of a forced parcel, so only its type keeps it
    // out of the results.
    auto house = building("d2");
    const EntityList all = {selected, unchanged, gone, old, unforced, nameless, house};
    const std::string v = "|2024-01-01T10:00:00";
    const Value forced = Value::set({Value("d1" + v), Value("d2" + v), Value("d3" + v),
                                     Value("d4" + v), Value("146501_1.0001.7")});
    // The very entity in the selection is not added; a copy of it does not stop it.
    const auto added = dpd::forced_egib_parcel_entities(all, forced, {selected});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->gml_local_id, "d2");
    EXPECT_EQ(added[0]->gml_status, "supporting");
    EXPECT_EQ(added[1], nameless);
    // Parcels are matched by object, unlike cluster members, which are matched by triple. A clone
    // in the selection does not block d1, so the count rises from two to three.
    const auto with_copy = dpd::forced_egib_parcel_entities(all, forced, {selected->clone()});
    EXPECT_EQ(with_copy.front(), selected);
    EXPECT_EQ(with_copy.size(), 3u);

    // Spatial context: deleted parcels stay, historical ones and repeats go.
    const EntityList repeated = {selected, gone, old, selected, unchanged, house};
    // Here the entities are returned as they are, so the unchanged d2 is the original object and
    // not a supporting copy. Order follows the input, and the second mention of d1 is dropped.
    EXPECT_EQ(dpd::selected_egib_parcels_for_spatial_context(repeated, forced),
              (EntityList{selected, gone, unchanged}));
    // Both objects have the forced key of d1 and the parcel code, yet a text entity and a
    // decoration are not parcels for either function.
    auto text = parcel("d1", "modified");
    text->entity_type = "TEXT";
    auto decoration = parcel("d1", "modified");
    decoration->is_decoration = true;
    EXPECT_TRUE(dpd::selected_egib_parcels_for_spatial_context({text, decoration}, forced).empty());
    EXPECT_TRUE(dpd::forced_egib_parcel_entities({text, decoration}, forced).empty());
    EXPECT_TRUE(dpd::selected_egib_parcels_for_spatial_context(all, keys({})).empty());
    // A forced parcel that is already new keeps its own status; only unchanged ones are turned
    // into supporting copies.
    EXPECT_EQ(statuses(dpd::forced_egib_parcel_entities(all, keys({"d5|2024-01-01T10:00:00"}))),
              (std::vector<std::string>{"new"}));
}
