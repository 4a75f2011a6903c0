// The surface overlap and label position checks on hand-written features.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;

namespace {

// Gives the closed ring of an axis-parallel rectangle as posList text: five points from (x0, y0)
// to (x1, y0), round and back, the first repeated at the end. std::to_string writes six decimals,
// so 0.0101 goes in as 0.010100; a coordinate finer than that would be rounded and change the area
// under test.
std::string rect(double x0, double y0, double x1, double y1) {
    const auto c = [](double v) {
        std::string s = std::to_string(v);
        return s;
    };
    return c(x0) + " " + c(y0) + " " + c(x1) + " " + c(y0) + " " + c(x1) + " " + c(y1) + " " +
           c(x0) + " " + c(y1) + " " + c(x0) + " " + c(y0);
}

// The egb prefix is added here, so klasa is the bare class name, and pos has to be a closed ring.
// extra lands before the geometry as a direct child of the feature, which is how the closed-object
// test adds its koniecWersjaObiekt. Nothing is escaped, so the arguments go into the XML as they
// are.
std::string area(const std::string& klasa, const std::string& id, const std::string& pos,
                 const std::string& extra = "") {
    return "<gml:featureMember><egb:" + klasa + " gml:id=\"" + id + "\">" + extra +
           "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + pos +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria></egb:" +
           klasa + "></gml:featureMember>";
}

std::string building(const std::string& id, const std::string& pos) {
    return area("EGB_Budynek", id, pos);
}

// Keeps the order of the findings, so a comparison with an expected list also checks the order of
// the pairs and of the two ids within a pair.
std::vector<std::pair<std::string, std::string>> pairs(const aa::TopoCheckResult& result) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : result.errors) {
        out.emplace_back(e.gml_id, e.gml_id_2);
    }
    return out;
}

} // namespace

