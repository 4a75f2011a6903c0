/*
 * Checks that the rules give the same answers with a shared index in force as they do when they
 * walk the tree. An index applies for the lifetime of a SharedIndexScope object, so the tests
 * control it through block scope: results taken before the object exists come from walking, those
 * taken after it come with the index. One mixed document supplies findings for many rules at once.
 * The second test covers what an index could get wrong, namely text edited after it was built, a
 * tree it was not built for, and nested scopes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/tests/gml_fixture.hpp"

namespace pl = kal::conformance::predicate_library;
using predicate_fixture::collection;
using predicate_fixture::member;
using predicate_fixture::members;

namespace {

// Runs the whole registry by name and keeps the results in registry order, so that two runs can be
// compared as one value. Every rule receives the same class name argument, which lets a rule that
// needs one, such as the arc rule, run in the same loop.
std::vector<pl::RuleResult> every_rule(const kal::xml::Element& root) {
    std::vector<pl::RuleResult> results;
    for (const auto& [name, rule] : pl::FUNCTION_REGISTRY()) {
        results.push_back(pl::run_python_function(name, root, "GES_PrzewodWodociagowy"));
    }
    return results;
}

// A square from (0,0) to (2,2). RING2 is the same square moved by one in both directions, so the
// two overlap in the square from (1,1) to (2,2) without being equal.
const std::string RING =
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 2 0 2 2 0 2 0 0"
    "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>";
const std::string RING2 =
    "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>1 1 3 1 3 3 1 3 1 1"
    "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>";

// Holds features of several registers, in singular and plural containers, active and closed. D2
// and D3 have the same faulty land-use row and differ in the end date of D2, which the second test
// later blanks. J1 and J2 carry the two overlapping rings.
const std::string MIXED =
    member("<egb:EGB_PunktGraniczny gml:id=\"P1\"/>") +
    member("<egb:EGB_PunktGraniczny gml:id=\"P2\"/>") +
    member("<egb:EGB_DzialkaEwidencyjna gml:id=\"D1\"><egb:punktGranicyDzialki xlink:href=\"#P1\"/>"
           "<egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU><egb:OZU>R</egb:OZU><egb:OZK>IV</egb:OZK></"
           "egb:EGB_Klasouzytek>"
           "</egb:EGB_DzialkaEwidencyjna>") +
    members(
        "<egb:EGB_DzialkaEwidencyjna "
        "gml:id=\"D2\"><egb:EGB_Klasouzytek><egb:OFU>Ls</egb:OFU><egb:OZU>Ls"
        "</egb:OZU><egb:OZK>IIIa</egb:OZK></egb:EGB_Klasouzytek><egb:koniecObiekt>2024</"
        "egb:koniecObiekt>"
        "</egb:EGB_DzialkaEwidencyjna><egb:EGB_DzialkaEwidencyjna "
        "gml:id=\"D3\"><egb:EGB_Klasouzytek>"
        "<egb:OFU>Ls</egb:OFU><egb:OZU>Ls</egb:OZU><egb:OZK>IIIa</egb:OZK></egb:EGB_Klasouzytek>"
        "</egb:EGB_DzialkaEwidencyjna><egb:EGB_PunktGraniczny gml:id=\"P3\"><egb:koniecObiekt>2024"
        "</egb:koniecObiekt></egb:EGB_PunktGraniczny>") +
    member("<ges:GES_PrzewodWodociagowy "
           "gml:id=\"G\"><ges:geometria><gml:Curve><gml:segments><gml:Arc/>"
           "</gml:segments></gml:Curve></ges:geometria><ges:rzednaObiektu xlink:href=\"#X\"/>"
           "</ges:GES_PrzewodWodociagowy>") +
    member("<ot:OT_Wody gml:id=\"W\"><ot:rodzajObiektu>p</ot:rodzajObiektu></ot:OT_Wody>") +
    member("<egb:EGB_ObiektTrwaleZwiazanyZBudynkiem "
           "gml:id=\"S\"><egb:rodzajObiektuZwiazanegoZBudynkiem>s"
           "</egb:rodzajObiektuZwiazanegoZBudynkiem></egb:EGB_ObiektTrwaleZwiazanyZBudynkiem>") +
    member("<egb:EGB_JednostkaEwidencyjna gml:id=\"J1\"><egb:geometria>" + RING +
           "</egb:geometria></egb:EGB_JednostkaEwidencyjna>") +
    member("<egb:EGB_JednostkaEwidencyjna gml:id=\"J2\"><egb:geometria>" + RING2 +
           "</egb:geometria></egb:EGB_JednostkaEwidencyjna>");

} // namespace

TEST(SharedIndex, SameResultsAsWalkingTheTree) {
    // The second round needs the extra blok element to bind the egb, ges and ot prefixes, now to
    // unrelated URIs. The features then also lie one level deeper below the root.
    for (const bool namespaces : {true, false}) {
        // Without register namespaces at the root, everything is found by local name.
        const auto doc =
            namespaces
                ? collection(MIXED)
                : collection("<blok xmlns:egb=\"urn:a\" xmlns:ges=\"urn:b\" xmlns:ot=\"urn:c\">" +
                                 MIXED + "</blok>",
                             false);
        // Must run before the scope object is created; otherwise both sides of the comparison
        // would use the index.
        const auto walked = every_rule(doc.root());
        // Fixes the size of the registry, so adding or removing a rule means changing this number.
        ASSERT_EQ(walked.size(), 13u);
        std::size_t findings = 0;
        for (const auto& result : walked) {
            findings += result.size();
        }
        // Keeps the comparison below from passing on empty lists. It is a lower bound because the
        // exact number of findings is not the point here.
        EXPECT_GE(findings, 8u);
        const pl::SharedIndexScope shared(doc.root());
        EXPECT_EQ(every_rule(doc.root()), walked);
    }
}

// The index may remember where features are, but it must not freeze whether they are active: that
// has to follow the current text of the end elements.
TEST(SharedIndex, LifecycleTextChangesAreSeenAndOtherTreesWalk) {
    const auto doc = collection(MIXED);
    const auto other = collection(
        member("<egb:EGB_DzialkaEwidencyjna gml:id=\"O\"><egb:EGB_Klasouzytek><egb:OFU>"
               "Ls</egb:OFU><egb:OZU>Ls</egb:OZU><egb:OZK>IVb</egb:OZK></egb:EGB_Klasouzytek>"
               "</egb:EGB_DzialkaEwidencyjna>"));
    const pl::SharedIndexScope shared(doc.root());
    // D2 is closed at this point, so D3 is the only parcel reported.
    EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek(doc.root()), pl::RuleResult{"D3"});
    for (const auto& node : doc.root().iter()) {
        if (node.local_name() == "koniecObiekt") {
            // A blank end date leaves the element in place but no longer closes the feature. The
            // edit is made while the scope is alive, so an active flag stored with the index would
            // be out of date.
            node.set_text(" ");
        }
    }
    EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek(doc.root()), (pl::RuleResult{"D2", "D3"}));
    // The index belongs to doc. A rule given another root must not answer from it, or D2 and D3
    // would appear here.
    EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek(other.root()), pl::RuleResult{"O"});
    {
        // While the inner scope is alive, both trees must still give their own results, whichever
        // of them the index in force was built for.
        const pl::SharedIndexScope inner(other.root());
        EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek(other.root()), pl::RuleResult{"O"});
        EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek(doc.root()), (pl::RuleResult{"D2", "D3"}));
    }
    // Asked again after the inner scope has ended, to show that its destruction leaves the results
    // for the outer tree intact.
    EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek(doc.root()), (pl::RuleResult{"D2", "D3"}));
}
