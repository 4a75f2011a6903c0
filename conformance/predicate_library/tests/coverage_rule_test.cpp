/*
 * Checks the rule that reports cadastral units whose surfaces overlap by more than a tolerance,
 * with and without a base document. The helpers build GML as text, from a ring through a polygon
 * to a unit in its member wrapper; collection() makes a document of that text and its root goes to
 * the rule. Findings are mostly compared by prefix, since a location follows the areas. Further
 * tests call the detail routines that read points, collect units and write identities directly, so
 * a failure there can be told from one in the rule itself.
 */
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/predicate_library/tests/gml_fixture.hpp"

namespace pl = kal::conformance::predicate_library;
namespace d = kal::conformance::predicate_library::detail;
using predicate_fixture::collection;
using predicate_fixture::member;
using V = std::vector<std::string>;

namespace {

// Seventeen significant digits are enough to read any double back unchanged, so a height such as
// 0.00011 reaches the rule as the value the test wrote. The longest result, with sign, point and
// exponent, fits the buffer easily.
std::string num(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The ring of a rectangle as one posList.
std::string rect_ring(double x0, double y0, double x1, double y1) {
    // Five points: the four corners, counterclockwise when x0 < x1 and y0 < y1, and the first
    // corner again to close the ring.
    return "<gml:LinearRing><gml:posList>" + num(x0) + " " + num(y0) + " " + num(x1) + " " +
           num(y0) + " " + num(x1) + " " + num(y1) + " " + num(x0) + " " + num(y1) + " " + num(x0) +
           " " + num(y0) + "</gml:posList></gml:LinearRing>";
}

// Takes the ring as finished text rather than coordinates, so that a test can also pass a ring
// that crosses itself.
std::string polygon(const std::string& ring) {
    return "<gml:Polygon><gml:exterior>" + ring + "</gml:exterior></gml:Polygon>";
}

std::string rect(double x0, double y0, double x1, double y1) {
    return polygon(rect_ring(x0, y0, x1, y1));
}

// An `id` of "-" leaves the gml:id attribute out, while "" writes it empty; the two lead to
// different identities. An empty `local` leaves out the whole idIIP block, so the rule must fall
// back to the gml:id. `extra` follows the geometry and serves to close the unit.
std::string unit(const std::string& id, const std::string& local, const std::string& surface,
                 const std::string& extra = "") {
    std::string identity;
    if (!local.empty()) {
        identity = "<egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>" + local +
                   "</egb:lokalnyId><egb:przestrzenNazw>PL.EGiB</egb:przestrzenNazw></"
                   "egb:EGB_IdentyfikatorIIP>"
                   "</egb:idIIP>";
    }
    return member("<egb:EGB_JednostkaEwidencyjna" +
                  (id == "-" ? std::string() : " gml:id=\"" + id + "\"") + ">" + identity +
                  "<egb:geometria>" + surface + "</egb:geometria>" + extra +
                  "</egb:EGB_JednostkaEwidencyjna>");
}

// A lifecycle end with non-blank text; passed as `extra` it makes the unit count as closed.
const std::string CLOSED = "<egb:koniecWersjaObiekt>2024-02-02T00:00:00</egb:koniecWersjaObiekt>";

// Unit A is the unit square; unit B reaches `h` into it along the bottom, so
// that the overlap is the rectangle (0,0)-(1,h) of area h exactly.
std::string pair_overlapping_by(double h, const std::string& a = "A", const std::string& b = "B") {
    // The lokalnyId values are "a-A" and "b-B" by default. A second document can therefore bring a
    // new version of unit B under another gml:id by repeating "b-B". With h = 0 the two squares
    // share only the edge y = 0, an area of 0.
    return unit(a, "a-" + a, rect(0, 0, 1, 1)) + unit(b, "b-" + b, rect(0, -1, 1, h));
}

// The location closes the finding, as in "; N=0.125, E=0.500)". The pattern is anchored only at
// the end, so it needs regex_search, not regex_match.
const std::regex FINDING_WITH_LOCATION(R"(; N=-?\d+\.\d{3}, E=-?\d+\.\d{3}\)$)");

} // namespace

TEST(CoverageRule, ToleranceBoundary) {
    EXPECT_TRUE(
        pl::jednostkaEwidencyjnaFullCoverage(collection(pair_overlapping_by(0.0)).root()).empty());
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(collection(pair_overlapping_by(0.0001)).root())
                    .empty());
    // The area 0.00011 lies above the tolerance but prints as 0.0001 with four decimals, so the
    // text alone does not show that the limit was passed.
    const auto just_over =
        pl::jednostkaEwidencyjnaFullCoverage(collection(pair_overlapping_by(0.00011)).root());
    // The fatal assertion stops the test before just_over[0] could read from an empty vector.
    ASSERT_EQ(just_over.size(), 1u);
    EXPECT_TRUE(
        just_over[0].starts_with("Nakladanie: A i B (pow. 0.0001 m2; przyrost 0.0001 m2; N="))
        << just_over[0];
}

