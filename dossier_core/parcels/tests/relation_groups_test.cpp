/*
 * Checks how selected old parcels are gathered into groups that share new parcels, and how the
 * sides of such a group are merged into one record. wzde_grupy_relacji_dzialek joins parcels whose
 * mapping entries meet in a new number, and wzde_numery_dzialek_wykazu collects the names of both
 * sides from the same selection and mapping. The two are tested together because they must agree
 * on which entry belongs to a parcel. The merge tests then cover the old side, which works on
 * rows, and the new side, which works on a dictionary of records keyed by number.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace d = kal::dossier_core::detail;
using kal::Value;
using kal::host::database::Dzialka;

// Each of the four columns is set even when its value is null, so the tests meet stored nulls and
// not absent columns. Land uses are passed as JSON text.
std::shared_ptr<Dzialka> parcel(const Value& numer, const Value& id = Value(),
                                const Value& pow = Value(), const Value& ku = Value()) {
    auto row = std::make_shared<Dzialka>();
    row->set("numer_dzialki", numer);
    row->set("identyfikator_pelny", id);
    row->set("powierzchnia", pow);
    row->set("klasouzytki_json", ku);
    return row;
}

// Returns the numbers as stored, without trimming, in the order of the group.
std::vector<std::string> numbers_of(const d::ParcelRelationGroup& group) {
    std::vector<std::string> out;
    for (const auto& row : group.stare) {
        out.push_back(row->get_or("numer_dzialki").as_str());
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(relation_groups, chain_of_shared_numbers_forms_one_group_and_unmapped_parcel_its_own) {
    const std::vector<d::DzialkaPtr> selection{parcel("101"), parcel("102"), parcel("103"),
                                               parcel("104")};
    // 101 and 103 have no new number in common; 102 links them, through 105/1 on one side and
    // 105/2 on the other. The key 110 is not in the selection, so neither it nor 110/1 may appear
    // in a group or in the number set.
    const Value mapping = kal::json::parse(
        R"({"101": ["105/1"], "102": ["105/2", "105/1"], "103": ["105/2"], "110": ["110/1"]})");
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, mapping);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(numbers_of(groups[0]), (Strings{"101", "102", "103"}));
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"105/1", "105/2"}));
    EXPECT_TRUE(groups[0].jest_mapowanie);
    EXPECT_EQ(numbers_of(groups[1]), (Strings{"104"}));
    // A parcel without an entry is carried over under its own number, and jest_mapowanie tells
    // this apart from a real entry.
    EXPECT_EQ(groups[1].nowe_numery, (Strings{"104"}));
    EXPECT_FALSE(groups[1].jest_mapowanie);
    EXPECT_EQ(d::wzde_numery_dzialek_wykazu(selection, mapping),
              (std::set<std::string>{"101", "102", "103", "104", "105/1", "105/2"}));
}

TEST(relation_groups, division_and_merge) {
    // 101 is divided in two; 201 and 202 merge into 205; the walk takes the
    // parcels in selection order.
    const std::vector<d::DzialkaPtr> selection{parcel("202"), parcel("101"), parcel("201")};
    const Value mapping =
        kal::json::parse(R"({"101": ["101/2", "101/1"], "201": ["205"], "202": ["205"]})");
    // A group stands where its first selected member stands, so 202 puts the merger ahead of 101.
    // New numbers keep the order of the mapping: 101/2 before 101/1.
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, mapping);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(numbers_of(groups[0]), (Strings{"202", "201"}));
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"205"}));
    EXPECT_EQ(numbers_of(groups[1]), (Strings{"101"}));
    EXPECT_EQ(groups[1].nowe_numery, (Strings{"101/2", "101/1"}));
    EXPECT_TRUE(groups[1].jest_mapowanie);
}

TEST(relation_groups, mapping_values_are_cleaned) {
    struct Case {
        const char* mapping;
        Strings nowe;
        bool mapped;
    };
    // A single text counts as a list of one, and names are trimmed, freed of blanks and listed
    // once. An entry left with no names is treated like a missing one: the parcel keeps its own
    // number and counts as unmapped.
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
        // The number set holds the old number in addition to the new ones, and in the unmapped
        // cases the two are the same.
        std::set<std::string> expected(c.nowe.begin(), c.nowe.end());
        expected.insert("101");
        EXPECT_EQ(d::wzde_numery_dzialek_wykazu(selection, mapping), expected);
    }
}

TEST(relation_groups, padded_numbers_and_keys_are_compared_trimmed) {
    // A padded mapping key is found by the grouping and by the number set
    // alike, so its parcel's new numbers are asked about.
    const Value mapping = kal::json::parse(R"({" 101 ": ["101/1", "101/2"], "102": ["102/1"]})");
    // Padding is tried on either side: the key " 101 " against a plain number, and the number "
    // 102\t" against a plain key.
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
    // One parcel selected twice (one number, one full identifier or none).
    auto first = parcel("101", "P.1.101");
    auto second = parcel(" 101", " P.1.101");
    // The first and last rows are one parcel once trimmed. The rows with an empty or null number
    // form no group.
    const std::vector<d::DzialkaPtr> selection{first, parcel(""), parcel(Value()), parcel("103"),
                                               second};
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, Value::map());
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].stare.size(), 1u);
    // Pointers are compared, so this fixes which row is kept: the later one, in the place of the
    // earlier, ahead of 103.
    EXPECT_EQ(groups[0].stare[0], second);
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"101"}));
    EXPECT_EQ(numbers_of(groups[1]), (Strings{"103"}));
    // The set names an old parcel by its full identifier when it has one, hence "P.1.101", while
    // 103 without one goes in by number.
    EXPECT_EQ(d::wzde_numery_dzialek_wykazu(selection, Value()),
              (std::set<std::string>{"P.1.101", "103"}));
    // An empty selection gives empty results even with a null mapping.
    EXPECT_TRUE(d::wzde_grupy_relacji_dzialek({}, Value()).empty());
    EXPECT_TRUE(d::wzde_numery_dzialek_wykazu({}, Value()).empty());
}

// Parcel 811 in two precincts: each finds its own entry (full identifier
// first, then number) and stands in its own group; a mapping of numbers only
// is read as before.
TEST(relation_groups, one_number_in_two_precincts_keeps_two_groups) {
    auto first = parcel("811", "P.0012.811");
    auto second = parcel("811", "P.0013.811");
    auto third = parcel("812", "P.0012.812");
    const std::vector<d::DzialkaPtr> selection{first, second, third};
    // The first entry maps a parcel to its own full identifier, and the last one uses numbers
    // alone. Both forms have to work within one mapping.
    const Value mapping = kal::json::parse(
        R"({"P.0012.811": ["P.0012.811"], "P.0013.811": ["811/1", "811/2"], "812": ["812"]})");
    const auto groups = d::wzde_grupy_relacji_dzialek(selection, mapping);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].stare, (std::vector<d::DzialkaPtr>{first}));
    EXPECT_EQ(groups[0].nowe_numery, (Strings{"P.0012.811"}));
    EXPECT_EQ(groups[1].stare, (std::vector<d::DzialkaPtr>{second}));
    EXPECT_EQ(groups[1].nowe_numery, (Strings{"811/1", "811/2"}));
    EXPECT_EQ(groups[2].nowe_numery, (Strings{"812"}));
    EXPECT_TRUE(groups[2].jest_mapowanie);
    // 812 shows up in two forms: its full identifier comes from the selected row and the bare
    // number from the mapping's value.
    EXPECT_EQ(
        d::wzde_numery_dzialek_wykazu(selection, mapping),
        (std::set<std::string>{"P.0012.811", "P.0013.811", "P.0012.812", "811/1", "811/2", "812"}));
    // Without entries each precinct's parcel is still a group of its own.
    const auto unmapped = d::wzde_grupy_relacji_dzialek(selection, Value::map());
    ASSERT_EQ(unmapped.size(), 3u);
    EXPECT_EQ(unmapped[1].stare, (std::vector<d::DzialkaPtr>{second}));
    // Both parcels fall back to the number 811, but that shared number does not join them into one
    // group.
    EXPECT_EQ(unmapped[1].nowe_numery, (Strings{"811"}));
}

// The merge functions are tested on LoadedHosts, while the grouping tests above need no fixture.
// The suite has its own name for that reason.
class relation_merge : public host_fixture::LoadedHosts {};

// Writes the same code to ofu and ozu. The area is passed through as given, so a test can use a
// point or a comma.
Value land_use(const char* ofu, const char* ozk, const Value& area) {
    return Value::map({{"ofu", ofu}, {"ozu", ofu}, {"ozk", ozk}, {"area", area}});
}

TEST_F(relation_merge, one_old_parcel_is_its_own_record_and_several_are_summed) {
    auto only = parcel(" 101", "X.101", "0.12", "[{\"ofu\": \"R\"}]");
    // A single old parcel comes back as the very same row, with its padded number untouched;
    // changing the result would change the source row.
    EXPECT_EQ(d::build_mapped_state_old_dzialka({only}), only);
    // With no old parcels the result is a null pointer, which callers must expect.
    EXPECT_EQ(d::build_mapped_state_old_dzialka({}), nullptr);

    const Value ku_a = Value::list({land_use("R", "IVa", "0.1"), land_use("Ps", "III", "0.02")});
    const Value ku_b = Value::list({land_use("R", "IVa", "0,015")});
    // Areas accept a decimal comma and are written with four decimals: 0.12 + 0.035 gives
    // "0.1550". Land uses of the same kind are summed, so R IVa becomes 0.1 + 0.015 = "0.1150",
    // while Ps III stays a row of its own.
    const auto merged = d::build_mapped_state_old_dzialka(
        {parcel(" 101", "X.101", "0.12", Value(kal::json::dumps(ku_a))),
         parcel("102", Value(), "0,035", Value(kal::json::dumps(ku_b)))});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->get_or("numer_dzialki"), Value(" 101\n102"));
    // The missing identifier of 102 leaves an empty line, which keeps the lines of identifiers
    // level with the lines of numbers.
    EXPECT_EQ(merged->get_or("identyfikator_pelny"), Value("X.101\n"));
    EXPECT_EQ(merged->get_or("powierzchnia"), Value("0.1550"));
    const Value rows = kal::json::parse(merged->get_or("klasouzytki_json").as_str());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(0)["ofu"], Value("R"));
    EXPECT_EQ(rows.at(0)["area"], Value("0.1150"));
    EXPECT_EQ(rows.at(1)["ofu"], Value("Ps"));
    EXPECT_EQ(rows.at(1)["area"], Value("0.0200"));
}

TEST_F(relation_merge, old_parcels_without_areas_or_with_broken_land_uses) {
    const Value ku = Value::list({land_use("Ł", "II", "0.05")});
    // None of the three areas is readable, and the first and third land uses are broken text and a
    // map instead of a list. Each such field is skipped on its own, so the good land use of parcel
    // 2 survives.
    const auto merged =
        d::build_mapped_state_old_dzialka({parcel("1", "A", Value(), "{nie json"),
                                           parcel("2", "B", "abc", Value(kal::json::dumps(ku))),
                                           parcel("3", "C", "", Value("{\"ofu\": \"R\"}"))});
    // With no readable area the sum is empty text, which differs from a true zero.
    EXPECT_EQ(merged->get_or("powierzchnia"), Value(""));
    // Non-ASCII stays as it is in the JSON text.
    EXPECT_NE(merged->get_or("klasouzytki_json").as_str().find("Ł"), std::string::npos);
    EXPECT_EQ(kal::json::parse(merged->get_or("klasouzytki_json").as_str()).size(), 1u);
}

TEST_F(relation_merge, new_side_merges_the_numbers_that_have_parcels) {
    // Areas come as text or as a number, and 105/2 has no id_full. The empty record 105/3 stands
    // for a number without a parcel.
    const Value dict = kal::json::parse(R"({
        "105/1": {"nr": "105/1", "id_full": "X.105/1", "pow": "0.1000",
                  "klasouzytki": [{"ofu": "R", "ozu": "R", "ozk": "IVa", "area": "0.1"}]},
        "105/2": {"nr": "105/2", "pow": 0.05,
                  "klasouzytki": [{"ofu": "R", "ozu": "R", "ozk": "IVa", "area": "0.05"}]},
        "105/3": {}})");
    // The unknown 105/9 and the empty 105/3 are skipped and leave no blank lines. The rest follow
    // the requested order, and the areas add up to 0.1 + 0.05 = "0.1500".
    const auto merged =
        d::build_mapped_state_new_dzialka({"105/1", "105/9", "105/3", "105/2"}, dict);
    ASSERT_TRUE(merged.has_value());
    // The order of the keys is checked as well as their names.
    EXPECT_EQ(merged->keys(), (Strings{"nr", "id_full", "pow", "klasouzytki"}));
    EXPECT_EQ((*merged)["nr"], Value("105/1\n105/2"));
    // As on the old side, a missing identifier keeps its empty line.
    EXPECT_EQ((*merged)["id_full"], Value("X.105/1\n"));
    EXPECT_EQ((*merged)["pow"], Value("0.1500"));
    ASSERT_EQ((*merged)["klasouzytki"].size(), 1u);
    EXPECT_EQ((*merged)["klasouzytki"].at(0)["area"], Value("0.1500"));
    // When no requested number has a parcel there is no record at all, so the optional must be
    // tested before it is read.
    EXPECT_FALSE(d::build_mapped_state_new_dzialka({"105/9", "105/3"}, dict).has_value());
    EXPECT_FALSE(d::build_mapped_state_new_dzialka({}, dict).has_value());
    // Without areas the merged area is empty.
    const auto no_area =
        d::build_mapped_state_new_dzialka({"7"}, kal::json::parse(R"({"7": {"nr": "7"}})"));
    // A record with nothing but a number still counts as a parcel, unlike the empty 105/3.
    EXPECT_EQ((*no_area)["pow"], Value(""));
}

} // namespace
