/*
 * Checks the land-use rules, which look at the OFU, OZU and OZK values in the rows of a parcel and
 * return the ids of the parcels at fault. A table drives single-row parcels through the rules,
 * then two further tests cover what a table cannot: several parcels in one document and a document
 * without register namespaces. All of them assemble XML text, parse it through collection and
 * compare id lists, where order counts.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/tests/gml_fixture.hpp"

namespace pl = kal::conformance::predicate_library;
using predicate_fixture::collection;
using predicate_fixture::member;
using V = std::vector<std::string>;

namespace {

// A value of "-" leaves the element out, which differs from passing an empty string: that would
// write an empty element. The cases labelled "no OZK" and "no OFU" rely on this.
std::string row(const std::string& ofu, const std::string& ozu, const std::string& ozk) {
    std::string out = "<egb:klasouzytek><egb:EGB_Klasouzytek>";
    if (ofu != "-")
        out += "<egb:OFU>" + ofu + "</egb:OFU>";
    if (ozu != "-")
        out += "<egb:OZU>" + ozu + "</egb:OZU>";
    if (ozk != "-")
        out += "<egb:OZK>" + ozk + "</egb:OZK>";
    return out + "</egb:EGB_Klasouzytek></egb:klasouzytek>";
}

// The extra text becomes a direct child of the parcel behind its rows, which is where the tests
// put the lifecycle end elements.
std::string parcel(const std::string& id, const std::string& rows, const std::string& extra = "") {
    return member("<egb:EGB_DzialkaEwidencyjna gml:id=\"" + id + "\">" + rows + extra +
                  "</egb:EGB_DzialkaEwidencyjna>");
}

using Rule = std::function<pl::RuleResult(const kal::xml::Element&)>;

// Rules are held as std::function, so one table can mix them. The flag says whether the single
// parcel of the case is expected in the result.
struct Case {
    const char* label;
    Rule rule;
    std::string ofu, ozu, ozk;
    bool reported;
};

} // namespace

TEST(LandUseRules, RowsInAndOutsideEachRulesLists) {
    // Written as UTF-8 bytes, so the value does not depend on the encoding the compiler assumes
    // for the source.
    const std::string L = "\xC5\x81"; // U+0141
    // The digit that opens a label tells which rule the case runs. Neighbouring cases differ in
    // little, so that they pin a border: for rule 1, "IIIb" is reported and "III" is not. A
    // missing OZK is treated differently by the rules: rule 1 stays silent, rule 2 reports the
    // parcel. Values are not trimmed, so " R" is not "R".
    const std::vector<Case> cases = {
        {"1 Ls IIIb", pl::KontrolaAtrybutuKlasouzytek, "Ls", "Ls", "IIIb", true},
        {"1 W IVa", pl::KontrolaAtrybutuKlasouzytek, "W", "Ls", "IVa", true},
        {"1 Ls III", pl::KontrolaAtrybutuKlasouzytek, "Ls", "Ls", "III", false},
        {"1 R not tested", pl::KontrolaAtrybutuKlasouzytek, "R", "Ls", "IIIb", false},
        {"1 no OZK", pl::KontrolaAtrybutuKlasouzytek, "Ls", "Ls", "-", false},
        {"2 S R III", pl::KontrolaAtrybutuKlasouzytek2, "S", "R", "III", true},
        {"2 S R VIz", pl::KontrolaAtrybutuKlasouzytek2, "S", "R", "VIz", false},
        {"2 no OZK", pl::KontrolaAtrybutuKlasouzytek2, "R", "R", "-", true},
        {"2 blank OZU", pl::KontrolaAtrybutuKlasouzytek2, "R", " R", "III", false},
        {"2 OFU outside", pl::KontrolaAtrybutuKlasouzytek2, "Ls", "R", "III", false},
        {"2 no OFU", pl::KontrolaAtrybutuKlasouzytek2, "-", "R", "III", false},
        {"3 L IVa", pl::KontrolaAtrybutuKlasouzytek3, L, L, "IVa", true},
        {"3 L IV", pl::KontrolaAtrybutuKlasouzytek3, L, L, "IV", false},
        // "L" with a combining stroke is not the one code point.
        {"3 decomposed", pl::KontrolaAtrybutuKlasouzytek3, "L\xCC\xB5", "L\xCC\xB5", "IVa", false},
        {"3 plain L", pl::KontrolaAtrybutuKlasouzytek3, "Wsr", "L", "IVa", false},
        {"4 Ps IIIa", pl::KontrolaAtrybutuKlasouzytek4, "Lzr", "Ps", "IIIa", true},
        {"4 Ps VI", pl::KontrolaAtrybutuKlasouzytek4, "Br", "Ps", "VI", false},
        {"6 Lz IIIa", pl::KontrolaAtrybutuKlasouzytek6, "Lz", "Lz", "IIIa", true},
        {"6 Lz V", pl::KontrolaAtrybutuKlasouzytek6, "W", "Lz", "V", false},
        {"6 Ls row", pl::KontrolaAtrybutuKlasouzytek6, "Ls", "Ls", "IIIa", false},
    };
    for (const auto& c : cases) {
        const auto doc = collection(parcel("D", row(c.ofu, c.ozu, c.ozk)));
        // The document holds a single parcel "D", so the result is either that id or an empty
        // list.
        EXPECT_EQ(c.rule(doc.root()), c.reported ? V{"D"} : V{}) << c.label;
    }
}

// Covers the choice and listing of parcels, while the rows themselves are plain rule 1 findings.
// TWICE has two faulty rows.
TEST(LandUseRules, ParcelsListedOnceActiveOnlyInDocumentOrder) {
    const auto doc = collection(
        parcel("TWICE", row("Ls", "Ls", "IIIa") + row("Ls", "Ls", "IVb")) + parcel("NONE", "") +
        parcel("CLOSED", row("Ls", "Ls", "IIIa"),
               "<egb:koniecObiekt>2020-01-01</egb:koniecObiekt>") +
        parcel("BLANK_END", row("Ls", "Ls", "IIIa"),
               "<egb:koniecWersjaObiekt> </egb:koniecWersjaObiekt>") +
        "<gml:featureMembers><egb:EGB_DzialkaEwidencyjna gml:id=\"BARE\">" + row("W", "Ls", "IVa") +
        "</egb:EGB_DzialkaEwidencyjna><egb:EGB_DzialkaEwidencyjna>" + row("Ls", "Ls", "IIIb") +
        "<egb:koniecObiekt>2021-01-01</egb:koniecObiekt></egb:EGB_DzialkaEwidencyjna></"
        "gml:featureMembers>");
    // TWICE appears once in spite of its two rows. CLOSED is skipped, but BLANK_END is kept
    // because an end element with only a space in it does not close a parcel. The last parcel has
    // a faulty row and no id; its end date keeps it out.
    EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek(doc.root()), (V{"TWICE", "BLANK_END", "BARE"}));
}

// The row element is also a direct child of the parcel here, without the klasouzytek element that
// row writes around it, so the rule must not depend on that wrapper.
TEST(LandUseRules, FileWithoutRegisterNamespaceByLocalName) {
    const auto doc = collection(
        member(
            R"(<e:EGB_DzialkaEwidencyjna xmlns:e="urn:inny" gml:id="X"><e:EGB_Klasouzytek><e:OFU>R</e:OFU>)"
            R"(<e:OZU>R</e:OZU><e:OZK>IV</e:OZK></e:EGB_Klasouzytek></e:EGB_DzialkaEwidencyjna>)"),
        false);
    EXPECT_EQ(pl::KontrolaAtrybutuKlasouzytek2(doc.root()), (V{"X"}));
}
