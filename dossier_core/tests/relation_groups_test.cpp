/*
 * These tests pin how selected parcels are grouped with the new parcel numbers that a JSON mapping
 * assigns to them. The rows are built in memory and passed, with a mapping, to
 * wzde_grupy_relacji_dzialek, whose groups carry the old rows, the new numbers and a flag for a
 * real mapping. Where wzde_numery_dzialek_wykazu is called as well, its set has to cover the old
 * and the new numbers of those same groups, so the two functions must clean and match numbers
 * alike.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/relation_groups_internal.hpp"
#include "host/database/database.hpp"

namespace {

namespace d = kal::dossier_core::detail;
using kal::Value;
using kal::host::database::Dzialka;

// Columns left out by the caller are still set, to a default Value, so the row has all four of
// them. The row stays in memory and joins no session.
std::shared_ptr<Dzialka> parcel(const Value& numer, const Value& id = Value(), const Value& pow = Value(),
                                const Value& ku = Value()) {
    auto row = std::make_shared<Dzialka>();
    row->set("numer_dzialki", numer);
    row->set("identyfikator_pelny", id);
    row->set("powierzchnia", pow);
    row->set("klasouzytki_json", ku);
    return row;
}

// Keeps the order of the group and the text as stored, so a comparison with it checks the order of
// the old parcels too.
std::vector<std::string> numbers_of(const d::ParcelRelationGroup& group) {
    std::vector<std::string> out;
    for (const auto& row : group.stare) {
        out.push_back(row->get_or("numer_dzialki").as_str());
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(relation_groups, chain_of_shared_numbers_forms_one_group_and_unmapped_parcel_its_own) {
    const std::vector<d::DzialkaPtr> selection{parcel("101"), parcel("102"), parcel("103"), parcel("104")};
    // 101 and 103 share no number directly: 102 joins them, through 105/1 with 101 and 105/2 with
    // 103. Key 110 is not in the selection, so 110/1 must appear in no result.
    const Value mapping = kal::json::parse(
        R"({"101": ["105/1"], "102": ["105/2", "105/1"], "103": ["105/2"], "110": ["110/1"]})");
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, mapping);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(numbers_of(groups[0]), (Strings{"101", "102", "103"}));
    // New numbers stand in the order they are first met: 101 brings 105/1, then 102 adds 105/2,
    // and its repeated 105/1 is dropped.
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"105/1", "105/2"}));
    EXPECT_TRUE(groups[0].jest_mapowanie);
    EXPECT_EQ(numbers_of(groups[1]), (Strings{"104"}));
    // A parcel without a mapping stands as its own new number; only the flag tells this apart from
    // a mapped one.
    EXPECT_EQ(groups[1].nowe_numery, (Strings{"104"}));
    EXPECT_FALSE(groups[1].jest_mapowanie);
    EXPECT_EQ(d::wzde_numery_dzialek_wykazu(selection, mapping),
              (std::set<std::string>{"101", "102", "103", "104", "105/1", "105/2"}));
}

TEST(relation_groups, division_and_merge) {
    // 101 is divided in two; 201 and 202 merge into 205; the walk takes the
    // parcels in selection order.
    const std::vector<d::DzialkaPtr> selection{parcel("202"), parcel("101"), parcel("201")};
    const Value mapping = kal::json::parse(R"({"101": ["101/2", "101/1"], "201": ["205"], "202": ["205"]})");
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, mapping);
    ASSERT_EQ(groups.size(), 2u);
    // The group opened by 202 takes in 201 through the shared 205, ahead of 101, which stands
    // between them in the selection.
    EXPECT_EQ(numbers_of(groups[0]), (Strings{"202", "201"}));
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"205"}));
    EXPECT_EQ(numbers_of(groups[1]), (Strings{"101"}));
    // The order of the mapping's list is kept, not sorted.
    EXPECT_EQ(groups[1].nowe_numery, (Strings{"101/2", "101/1"}));
    EXPECT_TRUE(groups[1].jest_mapowanie);
}

TEST(relation_groups, mapping_values_are_cleaned) {
    struct Case {
        const char* mapping;
        Strings nowe;
        bool mapped;
    };
    // A lone text counts as a list of one. Entries are trimmed, blanks dropped and repeats
    // collapsed; when nothing remains, the parcel falls back to its own number and counts as
    // unmapped.
    const Case cases[] = {
        {R"({"101": "105/1"})", {"105/1"}, true},
        {R"({"101": ["105/1", " 105/1 ", "", "105/2"]})", {"105/1", "105/2"}, true},
        {R"({"101": []})", {"101"}, false},
        {R"({"101": ["", "  "]})", {"101"}, false},
        {R"({"101": ""})", {"101"}, false},
        {R"({"101": null})", {"101"}, false},
        {R"({})", {"101"}, false},
        {R"(null)", {"101"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping);
        const Value mapping = kal::json::parse(c.mapping);
        const std::vector<d::DzialkaPtr> selection{parcel("101")};
        const auto groups = d::wzde_grupy_relacji_dzialek(selection, mapping);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].nowe_numery, c.nowe);
        EXPECT_EQ(groups[0].jest_mapowanie, c.mapped);
        // The old number belongs to the set even when mapped; for the unmapped cases the insert
        // changes nothing, since 101 is already there.
        std::set<std::string> expected(c.nowe.begin(), c.nowe.end());
        expected.insert("101");
        EXPECT_EQ(d::wzde_numery_dzialek_wykazu(selection, mapping), expected);
    }
}

TEST(relation_groups, padded_numbers_and_keys_are_compared_trimmed) {
    // A padded mapping key is found by the grouping and by the number set
    // alike, so its parcel's new numbers are asked about.
    const Value mapping = kal::json::parse(R"({" 101 ": ["101/1", "101/2"], "102": ["102/1"]})");
    // The padding is on the key for 101 and on the parcel for 102, so both sides of the lookup
    // must be trimmed.
    const std::vector<d::DzialkaPtr> selection{parcel("101"), parcel(" 102\t")};
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, mapping);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"101/1", "101/2"}));
    EXPECT_EQ(groups[1].nowe_numery, (Strings{"102/1"}));
    EXPECT_TRUE(groups[1].jest_mapowanie);
    EXPECT_EQ(d::wzde_numery_dzialek_wykazu(selection, mapping),
              (std::set<std::string>{"101", "101/1", "101/2", "102", "102/1"}));
}

TEST(relation_groups, repeated_and_empty_numbers) {
    auto first = parcel("101", "A");
    auto second = parcel(" 101", "B");
    // Rows with an empty or null number form no group, and " 101" repeats the number of the first
    // row once trimmed.
    const std::vector<d::DzialkaPtr> selection{first, parcel(""), parcel(Value()), parcel("103"), second};
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, Value::map());
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].stare.size(), 1u);
    // Shared pointers compare by identity, so this demands the later row itself. The group
    // nevertheless keeps the place of the first 101, ahead of 103.
    EXPECT_EQ(groups[0].stare[0], second);
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"101"}));
    EXPECT_EQ(numbers_of(groups[1]), (Strings{"103"}));
    EXPECT_EQ(d::wzde_numery_dzialek_wykazu(selection, Value()), (std::set<std::string>{"101", "103"}));
    EXPECT_TRUE(d::wzde_grupy_relacji_dzialek({}, Value()).empty());
    EXPECT_TRUE(d::wzde_numery_dzialek_wykazu({}, Value()).empty());
}

} // namespace