TEST(CoverageRule, FindingTextWithoutBase) {
    // Without a base the overlap grows from 0, so the increase (przyrost) equals the whole area: 1
    // x 0.25 = 0.2500.
    const auto findings =
        pl::jednostkaEwidencyjnaFullCoverage(collection(pair_overlapping_by(0.25)).root());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(
        findings[0].starts_with("Nakladanie: A i B (pow. 0.2500 m2; przyrost 0.2500 m2; N="))
        << findings[0];
    EXPECT_TRUE(std::regex_search(findings[0], FINDING_WITH_LOCATION)) << findings[0];
    // No unit and a single unit both give no pair to compare, hence no finding.
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(collection("").root()).empty());
    EXPECT_TRUE(
        pl::jednostkaEwidencyjnaFullCoverage(collection(unit("A", "a", rect(0, 0, 1, 1))).root())
            .empty());
}

TEST(CoverageRule, ThreeUnitsInIdentityOrder) {
    // Identities order by their texts: ('PL.EGiB', 'a') < ('PL.EGiB', 'b') < ('PL.EGiB', 'c').
    const auto doc =
        collection(unit("C", "c", rect(0, 0, 2, 2)) + unit("A", "a", rect(1, 1, 3, 3)) +
                   unit("B", "b", rect(1, 0, 3, 2)));
    // The document order is C, A, B, so the expected order can only come from sorting. A and B
    // share (1,1)-(3,2), 2 m2; A and C share (1,1)-(2,2), 1 m2; B and C share (1,0)-(2,2), 2 m2.
    const auto findings = pl::jednostkaEwidencyjnaFullCoverage(doc.root());
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: A i B (pow. 2.0000 m2")) << findings[0];
    EXPECT_TRUE(findings[1].starts_with("Nakladanie: A i C (pow. 1.0000 m2")) << findings[1];
    EXPECT_TRUE(findings[2].starts_with("Nakladanie: B i C (pow. 2.0000 m2")) << findings[2];
}

TEST(CoverageRule, AgainstBase) {
    // K lies apart from A and B, so the base has one overlap, of 0.5 m2.
    const auto base = collection(pair_overlapping_by(0.5) + unit("K", "k", rect(5, 5, 6, 6)));
    // Unchanged overlap: nothing.
    const auto same =
        collection(unit("A2", "a-A", rect(0, 0, 1, 1)) + unit("B2", "b-B", rect(0, -1, 1, 0.5)));
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(same.root(), base.root()).empty());
    // Grown to 0.6: the increase only.
    const auto grown = collection(unit("B3", "b-B", rect(0, -1, 1, 0.6)));
    // The file holds only the new version of B; A comes from the base. The increase is 0.6 - 0.5 =
    // 0.1, and the finding names A by its base gml:id and B by the file's, B3.
    EXPECT_EQ(pl::jednostkaEwidencyjnaFullCoverage(grown.root(), base.root()).size(), 1u);
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(grown.root(), base.root())[0].starts_with(
        "Nakladanie: A i B3 (pow. 0.6000 m2; przyrost 0.1000 m2"));
    // Grown by the tolerance: not reported; by 0.00011: reported with its increase.
    const auto barely = collection(unit("B4", "b-B", rect(0, -1, 1, 0.5001)));
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(barely.root(), base.root()).empty());
    const auto over = collection(unit("B5", "b-B", rect(0, -1, 1, 0.50011)));
    // The increase of 0.00011 is what passes the tolerance; both it and the area 0.50011 are cut
    // to four decimals in the text.
    const auto over_findings = pl::jednostkaEwidencyjnaFullCoverage(over.root(), base.root());
    ASSERT_EQ(over_findings.size(), 1u);
    EXPECT_TRUE(
        over_findings[0].starts_with("Nakladanie: A i B5 (pow. 0.5001 m2; przyrost 0.0001 m2; N="))
        << over_findings[0];
    // A new pair counts from 0; the untouched base unit K keeps its surface.
    const auto fresh = collection(unit("N", "n", rect(5.5, 5.5, 7, 7)));
    // K is (5,5)-(6,6) and N starts at (5.5,5.5), so they share 0.5 x 0.5 = 0.25. The unchanged
    // pair A and B adds no finding.
    const auto findings = pl::jednostkaEwidencyjnaFullCoverage(fresh.root(), base.root());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: K i N (pow. 0.2500 m2; przyrost 0.2500 m2"))
        << findings[0];
    // A unit whose only version is closed leaves the final state.
    const auto closed = collection(unit("K2", "k", rect(5, 5, 6, 6), CLOSED) +
                                   unit("N", "n", rect(5.5, 5.5, 7, 7)));
    // K2 carries the lokalnyId of K, so closing it removes K and leaves N with nothing to overlap.
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(closed.root(), base.root()).empty());
}

