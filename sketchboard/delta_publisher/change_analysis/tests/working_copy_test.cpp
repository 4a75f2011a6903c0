/*
 * Checks the two ways of preparing entities for a difference export, copying them or taking over
 * the given ones, and the helpers that build and read feature ids. Both ways drop null entries,
 * keep the order and end with decorations pointing at parents in the resulting list. Taking over
 * must also number the entities in the same steps as copying does, which the tests check by
 * comparing serials relative to the first. The id tests need no entities and so run without the
 * fixture.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using working_copy = ModuleTest;

TEST_F(working_copy, copies_are_independent_and_decorations_follow_their_parents) {
    auto parent = kal::host::sheet_items::make_entity();
    parent->gml_attributes.set("a", Value::list({Value(1)}));
    auto decoration = kal::host::sheet_items::make_entity();
    decoration->is_decoration = true;
    decoration->decoration_of = parent;
    auto outsider = kal::host::sheet_items::make_entity();
    auto orphan = kal::host::sheet_items::make_entity();
    orphan->is_decoration = true;
    orphan->decoration_of = outsider;

    // The decoration comes before its parent, so its link can only be moved once the parent has
    // been copied too. The orphan's parent is not in the list and has no copy, so that link stays
    // on the outsider.
    const auto copies = dpd::clone_entities_for_diff_export({decoration, parent, orphan});
    ASSERT_EQ(copies.size(), 3U);
    EXPECT_NE(copies[1], parent);
    EXPECT_EQ(copies[0]->decoration_of.lock(), copies[1]);
    EXPECT_EQ(decoration->decoration_of.lock(), parent);
    EXPECT_EQ(copies[2]->decoration_of.lock(), outsider);
    // Changes a list nested inside the copied attributes. A shallow copy would share that list,
    // and the parent would grow to two values as well.
    copies[1]->gml_attributes.find_mutable("a")->push_back(Value(2));
    EXPECT_EQ(parent->gml_attributes["a"].size(), 1U);
    EXPECT_TRUE(dpd::clone_entities_for_diff_export({}).empty());
}

namespace {

/// The serials of the entities and their children, depth first, each less
/// the first: the order in which they were taken.
std::vector<std::uint64_t> serial_steps(const EntityList& entities) {
    std::vector<std::uint64_t> serials;
    // A lambda cannot call itself by name, so it is handed to itself as the first argument. Null
    // entries are skipped at every level.
    const auto walk = [&serials](const auto& self, const EntityList& list) -> void {
        for (const auto& ent : list) {
            if (ent) {
                serials.push_back(ent->serial());
                self(self, ent->children);
            }
        }
    };
    walk(walk, entities);
    // Read before the loop, which turns the first serial into 0; subtracting the live element
    // would leave the rest unchanged. Only the differences can be compared, because two drawings
    // built one after the other get different serials.
    const std::uint64_t first = serials.empty() ? 0 : serials.front();
    for (auto& serial : serials) {
        serial -= first;
    }
    return serials;
}

// Entities are created in another order than they are listed, so the serials they start with do
// not follow a depth-first walk. The nulls, one in the list and one among the children, must not
// disturb the numbering. The decoration's weak link stays valid because its parent is in the
// returned list.
EntityList drawing_with_children() {
    auto parent = kal::host::sheet_items::make_entity();
    auto insert = kal::host::sheet_items::make_entity();
    auto child = kal::host::sheet_items::make_entity();
    child->children = {kal::host::sheet_items::make_entity(), nullptr};
    insert->children = {child, kal::host::sheet_items::make_entity()};
    auto decoration = kal::host::sheet_items::make_entity();
    decoration->is_decoration = true;
    decoration->decoration_of = parent;
    return {decoration, nullptr, insert, parent};
}

} // namespace

TEST_F(working_copy, given_entities_stand_where_their_copies_would) {
    const EntityList copied = drawing_with_children();
    EntityList given = drawing_with_children();
    // Keeps a second set of pointers, since the list itself is moved away below and the test must
    // still recognise the same entities.
    const EntityList originals = given;
    const auto copies = dpd::clone_entities_for_diff_export(copied);
    const auto own = dpd::adopt_entities_for_diff_export(std::move(given));
    ASSERT_EQ(own.size(), copies.size());
    // The null at index 1 is gone, so the originals at 2 and 3 move up to 1 and 2.
    ASSERT_EQ(own.size(), 3U);
    // The same entities, now numbered as their copies are, in the same steps.
    EXPECT_EQ(own[0], originals[0]);
    EXPECT_EQ(own[1], originals[2]);
    EXPECT_EQ(own[2], originals[3]);
    EXPECT_EQ(serial_steps(own), serial_steps(copies));
    EXPECT_EQ(own[0]->decoration_of.lock(), own[2]);
    EXPECT_EQ(copies[0]->decoration_of.lock(), copies[2]);
    EXPECT_TRUE(dpd::adopt_entities_for_diff_export({}).empty());
}

// The parts are trimmed and joined with underscores, and colons in the version become dashes,
// while those in the namespace stay. A blank namespace or local id gives an empty result instead
// of a partial id.
TEST(working_copy_ids, gml_ids_and_references) {
    EXPECT_EQ(dpd::compose_feature_gml_id(" PL.PZGiK.1.EGIB ", "b1", "2021-05-04T10:20:30"),
              "PL.PZGiK.1.EGIB_b1_2021-05-04T10-20-30");
    EXPECT_EQ(dpd::compose_feature_gml_id("NS:x", "a_b", "v"), "NS:x_a_b_v");
    EXPECT_EQ(dpd::compose_feature_gml_id("NS", "  ", "v"), "");
    EXPECT_EQ(dpd::compose_feature_gml_id("", "b", "v"), "");

    // Leading hash signs, surrounding spaces and letter case are ignored. The prefix must include
    // its last colon, so the bare "urn:pzgik:id" is refused, as is an absent value.
    EXPECT_TRUE(dpd::is_version_free_urn_href(Value("##URN:PZGIK:ID:abc")));
    EXPECT_TRUE(dpd::is_version_free_urn_href(Value(" urn:pzgik:id:x ")));
    EXPECT_FALSE(dpd::is_version_free_urn_href(Value("urn:pzgik:id")));
    EXPECT_FALSE(dpd::is_version_free_urn_href(Value()));

    struct Case {
        const char* href;
        const char* expected;
    };
    // After a hash sign, an id of three or more parts yields the last but one, trimmed:
    // "#NS_lok_al_w1" gives "al". With only two parts, as in "##a_b", the whole text is kept
    // without its hashes. A reference without a hash comes back unchanged, and a hash with nothing
    // after it gives empty text.
    const Case cases[] = {
        {"#NS_b1_w1", "b1"},
        {"#NS_lok_al_w1", "al"},
        {"##a_b", "a_b"},
        {"abc", "abc"},
        {"urn:pzgik:id:abc", "urn:pzgik:id:abc"},
        {"  #  ", ""},
        {"#NS_ b1 _w1", "b1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(dpd::extract_local_id_from_href(Value(c.href)), c.expected);
    }
}
