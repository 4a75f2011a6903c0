/*
 * Checks the rules that follow xlink references from one feature to another within a document.
 * Each test builds the targets and the referring features together, because whether a reference is
 * good depends on what else the document holds. The two rules report differently: the parcel rule
 * gives one message per parcel with all its faults, the elevation rule gives one id per faulty
 * relation. Expected messages are compared in full, so their wording, separators and order are
 * fixed here.
 */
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

// Without extra content the point is active; an end date passed as extra makes it a closed one.
std::string point(const std::string& id, const std::string& extra = "") {
    return member("<egb:EGB_PunktGraniczny gml:id=\"" + id + "\">" + extra +
                  "</egb:EGB_PunktGraniczny>");
}

std::string parcel(const std::string& id, const std::vector<std::string>& hrefs,
                   const std::string& extra = "") {
    std::string refs;
    for (const auto& href : hrefs) {
        refs += href == "<none>" ? "<egb:punktGranicyDzialki/>"
                                 : "<egb:punktGranicyDzialki xlink:href=\"" + href + "\"/>";
    }
    return member("<egb:EGB_DzialkaEwidencyjna gml:id=\"" + id + "\">" + refs + extra +
                  "</egb:EGB_DzialkaEwidencyjna>");
}

// Three active points are just enough for a parcel to pass. PX is present in the text but closed,
// so a reference to it must be reported as if the point were absent.
const std::string POINTS = point("P1") + point("P2") + point("P3") +
                           point("PX", "<egb:koniecObiekt>2024-01-01T00:00:00</egb:koniecObiekt>");

} // namespace

// The same points stand in front of every parcel, so the href list is the one thing that varies
// between cases.
TEST(ParcelBoundaryPoints, CountsAndMissingReferences) {
    struct Case {
        const char* label;
        std::vector<std::string> hrefs;
        V expected;
    };
    // Leading hashes are dropped before the lookup, so "##P3" finds P3, but a "urn:x:" prefix
    // stays and "urn:x:P1" is not found. A lone "#" counts towards the three and is not reported
    // as missing, whereas an empty or absent href is not counted. For {"P1", "Z"} the count
    // message (2 found) comes first and the missing "Z" follows after "; ". "Q" and "#Q" give two
    // messages, since repeats are not merged.
    const std::vector<Case> cases = {
        {"three bare", {"P1", "P2", "P3"}, {}},
        {"three hash", {"#P1", "#P2", "##P3"}, {}},
        {"two", {"P1", "#P2"}, {"D| brak min. 3 referencji na punkty graniczne (znaleziono 2)"}},
        {"none", {}, {"D| brak min. 3 referencji na punkty graniczne (znaleziono 0)"}},
        {"empty href skipped",
         {"P1", "P2", "", "<none>"},
         {"D| brak min. 3 referencji na punkty graniczne (znaleziono 2)"}},
        {"hash alone counts", {"P1", "P2", "#"}, {}},
        {"closed point",
         {"P1", "P2", "PX"},
         {"D| referencja \"PX\" na punkt graniczny, ktorego nie ma w pliku"}},
        {"urn and twice",
         {"urn:x:P1", "Q", "#Q"},
         {"D| referencja \"urn:x:P1\" na punkt graniczny, ktorego nie ma w pliku; referencja \"Q\" "
          "na punkt "
          "graniczny, ktorego nie ma w pliku; referencja \"Q\" na punkt graniczny, ktorego nie ma "
          "w pliku"}},
        {"count then missing",
         {"P1", "Z"},
         {"D| brak min. 3 referencji na punkty graniczne (znaleziono 2); referencja \"Z\" na punkt "
          "graniczny, "
          "ktorego nie ma w pliku"}},
    };
    for (const auto& c : cases) {
        const auto doc = collection(POINTS + parcel("D", c.hrefs));
        EXPECT_EQ(pl::kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny(doc.root()), c.expected)
            << c.label;
    }
}