TEST(CoverageRule, MultiSurfaceInvalidAndUnreadableUnits) {
    // The edges (10,10)-(12,12) and (12,10)-(10,12) cross at (11,11), which makes the polygon
    // invalid.
    const auto bowtie =
        polygon("<gml:LinearRing><gml:posList>10 10 12 12 12 10 10 12 10 10</gml:posList>"
                "</gml:LinearRing>");
    const auto multi = "<gml:MultiSurface><gml:surfaceMember>" + rect(0, 0, 2, 2) +
                       "</gml:surfaceMember><gml:surfaceMember>" + rect(1, 1, 3, 3) +
                       "</gml:surfaceMember>" + "</gml:MultiSurface>";
    // Its own polygons overlap: no finding; with another unit, the union counts once.
    const auto doc =
        collection(unit("M", "m", multi) + unit("X", "x", bowtie + rect(2.5, 2.5, 4, 4)));
    // X stays readable because its second polygon is valid; only the bow-tie is left out. The
    // second square of M ends at (3,3) and that polygon starts at (2.5,2.5): 0.5 x 0.5 = 0.25.
    const auto findings = pl::jednostkaEwidencyjnaFullCoverage(doc.root());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: M i X (pow. 0.2500 m2")) << findings[0];

    // Here the bow-tie is the only polygon, so no surface is left and the rule raises instead of
    // skipping the unit.
    const auto invalid = collection(unit("A", "a", rect(0, 0, 1, 1)) + unit("BAD", "bad", bowtie));
    // Caught by hand because the message is checked too: it must name the unit by its gml:id.
    try {
        pl::jednostkaEwidencyjnaFullCoverage(invalid.root());
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()), "Nie mozna odczytac powierzchni jednostki BAD");
    }
    // A closed unreadable unit is passed over.
    const auto closed =
        collection(unit("A", "a", rect(0, 0, 1, 1)) + unit("BAD", "bad", bowtie, CLOSED));
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(closed.root()).empty());
}

