// The vertex and ring checks on hand-written coordinate lists.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;

namespace {

// A feature whose geometry is a polygon ring or a line with that posList.
std::string ring_member(const std::string& id, const std::string& pos,
                        const std::string& extra = "") {
    // The polygon gets the feature id plus -g, so a test can see whether a finding names the
    // geometry or the feature. The ring is not closed for the caller: the position list has to
    // repeat its first point itself, and some tests leave that out on purpose.
    return "<gml:featureMember><egb:EGB_Budynek gml:id=\"" + id + "\">" + extra +
           "<egb:geometria><gml:Polygon gml:id=\"" + id +
           "-g\"><gml:exterior><gml:LinearRing><gml:posList>" + pos +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria></"
           "egb:EGB_Budynek>"
           "</gml:featureMember>";
}

// Uses the same -g naming as the ring helper, but the result is an open line, which the ring
// checks are expected to pass over.
std::string line_member(const std::string& id, const std::string& pos) {
    return "<gml:featureMember><egb:EGB_Budynek gml:id=\"" + id +
           "\"><egb:geometria><gml:LineString gml:id=\"" + id + "-g\"><gml:posList>" + pos +
           "</gml:posList></gml:LineString></egb:geometria></egb:EGB_Budynek></gml:featureMember>";
}

// Keeps the order of the findings, so one comparison covers their number, order and wording.
std::vector<std::string> messages(const aa::TopoCheckResult& result) {
    std::vector<std::string> out;
    for (const auto& e : result.errors) {
        out.push_back(e.message);
    }
    return out;
}

} // namespace

// Only neighbours in the list are compared. Points 0, 1 and 2 are equal, which gives the pairs 0-1
// and 1-2 but no finding for 0-2.
TEST(VertexChecks, ThreeEqualPointsTwoDuplicates) {
    const auto doc = collection(line_member("L1", "1 2 1 2 1 2 5 5"));
    aa::TopologyChecker checker(doc.root());
    const auto result = checker.check_duplicate_vertices();
    EXPECT_EQ(result.check_id, "topo_dup_vtx");
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{"Zduplikowany wierzcholek [0]=[1] (1.000, 2.000)",
                                        "Zduplikowany wierzcholek [1]=[2] (1.000, 2.000)"}));
    // The vertex checks name the geometry element, not the feature that holds it.
    EXPECT_EQ(result.errors[0].gml_id, "L1-g");
    EXPECT_EQ(result.errors[0].severity, "error");
    EXPECT_EQ(result.errors[0].location, aa::Location(1, 2));
    // Exactly equal points are the duplicate check's alone.
    EXPECT_TRUE(checker.check_min_vertex_distance().errors.empty());
    // Without a defect found the base file is never asked for.
    EXPECT_FALSE(checker.base_segments_scanned());
}

