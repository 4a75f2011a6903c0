/*
 * Checks the functions that work on land-use rows held as generic values: whether rows count as
 * edited by hand, how rows are described in text, and whether their areas agree with a parcel
 * area. The inputs mix numbers with text, with a decimal point or a comma, because the results
 * must not depend on how an area is written.
 */
#include <gtest/gtest.h>

#include "host/landuse_areas/landuse_areas.hpp"

namespace la = kal::host::landuse_areas;
using kal::Value;

namespace {
// The area is passed as a ready Value, so that a case can choose between text and number; the two
// codes are plain text, with "" for no class.
Value rows(std::initializer_list<std::tuple<const char*, const char*, Value>> items) {
    kal::ValueList list;
    for (const auto& [ofu, ozk, area] : items) {
        list.push_back(
            Value::map({{"OFU", Value(ofu)}, {"OZK", Value(ozk)}, {"powierzchnia", area}}));
    }
    return Value::list(std::move(list));
}
} // namespace

TEST(land_use_rows, hand_entry_counts_only_when_marked_and_the_rows_differ) {
    const Value registered = Value::map({{"klasouzytki", rows({{"R", "IVa", Value("0,1200")}})}});
    struct Case {
        const char* note;
        Value current;
        bool expected;
    };
    // The mark and a difference in the rows are both needed. The mark appears as true and as 1,
    // and a difference of one step, 0.1201 against 0.1200, is already enough.
    const Case cases[] = {
        {"no mark", Value::map({{"klasouzytki", rows({{"B", "", Value(0.12)}})}}), false},
        {"marked, other rows",
         Value::map({{"klasouzytki", rows({{"B", "", Value(0.12)}})},
                     {la::KLASOUZYTKI_RECZNE_ATTR, Value(true)}}),
         true},
        {"marked, the register's rows (comma and float alike)",
         Value::map({{"klasouzytki", rows({{"R", "IVa", Value(0.12)}})},
                     {la::KLASOUZYTKI_RECZNE_ATTR, Value(true)}}),
         false},
        {"marked, area off by 0.0001 ha",
         Value::map({{"klasouzytki", rows({{"R", "IVa", Value(0.1201)}})},
                     {la::KLASOUZYTKI_RECZNE_ATTR, Value(1)}}),
         true},
        {"absent maps", Value(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(la::klasouzytki_edytowane_recznie(c.current, registered), c.expected);
    }
}

TEST(land_use_rows, description_and_area_check) {
    // The rows add up to 0.1 + 0.05 = 0.15, which agrees with the text "0.1500"; 0.1502 is 0.0002
    // away, twice the tolerance of 0.0001.
    const Value value = rows({{"R", "IVa", Value(0.1)}, {"B", "", Value("0.05")}});
    EXPECT_EQ(la::opis_wierszy_klasouzytkow(value), "RIVa 0.1 ha; B 0.05 ha");
    EXPECT_EQ(la::opis_wierszy_klasouzytkow(Value()), "brak");
    const Value check = la::porownaj_z_polem(value, Value("0.1500"), 0.0001);
    EXPECT_TRUE(check["zgodne"].as_bool());
    EXPECT_FALSE(la::porownaj_z_polem(value, Value(0.1502), 0.0001)["zgodne"].as_bool());
    // Two decimal places mean a step of 0.01.
    EXPECT_DOUBLE_EQ(la::krok_z_dokladnosci(Value("2"), Value()), 0.01);
}
