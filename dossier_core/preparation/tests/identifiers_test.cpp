#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace {

namespace d = kal::dossier_core::detail;
using kal::Value;

TEST(identifiers, generated_building_identifiers_are_shown_as_a_dash) {
    struct Case {
        Value value;
        bool generated;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {Value(), true, "-"},
        {Value(""), true, "-"},
        {Value("   "), true, "-"},
        {Value("-"), true, "-"},
        {Value("nowy"), true, "-"},
        {Value("New"), true, "-"},
        {Value("budynek_7"), true, "-"},
        {Value("Auto_x"), true, "-"},
        {Value("Nowy_12"), true, "-"},
        {Value("0123456789abcdefABCDEF0123456789"), true, "-"},
        {Value("0123456789ABCDEF-0123"), false, "0123456789ABCDEF-0123"},
        {Value("123e4567-E89B-12d3-a456-426614174000"), true, "-"},
        {Value(" NOWY1 "), false, "NOWY1"},
        {Value("{123e4567-e89b-12d3-a456-426614174000}"), false,
         "{123e4567-e89b-12d3-a456-426614174000}"},
        {Value("0123456789abcdef0123456789abcde"), false, "0123456789abcdef0123456789abcde"},
        {Value("0123456789abcdef0123456789abcdef0"), false, "0123456789abcdef0123456789abcdef0"},
        {Value("123e4567-e89b-12d3-a456-4266141740001"), false,
         "123e4567-e89b-12d3-a456-4266141740001"},
        {Value("USUNIETY_12"), false, "USUNIETY_12"},
        {Value("146501_1.0001.12_BUD.5"), false, "146501_1.0001.12_BUD.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::Value(c.value).is_str() ? c.value.as_str() : std::string("<null>"));
        EXPECT_EQ(d::is_generated_building_identifier(c.value), c.generated);
        EXPECT_EQ(d::display_building_identifier(c.value), c.shown);
    }
}

TEST(identifiers, full_identifier_is_the_first_set_key_as_stored) {
    const Value record =
        Value::map({{"id_full", ""}, {"identyfikator_dzialki", " P.R.12/3 "}, {"nr", "12/3"}});
    EXPECT_EQ(d::parcel_full_identifier(record), Value(" P.R.12/3 "));
    EXPECT_EQ(d::parcel_full_identifier(Value::map({{"nr", 7}})), Value(7));
    EXPECT_EQ(d::parcel_full_identifier(Value::map()), Value(""));
    EXPECT_EQ(d::parcel_full_identifier(Value("P.R.1")), Value(""));
}

TEST(identifiers, short_identifier_is_the_part_after_the_last_dot) {
    EXPECT_EQ(d::parcel_short_identifier(Value("P.R.12/3")), "12/3");
    EXPECT_EQ(d::parcel_short_identifier(Value("12/3")), "12/3");
    EXPECT_EQ(d::parcel_short_identifier(Value("P.R.")), "");
    EXPECT_EQ(d::parcel_short_identifier(Value()), "");
}

TEST(identifiers, bare_numbers_give_way_to_full_identifiers_ending_in_them) {
    const Value values = Value::list({"12/3", "P.R.12/3", " 12/3 ", Value(), 7});
    EXPECT_EQ(d::prefer_full_parcel_identifiers(values),
              (std::vector<std::string>{"P.R.12/3", "7"}));
    const Value two_precincts = Value::list({"5", "146501_1.0001.5", "146501_1.0002.5", "6"});
    EXPECT_EQ(d::prefer_full_parcel_identifiers(two_precincts),
              (std::vector<std::string>{"146501_1.0001.5", "146501_1.0002.5", "6"}));
    EXPECT_TRUE(d::prefer_full_parcel_identifiers(Value()).empty());
}

// A reference answers a candidate equal to it (a versioned gml:id also
// without its version) or ending in it after ".", "_" or "#": the parcel
// number, never the district or precinct part alone nor a mere substring.
TEST(identifiers, a_reference_matches_whole_segments_only) {
    struct Case {
        Value parcel;
        Value ref;
        bool matches;
        const char* note;
    };
    const Value versioned =
        Value::map({{"gml_id", "PL.PZGiK.994.146501_1.0001.12_2020-05-01T10:00:00"}});
    const std::vector<Case> cases = {
        {Value::map({{"nr", "12"}}), Value("12"), true, "equal"},
        {Value::map({{"id_full", "146501_1.0001.12"}}), Value("12"), true, "last segment"},
        {Value::map({{"id_full", "146501_1.0001.12"}}), Value("#12"), true, "xlink form"},
        {Value::map({{"nr", "112"}}), Value("12"), false, "longer number"},
        {Value::map({{"nr", "12/3"}}), Value("12"), false, "divided parcel"},
        {Value::map({{"id_full", "146501_1.0001.112.12"}}), Value("12"), true,
         "second occurrence bounded"},
        {Value::map({{"id_full", "146501_1.0001.121"}}), Value("12"), false, "prefix of a segment"},
        {Value::map({{"gml_id", "#ID_7"}}), Value("##ID_7"), true, "hashes on both sides"},
        {versioned, Value("#PL.PZGiK.994.146501_1.0001.12_2020-05-01T10:00:00"), true,
         "whole gml:id"},
        {versioned, Value("PL.PZGiK.994.146501_1.0001.12"), true,
         "first part of a versioned gml:id"},
        {Value::map({{"nr", "12"}}), Value("###"), false, "only hashes"},
        {Value::map({{"nr", "12"}}), Value(""), false, "empty"},
        {Value("12"), Value("12"), false, "not a map"},
        {Value::map({{"nr", 12}}), Value(12), true, "numbers by their text"},
        {Value::map({{"id_full", "061304_5.0012.811"}}), Value("5"), false, "district piece"},
        {Value::map({{"id_full", "061304_5.0012.811"}}), Value("0012"), false, "precinct piece"},
        {Value::map({{"id_full", "061304_5.0012.811"}}), Value("061304_5"), false, "district"},
        {Value::map({{"id_full", "061304_5.0012.811"}}), Value("061304_5.0012"), false, "precinct"},
        {Value::map({{"id_full", "061304_5.0012.811"}}), Value("811"), true, "parcel number"},
        {Value::map({{"id_full", "061304_5.0012.811"}}), Value("0012.811"), true,
         "number in its precinct"},
        {versioned, Value("12"), true, "number of a versioned gml:id"},
        {versioned, Value("0001"), false, "precinct of a versioned gml:id"},
        {versioned, Value("2020-05-01T10:00:00"), false, "version alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(d::parcel_matches_reference(c.parcel, c.ref), c.matches);
    }
}

} // namespace
