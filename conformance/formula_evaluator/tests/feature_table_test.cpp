/*
 * Checks that evaluating a feature through a FeatureTable by index gives the same result, or the
 * same exception type, as evaluating its element directly. features() parses one collection and
 * returns its members, and the shared lists of bodies and expressions are run against each other.
 * A table combines a list of features with a namespace map, and several tables may share one
 * FeatureChildren store. The later tests check that such a store reads a feature once and that the
 * index ranges it hands out stay valid as it grows.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::formula_evaluator {
namespace {

// Features of one collection, each with the properties of one body.
std::vector<kal::xml::Element> features(const std::vector<std::string>& bodies) {
    // The collections are kept until the program ends, so the returned elements do not outlive
    // their document.
    static std::vector<kal::xml::Document> keep;
    std::string text =
        R"(<r xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0")"
        R"( xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:inne="urn:inne">)";
    // The line breaks put text between the features. Position i in the returned list must still
    // belong to bodies[i], since the tests pair the two by index.
    for (const auto& body : bodies) {
        text += "<egb:EGB_Budynek gml:id='B'>" + body + "</egb:EGB_Budynek>\n";
    }
    keep.push_back(kal::xml::parse(text + "</r>", host::guarded_markup::safe_xml_parser()));
    return keep.back().root().element_children();
}

// The order is part of the tests: the property test names bodies by index, such as 3 for a foreign
// child before a register child. New bodies belong at the end.
const std::vector<std::string> k_bodies = {
    "",
    "<egb:kod>a</egb:kod>",
    "<egb:kod/><inne:kod>a</inne:kod>",
    "<inne:kod>a</inne:kod><egb:kod>b</egb:kod>",
    "<inne:kod>a</inne:kod><kod>b</kod>",
    "<egb:kod>a</egb:kod><egb:kod>b</egb:kod>",
    "<egb:kod>a<egb:kod>b</egb:kod></egb:kod>",
    "<egb:x><egb:kod>a</egb:kod></egb:x>",
    "<egb:kod> </egb:kod><egb:numer>12a</egb:numer><egb:wysokosc>10.5</egb:wysokosc>",
    "<egb:geometria><gml:LineString gml:id='g'><gml:posList>0 0 1 1</gml:posList></gml:LineString>"
    "</egb:geometria><egb:kod>a</egb:kod>",
};

const char* const k_expressions[] = {
    "kod = 'a'",
    "kod = 'b'",
    "kod IS NULL",
    "kod IN ('a', 'b') AND NOT kod = 'b'",
    "try(kod, 'brak') = 'brak'",
    "regexp_match(numer, '[0-9]+') AND wysokosc > 10",
    "wysokosc <= 10.5 OR kod <> 'a'",
    "geometry_type($geometry) = 'Line'",
    "geometry_type($geometry) IS NULL",
};

// No expected values are written down: direct evaluation of the element is the reference, so a
// change in the rules of evaluation needs no change here as long as both paths follow it.
TEST(feature_table, evaluates_every_feature_as_its_element_does) {
    const auto list = features(k_bodies);
    // With the register namespace of the class, with another one, and without.
    for (const char* gml_class : {"EGB_Budynek", "GES_Rzedna", "Budynek"}) {
        // GES_Rzedna does give a register namespace, but no body has a child in it, so the lookup
        // has to fall back to the first child of the name.
        const NsMap ns = detail::get_ns_for_class(gml_class);
        const FeatureTable table(list, ns);
        // Stops the test on a mismatch, because the loops below index the table by positions of
        // the list.
        ASSERT_EQ(table.size(), list.size());
        for (const char* sql : k_expressions) {
            const auto tree = compile_expression(sql);
            for (std::size_t i = 0; i < list.size(); ++i) {
                SCOPED_TRACE(std::string(gml_class) + ": " + sql + " on " + k_bodies[i]);
                EXPECT_EQ(evaluate(*tree, table, i), evaluate(*tree, list[i], ns));
            }
        }
    }
}

TEST(feature_table, a_property_is_the_register_child_else_the_first_of_its_name) {
    const auto list = features(k_bodies);
    const FeatureTable in_register(list, detail::get_ns_for_class("EGB_Budynek"));
    const FeatureTable without(list, detail::get_ns_for_class("Budynek"));
    // Gives "text@namespace" for a found property and "-" for none, so an empty property ("@" and
    // its namespace) stays distinct from an absent one.
    const auto text_of = [](const FeatureTable& table, std::size_t index) {
        const auto child = table.property(index, "kod");
        return child ? child->text_or_empty() + "@" + child->namespace_uri() : std::string("-");
    };
    const std::string egb = "urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0";
    EXPECT_EQ(text_of(in_register, 0), "-");
    EXPECT_EQ(text_of(in_register, 2), "@" + egb);
    // The empty egb:kod comes first in document order, so it is chosen even without a register
    // namespace; the lookup does not skip ahead to a child with text.
    EXPECT_EQ(text_of(without, 2), "@" + egb);
    EXPECT_EQ(text_of(in_register, 3), "b@" + egb);
    EXPECT_EQ(text_of(without, 3), "a@urn:inne");
    // Neither child named kod is in the register namespace, so the first one wins, whatever its
    // namespace.
    EXPECT_EQ(text_of(in_register, 4), "a@urn:inne");
    EXPECT_EQ(text_of(in_register, 5), "a@" + egb);
    // Only direct children are properties.
    EXPECT_EQ(text_of(in_register, 7), "-");
    EXPECT_EQ(in_register.feature(3), list[3]);
}

// Feature 0 drives the pattern into the matching limit, and feature 1 hands an integer to the
// outer regexp_match. Both paths must report these as the same exception types.
TEST(feature_table, failures_are_those_of_the_element) {
    const auto list = features(
        {"<egb:numer>" + std::string(40, 'a') + "!</egb:numer>", "<egb:numer>1</egb:numer>"});
    const NsMap ns = detail::get_ns_for_class("EGB_Budynek");
    const FeatureTable table(list, ns);
    const auto runaway = compile_expression("regexp_match(numer, '(a+)+$')");
    EXPECT_THROW(evaluate(*runaway, list[0], ns), RuntimeError);
    EXPECT_THROW(evaluate(*runaway, table, 0), RuntimeError);
    const auto integer = compile_expression("regexp_match(regexp_match(numer, '1'), '1')");
    EXPECT_THROW(evaluate(*integer, list[1], ns), TypeError);
    EXPECT_THROW(evaluate(*integer, table, 1), TypeError);
}

} // namespace
} // namespace kal::conformance::formula_evaluator

namespace kal::conformance::formula_evaluator {
namespace {

TEST(feature_children, a_store_reads_each_feature_once_for_every_table) {
    const auto list = features(k_bodies);
    auto store = std::make_shared<FeatureChildren>();
    const FeatureTable in_register(list, detail::get_ns_for_class("EGB_Budynek"), store);
    // Taken after the first table is built, so entries added by the second one would show as
    // growth.
    const std::size_t read = store->children().size();
    const FeatureTable without(list, detail::get_ns_for_class("Budynek"), store);
    EXPECT_EQ(store->children().size(), read);
    for (const char* sql : k_expressions) {
        const auto tree = compile_expression(sql);
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(std::string(sql) + " on " + k_bodies[i]);
            // The reference uses the namespace map of the table at hand: both tables share the
            // children, yet each must keep choosing properties by its own namespaces.
            EXPECT_EQ(evaluate(*tree, in_register, i), evaluate(*tree, list[i], in_register.ns()));
            EXPECT_EQ(evaluate(*tree, without, i), evaluate(*tree, list[i], without.ns()));
        }
    }
}

TEST(feature_children, ranges_survive_the_store_growing) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 300; ++i) {
        std::string body;
        // Features get 0, 1, 2 or 3 children in turn, so empty ranges occur among the filled ones.
        for (int j = 0; j < i % 4; ++j) {
            body += "<egb:kod>" + std::to_string(i) + "." + std::to_string(j) + "</egb:kod>";
        }
        bodies.push_back(body);
    }
    const auto list = features(bodies);
    FeatureChildren store;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const auto& feature : list) {
        // A range is a pair of positions in children(), first included and second excluded.
        // Positions stay correct when the store moves its entries to grow, which pointers would
        // not.
        ranges.push_back(store.add(feature));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        // Adding a known feature again must return its old range and append nothing. Feature 7,
        // for example, keeps a range of length 7 % 4 = 3 whose first text is "7.0".
        EXPECT_EQ(store.add(list[i]), ranges[i]);
        ASSERT_EQ(ranges[i].second - ranges[i].first, i % 4);
        // An empty range has no first entry to look at.
        if (i % 4 != 0) {
            const auto& child = store.children()[ranges[i].first];
            EXPECT_EQ(child.local_name, "kod");
            EXPECT_EQ(child.element.text(), std::to_string(i) + ".0");
        }
    }
    // 75 groups of four features with 0 + 1 + 2 + 3 children make 450 entries. The count is taken
    // after the second round of add, so it also proves that round stored nothing.
    EXPECT_EQ(store.children().size(), 300u / 4 * (0 + 1 + 2 + 3));
}

} // namespace
} // namespace kal::conformance::formula_evaluator