// The duplicate test looks at each axis separately: 0.9 mm on both axes is about 1.27 mm in a
// straight line and still a duplicate. The distance test stops a micrometre short of 1 cm, at
// 0.009999, so 0.0099985 is reported and 0.0099995 is not.
TEST(VertexChecks, TolerancesAtTheirBoundaries) {
    struct Case {
        const char* pos;
        bool duplicate;
        bool too_close;
        const char* note;
    };
    const Case cases[] = {
        {"0 0 0.0005 0", true, true, "0.5 mm: both"},
        {"0 0 0.0009 0.0009", true, true, "under 1 mm on both axes"},
        {"0 0 0.001 0", false, true, "exactly 1 mm is no duplicate"},
        {"0 0 0.0015 0", false, true, "1.5 mm"},
        {"0 0 0.00999 0", false, true, "9.99 mm is too close"},
        {"0 0 0.0099985 0", false, true, "just below the micrometre band under 1 cm"},
        {"0 0 0.0099995 0", false, false, "within the micrometre below 1 cm"},
        {"0 0 0.01 0", false, false, "exactly 1 cm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto doc = collection(line_member("L", c.pos));
        aa::TopologyChecker checker(doc.root());
        // Two points form one pair, so each check can return at most one finding per case. The two
        // answers are independent: 0.5 mm is reported by both checks, 1.5 mm by the distance check
        // alone.
        EXPECT_EQ(checker.check_duplicate_vertices().errors.size(), c.duplicate ? 1U : 0U);
        EXPECT_EQ(checker.check_min_vertex_distance().errors.size(), c.too_close ? 1U : 0U);
    }
}

// The indices and the four-decimal distance go into the message, and the location is the midpoint
// of the pair, here 10.00025 and 20.
TEST(VertexChecks, MinimumDistanceMessageAndMidpoint) {
    const auto doc = collection(line_member("L", "10 20 10.0005 20"));
    aa::TopologyChecker checker(doc.root());
    const auto result = checker.check_min_vertex_distance();
    ASSERT_EQ(result.errors.size(), 1U);
    EXPECT_EQ(result.errors[0].message, "Odleglosc [0]-[1] = 0.0005m (< 0.01m)");
    EXPECT_EQ(result.errors[0].severity, "warning");
    // Stops the test when there is no location, since the next lines read through the optional.
    ASSERT_TRUE(result.errors[0].location);
    EXPECT_DOUBLE_EQ(result.errors[0].location->first, (10 + 10.0005) / 2);
    EXPECT_DOUBLE_EQ(result.errors[0].location->second, 20);
}

// The base list runs the other way, has another id and is a ring instead of a line, so the match
// can rest only on the segments. It holds 5.005 5 to 5 5 and the zero-length segment at 1 1, which
// are exactly the two defects of the new file.
TEST(VertexChecks, InheritedDefectsAreMarked) {
    const auto doc = collection(line_member("L", "1 1 1 1 5 5 5.005 5"));
    const auto base = collection(ring_member("OLD", "5.005 5 5 5 1 1 1 1"));
    aa::TopologyChecker with_base(doc.root(), {}, base.root());
    const auto dup = with_base.check_duplicate_vertices();
    ASSERT_EQ(dup.errors.size(), 1U);
    EXPECT_EQ(dup.errors[0].message,
              "Zduplikowany wierzcholek [0]=[1] (1.000, 1.000) (stan z pliku bazowego)");
    // Being inherited lowers a duplicate from error to warning. The same defect without a base
    // file is an error again, as the end of this test shows.
    EXPECT_EQ(dup.errors[0].severity, "warning");
    const auto close = with_base.check_min_vertex_distance();
    ASSERT_EQ(close.errors.size(), 1U);
    EXPECT_EQ(close.errors[0].message,
              "Odleglosc [2]-[3] = 0.0050m (< 0.01m) (stan z pliku bazowego)");

    aa::TopologyChecker without(doc.root());
    EXPECT_EQ(without.check_duplicate_vertices().errors[0].severity, "error");
}

// The first and last points of R are equal, but they are not neighbours in the list, so a properly
// closed ring gives no duplicate. C is closed and the presentation has no ids, yet both are
// reported: this check covers position lists that the object cache would leave out.
TEST(VertexChecks, EveryListCheckedClosingPointNotComparedWithFirst) {
    const auto doc = collection(
        ring_member("R", "0 0 10 0 10 10 0 0") +
        ring_member("C", "0 0 3 3 3 3 0 0",
                    "<egb:koniecObiekt>2020-01-01T00:00:00</egb:koniecObiekt>") +
        "<gml:featureMember><egb:PrezentacjaGraficzna><egb:geometria><gml:LineString><gml:posList>"
        "7 7 7 "
        "7</gml:posList></gml:LineString></egb:geometria></egb:PrezentacjaGraficzna></"
        "gml:featureMember>");
    aa::TopologyChecker checker(doc.root());
    const auto result = checker.check_duplicate_vertices();
    ASSERT_EQ(result.errors.size(), 2U);
    EXPECT_EQ(result.errors[0].gml_id, "C-g");
    EXPECT_EQ(result.errors[1].gml_id, "unknown");
}

// Each check meets the unreadable x by itself and turns into its own failure finding, so the first
// failure does not keep the second check from running. The finding has no feature id because it
// concerns the whole check.
TEST(VertexChecks, UnreadableListFailsTheCheckInTheRun) {
    const auto doc = collection(line_member("L", "1 x 2 2"));
    aa::TopologyChecker checker(doc.root());
    const auto results = checker.run_all(aa::CheckIds{"topo_dup_vtx", "topo_min_dist"});
    ASSERT_EQ(results.size(), 2U);
    for (const auto& r : results) {
        ASSERT_EQ(r.errors.size(), 1U);
        EXPECT_EQ(r.errors[0].message.rfind("Blad kontroli: ", 0), 0U);
        EXPECT_EQ(r.errors[0].check_id, r.check_id);
        EXPECT_EQ(r.errors[0].severity, "error");
        EXPECT_EQ(r.errors[0].gml_id, "");
    }
    EXPECT_EQ(results[0].check_id, "check_duplicate_vertices");
    EXPECT_EQ(results[0].check_name, "Zduplikowane wierzcholki");
    EXPECT_EQ(results[1].check_id, "check_min_vertex_distance");
}

// The edges 0 0 to 10 10 and 10 0 to 0 10 cross at 5 5, and that point appears both in the message
// and as the location. The valid ring, the line and the point add no findings.
TEST(RingChecks, BowTieReportedAtItsCrossing) {
    const auto doc = collection(
        ring_member("BT", "0 0 10 10 10 0 0 10 0 0") + ring_member("OK", "0 0 1 0 1 1 0 0") +
        line_member("LN", "0 0 5 5") +
        "<gml:featureMember><egb:EGB_PunktGraniczny gml:id=\"P\"><egb:geometria><gml:Point>"
        "<gml:pos>1 1</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny>"
        "</gml:featureMember>");
    aa::TopologyChecker checker(doc.root());
    const auto result = checker.check_self_intersections();
    ASSERT_EQ(result.errors.size(), 1U);
    // Unlike the vertex checks, this one names the feature, not its polygon.
    EXPECT_EQ(result.errors[0].gml_id, "BT");
    EXPECT_EQ(result.errors[0].message.rfind("Nieprawidlowa geometria: ", 0), 0U);
    EXPECT_NE(result.errors[0].message.find("[5 5]"), std::string::npos);
    EXPECT_EQ(result.errors[0].location, aa::Location(5, 5));
}

// The self-intersection check works on the object cache, which leaves closed features out, so the
// bow tie goes unreported. The unclosed-ring check still sees the ring: its last point is 0.5 away
// from its first, and the location given is that last point.
TEST(RingChecks, ClosedFeatureInvalidButItsOpenRingStillReported) {
    const auto doc =
        collection(ring_member("BT", "0 0 10 10 10 0 0 10 0 0.5",
                               "<egb:koniecObiekt>2020-01-01T00:00:00</egb:koniecObiekt>"));
    aa::TopologyChecker checker(doc.root());
    EXPECT_TRUE(checker.check_self_intersections().errors.empty());
    const auto open = checker.check_unclosed_polygons();
    ASSERT_EQ(open.errors.size(), 1U);
    EXPECT_EQ(open.errors[0].message,
              "Pierscien niezamkniety: start=(0.000, 0.000) koniec=(0.000, 0.500)");
    EXPECT_EQ(open.errors[0].location, aa::Location(0, 0.5));
    EXPECT_EQ(open.errors[0].gml_id, "BT-g");
}

// As with duplicates, the gap is judged per axis: 0.8 mm on both axes is about 1.13 mm in a
// straight line and still closed, while exactly 1 mm on one axis is open. Fewer than three points
// are passed over even when the ends differ.
TEST(RingChecks, ClosingToleranceAndShortRings) {
    struct Case {
        std::string body;
        std::size_t findings;
        const char* note;
    };
    const Case cases[] = {
        {ring_member("A", "0 0 10 0 10 10 0.0008 0.0008"), 0, "0.8 mm off on both axes is closed"},
        {ring_member("A", "0 0 10 0 10 10 0.001 0"), 1, "exactly 1 mm off is open"},
        {ring_member("A", "0 0 10 0 10 10 0.002 0"), 1, "2 mm off"},
        {ring_member("A", "0 0 10 0"), 0, "two points are passed over"},
        {ring_member("A", "0 0 10 0 10 10"), 1, "three points, different ends"},
        {line_member("A", "0 0 10 0 10 10"), 0, "an open line is no ring"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto doc = collection(c.body);
        aa::TopologyChecker checker(doc.root());
        EXPECT_EQ(checker.check_unclosed_polygons().errors.size(), c.findings);
    }
}
