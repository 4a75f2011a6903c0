// The keys of EGiB list points, their merge, the normalised operat number
// and the operat match.

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;

// Leaving a field out and passing it as Value() are different inputs: a missing x counts as zero,
// while a null x makes the key fall back to the identity.
Value point(std::initializer_list<std::pair<std::string, Value>> fields) {
    return Value::map(fields);
}

// ASSERT macros need a void function, so a wrong kind of key is recorded with EXPECT and the test
// goes on. The second check is then needed, because std::get on the wrong alternative would throw;
// a default key is returned in its place.
dc::CoordinateKey coordinates_of(const Value& pkt) {
    const dc::KluczPunktuWykazuEgib key = dc::detail::klucz_punktu_wykazu_egib(pkt);
    EXPECT_TRUE(std::holds_alternative<dc::CoordinateKey>(key)) << "not a coordinate key";
    return std::holds_alternative<dc::CoordinateKey>(key) ? std::get<dc::CoordinateKey>(key)
                                                          : dc::CoordinateKey{};
}

// The input is a Value and not a double because texts, integers and booleans go through the same
// rounding.
struct RoundingCase {
    Value x;
    double expected;
};

TEST(EgibListKeys, CoordinatesRoundToTwoDecimalsOfTheStoredDoubleTiesToEven) {
    const std::vector<RoundingCase> cases = {
        {Value(0.125), 0.12},    // an exact tie goes to the even digit
        {Value(0.375), 0.38},    // an exact tie goes to the even digit
        {Value(100.005), 100.0}, // the double lies just below the half
        {Value(100.004), 100.0},      {Value(100.001), 100.0}, {Value(100.006), 100.01},
        {Value("0.125"), 0.12}, // a text reads as the same double
        {Value(" 100.006 "), 100.01}, {Value(7), 7.0},         {Value(true), 1.0},
    };
    for (const RoundingCase& c : cases) {
        const dc::CoordinateKey key = coordinates_of(point({{"x", c.x}, {"y", Value(1.0)}}));
        // Exact comparison of doubles is intended: the rounded coordinate must be the very double
        // that the two-decimal literal denotes, or equal positions would not give equal keys.
        EXPECT_EQ(key.x, c.expected) << kal::py::py_repr(c.x);
        EXPECT_EQ(key.y, 1.0);
    }
}

TEST(EgibListKeys, TextAndNumberOfOneCoordinateGiveEqualKeysAndNearbyPointsShareOne) {
    // Returns the whole variant, so an equality below also requires both keys to be of the same
    // kind.
    const auto key = [](const Value& x, const Value& y) {
        return dc::detail::klucz_punktu_wykazu_egib(point({{"x", x}, {"y", y}}));
    };
    EXPECT_EQ(key(Value("100.004"), Value("200.0")), key(Value(100.004), Value(200.0)));
    // The key is a rounded position and not a distance test. 100.004 and 100.001 both become 100.0
    // and share a key, while 100.006 becomes 100.01 and differs from 100.004 although it lies
    // closer to it.
    EXPECT_EQ(key(Value(100.004), Value(200.0)), key(Value(100.001), Value(200.0)));
    EXPECT_NE(key(Value(100.006), Value(200.0)), key(Value(100.001), Value(200.0)));
    // A decimal comma is no number here: the point falls back to its identity.
    EXPECT_TRUE(std::holds_alternative<dc::IdentityKey>(key(Value("100,5"), Value("200.0"))));
}

TEST(EgibListKeys, MissingFieldsCountAsZeroWhileUnreadableValuesGiveTheIdentity) {
    // The expected side is wrapped in the variant type, so the check covers the kind of key as
    // well as its numbers. A point with no fields at all lands on (0, 0).
    EXPECT_EQ(dc::detail::klucz_punktu_wykazu_egib(Value::map()),
              dc::KluczPunktuWykazuEgib(dc::CoordinateKey{0.0, 0.0}));
    EXPECT_EQ(dc::detail::klucz_punktu_wykazu_egib(point({{"y", Value(3.0)}})),
              dc::KluczPunktuWykazuEgib(dc::CoordinateKey{0.0, 3.0}));

    struct Case {
        const char* what;
        Value pkt;
    };
    // Each case spoils one coordinate and leaves the other readable: a single unreadable value is
    // enough to give up the position and use the identity.
    const std::vector<Case> unreadable = {
        {"null x", point({{"x", Value()}, {"y", Value(1.0)}, {"full_id", Value("F")}})},
        {"empty x", point({{"x", Value("")}, {"y", Value(1.0)}, {"full_id", Value("F")}})},
        {"word y", point({{"x", Value(1.0)}, {"y", Value("abc")}, {"full_id", Value("F")}})},
        {"list x",
         point({{"x", Value::list({Value(1)})}, {"y", Value(1.0)}, {"full_id", Value("F")}})},
    };
    for (const Case& c : unreadable) {
        const dc::KluczPunktuWykazuEgib key = dc::detail::klucz_punktu_wykazu_egib(c.pkt);
        ASSERT_TRUE(std::holds_alternative<dc::IdentityKey>(key)) << c.what;
        const dc::IdentityKey& identity = std::get<dc::IdentityKey>(key);
        EXPECT_EQ(identity.full_id, Value("F")) << c.what;
        // Identity fields missing from the point stay null in the key and are not filled from
        // elsewhere. Two such points with the same full_id would therefore have equal keys.
        EXPECT_TRUE(identity.id_punktu.is_none()) << c.what;
        EXPECT_TRUE(identity.nr_w_operacie.is_none()) << c.what;
    }
    // The identity is a fallback for bad coordinates only. A point that is no map at all is an
    // error.
    EXPECT_THROW(dc::detail::klucz_punktu_wykazu_egib(Value("P1")), kal::TypeError);
}