TEST(SurfaceOverlap, AreaThresholdAtItsBoundary) {
    // Overlap strips 1 m high with widths exact in the area sum.
    struct Case {
        // Right edge of A. A covers x from -5 to reach and B covers x from 0 to 5, both 1 high, so
        // reach is also the shared area: 0.0101 * 1 = 0.0101 m2.
        double reach;
        std::size_t findings;
        const char* note;
    };
    // The limit is exclusive: a shared area of exactly 0.01 gives no finding, the slightly larger
    // 0.0101 gives one.
    const Case cases[] = {
        {0.0, 0, "shared edge: a line of area 0"},
        {0.01, 0, "exactly 0.01 m2"},
        {0.0101, 1, "0.0101 m2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto doc =
            collection(building("A", rect(-5, 0, c.reach, 1)) + building("B", rect(0, 0, 5, 1)));
        aa::TopologyChecker checker(doc.root());
        const auto result = checker.check_surface_overlap();
        // Has to be an ASSERT: with the finding missing, errors[0] below would read past the end
        // of the vector.
        ASSERT_EQ(result.errors.size(), c.findings);
        if (c.findings == 1) {
            const auto& e = result.errors[0];
            // The message rounds to two decimals, so 0.0101 is shown as 0.01, the same text as the
            // limit. The unrounded value is checked on the area geometry below.
            EXPECT_EQ(e.message, "Nakladanie (klasa: EGB_Budynek, pow. przeciecia: 0.01 m2)");
            EXPECT_EQ(e.gml_id, "A");
            EXPECT_EQ(e.gml_id_2, "B");
            EXPECT_EQ(e.severity, "error");
            EXPECT_EQ(e.area_kind, "nakladka");
            ASSERT_NE(e.area, nullptr);
            EXPECT_DOUBLE_EQ(e.area->area(), 0.0101);
            ASSERT_TRUE(e.location);
            // The strip runs from x = 0 to x = 0.0101. Just the range is checked, so the checker
            // may choose another point of the strip without breaking this test.
            EXPECT_GE(e.location->first, 0.0);
            EXPECT_LE(e.location->first, 0.0101);
        }
    }
}

// Containment and equality have no crossing outlines, yet both count as overlaps. IN lies wholly
// in OUT, so the shared part is IN itself, 2 * 2 = 4 m2; D1 and D2 are the same 10 by 10 square,
// so the shared part is 100 m2.
TEST(SurfaceOverlap, InnerAndIdenticalPolygonsGiveTheirWholeShape) {
    const auto doc =
        collection(building("OUT", rect(0, 0, 10, 10)) + building("IN", rect(2, 2, 4, 4)) +
                   area("EGB_DzialkaEwidencyjna", "D1", rect(100, 0, 110, 10)) +
                   area("EGB_DzialkaEwidencyjna", "D2", rect(100, 0, 110, 10)));
    aa::TopologyChecker checker(doc.root());
    const auto result = checker.check_surface_overlap();
    ASSERT_EQ(result.errors.size(), 2U);
    EXPECT_EQ(result.errors[0].gml_id, "OUT");
    EXPECT_TRUE(
        result.errors[0].area->equals(kal::geom::from_wkt("POLYGON ((2 2, 4 2, 4 4, 2 4, 2 2))")));
    EXPECT_EQ(result.errors[0].message,
              "Nakladanie (klasa: EGB_Budynek, pow. przeciecia: 4.00 m2)");
    // The building pair comes before the parcel pair, as the features do in the document.
    EXPECT_EQ(result.errors[1].gml_id, "D1");
    EXPECT_DOUBLE_EQ(result.errors[1].area->area(), 100.0);
}

// The shared strips are 50 m2 for A and B (x 5 to 10), 30 m2 for A and C (x 7 to 10) and 80 m2 for
// B and C (x 7 to 15). The expected order follows the document and not the size of the overlap.
TEST(SurfaceOverlap, ThreeMutualOverlapsInPairOrder) {
    const auto doc =
        collection(building("A", rect(0, 0, 10, 10)) + building("B", rect(5, 0, 15, 10)) +
                   building("C", rect(7, 0, 17, 10)));
    aa::TopologyChecker checker(doc.root());
    EXPECT_EQ(
        pairs(checker.check_surface_overlap()),
        (std::vector<std::pair<std::string, std::string>>{{"A", "B"}, {"A", "C"}, {"B", "C"}}));
}

TEST(SurfaceOverlap, OtherClassesContoursInvalidAndCurvesNotCompared) {
    const std::string curve =
        "<gml:featureMember><egb:EGB_Budynek "
        "gml:id=\"CRV\"><egb:geometria><gml:LineString><gml:posList>" +
        rect(0, 0, 10, 10) +
        "</gml:posList></gml:LineString></egb:geometria></egb:EGB_Budynek></gml:featureMember>";
    // The features share the ground of the same 10 by 10 square, so a wrongly made comparison
    // would show up as a finding far above the limit. A is the one valid building polygon: D is of
    // another class, the K and S pairs are of classes left out even among themselves, CRV is a
    // closed line, and BOWTIE crosses itself at (5, 5).
    const auto doc = collection(building("A", rect(0, 0, 10, 10)) +
                                area("EGB_DzialkaEwidencyjna", "D", rect(0, 0, 10, 10)) +
                                area("EGB_KonturUzytkuGruntowego", "K1", rect(0, 0, 10, 10)) +
                                area("EGB_KonturUzytkuGruntowego", "K2", rect(0, 0, 10, 10)) +
                                area("EGB_KonturKlasyfikacyjny", "S1", rect(0, 0, 10, 10)) +
                                area("EGB_KonturKlasyfikacyjny", "S2", rect(0, 0, 10, 10)) + curve +
                                building("BOWTIE", "0 0 10 10 10 0 0 10 0 0"));
    aa::TopologyChecker checker(doc.root());
    EXPECT_TRUE(checker.check_surface_overlap().errors.empty());
}

TEST(SurfaceOverlap, OnePairTheLibraryCannotCompareIsOneWarning) {
    const auto doc =
        collection(building("A", rect(0, 0, 10, 10)) + building("B", rect(5, 0, 15, 10)) +
                   building("C", rect(7, 0, 17, 10)));
    aa::TopologyChecker checker(doc.root());
    // Makes the comparison of A with B fail with this text. It needs a name: an unnamed temporary
    // would be destroyed at the end of this statement, before run_all starts.
    const aa::detail::ScopedPairFailure failure("A", "B",
                                                "TopologyException: side location conflict");
    const auto results = checker.run_all(aa::CheckIds{"topo_surface_overlap"});
    ASSERT_EQ(results.size(), 1U);
    const auto& result = results[0];
    EXPECT_EQ(result.check_id, "topo_surface_overlap");
    // The failed pair keeps its place in the order, and the two pairs after it are still compared.
    ASSERT_EQ(pairs(result), (std::vector<std::pair<std::string, std::string>>{
                                 {"A", "B"}, {"A", "C"}, {"B", "C"}}));
    EXPECT_EQ(result.errors[0].severity, "warning");
    EXPECT_EQ(result.errors[0].message,
              "Nie udalo sie porownac geometrii A i B: TopologyException: side location conflict");
    // Without a computed intersection there is no shape to hand over, so a reader of the findings
    // must expect a null area on a warning.
    EXPECT_EQ(result.errors[0].area, nullptr);
    EXPECT_EQ(result.errors[1].severity, "error");
}

namespace {

// The default square sets the scale for the label cases: (5, 5) is inside, (10, 5) is on its right
// edge and (12, 5) is outside.
std::string parcel(const std::string& id, const std::string& pos = rect(0, 0, 10, 10)) {
    return area("EGB_DzialkaEwidencyjna", id, pos);
}

std::string presentation(const std::string& id, const std::string& inner) {
    return "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"" + id + "\">" + inner +
           "</egb:PrezentacjaGraficzna></gml:featureMember>";
}

// pos is put in as free text, so that a case can pass a broken position such as one number or
// letters.
std::string label_at(const std::string& pos) {
    return "<egb:etykieta><egb:Etykieta><egb:pozycja><gml:Point><gml:pos>" + pos +
           "</gml:pos></gml:Point></egb:pozycja></egb:Etykieta></egb:etykieta>";
}

// Takes the raw attribute text because the cases vary the attribute name and combine xlink:href
// with a plain href.
std::string presents(const std::string& attributes) {
    return "<egb:obiektPrzedstawiany " + attributes + "/>";
}

} // namespace

TEST(LabelInside, CasesOfPositionLeaderAndReference) {
    struct Case {
        std::string inner;
        bool warned;
        const char* note;
    };
    // Apart from the first case and those with an unreadable position, the cases without a warning
    // put the label outside the outline. Their silence must therefore come from the leader line,
    // the reference, the kind of geometry or the first Etykieta, and not from a label that happens
    // to lie inside.
    const Case cases[] = {
        {presents("xlink:href=\"#D\"") + label_at("5 5"), false, "inside"},
        {presents("xlink:href=\"#D\"") + label_at("10 5"), true,
         "on the outline counts as outside"},
        {presents("xlink:href=\"#D\"") + label_at("12 5"), true, "outside"},
        {presents("xlink:href=\"#D\"") + "<egb:odnosnik><gml:LineString/></egb:odnosnik>" +
             label_at("12 5"),
         false, "leader line with a child"},
        {presents("xlink:href=\"#D\"") + "<egb:odnosnik> 1 2 </egb:odnosnik>" + label_at("12 5"),
         false, "leader line with text"},
        {presents("xlink:href=\"#D\"") + "<egb:odnosnik>  </egb:odnosnik>" + label_at("12 5"), true,
         "empty leader line"},
        {presents("xlink:href=\"D\"") + label_at("12 5"), true, "reference without #"},
        {presents("xlink:href=\"###D\"") + label_at("12 5"), true, "several #"},
        {presents("href=\"#D\"") + label_at("12 5"), true, "plain href"},
        {presents("xlink:href=\"#D\" href=\"#X\"") + label_at("12 5"), true, "xlink href wins"},
        {presents("xlink:href=\"#X\" href=\"#D\"") + label_at("12 5"), false,
         "xlink href names no area"},
        {presents("xlink:href=\"#LINE\"") + label_at("12 5"), false, "line object"},
        {presents("xlink:href=\"#BT\"") + label_at("30 30"), false, "invalid polygon"},
        {presents("xlink:href=\"#D\"") + "<egb:Etykieta/>" + label_at("12 5"), false,
         "first Etykieta has no pos"},
        {presents("xlink:href=\"#D\"") + label_at("12"), false, "one number"},
        // The presentation's own geometry comes first, so that the cache reads it.
        {presents("xlink:href=\"#D\"") +
             "<egb:geometria><gml:Point><gml:pos>1 1</gml:pos></gml:Point></egb:geometria>" +
             label_at("a b"),
         false, "not numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Built anew for each case, with the targets the references name: D is the plain square,
        // BT a self-crossing ring and LINE a feature with a line geometry. No feature has the id
        // X.
        const auto doc = collection(parcel("D") + parcel("BT", "0 0 10 10 10 0 0 10 0 0") +
                                    "<gml:featureMember><egb:EGB_Budynek "
                                    "gml:id=\"LINE\"><egb:geometria><gml:LineString><gml:posList>"
                                    "0 0 20 "
                                    "20</gml:posList></gml:LineString></egb:geometria></"
                                    "egb:EGB_Budynek></gml:featureMember>" +
                                    presentation("PG", c.inner));
        aa::TopologyChecker checker(doc.root());
        const auto result = checker.check_label_inside_object();
        ASSERT_EQ(result.errors.size(), c.warned ? 1U : 0U);
        if (c.warned) {
            const auto& e = result.errors[0];
            EXPECT_EQ(e.check_id, "topo_label_inside");
            EXPECT_EQ(e.gml_id, "PG");
            EXPECT_EQ(e.gml_id_2, "D");
            EXPECT_EQ(e.message, "Etykieta poza obiektem przedstawianym (brak odnosnika)");
            EXPECT_EQ(e.severity, "warning");
            ASSERT_TRUE(e.location);
            // The location is the label's position: the warned cases share y = 5, while x is 10 or
            // 12 and is left unchecked.
            EXPECT_EQ(e.location->second, 5.0);
        }
    }
}

// The same label at (12, 5) gives a warning in the "outside" case above, so the empty result here
// is owed to the koniecWersjaObiekt element on D.
TEST(LabelInside, PresentationsOfClosedObjectsLeftOut) {
    const auto doc =
        collection(area("EGB_DzialkaEwidencyjna", "D", rect(0, 0, 10, 10),
                        "<egb:koniecWersjaObiekt>2021-01-01T00:00:00</egb:koniecWersjaObiekt>") +
                   presentation("PG", presents("xlink:href=\"#D\"") + label_at("12 5")));
    aa::TopologyChecker checker(doc.root());
    EXPECT_TRUE(checker.check_label_inside_object().errors.empty());
}
