/*
 * Pins how a building's parcel references are matched and collected, working on plain values with
 * no database. The first test checks which references a parcel map answers to, and the second
 * which of its fields gives the full identifier. The last two grow one text list step by step, so
 * their expectations depend on the order of the calls: each call sees what the earlier ones left
 * in the target.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/change_lists/change_lists.hpp"

namespace {

namespace d = kal::dossier_core::detail;
using kal::Value;
using Texts = std::vector<std::string>;

// The true cases share one shape: after blanks and leading hashes are dropped from both sides, the
// reference equals the identifier or its tail, and that tail starts right after a dot or an
// underscore. A slash is no boundary, so 12 does not match 12/3, and letter case counts.
TEST(building_refs, a_reference_matches_whole_identifier_segments_only) {
    struct Case {
        const char* what;
        Value parcel;
        Value ref;
        bool matches;
    };
    // A version stamp at the end of a gml:id does not count as its tail. In the versioned
    // identifier ending 061304_5.0012.811_2020-05-01T10:00:00 the reference 811 matches, while
    // 0012, a whole segment further in, does not.
    const std::vector<Case> cases = {
        {"absent", Value::map({{"nr", "12"}}), Value(), false},
        {"empty", Value::map({{"nr", "12"}}), Value(""), false},
        {"blanks", Value::map({{"nr", "12"}}), Value("   "), false},
        {"hashes only", Value::map({{"gml_id", "#"}}), Value("##"), false},
        {"local link", Value::map({{"gml_id", "ABC"}}), Value("#ABC"), true},
        {"hashes on both sides", Value::map({{"_gml_id", "##ABC"}}), Value("#ABC"), true},
        {"padded", Value::map({{"gml_id", " PL.X.1 "}}), Value("  PL.X.1"), true},
        {"number 12 against 12", Value::map({{"nr", "12"}}), Value("12"), true},
        {"number 12 against 112", Value::map({{"nr", "112"}}), Value("12"), false},
        {"number 12 against 12/3", Value::map({{"nr", "12/3"}}), Value("12"), false},
        {"inside a word", Value::map({{"id_full", "XABCY"}}), Value("ABC"), false},
        {"longer than the identifier", Value::map({{"gml_id", "ABC"}}), Value("ABCD"), false},
        {"last segment of a full identifier", Value::map({{"id_full", "146501_1.0001.12"}}),
         Value("12"), true},
        {"segment after an underscore", Value::map({{"gml_id", "PL.PZGiK.D_146501_1.0001.12"}}),
         Value("146501_1.0001.12"), true},
        {"lowercase is another reference", Value::map({{"gml_id", "abc"}}), Value("ABC"), false},
        {"number as a number", Value::map({{"nr", 12}}), Value(12), true},
        {"identyfikator is not a candidate", Value::map({{"identyfikator", "12"}}), Value("12"),
         false},
        {"identyfikator_dzialki is", Value::map({{"identyfikator_dzialki", "P.1.12"}}), Value("12"),
         true},
        {"zero is no candidate", Value::map({{"nr", 0}}), Value("0"), false},
        {"district piece alone", Value::map({{"id_full", "061304_5.0012.811"}}), Value("5"), false},
        {"precinct alone", Value::map({{"id_full", "061304_5.0012.811"}}), Value("0012"), false},
        {"precinct identifier", Value::map({{"id_full", "061304_5.0012.811"}}),
         Value("061304_5.0012"), false},
        {"parcel number", Value::map({{"id_full", "061304_5.0012.811"}}), Value("811"), true},
        {"number of a versioned gml:id",
         Value::map({{"gml_id", "PL.PZGiK.994.061304_5.0012.811_2020-05-01T10:00:00"}}),
         Value("811"), true},
        {"precinct of a versioned gml:id",
         Value::map({{"gml_id", "PL.PZGiK.994.061304_5.0012.811_2020-05-01T10:00:00"}}),
         Value("0012"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d::parcel_matches_ref(c.parcel, c.ref), c.matches);
    }
}

// Empty text counts as not set, so the search moves on to the next name. The chosen value comes
// back as stored: 7 stays a number and " P.1.7 " keeps its blanks, so callers that compare texts
// must convert and trim. With none of the three names set the result is empty text, not null.
TEST(building_refs, full_id_is_the_first_set_of_id_full_identyfikator_dzialki_nr) {
    EXPECT_EQ(d::parcel_full_id(Value::map({{"id_full", ""}, {"nr", 7}})), Value(7));
    EXPECT_EQ(d::parcel_full_id(Value::map({{"id_full", " P.1.7 "}, {"nr", 7}})), Value(" P.1.7 "));
    EXPECT_EQ(d::parcel_full_id(Value::map({{"identyfikator_dzialki", "P.1.8"}, {"nr", "8"}})),
              Value("P.1.8"));
    EXPECT_EQ(d::parcel_full_id(Value::map({{"identyfikator", "P.1.9"}})), Value(""));
    EXPECT_EQ(d::parcel_full_id(Value::map()), Value(""));
}

TEST(building_refs, unique_ids_are_appended_trimmed_and_once) {
    Texts target;
    d::append_unique_ids(target, Value("  A  "));
    EXPECT_EQ(target, (Texts{"A"}));
    // Only B is new here: its repeat and the A already in the target are dropped, and blank text,
    // null and zero are not identifiers.
    d::append_unique_ids(target, Value::list({"B", "B", "   ", Value(), 0, "A"}));
    EXPECT_EQ(target, (Texts{"A", "B"}));
    d::append_unique_ids(target, Value::list());
    d::append_unique_ids(target, Value());
    EXPECT_EQ(target, (Texts{"A", "B"}));
    d::append_unique_ids(target, Value::list({12}));
    EXPECT_EQ(target, (Texts{"A", "B", "12"}));
    // Null and an empty list add nothing, but a bare number is neither text nor list and raises an
    // error, although a number inside a list is accepted.
    EXPECT_THROW(d::append_unique_ids(target, Value(5)), kal::TypeError);
}

TEST(building_refs, building_metadata_adds_its_identifiers_and_prefers_full_ones) {
    {
        // Not a map: the caller's padded texts stay exactly as they were.
        Texts target{" P.1.5 ", "5"};
        d::append_building_parcel_metadata(target, Value("budynek"));
        EXPECT_EQ(target, (Texts{" P.1.5 ", "5"}));
        // An empty map adds nothing, yet the target is still tidied: " P.1.5 " is trimmed, and the
        // bare 5 goes because a full identifier ends in it.
        d::append_building_parcel_metadata(target, Value::map());
        EXPECT_EQ(target, (Texts{"P.1.5"}));
    }
    {
        Texts target;
        d::append_building_parcel_metadata(
            target, Value::map({{"dzialki_ids", Value::list({"P.1.5"})},
                                {"dzialki_overlap_m2", Value::list({Value::map({{"nr", 5}})})}}));
        EXPECT_EQ(target, (Texts{"P.1.5"}));
    }
    {
        Texts target;
        // Results follow the order dzialki_ids, dzialka_id_full, overlap entries. The entry with
        // both names gives X.1.2 and not 2, the one that is a list is skipped, and an empty
        // identyfikator_dzialki falls through to nr. The bare 17 and 4 stay because no full
        // identifier here ends in them.
        d::append_building_parcel_metadata(
            target,
            Value::map(
                {{"dzialki_ids", "X.1.1"},
                 {"dzialka_id_full", "X.1.9"},
                 {"dzialki_overlap_m2",
                  Value::list({Value::map({{"id_full", "X.1.2"}, {"nr", "2"}}),
                               Value::map({{"id", 17}}), Value::list({"X.1.3"}),
                               Value::map({{"identyfikator_dzialki", ""}, {"nr", "4"}})})}}));
        EXPECT_EQ(target, (Texts{"X.1.1", "X.1.9", "X.1.2", "17", "4"}));
    }
}

} // namespace