TEST(EgibListKeys, MergeKeepsTheFirstRecordOfEveryKeyInOrder) {
    const Value a = point({{"x", Value("1.00")}, {"y", Value("2.00")}, {"id", Value("A")}});
    const Value b = point({{"x", Value("5.001")}, {"y", Value("6.00")}, {"id", Value("B")}});
    // 5.004 and the 5.001 of b both round to 5.0, and the text "6.00" reads as 6.0, so both
    // records have the key (5.0, 6.0) despite different ids and value types.
    const Value b2 = point({{"x", Value(5.004)}, {"y", Value(6.0)}, {"id", Value("B2")}});
    const Value c = point({{"x", Value("7.00")}, {"y", Value("8.00")}, {"id", Value("C")}});
    // Keys are remembered across the groups: b2 in the last group loses to b from the first, so
    // the order of the groups decides which record survives. The null group between them is
    // skipped.
    const Value merged = dc::detail::scal_unikalne_punkty_wykazu_egib(
        {Value::list({a, b}), Value(), Value::list({b2, c})});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged.at(0)["id"], Value("A"));
    EXPECT_EQ(merged.at(1)["id"], Value("B"));
    EXPECT_EQ(merged.at(2)["id"], Value("C"));
    // The records themselves, not copies.
    EXPECT_EQ(merged.at(1).payload_address(), b.payload_address());

    // No groups and only null groups both give an empty list, not an error.
    EXPECT_TRUE(dc::detail::scal_unikalne_punkty_wykazu_egib({}).empty());
    EXPECT_TRUE(dc::detail::scal_unikalne_punkty_wykazu_egib({Value(), Value()}).empty());
}

TEST(EgibListKeys, MergeCollapsesPointsWithoutPositionOnlyByEqualIdentity) {
    const Value no_xy_1 = point({{"id", Value("1")}});
    const Value no_xy_2 = point({{"id", Value("2")}});
    const Value blank_1 = point(
        {{"x", Value("")}, {"y", Value("")}, {"full_id", Value("F1")}, {"id_punktu", Value("P1")}});
    // The extra id does not make this a different point: the identity consists of full_id,
    // id_punktu and nr_w_operacie, and id is not part of it. blank_2 differs from blank_1 in
    // id_punktu and so stays.
    const Value blank_1_again = point({{"x", Value("")},
                                       {"y", Value("")},
                                       {"full_id", Value("F1")},
                                       {"id_punktu", Value("P1")},
                                       {"id", Value("dup")}});
    const Value blank_2 = point(
        {{"x", Value("")}, {"y", Value("")}, {"full_id", Value("F1")}, {"id_punktu", Value("P2")}});
    const Value nulls = point({{"x", Value()}, {"y", Value()}});
    // The word in x is as unreadable as a null, and an explicit null full_id equals a missing one,
    // so this key has nothing but nulls, like the one before.
    const Value nulls_again = point({{"x", Value("abc")}, {"y", Value()}, {"full_id", Value()}});
    // Shares full_id and id_punktu with blank_1, yet its readable position gives it a coordinate
    // key. The two kinds of key never compare equal, so it can only collapse with other points at
    // (0, 0).
    const Value at_origin = point({{"x", Value(0.0)},
                                   {"y", Value(0.0)},
                                   {"full_id", Value("F1")},
                                   {"id_punktu", Value("P1")}});
    const Value merged = dc::detail::scal_unikalne_punkty_wykazu_egib({Value::list(
        {no_xy_1, no_xy_2, blank_1, blank_1_again, blank_2, nulls, nulls_again, at_origin})});
    // no_xy_2 and at_origin share no_xy_1's key (0, 0); blank_1_again shares
    // blank_1's identity; nulls_again shares the all-null identity of nulls.
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged.at(0), no_xy_1);
    EXPECT_EQ(merged.at(1), blank_1);
    EXPECT_EQ(merged.at(2), blank_2);
    EXPECT_EQ(merged.at(3), nulls);

    // An identity that cannot go into the set is refused in Polish, the
    // reader's own text after it.
    const Value listed_id =
        point({{"x", Value()}, {"y", Value()}, {"full_id", Value::list({Value("F1")})}});
    try {
        (void)dc::detail::scal_unikalne_punkty_wykazu_egib({Value::list({listed_id})});
        ADD_FAILURE() << "no error";
    } catch (const kal::TypeError& error) {
        const std::string message = error.what();
        // rfind with position 0 can match only at the very start, so this tests the beginning of
        // the message. The cause is then looked for anywhere in it.
        EXPECT_EQ(message.rfind("Punkt wykazu EGiB bez odczytywalnych współrzędnych ma full_id", 0),
                  0u)
            << message;
        EXPECT_NE(message.find("(unhashable type: 'list')"), std::string::npos) << message;
    }
}

