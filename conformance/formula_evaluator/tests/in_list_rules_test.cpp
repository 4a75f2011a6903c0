// IN and NOT IN resolve every item of the list, also after a match: an item
// that fails fails the whole expression, wherever the match stands.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::formula_evaluator {
namespace {

// A building whose `numer` is "a".
bool check(const std::string& sql) {
    const auto doc = kal::xml::parse(
        R"(<egb:EGB_Budynek xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0")"
        R"( xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="B1"><egb:numer>a</egb:numer></egb:EGB_Budynek>)",
        host::guarded_markup::safe_xml_parser());
    return check_expression(sql, doc.root(), "EGB_Budynek");
}

// An item that fails when it is resolved: regexp_match given an integer.
const std::string FAILING = "regexp_match(regexp_match(numer, 'a'), 'b')";

TEST(in_list_rules, every_item_is_resolved_after_a_match) {
    const std::vector<std::string> expressions = {
        "numer IN ('a', " + FAILING + ")",     "numer IN ('x', 'a', " + FAILING + ")",
        "numer NOT IN ('a', " + FAILING + ")", "numer IN (" + FAILING + ", 'a')",
        "numer IN ('x', " + FAILING + ")",
    };
    for (const auto& sql : expressions) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(check(sql), TypeError);
    }
}

TEST(in_list_rules, a_runaway_item_after_a_match_fails_too) {
    EXPECT_THROW(check("numer IN ('a', regexp_match('" + std::string(40, 'a') + "!', '(a+)+$'))"),
                 RuntimeError);
}

TEST(in_list_rules, items_that_resolve_give_the_match) {
    EXPECT_TRUE(check("numer IN ('x', 'a', regexp_match(numer, 'a'))"));
    EXPECT_FALSE(check("numer NOT IN ('x', 'a', regexp_match(numer, 'a'))"));
    EXPECT_TRUE(check("regexp_match(numer, 'a') IN ('1', regexp_match(numer, 'a'))"));
    EXPECT_FALSE(check("numer IN ('x', regexp_match(numer, 'a'))"));
}

} // namespace
} // namespace kal::conformance::formula_evaluator
