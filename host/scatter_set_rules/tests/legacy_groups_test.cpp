// Multipoint groups of older projects: which are incomplete.

#include <gtest/gtest.h>

#include "host/scatter_set_rules/scatter_set_rules.hpp"

namespace ssr = kal::host::scatter_set_rules;

TEST(legacy_groups, a_group_with_fewer_than_two_members_is_incomplete) {
    // A null group leaves the attribute unset, which differs from setting it to empty text; both
    // forms occur below.
    const auto member = [](const char* group) {
        auto ent = kal::host::sheet_items::make_entity();
        if (group) {
            ent->gml_attributes.set("_multipoint_group_id", kal::Value(group));
        }
        return ent;
    };
    // B has one member, A two, and C one once its blanks are trimmed. The entities without an id
    // form no group, so B and C remain, in first-seen order.
    const ssr::EntityList entities = {member("B"),     member("A"),   member("A"),
                                      member(nullptr), member(" C "), member("")};
    EXPECT_EQ(ssr::incomplete_multipoint_ids(entities), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(ssr::normalize_legacy_multipoints(entities).size(), entities.size());
    EXPECT_TRUE(ssr::incomplete_multipoint_ids({}).empty());
}