TEST(EgibListKeys, OperatNumbersNormalise) {
    struct Case {
        Value input;
        const char* expected;
    };
    // A designation 6640, number, four-digit year is taken out of the text around it, whichever of
    // the separators shown is used. Otherwise the whole text is reduced to lower-case ASCII
    // letters and digits: in "GN.6640.15.20211" the last part has five digits, so the "gn" stays.
    // Leading zeros are kept, so 015 and 15 remain different numbers. Null, zero, false and empty
    // containers give an empty result, while 123 gives "123".
    const std::vector<Case> cases = {
        {Value("GN.6640.15.2021"), "6640152021"},
        {Value("gn 6640/15/2021"), "6640152021"},
        {Value("6640-15-2021"), "6640152021"},
        {Value("Zgłoszenie GN.6640.15.2021r."), "6640152021"},
        {Value("GN.6640.015.2021"), "66400152021"},
        {Value("GK.6640.1.15.2021"), "gk66401152021"},
        {Value("GN.6640.15.20211"), "gn66401520211"},
        {Value("P.1234.2021.7"), "p123420217"},
        {Value(), ""},
        {Value(""), ""},
        {Value("-"), ""},
        {Value(0), ""},
        {Value(false), ""},
        {Value::list(), ""},
        {Value::map(), ""},
        {Value(123), "123"},
        // 6640 glued to a digit before it is no designation.
        {Value("16640.15.2021"), "16640152021"},
        // Letters with diacritics, blanks and punctuation go.
        {Value("Łódź ŻÓŁW-12"), "dw12"},
        // Digits of another script count inside the designation (U+0661,
        // ARABIC-INDIC DIGIT ONE) but not as a boundary.
        {Value("GN.6640.\u0661\u0665.2021"), "6640\u0661\u06652021"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dc::detail::normalizuj_id_operatu_wykazu_egib(c.input), c.expected)
            << kal::py::py_repr(c.input);
    }
}

TEST(EgibListKeys, OperatMatchExaminesTheSourceFieldsInOrder) {
    // "-" normalises to an empty text, so the first field holds no number and the search goes on
    // to the second.
    const Value by_second =
        point({{"operat", Value("-")}, {"nr_w_operacie", Value("GN.6640.15.2021")}});
    // Only the point's side is normalised by the match; the wanted number has to come in already
    // normalised.
    EXPECT_TRUE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(by_second, "6640152021"));
    EXPECT_FALSE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(by_second, "6640152022"));

    // Each of these names is enough on its own, with the other four missing from the point.
    for (const char* field : {"operat", "nr_w_operacie", "oznWMaterialeZrodlowym",
                              "ozn_w_materiale_zrodlowym", "ozn_materialu_zrodlowego"}) {
        const Value pkt = point({{field, Value("GN.6640.15.2021")}});
        EXPECT_TRUE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(pkt, "6640152021")) << field;
    }
    // A field of another name never counts.
    EXPECT_FALSE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(
        point({{"opis", Value("GN.6640.15.2021")}}), "6640152021"));
    // An integer attribute normalises to its digits.
    EXPECT_TRUE(
        dc::detail::punkt_pasuje_do_operatu_wykazu_egib(point({{"operat", Value(123)}}), "123"));

    const Value bare = Value::map();
    // An empty wanted number matches even a point with no source field. With a number given, the
    // same point is refused.
    EXPECT_TRUE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(bare, ""));
    EXPECT_FALSE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(bare, "6640152021"));
    // Null, an empty text and a lone dash all normalise to nothing, so these fields count as
    // missing and cannot match a real number.
    const Value empty_fields = point({{"operat", Value()},
                                      {"nr_w_operacie", Value("")},
                                      {"ozn_materialu_zrodlowego", Value("-")}});
    EXPECT_FALSE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(empty_fields, "6640152021"));
    // A bare text is no point, even when it holds the right number. The answer here is false,
    // whereas building a key from such a value throws TypeError.
    EXPECT_FALSE(
        dc::detail::punkt_pasuje_do_operatu_wykazu_egib(Value("GN.6640.15.2021"), "6640152021"));
    // An un-normalised number matches nothing.
    EXPECT_FALSE(dc::detail::punkt_pasuje_do_operatu_wykazu_egib(by_second, "GN.6640.15.2021"));
}

} // namespace