TEST(CoverageRule, IdentitiesByGmlIdAndLaterVersionsWin) {
    // Two units without lokalnyId nor gml:id share ("gml:id", "unknown"): the later stands.
    const auto doc = collection(unit("-", "", rect(0, 0, 1, 1)) + unit("-", "", rect(5, 5, 6, 6)) +
                                unit("G", "", rect(5.5, 5.5, 7, 7)));
    // The second unnamed unit, at (5,5)-(6,6), replaces the first and shares 0.25 with G. Had the
    // first stood, at (0,0)-(1,1), there would be no finding.
    const auto findings = pl::jednostkaEwidencyjnaFullCoverage(doc.root());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: G i unknown (pow. 0.2500")) << findings[0];
    // An earlier unreadable version still raises.
    const auto earlier =
        collection(unit("V1", "v", "<gml:Point/>") + unit("V2", "v", rect(0, 0, 1, 1)));
    // V2 would replace V1 under the shared identity, but the surface of V1 is read before that,
    // and a point gives none.
    EXPECT_THROW(pl::jednostkaEwidencyjnaFullCoverage(earlier.root()), kal::ValueError);
    // A unit with an empty gml:id and no lokalnyId has no identity.
    const auto nameless = collection(unit("", "", "<gml:Point/>"));
    // The unit is passed over before its surface is read; otherwise the point would raise as
    // above.
    EXPECT_TRUE(pl::jednostkaEwidencyjnaFullCoverage(nameless.root()).empty());
}

TEST(CoverageRule, SkippedWithoutGeometryLibrary) {
    // This unit would raise if its surface were read, so the result below also shows that the
    // availability check comes first.
    const auto doc = collection(unit("BAD", "bad", "<gml:Point/>"));
    {
        // Holds the library unavailable until the block ends; the last expectation of the test
        // relies on that.
        kal::geom::ScopedForceUnavailable absent(pl::MODULE_NAME);
        EXPECT_EQ(pl::jednostkaEwidencyjnaFullCoverage(doc.root()),
                  (V{"[Pominieto] Brak biblioteki GEOS - nie mozna sprawdzic pokrycia jednostek"}));
        EXPECT_EQ(
            pl::run_python_function("jednostkaEwidencyjnaFullCoverage", doc.root(), "").size(), 1u);
    }
    EXPECT_THROW(pl::jednostkaEwidencyjnaFullCoverage(doc.root()), kal::ValueError);
}

TEST(PositionContainer, ReadsEveryPositionElementOfTheRing) {
    struct Case {
        const char* label;
        std::string inner;
        d::Coords expected;
    };
    // Values pair up by position: in "1 2 x 4 5 6" the pair (x, 4) goes as a whole and (5, 6)
    // stays aligned. A pos uses its first two values and gives nothing if it has fewer. Only a
    // point equal to its direct predecessor is dropped, so (4,4) at the joint of two segments
    // appears once while the closing (0,0) remains.
    const std::vector<Case> cases = {
        {"commas", "<gml:posList>0,0 1,0 1,1</gml:posList>", {{0, 0}, {1, 0}, {1, 1}}},
        {"three values read in pairs",
         "<gml:posList>1 2 3 4 5 6 7</gml:posList>",
         {{1, 2}, {3, 4}, {5, 6}}},
        {"bad pair skipped", "<gml:posList>1 2 x 4 5 6</gml:posList>", {{1, 2}, {5, 6}}},
        {"pos elements",
         "<gml:pos>1 2 9</gml:pos><gml:pos>3</gml:pos><gml:pos>a 4</gml:pos><gml:pos>5,6</gml:pos>",
         {{1, 2}, {5, 6}}},
        {"segments joined, shared points once",
         "<gml:Ring><gml:curveMember><gml:Curve><gml:segments>"
         "<gml:LineStringSegment><gml:posList>0 0 4 0 4 4</gml:posList></gml:LineStringSegment>"
         "<gml:LineStringSegment><gml:posList>4 4 0 4 0 0</gml:posList></gml:LineStringSegment>"
         "</gml:segments></gml:Curve></gml:curveMember></gml:Ring>",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}},
        {"members of pos and posList",
         "<gml:Ring><gml:curveMember><gml:LineString><gml:pos>0 0</gml:pos><gml:pos>4 "
         "0</gml:pos></gml:LineString>"
         "</gml:curveMember><gml:curveMember><gml:LineString><gml:posList>4 0 4 4 0 0</gml:posList>"
         "</gml:LineString></gml:curveMember></gml:Ring>",
         {{0, 0}, {4, 0}, {4, 4}, {0, 0}}},
        {"blank posList", "<gml:posList>  </gml:posList><gml:pos>1 1</gml:pos>", {{1, 1}}},
    };
    for (const auto& c : cases) {
        const auto doc = collection("<gml:exterior>" + c.inner + "</gml:exterior>");
        // The exterior element is the first child of the root, which makes it the container under
        // test.
        EXPECT_EQ(d::coords_from_position_container(doc.root().element_children().front()),
                  c.expected)
            << c.label;
    }
}

TEST(CoverageRule, RingOfSeveralSegmentsIsReadWhole) {
    // The segments meet at (2,2) and together outline the square (0,0)-(2,2). The first alone has
    // three points and does not close.
    const auto ring =
        "<gml:Ring><gml:curveMember><gml:Curve><gml:segments>"
        "<gml:LineStringSegment><gml:posList>0 0 2 0 2 2</gml:posList></gml:LineStringSegment>"
        "<gml:LineStringSegment><gml:posList>2 2 0 2 0 0</gml:posList></gml:LineStringSegment>"
        "</gml:segments></gml:Curve></gml:curveMember></gml:Ring>";
    const auto surface = "<gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior>" +
                         std::string(ring) +
                         "</gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface>";
    const auto doc = collection(unit("S", "s", surface) + unit("T", "t", rect(1.5, 1.5, 3, 3)));
    // S ends at (2,2) and T starts at (1.5,1.5), so the whole ring gives 0.5 x 0.5 = 0.25.
    const auto findings = pl::jednostkaEwidencyjnaFullCoverage(doc.root());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: S i T (pow. 0.2500 m2")) << findings[0];
}

TEST(CoverageRoutines, AllObjectsIncludeClosedAndExtractAllCoords) {
    const auto doc =
        collection(unit("A", "a", rect(0, 0, 1, 1), CLOSED) + unit("B", "b", rect(0, 0, 1, 1)));
    EXPECT_EQ(d::all_objects_by_class(doc.root(), "EGB_JednostkaEwidencyjna").size(), 2u);
    const auto lists =
        collection("<x><gml:posList>1 2 3 4</gml:posList><gml:posList> </gml:posList>"
                   "<gml:posList>5,6 7 8 9</gml:posList></x>");
    // Unlike the container reader, this routine does not split at commas: "5,6" with "7" is a bad
    // pair and only (8, 9) is left. The blank posList adds no empty list.
    EXPECT_EQ(d::extract_all_coords(lists.root()),
              (std::vector<d::Coords>{{{1, 2}, {3, 4}}, {{8, 9}}}));
    EXPECT_EQ(d::identity_order_text({"a'b", "c\\"}), "('a\\'b', 'c\\\\')");
}
