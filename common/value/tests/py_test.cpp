/*
 * Checks the functions that give a kal::Value the behaviour of a Python object: truth, equality,
 * hashing, repr and str, text helpers, conversion to numbers and arithmetic. The rules depend on
 * each other: equal values must hash alike or sets would keep both, and an int beyond int64 must
 * act as the same type as a small one. Most tests walk a table whose note or repr labels the
 * failing row. Error messages are compared word for word, and each test builds its own values, so
 * order does not matter.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "common/value/tests/error_text.hpp"

namespace {

using kal::Value;
using kal::testing::what_of;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A text is judged by its length and not by its content, so "0" and "False" are true. A container
// is judged by its size, so a list that holds only None is true. NaN is true because it is not
// equal to zero, while both zeros are false.
TEST(py, truthy_follows_python_bool) {
    const struct {
        Value value;
        bool expected;
        // Shown when the row fails, since the value alone would not say which rule it stands for.
        const char* note;
    } cases[] = {
        {Value(), false, "None"},
        {Value(false), false, "False"},
        {Value(true), true, "True"},
        {Value(0), false, "0"},
        {Value(-3), true, "-3"},
        {Value(0.0), false, "0.0"},
        {Value(-0.0), false, "-0.0"},
        {Value(kNaN), true, "NaN is true"},
        {Value(""), false, "empty text"},
        {Value(" "), true, "a blank is text"},
        {Value("0"), true, "the text 0"},
        {Value("False"), true, "the text False"},
        {Value::list(), false, "[]"},
        {Value::list({Value()}), true, "[None]"},
        {Value::tuple(), false, "()"},
        {Value::set(), false, "set()"},
        {Value::map(), false, "{}"},
        {Value::map({{"a", Value()}}), true, "{'a': None}"},
        {Value(kal::Date{2024, 1, 5}), true, "a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::py::truthy(c.value), c.expected);
    }
}

// Numbers compare by exact value across bool, int and float. Casting the int to double is not
// enough: 9007199254740993 would become 9007199254740992.0 and wrongly equal it. Containers
// compare their elements by the same rule, but a list never equals a tuple or a set, and a date
// never equals a date-time.
TEST(py, py_eq_follows_python_equality) {
    // Builds a date-time with an offset in minutes from UTC. 10:00 at offset 60 is the same
    // instant as 09:00 at offset 0, which the table expects to be equal; without an offset the
    // same clock time is not equal.
    const auto aware = [](int hour, int offset) {
        return Value(kal::DateTime{2024, 1, 5, hour, 0, 0, 0, offset});
    };
    const struct {
        Value a;
        Value b;
        bool expected;
        const char* note;
    } cases[] = {
        {Value(true), Value(1), true, "True == 1"},
        {Value(1), Value(1.0), true, "1 == 1.0"},
        {Value(true), Value(1.0), true, "True == 1.0"},
        {Value(false), Value(0.0), true, "False == 0.0"},
        {Value(0.0), Value(-0.0), true, "0.0 == -0.0"},
        {Value("1"), Value(1), false, "a text never equals a number"},
        {Value("True"), Value(true), false, "nor a bool"},
        {Value(kNaN), Value(kNaN), false, "NaN equals nothing"},
        {Value(9007199254740993LL), Value(9007199254740992.0), false, "2**53+1 != float(2**53)"},
        {Value(kInf), Value(std::numeric_limits<std::int64_t>::max()), false, "inf is no int"},
        {Value(), Value(), true, "None == None"},
        {Value(), Value(0), false, "None != 0"},
        {Value(""), Value(), false, "'' != None"},
        {Value::list({1}), Value::tuple({1}), false, "[1] != (1,)"},
        {Value::list({1, "a"}), Value::list({1.0, "a"}), true, "lists element-wise"},
        {Value::list({1, 2}), Value::list({2, 1}), false, "lists keep order"},
        {Value::map({{"a", 1}, {"b", 2}}), Value::map({{"b", 2.0}, {"a", true}}), true,
         "maps ignore order"},
        {Value::map({{"a", 1}}), Value::map({{"a", 1}, {"b", 2}}), false,
         "maps need the same keys"},
        {Value::map({{"a", Value()}}), Value::map({{"b", Value()}}), false, "keys matter"},
        {Value::set({1, 2, 3}), Value::set({3.0, 2, 1}), true, "sets as sets"},
        {Value::set({1}), Value::list({1}), false, "a set is no list"},
        {Value(kal::Date{2024, 1, 5}), Value(kal::Date{2024, 1, 5}), true, "dates"},
        {Value(kal::Date{2024, 1, 5}), Value(kal::DateTime{2024, 1, 5}), false, "date != datetime"},
        {aware(10, 60), aware(9, 0), true, "aware date-times by instant"},
        {aware(10, 60), Value(kal::DateTime{2024, 1, 5, 10}), false, "aware != naive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::py::py_eq(c.a, c.b), c.expected);
        // Both directions are checked, since a pair of mixed kinds could be handled differently
        // depending on which stands first. operator== must agree with py_eq, because containers
        // and the test macros compare through it.
        EXPECT_EQ(kal::py::py_eq(c.b, c.a), c.expected);
        EXPECT_EQ(c.a == c.b, c.expected);
    }
}

// a and b hold the same object; c has the same tag and an equal content of 7, yet differs because
// only identity counts. The hash follows identity as well, and the repr shows the tag instead of
// an address, so it is the same on every run.
TEST(py, opaque_values_are_equal_only_to_the_same_object) {
    const auto object = std::make_shared<int>(7);
    const Value a = Value::opaque("EgibDetails", object);
    const Value b = Value::opaque("EgibDetails", object);
    const Value c = Value::opaque("EgibDetails", std::make_shared<int>(7));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(kal::py::py_hash(a), kal::py::py_hash(b));
    EXPECT_EQ(kal::py::py_repr(a), "<EgibDetails object>");
    EXPECT_EQ(kal::py::py_type_name(a), "EgibDetails");
}

// Each group holds one value in different forms. 0.0 and -0.0 are equal but differ in their bits,
// so hashing the raw bytes would split them. The three date-times, 10:00 at +60, 09:00 at 0 and
// 11:00 at +120, are all 09:00 UTC. Tuples hash through their elements and so inherit the rule for
// numbers.
TEST(py, py_hash_agrees_with_equality) {
    const Value groups[][3] = {
        {Value(1), Value(1.0), Value(true)},
        {Value(0), Value(0.0), Value(-0.0)},
        {Value(-5), Value(-5.0), Value(-5)},
        {Value::tuple({1, 2.0}), Value::tuple({1.0, 2}), Value::tuple({true, 2})},
        {Value(kal::DateTime{2024, 1, 5, 10, 0, 0, 0, 60}),
         Value(kal::DateTime{2024, 1, 5, 9, 0, 0, 0, 0}),
         Value(kal::DateTime{2024, 1, 5, 11, 0, 0, 0, 120})},
    };
    for (const auto& group : groups) {
        SCOPED_TRACE(kal::py::py_repr(group[0]));
        for (const Value& other : group) {
            // Without this check, a group of unequal values whose hashes happened to match would
            // pass unnoticed.
            EXPECT_TRUE(kal::py::py_eq(group[0], other));
            EXPECT_EQ(kal::py::py_hash(group[0]), kal::py::py_hash(other));
        }
    }
    // Lists, maps and sets can change, so they have no hash; the message uses Python's type name,
    // 'dict' for a map.
    EXPECT_EQ(what_of<kal::TypeError>([] { kal::py::py_hash(Value::list({1})); }),
              "unhashable type: 'list'");
    EXPECT_EQ(what_of<kal::TypeError>([] { kal::py::py_hash(Value::map()); }),
              "unhashable type: 'dict'");
    // A tuple is hashable only if its elements are, and the message names the element that failed,
    // 'set', not the tuple around it.
    EXPECT_EQ(what_of<kal::TypeError>([] { kal::py::py_hash(Value::tuple({Value::set({1})})); }),
              "unhashable type: 'set'");
}

TEST(py, py_repr_of_texts_follows_python) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abc", "'abc'"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"both ' and \"", "'both \\' and \"'"},
        {"a\nb", "'a\\nb'"},
        {"\t\r", "'\\t\\r'"},
        {"\\", "'\\\\'"},
        {"\x01\x7f", "'\\x01\\x7f'"},
        {" ", "' '"},
        {"\xC4\x85", "'\xC4\x85'"},                 // ą: printable, kept
        {"\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80'"}, // emoji (So), kept
        {"\xE2\x80\x8B", "'\\u200b'"},              // ZERO WIDTH SPACE (Cf)
        {"\xC2\xA0", "'\\xa0'"},                    // NO-BREAK SPACE (Zs)
        {"\xE2\x80\xA8", "'\\u2028'"},              // LINE SEPARATOR (Zl)
        {"\xEE\x80\x80", "'\\ue000'"},              // private use
        {"\xCD\xB8", "'\\u0378'"},                  // unassigned
        {"\xF3\xA0\x80\x81", "'\\U000e0001'"},      // LANGUAGE TAG (Cf)
        {"a\xFF"
         "b",
         "'a\\udcffb'"}, // an undecodable byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kal::py::py_repr(Value(c.text)), c.expected);
    }
    // NUL inside a text.
    EXPECT_EQ(kal::py::py_repr(Value(std::string("a\0b", 3))), "'a\\x00b'");
}

// In this table repr and str differ only for a bare text, date and date-time. Elements inside a
// container are written with repr in both forms, which is why the str of a list still shows
// datetime.date(2024, 1, 5). A tuple of one needs its trailing comma, and the empty set is written
// set() because {} is the empty dict.
TEST(py, py_repr_and_py_str_of_other_values) {
    const struct {
        Value value;
        const char* repr;
        const char* str;
    } cases[] = {
        {Value(), "None", "None"},
        {Value(true), "True", "True"},
        {Value(false), "False", "False"},
        {Value(-42), "-42", "-42"},
        {Value(1.0), "1.0", "1.0"},
        {Value(1e16), "1e+16", "1e+16"},
        {Value("a'b"), "\"a'b\"", "a'b"},
        {Value::list({1, "a"}), "[1, 'a']", "[1, 'a']"},
        {Value::list({Value(), true, Value::list()}), "[None, True, []]", "[None, True, []]"},
        {Value::tuple({1}), "(1,)", "(1,)"},
        {Value::tuple({"a", "b"}), "('a', 'b')", "('a', 'b')"},
        {Value::tuple(), "()", "()"},
        {Value::map({{"k", 1.0}, {"l", Value::list({"x"})}}), "{'k': 1.0, 'l': ['x']}",
         "{'k': 1.0, 'l': ['x']}"},
        {Value::map(), "{}", "{}"},
        {Value::set({1, 2}), "{1, 2}", "{1, 2}"},
        {Value::set(), "set()", "set()"},
        {Value(kal::Date{2024, 1, 5}), "datetime.date(2024, 1, 5)", "2024-01-05"},
        {Value(kal::DateTime{2024, 1, 5, 10}), "datetime.datetime(2024, 1, 5, 10, 0)",
         "2024-01-05 10:00:00"},
        {Value::list({Value(kal::Date{2024, 1, 5})}), "[datetime.date(2024, 1, 5)]",
         "[datetime.date(2024, 1, 5)]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repr);
        EXPECT_EQ(kal::py::py_repr(c.value), c.repr);
        EXPECT_EQ(kal::py::py_str(c.value), c.str);
    }
}

TEST(py, text_helpers_follow_their_rules) {
    const struct {
        Value value;
        // Holds for None and a text of length zero; a blank text, the number 0 and an empty list
        // are not counted.
        bool null_or_empty;
        // A false value gives an empty text and a true one its str, so 0 becomes "" while 1
        // becomes "1". A text of blanks is true and comes back unchanged.
        const char* text_or_empty;
        // The same text with blanks cut from both ends, the NO-BREAK SPACE included; blanks inside
        // stay.
        const char* trimmed;
        // Asks for the bool True itself. The number 1 and the text "true" do not qualify, although
        // 1 equals True under py_eq.
        bool true_bool;
    } cases[] = {
        {Value(), true, "", "", false},
        {Value(""), true, "", "", false},
        {Value("  "), false, "  ", "", false},
        {Value(" a b\xC2\xA0"), false, " a b\xC2\xA0", "a b", false},
        {Value(0), false, "", "", false},
        {Value(0.0), false, "", "", false},
        {Value(false), false, "", "", false},
        {Value(true), false, "True", "True", true},
        {Value(1), false, "1", "1", false},
        {Value("true"), false, "true", "true", false},
        {Value(2.5), false, "2.5", "2.5", false},
        {Value::list(), false, "", "", false},
        {Value::list({1}), false, "[1]", "[1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(kal::py::is_null_or_empty_text(c.value), c.null_or_empty);
        EXPECT_EQ(kal::py::text_or_empty(c.value), c.text_or_empty);
        EXPECT_EQ(kal::py::trimmed_text(c.value), c.trimmed);
        EXPECT_EQ(kal::py::is_true_bool(c.value), c.true_bool);
    }
}

TEST(py, py_int_of_values) {
    // A float loses its fraction toward zero: -3.9 gives -3, where a floor would give -4.
    EXPECT_EQ(kal::py::py_int(Value(3.9)), 3);
    EXPECT_EQ(kal::py::py_int(Value(-3.9)), -3);
    EXPECT_EQ(kal::py::py_int(Value(true)), 1);
    EXPECT_EQ(kal::py::py_int(Value(-12)), -12);
    EXPECT_EQ(kal::py::py_int(Value("  42 ")), 42);
    // Infinity and NaN raise different error types, as in Python, so a caller that catches only
    // ValueError does not catch infinity.
    EXPECT_EQ(what_of<kal::OverflowError>([] { kal::py::py_int(Value(-kInf)); }),
              "cannot convert float infinity to integer");
    EXPECT_EQ(what_of<kal::ValueError>([] { kal::py::py_int(Value(kNaN)); }),
              "cannot convert float NaN to integer");
    // 1e19 is finite and whole but above 2^63, about 9.22e18, so it cannot be an int64.
    EXPECT_THROW(kal::py::py_int(Value(1e19)), kal::OverflowError);
    EXPECT_EQ(what_of<kal::ValueError>([] { kal::py::py_int(Value("4.5")); }),
              "invalid literal for int() with base 10: '4.5'");
    // A value of the wrong kind is a TypeError, while a text that does not read as an int is a
    // ValueError.
    EXPECT_EQ(
        what_of<kal::TypeError>([] { kal::py::py_int(Value()); }),
        "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'");
}

// Floats are converted by their exact stored value, so 1e300 gives the long digit string below and
// not a 1 followed by 300 zeros. Near 2^63 doubles lie 1024 apart below and 2048 above, which
// gives the neighbours ending in 4784 and 7856. The limits are not symmetric: -2^63 still fits
// int64, while 2^63 does not.
TEST(py, py_int_value_gives_the_exact_int_of_any_size) {
    const struct {
        Value input;
        const char* digits;
        // Whether the result lies outside int64. A result that fits must be held as int64 however
        // it was written: the text with many leading zeros is longer than the largest int64, yet
        // it gives a small 42.
        bool big;
    } cases[] = {
        {Value(1e20), "100000000000000000000", true},
        {Value(-1e20), "-100000000000000000000", true},
        {Value(1e300),
         "10000000000000000525047602552044202487044685811081591549158541155118024579889081957863713"
         "75080447"
         "86404370444383288387817694252323536043057564479218478670698284838720092657580373783023379"
         "47880900"
         "59368953234970799945081119038967640880074652742780142494579258788820056842838115669472196"
         "38686545"
         "9400540160",
         true},
        // Around 2^63: the double just below is an int64, 2^63 itself is not.
        {Value(9223372036854774784.0), "9223372036854774784", false},
        {Value(9223372036854775808.0), "9223372036854775808", true},
        {Value(-9223372036854775808.0), "-9223372036854775808", false},
        {Value(-9223372036854777856.0), "-9223372036854777856", true},
        {Value(3.9), "3", false},
        {Value(true), "1", false},
        {Value(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615", true},
        {Value("9223372036854775807"), "9223372036854775807", false},
        {Value("9223372036854775808"), "9223372036854775808", true},
        {Value("-9223372036854775808"), "-9223372036854775808", false},
        {Value("-9223372036854775809"), "-9223372036854775809", true},
        {Value(" +1_000_000_000_000_000_000_000 "), "1000000000000000000000", true},
        {Value("000000000000000000000000042"), "42", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        const Value result = kal::py::py_int_value(c.input);
        // Both forms report themselves as int, so callers that ask only for the kind need not know
        // about the big one.
        EXPECT_TRUE(result.is_int());
        EXPECT_EQ(result.is_big_int(), c.big);
        EXPECT_EQ(kal::py::py_str(result), c.digits);
    }
    EXPECT_EQ(kal::py::py_int_value("12345678901234567890123").as_big_int().to_string(),
              "12345678901234567890123");
    EXPECT_EQ(what_of<kal::OverflowError>([] { kal::py::py_int_value(Value(kInf)); }),
              "cannot convert float infinity to integer");
    EXPECT_EQ(what_of<kal::ValueError>([] { kal::py::py_int_value(Value(kNaN)); }),
              "cannot convert float NaN to integer");
    // The text with an exponent is refused even though the float 1e20 is accepted above, because
    // texts follow the rules of int() and not of float().
    EXPECT_EQ(what_of<kal::ValueError>([] { kal::py::py_int_value("1e20"); }),
              "invalid literal for int() with base 10: '1e20'");
    // Python by default reads at most 4300 digits into an int, and 4301 is the first length to be
    // refused. The error is a ValueError, since it is about the text and not about the range.
    EXPECT_THROW(kal::py::py_int_value(std::string(4301, '1')), kal::ValueError);
    // The int64 form refuses what does not fit, as before.
    EXPECT_EQ(what_of<kal::OverflowError>([] { kal::py::py_int(Value(1e20)); }),
              "Python int too large to convert to C long");
    // A text out of range gives the same error as a float out of range.
    EXPECT_EQ(what_of<kal::OverflowError>([] { kal::py::py_int(Value("9223372036854775808")); }),
              "Python int too large to convert to C long");
}

// A big int and a float must be compared exactly. 10**20 is itself a double, so it equals 1e20,
// but doubles there are 16384 apart and 10**20 + 1 would also turn into 1e20 if it were cast
// first. The row for 10**20 + 1 catches such a cast.
TEST(py, ints_beyond_int64_compare_and_hash_as_python_does) {
    const Value ten_pow_20 = kal::py::py_int_value("100000000000000000000");
    // The smallest positive int that int64 cannot hold.
    const Value two_pow_63 = kal::py::py_int_value("9223372036854775808");
    const struct {
        Value a;
        Value b;
        bool equal;
        const char* note;
    } cases[] = {
        {ten_pow_20, Value(1e20), true, "10**20 == 1e20"},
        {ten_pow_20, kal::py::py_int_value(Value(1e20)), true, "int(1e20) == 10**20"},
        {kal::py::py_int_value("100000000000000000001"), Value(1e20), false, "10**20 + 1 != 1e20"},
        {two_pow_63, Value(9223372036854775808.0), true, "2**63 == 2.0**63"},
        {two_pow_63, Value(std::numeric_limits<std::int64_t>::max()), false, "2**63 != 2**63 - 1"},
        {two_pow_63, Value(true), false, "2**63 != True"},
        {two_pow_63, Value("9223372036854775808"), false, "a text never equals a number"},
        {two_pow_63, Value(kInf), false, "2**63 != inf"},
        {kal::py::py_int_value(Value(1e300)), Value(1e300), true, "int(1e300) == 1e300"},
        {kal::py::py_int_value("-100000000000000000000"), Value(-1e20), true, "negative"},
        {kal::py::py_int_value("-100000000000000000000"), ten_pow_20, false, "sign counts"},
        {Value::list({ten_pow_20}), Value::list({Value(1e20)}), true, "inside a list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::py::py_eq(c.a, c.b), c.equal);
        EXPECT_EQ(kal::py::py_eq(c.b, c.a), c.equal);
        // Lists take part in the comparison but have no hash, so they are left out here.
        if (c.equal && !c.a.is_list()) {
            EXPECT_EQ(kal::py::py_hash(c.a), kal::py::py_hash(c.b));
        }
    }
    // The set starts with floats and is then offered equal big ints. add must find them by hash
    // and equality together and return false; 10**20 + 1 is a different number and goes in.
    kal::ValueSet set{Value(1e20), Value(9223372036854775808.0)};
    EXPECT_FALSE(set.add(ten_pow_20));
    EXPECT_FALSE(set.add(two_pow_63));
    EXPECT_TRUE(set.add(kal::py::py_int_value("100000000000000000001")));
    EXPECT_TRUE(kal::py::truthy(ten_pow_20));
    // Nothing in the repr or the type name tells a big int from a small one.
    EXPECT_EQ(kal::py::py_repr(Value::tuple({ten_pow_20})), "(100000000000000000000,)");
    EXPECT_EQ(kal::py::py_type_name(ten_pow_20), "int");
}

TEST(py, arithmetic_keeps_int_and_checks_overflow) {
    // Two bools add up to an int, 2, and not to a bool.
    const Value sum = kal::py::py_add(Value(true), Value(true));
    EXPECT_TRUE(sum.is_int());
    EXPECT_EQ(sum.as_int(), 2);
    // One float operand makes the result a float. It stays one even when the result is whole, as
    // with 4 * 0.5 below.
    const Value mixed = kal::py::py_add(Value(1), Value(2.5));
    EXPECT_TRUE(mixed.is_float());
    EXPECT_EQ(mixed.as_float(), 3.5);
    EXPECT_EQ(kal::py::py_sub(Value(1), Value(3)).as_int(), -2);
    EXPECT_EQ(kal::py::py_mul(Value(4), Value(0.5)).as_float(), 2.0);
    // Python's int has no overflow: results past int64 are exact, and come
    // back to int64 when they fit again.
    const Value past = kal::py::py_add(Value(std::numeric_limits<std::int64_t>::max()), Value(1));
    EXPECT_TRUE(past.is_big_int());
    EXPECT_EQ(kal::py::py_str(past), "9223372036854775808");
    // True counts as 1 here, so 2^63 - 1 is the highest int64 and the result must leave the big
    // form again.
    const Value back = kal::py::py_sub(past, Value(true));
    EXPECT_FALSE(back.is_big_int());
    EXPECT_EQ(back.as_int(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(
        kal::py::py_str(kal::py::py_sub(Value(std::numeric_limits<std::int64_t>::min()), Value(1))),
        "-9223372036854775809");
    // 2^40 * 2^40 is 2^80, far past int64, so the product cannot be computed in int64 and checked
    // afterwards.
    EXPECT_EQ(kal::py::py_str(
                  kal::py::py_mul(Value(std::int64_t{1} << 40), Value(std::int64_t{1} << 40))),
              "1208925819614629174706176");
    // The sum is a float, and near 2^63 doubles are 2048 apart, so the half is lost. The expected
    // literal rounds to the same double, 2^63.
    EXPECT_EQ(kal::py::py_add(past, Value(0.5)).as_float(), 9223372036854775808.5);
    // The message names the types in the order of the operands.
    EXPECT_EQ(what_of<kal::TypeError>([] { kal::py::py_add(Value("a"), Value(1)); }),
              "unsupported operand type(s) for +: 'str' and 'int'");
}

} // namespace

// An input that is no number gives an empty optional instead of an error. Texts follow float(), so
// underscores, blanks and exponents are read, and True counts as 1.0.
TEST(py, float_or_none_reads_numbers_and_numeric_texts_only) {
    EXPECT_EQ(kal::py::float_or_none(Value(true)), 1.0);
    EXPECT_EQ(kal::py::float_or_none(Value(7)), 7.0);
    EXPECT_EQ(kal::py::float_or_none(Value(2.5)), 2.5);
    EXPECT_EQ(kal::py::float_or_none(Value(" 1_000.5 ")), 1000.5);
    EXPECT_EQ(kal::py::float_or_none(Value("1e3")), 1000.0);
    // Infinity is a valid result here and is not turned into "no number", so a caller that needs a
    // finite value has to check for it.
    const auto inf = kal::py::float_or_none(Value("-inf"));
    // ASSERT ends the test if there is no value, because the next line dereferences the optional.
    ASSERT_TRUE(inf.has_value());
    EXPECT_TRUE(std::isinf(*inf) && *inf < 0);
    // A decimal comma is not float()'s, and neither is an empty text.
    EXPECT_FALSE(kal::py::float_or_none(Value("1,5")).has_value());
    EXPECT_FALSE(kal::py::float_or_none(Value("")).has_value());
    // None and a list, which py_float has no text to read from, also give an empty result and not
    // a TypeError.
    EXPECT_FALSE(kal::py::float_or_none(Value()).has_value());
    EXPECT_FALSE(kal::py::float_or_none(Value::list()).has_value());
}