// OK refers to B1 twice, as "B1" and "#B1", and passes: references are counted, not distinct
// points. SHUT has no references at all and would be reported for that if it were active.
TEST(ParcelBoundaryPoints, ClosedParcelNotTestedAndPointsInPluralContainer) {
    // Boundary points in a featureMembers block beside one closed point stay known.
    const auto doc =
        collection("<gml:featureMembers><egb:EGB_PunktGraniczny "
                   "gml:id=\"B1\"/><egb:EGB_PunktGraniczny gml:id=\"B2\">"
                   "<egb:koniecObiekt>2024-01-01</egb:koniecObiekt></egb:EGB_PunktGraniczny>"
                   "<egb:EGB_PunktGraniczny gml:id=\"B3\"/></gml:featureMembers>" +
                   parcel("OK", {"B1", "B3", "#B1"}) +
                   parcel("SHUT", {}, "<egb:koniecObiekt>2024</egb:koniecObiekt>") +
                   parcel("ENDED", {"B1", "B2", "B3"}));
    // ENDED has three references, so there is no count message; only the closed B2 is named.
    EXPECT_EQ(pl::kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny(doc.root()),
              (V{"ENDED| referencja \"B2\" na punkt graniczny, ktorego nie ma w pliku"}));
}

// BAD collects the ways in which a relation can fail: an unknown target, no href, a closed target
// (R2), an id borne by two elevations (R3), and a target that exists but is of another class (BAD
// itself). OK must stay out of the result although nothing in the document has the id in its
// "urn:x:R9" reference.
TEST(ElevationRelations, OnlyFaultyElevationRelations) {
    const auto doc = collection(
        member("<ges:GES_Rzedna gml:id=\"R1\"/>") +
        member("<ges:GES_Rzedna "
               "gml:id=\"R2\"><ges:koniecObiekt>2024-01-01</ges:koniecObiekt></ges:GES_Rzedna>") +
        member("<ges:GES_Rzedna gml:id=\"R3\"/>") + member("<ges:GES_Rzedna gml:id=\"R3\"/>") +
        member("<ges:GES_PrzewodWodociagowy gml:id=\"OK\"><ges:rzednaObiektu xlink:href=\"#R1\"/>"
               "<ges:rzednaObiektu xlink:href=\"urn:x:R9\"/></ges:GES_PrzewodWodociagowy>") +
        member("<ges:GES_PrzewodWodociagowy gml:id=\"BAD\"><ges:rzednaObiektu xlink:href=\"R9\"/>"
               "<ges:rzednaObiektu/><ges:rzednaObiektu xlink:href=\"R2\"/>"
               "<ges:rzednaObiektu xlink:href=\"#R3\"/><ges:rzednaObiektu xlink:href=\"#BAD\"/>"
               "</ges:GES_PrzewodWodociagowy>") +
        member("<ges:GES_PrzewodWodociagowy><ges:rzednaObiektu "
               "xlink:href=\"#R9\"/></ges:GES_PrzewodWodociagowy>") +
        member("<ges:GES_PrzewodWodociagowy gml:id=\"OTHER\"><ges:obiektPrzedstawiany "
               "xlink:href=\"#NONE\"/>"
               "</ges:GES_PrzewodWodociagowy>"));
    // BAD stands five times, once for each of its five relations, since ids are not merged here.
    // The feature without gml:id is reported as an empty string, not as "unknown" as in the arc
    // rule.
    EXPECT_EQ(pl::kontrolaRelacjiGESRzedna(doc.root()), (V{"BAD", "BAD", "BAD", "BAD", "BAD", ""}));
    // A second document with a dangling reference in a relation other than rzednaObiektu, to show
    // that such relations alone produce no finding.
    const auto clean =
        collection(member("<ges:GES_Rzedna gml:id=\"R1\"/>") +
                   member("<ges:GES_PrzewodWodociagowy gml:id=\"OTHER\"><ges:obiektPrzedstawiany "
                          "xlink:href=\"#NONE\"/></ges:GES_PrzewodWodociagowy>"));
    EXPECT_TRUE(pl::kontrolaRelacjiGESRzedna(clean.root()).empty());
}
