/*
 * Checks the geometry rules by building small features from string pieces, parsing them with
 * collection and comparing the returned ids with a literal list. The helpers nest from the inside
 * out: segments go into a curve, a geometry into a feature, and a feature into a member container.
 * Most ids name the situation they stand for, so a failing comparison shows which situation
 * changed. The lists are compared as vectors, so order and repetition matter as much as content.
 * Features that must not be reported sit in the same document as those that must.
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
using V = std::vector<std::string>;

namespace {

const std::string POLYGON = "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 "
                            "0</gml:posList></gml:LinearRing>"
                            "</gml:exterior></gml:Polygon>";
// Stands for a geometry without area, the counterpart of POLYGON in the tests below.
const std::string POINT = "<gml:Point><gml:pos>1 2</gml:pos></gml:Point>";
// The surfaceMember is empty, so what the water rules make of this value depends on the element
// and not on coordinates.
const std::string MULTI = "<gml:MultiSurface><gml:surfaceMember/></gml:MultiSurface>";
// Goes in as a direct child of a feature and gives it an end date, which takes it out of the
// rules' reach. It carries the ot: prefix even when it is placed in a ges: feature.
const std::string CLOSED = "<ot:koniecObiekt>2024-01-01T00:00:00</ot:koniecObiekt>";

// The segments are joined without separators, so a caller can concatenate several to get one curve
// with mixed or repeated segments.
std::string curve(const std::string& segments) {
    return "<gml:Curve><gml:segments>" + segments + "</gml:segments></gml:Curve>";
}
const std::string LINE =
    "<gml:LineStringSegment><gml:posList>0 0 1 1</gml:posList></gml:LineStringSegment>";
const std::string ARC = "<gml:Arc><gml:posList>0 0 1 1 2 0</gml:posList></gml:Arc>";

// An empty id leaves the gml:id attribute out altogether instead of writing an empty one, which is
// how the test reaches the rule's placeholder for a feature without an id. The extra text lands
// behind the geometry as a direct child of the feature.
std::string pipe(const std::string& id, const std::string& geometry,
                 const std::string& extra = "") {
    return member((id.empty() ? std::string("<ges:GES_PrzewodWodociagowy>")
                              : "<ges:GES_PrzewodWodociagowy gml:id=\"" + id + "\">") +
                  "<ges:geometria>" + geometry + "</ges:geometria>" + extra +
                  "</ges:GES_PrzewodWodociagowy>");
}

// Returns the bare feature without a container, so that the caller can choose between member and
// members. The kind parameter is a whole element and not just its value; an empty string therefore
// leaves the element out, as NOKIND does.
std::string water(const std::string& id, const std::string& kind, const std::string& geometries) {
    return "<ot:OT_Wody gml:id=\"" + id + "\">" + kind + geometries + "</ot:OT_Wody>";
}
std::string kind(const std::string& value) {
    return "<ot:rodzajObiektu>" + value + "</ot:rodzajObiektu>";
}
std::string geo(const std::string& inner) { return "<ot:geometria>" + inner + "</ot:geometria>"; }

// Unlike water, this already wraps the feature in its own featureMember, so results can be
// concatenated straight into the body of a collection.
std::string attached(const std::string& id, const std::string& value, const std::string& rest) {
    return member("<egb:EGB_ObiektTrwaleZwiazanyZBudynkiem gml:id=\"" + id +
                  "\"><egb:rodzajObiektuZwiazanegoZBudynkiem>" + value +
                  "</egb:rodzajObiektuZwiazanegoZBudynkiem>" + rest +
                  "</egb:EGB_ObiektTrwaleZwiazanyZBudynkiem>");
}

} // namespace

// A feature is listed once however many arcs it has: THREE holds three curves with an arc each and
// appears a single time. One arc among straight segments is enough, as in the feature without an
// id, and CIRCLE shows that a curve nested inside a surface ring is found too.
TEST(ArcRule, CurvesWithArcSegments) {
    const auto doc = collection(
        pipe("THREE", curve(ARC) + curve(ARC) + curve(ARC)) + pipe("STRAIGHT", curve(LINE + LINE)) +
        pipe("STRING",
             curve("<gml:ArcString><gml:posList>0 0 1 1 2 0</gml:posList></gml:ArcString>")) +
        pipe("CIRCLE",
             "<gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior><gml:Ring><gml:"
             "curveMember>" +
                 curve("<gml:Circle><gml:posList>0 0 1 1 2 0</gml:posList></gml:Circle>") +
                 "</gml:curveMember></gml:Ring></gml:exterior></gml:PolygonPatch></gml:patches></"
                 "gml:Surface>") +
        pipe("", curve(LINE + ARC)) +
        // An arc outside any curve is not looked at; a closed feature is never visited.
        pipe("OUTSIDE", ARC) + pipe("CLOSED", curve(ARC), CLOSED) +
        members("<ges:GES_PrzewodWodociagowy gml:id=\"BARE\"><ges:geometria>" + curve(ARC) +
                "</ges:geometria></ges:GES_PrzewodWodociagowy>"));
    // The ids come in document order. The feature without gml:id shows up as "unknown", and BARE
    // proves that features in the plural container are visited as well.
    EXPECT_EQ(pl::kontrolaGeometriiGML_luki(doc.root(), "GES_PrzewodWodociagowy"),
              (V{"THREE", "STRING", "CIRCLE", "unknown", "BARE"}));
    // The class name argument selects the features. The same document has no feature of this other
    // class, so the arcs in it yield nothing.
    EXPECT_TRUE(pl::kontrolaGeometriiGML_luki(doc.root(), "GES_PrzewodKanalizacyjny").empty());
}

// One document serves two rules that split the kinds between them, so each list also proves that a
// rule leaves the other's kinds alone. Kind values are compared exactly: "P" and " p" match
// nothing, and an empty or absent kind is not tested.
TEST(WaterRules, KindsAndArealGeometry) {
    const auto doc = collection(
        member(water("P_POINT", kind("p"), geo(POINT))) +
        member(water("P_POLY", kind("p"), geo(POLYGON))) +
        member(water("W_POINT", kind("w"), geo(POINT))) +
        member(water("W_MULTI", kind("w"), geo(MULTI))) +
        member(water("P_MULTI", kind("p"), geo(MULTI))) + member(water("P_NONE", kind("p"), "")) +
        member(water("P_TWO", kind("p"), geo(POLYGON) + geo(curve(LINE)) + geo(POINT))) +
        member(water("UPPER", kind("P"), geo(POINT))) +
        member(water("BLANK", kind(" p"), geo(POINT))) +
        member(water("EMPTY", "<ot:rodzajObiektu/>", geo(POINT))) +
        member(water("NOKIND", "", geo(POINT))) +
        member(water("G_SURF", kind("g"), geo("<gml:Surface/>"))) +
        // A foreign geometria counts only without one in the register namespace.
        member(water("FOREIGN_ONLY", kind("t"),
                     "<x:geometria xmlns:x=\"urn:x\">" + POLYGON + "</x:geometria>")) +
        member(water("FOREIGN_BESIDE", kind("t"),
                     geo(POINT) + "<x:geometria xmlns:x=\"urn:x\">" + POLYGON + "</x:geometria>")) +
        member(water("CLOSED", kind("p"), geo(POINT) + CLOSED)) +
        members(water("BARE_O", kind("o"), geo(POINT))));
    // P_MULTI is listed although a MultiSurface has area, because kind p does not accept it.
    // P_NONE shows that a missing geometry counts as a finding, and P_TWO that a polygon does not
    // make up for the curve and the point beside it. FOREIGN_ONLY passes on its polygon, whereas
    // in FOREIGN_BESIDE the point in the register namespace decides.
    EXPECT_EQ(pl::kontrolaGeometriaOtWody(doc.root()),
              (V{"P_POINT", "P_MULTI", "P_NONE", "P_TWO", "FOREIGN_BESIDE", "BARE_O"}));
    // W_MULTI is absent here, so kind w does accept a MultiSurface, unlike kind p above.
    EXPECT_EQ(pl::kontrolaGeometriaOtWody2(doc.root()), (V{"W_POINT"}));
}

// The collection declares no register namespace and the feature binds its own prefix to an
// unrelated URI. The rule can then find the class, the kind and the geometry by local name alone.
TEST(WaterRules, UnrecognisedNamespaceFallsBackToLocalNames) {
    const auto doc = collection(
        member(
            R"(<b:OT_Wody xmlns:b="urn:inny" gml:id="W"><b:rodzajObiektu>s</b:rodzajObiektu><b:geometria>)" +
            POINT + "</b:geometria></b:OT_Wody>"),
        false);
    EXPECT_EQ(pl::kontrolaGeometriaOtWody(doc.root()), (V{"W"}));
}

// Two rules read the same features. S_NONE is in both lists for separate reasons: its geometry is
// a point, and it has no directional polyline. B_POINT is in neither, so a point is accepted for
// kind b.
TEST(AttachedObjectRules, ArealKindsAndStairs) {
    const auto polyline = [](const std::string& inner) {
        return "<egb:poliliniaKierunkowa><gml:LineString>" + inner +
               "</gml:LineString></egb:poliliniaKierunkowa>";
    };
    const auto geometry = [](const std::string& inner) {
        return "<egb:geometria>" + inner + "</egb:geometria>";
    };
    const auto doc = collection(
        attached("T_POINT", "t", geometry(POINT)) + attached("T_POLY", "t", geometry(POLYGON)) +
        attached("B_POINT", "b", geometry(POINT)) +
        attached("S_BLANK", "s", geometry(POLYGON) + polyline("<gml:posList>  </gml:posList>")) +
        attached("S_POS", "s", geometry(POLYGON) + polyline("<gml:pos>1 2</gml:pos>")) +
        attached("S_TEXT", "s", geometry(POLYGON) + polyline("<gml:posList>x</gml:posList>")) +
        attached("S_NONE", "s", geometry(POINT)) +
        attached("S_SECOND", "s",
                 geometry(POLYGON) + polyline("<gml:posList/>") +
                     polyline("<gml:posList>1 2 3 4</gml:posList>")));
    EXPECT_EQ(pl::KontrolaAtrybutuGeometriaBudynek(doc.root()), (V{"T_POINT", "S_NONE"}));
    // Only the presence of text in the polyline is tested, not its form: "x" passes while two
    // spaces do not. A gml:pos serves as well as a posList, and in S_SECOND the filled second
    // polyline makes up for the empty first one.
    EXPECT_EQ(pl::KontrolaGeometriaSchody(doc.root()), (V{"S_BLANK", "S_NONE"}));
}
