/*
 * Checks the network kinds read from an attribute map and the finding and message for equal
 * heights. The functions are called directly, without the registry, and their results are compared
 * as Python-style text or by type. The last check passes a finding on to the message function, as
 * a caller would.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "host/register_field_rules/register_field_rules.hpp"

namespace rfr = kal::host::register_field_rules;
using kal::Value;

TEST(register_field_rules, network_values_come_from_the_first_key_that_holds_any) {
    struct Case {
        const char* note;
        Value attributes;
        const char* expected;
    };
    // In the list case "_rodzaje_sieci" yields items, so "e" under the later key is never read. In
    // the last case the empty text yields none, and reading goes on to "rodzajSieci".
    const Case cases[] = {
        {"none", Value(), "[]"},
        {"no key", Value::map({{"status", Value("e")}}), "[]"},
        {"list first, repeats dropped",
         Value::map({{"_rodzaje_sieci", Value::list({Value("w"), Value(" k "), Value("w")})},
                     {"rodzaj_sieci", Value("e")}}),
         "['w', 'k']"},
        {"text split at separators", Value::map({{"rodzaj_sieci", Value("w; k,\ne")}}),
         "['w', 'k', 'e']"},
        {"an empty key gives way to the next",
         Value::map({{"rodzaje_sieci", Value("")}, {"rodzajSieci", Value("g")}}), "['g']"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::py::py_repr(rfr::gesut_network_values(c.attributes)), c.expected);
    }
}

TEST(register_field_rules, equal_single_and_bottom_heights_give_a_finding) {
    // The text with a decimal comma reads as 100.0004, which differs by 0.0004 and stays within
    // the tolerance of 0.0005.
    EXPECT_TRUE(rfr::gesut_equal_single_and_bottom(
                    Value::map({{"rzedna", Value(100.0)}, {"rzedna_dolu", Value("100,0004")}}))
                    .is_map());
    EXPECT_TRUE(rfr::gesut_equal_single_and_bottom(
                    Value::map({{"rzedna", Value(100.0)}, {"rzedna_dolu", Value(100.01)}}))
                    .is_none());
    EXPECT_TRUE(
        rfr::gesut_equal_single_and_bottom(Value::map({{"rzedna", Value(100.0)}})).is_none());
    // The whole numbers 5 come back as floats, which is why the message shows "5.0".
    const Value finding = rfr::gesut_equal_single_and_bottom(
        Value::map({{"rzedna", Value(5)}, {"rzedna_dolu", Value(5)}}));
    EXPECT_EQ(rfr::gesut_equal_heights_message(Value(), finding, "R1"),
              "GESUT: rzedna R1 ma rzedna pojedyncza 5.0 rowna rzednej dolu 5.0; sprawdz, czy obie "
              "wartosci sa potrzebne.");
}
