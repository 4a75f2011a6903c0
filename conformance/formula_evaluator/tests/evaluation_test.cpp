/*
 * Evaluates expression texts against small building features parsed from XML and checks the
 * boolean result or the exception. check() builds the feature with feature() and passes it with a
 * class name to check_expression; the class name decides which register namespace is looked in
 * first. The tests on long chains and on reuse compile a tree once and call evaluate with the
 * namespace map from get_ns_for_class instead. The parsed documents live in a static store shared
 * by all tests, so elements can be passed around freely within a test.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::formula_evaluator {
namespace {

// The root element is left open here; feature() adds the body and the end tag. Bodies can use the
// prefixes egb, gml and inne because they are declared here. No default namespace is declared, so
// an unprefixed child such as <opis> belongs to no namespace, which one row of the table relies
// on.
const std::string k_head =
    R"(<egb:EGB_Budynek xmlns:egb="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0")"
    R"( xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:inne="urn:inne" gml:id="B1">)";

// A building feature whose properties are `body`.
kal::xml::Element feature(const std::string& body) {
    // Documents are kept until the program ends, so a returned element does not outlive the
    // document it came from. The store grows by one document per call.
    static std::vector<kal::xml::Document> keep;
    // The end tag must stay the counterpart of the start tag in k_head, or no body parses.
    keep.push_back(kal::xml::parse(k_head + body + "</egb:EGB_Budynek>",
                                   host::guarded_markup::safe_xml_parser()));
    return keep.back().root();
}

// Exceptions from parsing or evaluation pass through to the caller, which the tests on failures
// depend on.
bool check(const std::string& sql, const std::string& body,
           const std::string& klasa = "EGB_Budynek") {
    return check_expression(sql, feature(body), klasa);
}

TEST(evaluation, table_of_conditions) {
    struct Case {
        const char* sql;
        const char* body;
        bool expected;
    };
    // Numeric rows need text that reads as a number: "1_000" counts as 1000, while "10,5" and
    // "0x20" do not, and then even <> is false. Against a quoted literal the comparison is
    // textual, so an absent property does differ from '5'. The side matters too: x = 1.0 holds for
    // "1", but 5 = kod fails for "5.0" because a number on the left compares as text. In the
    // regexp rows four backslashes in C++ put two in the expression, and the expected matches need
    // one to reach the pattern.
    const Case cases[] = {
        // Numeric comparison only with a number literal on the right.
        {"wysokosc > 10", "", false},
        {"wysokosc > 10", "<egb:wysokosc>10,5</egb:wysokosc>", false},
        {"wysokosc > 10", "<egb:wysokosc> 12 </egb:wysokosc>", true},
        {"wysokosc > 10", "<egb:wysokosc>1e2</egb:wysokosc>", true},
        {"wysokosc > 10", "<egb:wysokosc>10</egb:wysokosc>", false},
        {"wysokosc >= 10", "<egb:wysokosc>10</egb:wysokosc>", true},
        {"wysokosc < 10", "<egb:wysokosc>10</egb:wysokosc>", false},
        {"wysokosc <= 10", "<egb:wysokosc>10</egb:wysokosc>", true},
        {"wysokosc <= 10", "<egb:wysokosc>10.000001</egb:wysokosc>", false},
        {"wysokosc > 10", "<egb:wysokosc>1_000</egb:wysokosc>", true},
        {"wysokosc > 10", "<egb:wysokosc>0x20</egb:wysokosc>", false},
        {"kod <> 5", "", false},
        {"kod <> 5", "<egb:kod>abc</egb:kod>", false},
        {"kod <> 5", "<egb:kod>6</egb:kod>", true},
        {"kod != 5", "<egb:kod>6</egb:kod>", true},
        {"kod != 5", "<egb:kod>5</egb:kod>", false},
        {"kod != '5'", "<egb:kod>5</egb:kod>", false},
        {"kod != '5'", "<egb:kod>x</egb:kod>", true},
        {"kod <> '5'", "", true},
        {"rodzajBudowli = ''", "", true},
        {"rodzajBudowli = ''", "<egb:rodzajBudowli/>", true},
        {"5 < kod", "<egb:kod>7</egb:kod>", false},
        {"5 = kod", "<egb:kod>5</egb:kod>", true},
        {"5 = kod", "<egb:kod>5.0</egb:kod>", false},
        {"x = 1.0", "<egb:x>1</egb:x>", true},
        {"x = '1.0'", "<egb:x>1</egb:x>", false},
        {"x IN (1.0)", "<egb:x>1</egb:x>", false},
        {"x IN (1)", "<egb:x>1</egb:x>", true},
        {"x NOT IN ('1', '2')", "<egb:x>3</egb:x>", true},
        {"x IN (NULL)", "", true},
        {"x = 1.2.3", "<egb:x>1</egb:x>", false},
        {"x <> 1.2.3", "<egb:x>1</egb:x>", false},
        {"x = nan", "<egb:x>nan</egb:x>", false},
        {"x <> 1", "<egb:x>nan</egb:x>", true},
        {"x = 1", "<egb:x>nan</egb:x>", false},
        {"x > 1", "<egb:x>inf</egb:x>", true},
        // IS NULL: absent, empty, "" and one blank; not two blanks nor a line break.
        {"x IS NULL", "", true},
        {"x IS NULL", "<egb:x/>", true},
        {"x IS NULL", "<egb:x> </egb:x>", true},
        {"x IS NULL", "<egb:x>  </egb:x>", false},
        {"x IS NULL", "<egb:x>\n    </egb:x>", false},
        {"x IS NOT NULL", "<egb:x>a</egb:x>", true},
        {"x <> NULL", "<egb:x> </egb:x>", true},
        {"x <> NULL", "", false},
        {"x = 'NULL'", "", true},
        // The register namespace decides first, even when empty.
        {"opis = 'a'", "<egb:opis/><inne:opis>a</inne:opis>", false},
        {"opis IS NULL", "<egb:opis/><inne:opis>a</inne:opis>", true},
        {"opis = 'a'", "<inne:opis>a</inne:opis>", true},
        {"opis = 'a'", "<opis>a</opis>", true},
        // Text before a child element only; deeper elements are not properties.
        {"x = 'a'", "<egb:x>a<egb:y>b</egb:y></egb:x>", true},
        {"x IS NULL", "<egb:x><egb:y>b</egb:y></egb:x>", true},
        {"y = 'b'", "<egb:x><egb:y>b</egb:y></egb:x>", false},
        {"X = 'a'", "<egb:x>a</egb:x>", false},
        {"x = 'A'", "<egb:x>a</egb:x>", false},
        // regexp_match: prefix match, Unicode classes, invalid pattern false.
        {"regexp_match(numer, '[0-9]+')", "<egb:numer>12a</egb:numer>", true},
        {"regexp_match(numer, '[0-9]+')", "<egb:numer>a12</egb:numer>", false},
        {"regexp_match(numer, '[')", "<egb:numer>12</egb:numer>", false},
        {"regexp_match(numer, '\\\\w+$')", "<egb:numer>łąka</egb:numer>", true},
        {"regexp_match(numer, '\\\\d')", "<egb:numer>٣</egb:numer>", true},
        {"regexp_match(numer, 'A')", "<egb:numer>a</egb:numer>", false},
        {"regexp_match(numer, 'a.b')", "<egb:numer>a\nb</egb:numer>", false},
        {"regexp_match(numer)", "<egb:numer>a</egb:numer>", false},
        {"regexp_match(numer, 'a')", "", false},
        {"REGEXP_MATCH(numer, 'a')", "<egb:numer>a</egb:numer>", true},
        {"regexp_match(numer, '^1') = 1", "<egb:numer>1x</egb:numer>", true},
        {"regexp_match(numer, '^1') = 1", "<egb:numer>x</egb:numer>", false},
        {"regexp_match(numer, '^1') IN (1)", "<egb:numer>1x</egb:numer>", false},
        {"regexp_match(numer, '^1') = '1'", "<egb:numer>1x</egb:numer>", true},
        // try
        {"try(opis)", "", false},
        {"try(opis)", "<egb:opis/>", false},
        {"try(opis)", "<egb:opis> </egb:opis>", true},
        {"try()", "", false},
        {"try(opis, 'brak') = 'brak'", "", true},
        {"try(opis, 'brak') = 'brak'", "<egb:opis>x</egb:opis>", false},
        {"try(opis) IS NULL", "", true},
        // Lone operands and unknown functions.
        {"x", "<egb:x>a</egb:x>", false},
        {"NOT x", "<egb:x>a</egb:x>", true},
        {"'a'", "", false},
        {"$geometry IS NULL", "", false},
        {"foo(x)", "<egb:x>a</egb:x>", false},
        {"foo(x) IS NULL", "<egb:x>a</egb:x>", true},
        {"(x = 'a') = 'a'", "<egb:x>a</egb:x>", false},
        {"x = 'a' AND y = 'b' OR z = 'c'", "<egb:z>c</egb:z>", true},
        {"x = 'a' AND (y = 'b' OR z = 'c')", "<egb:z>c</egb:z>", false},
    };
    // A wrong result marks its row, named by the trace, and the loop goes on; an exception from
    // check would end the whole table at that row.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " on " + c.body);
        EXPECT_EQ(check(c.sql, c.body), c.expected);
    }
}

// The geometry sits inside a property element, not directly under the feature. A found kind counts
// as true when it stands alone, and a feature without geometry gives a null that IS NULL accepts.
// Kinds compare with case, so 'polygon' fails, and a LineString answers to 'Line', the same
// mapping as in detect_geometry_type.
TEST(evaluation, geometry_type) {
    const std::string polygon =
        "<egb:geometria><gml:Polygon gml:id='g'><gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 "
        "1 1 0 0"
        "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>";
    const std::string curve = "<egb:geometria><gml:LineString gml:id='g'><gml:posList>0 0 1 "
                              "1</gml:posList></gml:LineString>"
                              "</egb:geometria>";
    EXPECT_TRUE(check("geometry_type($geometry)", polygon));
    EXPECT_FALSE(check("geometry_type($geometry)", "<egb:x>a</egb:x>"));
    EXPECT_TRUE(check("geometry_type($geometry)='Polygon'", polygon));
    EXPECT_FALSE(check("geometry_type($geometry)='polygon'", polygon));
    EXPECT_TRUE(check("geometry_type($geometry) = 'Line'", curve));
    EXPECT_TRUE(check("geometry_type($geometry) IS NULL", "<egb:x>a</egb:x>"));
    // Lower-case keywords and a bracketed OR chain in one condition: the first part holds for "d",
    // and of the three kinds the first one matches the LineString, so the whole is true.
    EXPECT_TRUE(
        check("rodzajBudowli='d' and (geometry_type($geometry)='Line' or "
              "geometry_type($geometry)='MultiLine' or geometry_type($geometry)='MultiPolygon')",
              "<egb:rodzajBudowli>d</egb:rodzajBudowli>" + curve));
}

// The map holds the register namespace under "obj" just when the class name starts with a known
// prefix, matched with case. A size of 1 with "gml" present proves that "obj" is absent, so
// callers must not assume that key: "egb_Budynek" and "OS_PunktOsnowy" both lack it.
TEST(evaluation, class_prefix_chooses_the_register_namespace) {
    EXPECT_EQ(detail::get_ns_for_class("OT_Budowle").at("obj"), NS_OT);
    EXPECT_EQ(detail::get_ns_for_class("GES_Rzedna").at("obj"), NS_GES);
    EXPECT_EQ(detail::get_ns_for_class("EGB_Budynek").at("obj"), NS_EGB);
    for (const char* other : {"PrezentacjaGraficzna", "OS_PunktOsnowy", "", "egb_Budynek"}) {
        SCOPED_TRACE(other);
        const auto ns = detail::get_ns_for_class(other);
        EXPECT_EQ(ns.size(), 1u);
        EXPECT_EQ(ns.at("gml"), NS_GML_32);
    }
    // Without a register prefix an empty register property is not final.
    EXPECT_TRUE(check("opis = 'a'", "<inne:opis>a</inne:opis><egb:opis/>", "PrezentacjaGraficzna"));
    // The body is the same as above and just the class differs. With the EGB_ prefix the egb child
    // is chosen although it stands second, and its empty text is not 'a'; without the prefix the
    // first child named opis wins, which holds "a".
    EXPECT_FALSE(check("opis = 'a'", "<inne:opis>a</inne:opis><egb:opis/>", "EGB_Budynek"));
}

// The inner regexp_match yields an integer whether or not it matches, and the outer call rejects
// it as its text argument. In the AND case x is absent, so the left side is already false;
// stopping there would return false and hide the failure on the right.
TEST(evaluation, failures_leave_evaluate) {
    // An integer given to regexp_match is a failure, not an invalid pattern.
    EXPECT_THROW(check("regexp_match(regexp_match(numer, 'x'), 'y')", "<egb:numer>a</egb:numer>"),
                 TypeError);
    // Both sides of AND are evaluated: a failing right side fails the whole.
    EXPECT_THROW(check("x = 'q' AND regexp_match(regexp_match(numer, 'x'), 'y')",
                       "<egb:numer>a</egb:numer>"),
                 TypeError);
    // Here the left side is true, so an OR that stopped early would return true. The expected
    // exception pins that the right side runs as well.
    EXPECT_THROW(check("regexp_match(numer, 'x') OR regexp_match(regexp_match(numer, 'x'), 'y')",
                       "<egb:numer>x</egb:numer>"),
                 TypeError);
}

// The nested repetition can split a run of n letters in 2^(n-1) ways, and the final "!" makes each
// split fail at the end anchor. With 40 letters that is about 5.5e11 attempts, so the matcher has
// to give up at its limit. Returning false then would be indistinguishable from an honest
// mismatch.
TEST(evaluation, a_runaway_pattern_is_a_failure_never_a_silent_false) {
    const std::string subject = "<egb:numer>" + std::string(40, 'a') + "!</egb:numer>";
    try {
        check("regexp_match(numer, '(a+)+$')", subject);
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& error) {
        // Just this part of the message is pinned; the words around it may change.
        EXPECT_NE(std::string(error.what()).find("przekroczono limit"), std::string::npos);
    }
    // The same pattern on a short subject matches within the limits.
    EXPECT_TRUE(check("regexp_match(numer, '(a+)+$')", "<egb:numer>aaaa</egb:numer>"));
}

// OR groups to the left, so 100000 comparisons make a tree about as deep as the chain is long, and
// an evaluator that called itself per level could run out of stack.
TEST(evaluation, long_chains_evaluate_without_deep_recursion) {
    std::string text = "x = '0'";
    for (int i = 1; i < 100000; ++i) {
        text += " or x = '" + std::to_string(i) + "'";
    }
    const auto tree = compile_expression(text);
    // The value equals the literal of the last comparison alone, so a true result shows that the
    // chain was evaluated to its end.
    const auto obj = feature("<egb:x>99999</egb:x>");
    EXPECT_TRUE(evaluate(*tree, obj, detail::get_ns_for_class("EGB_Budynek")));
}

// Evaluation must leave nothing behind in the tree. The third call repeats the first after a false
// result, so a value remembered from an earlier feature would show.
TEST(evaluation, one_tree_serves_many_features) {
    const auto tree = compile_expression("kod = 'a'");
    const auto ns = detail::get_ns_for_class("EGB_Budynek");
    EXPECT_TRUE(evaluate(*tree, feature("<egb:kod>a</egb:kod>"), ns));
    EXPECT_FALSE(evaluate(*tree, feature("<egb:kod>b</egb:kod>"), ns));
    EXPECT_TRUE(evaluate(*tree, feature("<egb:kod>a</egb:kod>"), ns));
}

} // namespace
} // namespace kal::conformance::formula_evaluator
