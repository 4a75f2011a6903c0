/*
 * Checks how a point's coordinates become a key for comparing places. coordinate_number reads a
 * value as a number or gives nothing, round_coordinate rounds it, and coordinate_key joins two
 * rounded numbers, so points a few millimetres apart can share one key in a hash set. An
 * unreadable coordinate means no key at all, never a key at 0.
 */
#include <cmath>
#include <optional>
#include <unordered_set>

#include <gtest/gtest.h>

#include "dossier_core/dossier_core.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;

TEST(point_keys, coordinate_number_reads_numbers_and_decimal_point_texts_only) {
    struct Case {
        Value value;
        std::optional<double> expected;
        const char* note;
    };
    const Case cases[] = {
        {Value(5), 5.0, "int"},
        {Value(512.12), 512.12, "float"},
        {Value("5.0"), 5.0, "text"},
        {Value("  12.5 "), 12.5, "blanks around"},
        {Value("-3"), -3.0, "sign"},
        {Value("+1.5e2"), 150.0, "exponent"},
        {Value("12,5"), std::nullopt, "decimal comma"},
        {Value(""), std::nullopt, "empty text"},
        {Value("abc"), std::nullopt, "letters"},
        {Value(), std::nullopt, "absent"},
        {Value("nan"), std::nullopt, "not a number"},
        {Value("inf"), std::nullopt, "infinite"},
        {Value::list({Value(1)}), std::nullopt, "list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // An empty optional equals only another empty one, so an unreadable text that came back as
        // 0.0 would fail here.
        EXPECT_EQ(dc::coordinate_number(c.value), c.expected);
    }
}

// Scaling by 100 first would give wrong answers: 2.675 is stored slightly below the half, but
// 2.675 * 100 comes out as exactly 267.5 and would round to 2.68. Only true ties such as 0.125 go
// to the even digit.
TEST(point_keys, rounding_takes_the_nearest_multiple_of_the_stored_double_halfway_to_even) {
    struct Case {
        double value;
        int decimals;
        double expected;
        const char* note;
    };
    const Case cases[] = {
        {0.125, 2, 0.12, "exact half goes down to the even digit"},
        {0.375, 2, 0.38, "exact half goes up to the even digit"},
        {-0.125, 2, -0.12, "negative half to even"},
        {100.005, 2, 100.0, "the double lies below the half"},
        {2.675, 2, 2.67, "the double lies below the half"},
        {0.135, 2, 0.14, "the double lies above the half"},
        {512.121, 2, 512.12, ""},
        {512.124, 2, 512.12, ""},
        {512.126, 2, 512.13, ""},
        {100.0004, 3, 100.0, "three decimals"},
        {200.0006, 3, 200.001, "three decimals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + c.note);
        EXPECT_EQ(dc::round_coordinate(c.value, c.decimals), c.expected);
    }
}

TEST(point_keys, key_of_a_point_needs_both_coordinates_as_numbers) {
    const std::optional<dc::CoordinateKey> key =
        dc::coordinate_key_of_point(Value::map({{"x", Value("512.124")}, {"y", Value(300.005)}}));
    ASSERT_TRUE(key.has_value());
    // The text 512.124 is parsed and then rounded. 300.005 has no exact double; the stored one
    // lies below the half, hence 300.0 and not 300.01.
    EXPECT_EQ(key->x, 512.12);
    EXPECT_EQ(key->y, 300.0);

    EXPECT_FALSE(dc::coordinate_key_of_point(Value::map({{"x", Value(1.0)}})).has_value())
        << "no y: no key, not 0";
    EXPECT_FALSE(dc::coordinate_key_of_point(Value::map({{"y", Value(1.0)}})).has_value())
        << "no x: no key, not 0";
    EXPECT_FALSE(dc::coordinate_key_of_point(Value::map({{"x", Value("1,5")}, {"y", Value(1.0)}}))
                     .has_value());
    EXPECT_FALSE(
        dc::coordinate_key_of_point(Value::map({{"x", Value("")}, {"y", Value(1.0)}})).has_value());
    EXPECT_FALSE(dc::coordinate_key(Value(1.0), Value()).has_value());
}

TEST(point_keys, keys_that_round_alike_are_one_key_in_a_hash_set) {
    std::unordered_set<dc::CoordinateKey, dc::CoordinateKeyHash> keys;
    keys.insert(dc::coordinate_key(512.121, 10.0));
    keys.insert(dc::coordinate_key(512.124, 10.004));
    keys.insert(dc::coordinate_key(-0.001, 0.0)); // rounds to -0.0
    keys.insert(dc::coordinate_key(0.0, 0.0));
    // Four inserts leave two keys. Since -0.0 == 0.0, the hash must also agree for both zeros, or
    // the set would hold three.
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys.contains(dc::CoordinateKey{512.12, 10.0}));
    EXPECT_FALSE(keys.contains(dc::coordinate_key(512.126, 10.0)));
}

TEST(point_keys, key_value_is_the_pair_of_rounded_floats) {
    // Plain numbers give a key directly, while the overload taking Values above gives an optional.
    const Value pair = dc::coordinate_key_value(dc::coordinate_key(1.005, 2));
    ASSERT_TRUE(pair.is_tuple());
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_TRUE(pair[0].is_float());
    EXPECT_EQ(pair[0].as_float(), 1.0); // 1.005 is stored below the half
    EXPECT_EQ(pair[1].as_float(), 2.0);
}

} // namespace
