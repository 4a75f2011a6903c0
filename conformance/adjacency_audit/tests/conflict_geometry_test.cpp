/*
 * Checks how the conflict geometry of one object is derived from its GML: surfaces are united,
 * position lists become lines, single positions become points, and arcs are turned into dense
 * lines. The helpers write the GML text, conflict wraps it in an object and extracts the geometry,
 * and wkt makes the result comparable as text. A null pointer means that no geometry could be
 * derived, so tests assert the pointer before they measure it.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::element;

namespace {

// Gives five positions, the last equal to the first: square(5, 0, 1) runs 5 0, 6 0, 6 1, 5 1, 5 0.
std::string square(double x, double y, double s) {
    auto n = [](double v) { return std::to_string(v); };
    return n(x) + " " + n(y) + " " + n(x + s) + " " + n(y) + " " + n(x + s) + " " + n(y + s) + " " +
           n(x) + " " + n(y + s) + " " + n(x) + " " + n(y);
}

std::string polygon(const std::string& shell, const std::string& hole = "") {
    std::string out = "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + shell +
                      "</gml:posList></gml:LinearRing></gml:exterior>";
    if (!hole.empty()) {
        out += "<gml:interior><gml:LinearRing><gml:posList>" + hole +
               "</gml:posList></gml:LinearRing></gml:interior>";
    }
    return out + "</gml:Polygon>";
}

// The document is local and gone on return, so the result has to own its coordinates.
std::shared_ptr<const kal::geom::Geometry> conflict(const std::string& geometry) {
    const auto doc = element("ot:OT_Obiekt", "<ot:geometria>" + geometry + "</ot:geometria>");
    return aa::extract_conflict_geometry(doc.root(), {});
}

// Coordinates are written without decimals, and null becomes "none", so a missing geometry shows
// up as a text mismatch instead of a null dereference.
std::string wkt(const std::shared_ptr<const kal::geom::Geometry>& g) {
    return g ? g->to_wkt(0) : "none";
}

} // namespace

TEST(ConflictGeometry, SurfacesUnitedHolesKeptWhenLongEnough) {
    const auto shared =
        conflict("<gml:MultiSurface><gml:surfaceMember>" + polygon(square(0, 0, 1)) +
                 "</gml:surfaceMember><gml:surfaceMember>" + polygon(square(1, 0, 1)) +
                 "</gml:surfaceMember></gml:MultiSurface>");
    ASSERT_TRUE(shared);
    // Searching at position 0 only is a starts-with test, so MULTIPOLYGON would not pass here.
    EXPECT_EQ(shared->to_wkt().rfind("POLYGON", 0), 0U);
    EXPECT_DOUBLE_EQ(shared->area(), 2.0);
    const auto apart =
        conflict("<gml:MultiSurface><gml:surfaceMember>" + polygon(square(0, 0, 1)) +
                 "</gml:surfaceMember><gml:surfaceMember>" + polygon(square(5, 0, 1)) +
                 "</gml:surfaceMember></gml:MultiSurface>");
    EXPECT_EQ(wkt(apart).rfind("MULTIPOLYGON", 0), 0U);
    EXPECT_DOUBLE_EQ(conflict(polygon(square(0, 0, 10), square(2, 2, 1)))->area(), 99.0);
    // The hole has three positions and is dropped, leaving 100; kept as a triangle, it would have
    // taken away 0.5.
    EXPECT_DOUBLE_EQ(conflict(polygon(square(0, 0, 10), "2 2 3 2 3 3"))->area(), 100.0);
}

TEST(ConflictGeometry, ShortShellFallsToLinesAndPosOnlyToPoints) {
    // Three positions are too few for a shell but still enough for a line, which stays open.
    EXPECT_EQ(wkt(conflict(polygon("0 0 1 0 1 1"))), "LINESTRING (0 0, 1 0, 1 1)");
    EXPECT_EQ(wkt(conflict("<gml:Point><gml:pos>3 4</gml:pos></gml:Point>")), "POINT (3 4)");
    EXPECT_EQ(wkt(conflict(
                  "<gml:LineString><gml:pos>0 0</gml:pos><gml:pos>1 1</gml:pos></gml:LineString>")),
              "MULTIPOINT (0 0, 1 1)");
    EXPECT_EQ(conflict("<gml:LineString/>"), nullptr);
    const auto none = element("ot:OT_Obiekt", "<ot:x>1</ot:x>");
    EXPECT_EQ(aa::extract_conflict_geometry(none.root(), {}), nullptr);
}

TEST(ConflictGeometry, ArcsDensifiedOnceAndCurvesOfSegments) {
    const auto arc =
        conflict("<gml:Curve><gml:segments><gml:ArcString><gml:posList>10 0 6 8 0 10</gml:posList>"
                 "</gml:ArcString></gml:segments></gml:Curve>");
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->to_wkt().rfind("LINESTRING", 0), 0U);
    // A quarter circle of radius 10 is about 15.71 long. Straight chords through the three given
    // positions make only 8.94 + 6.32 = 15.27, so the tolerance of 0.01 demands real
    // densification.
    EXPECT_NEAR(arc->length(), 10 * 3.14159265358979 / 2, 0.01);
    const auto mixed =
        conflict("<gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>0 10 -5 10"
                 "</gml:posList></gml:LineStringSegment><gml:Arc><gml:posList>10 0 6 8 0 10"
                 "</gml:posList></gml:Arc></gml:segments></gml:Curve>");
    ASSERT_TRUE(mixed);
    // The arc ends at (0, 10), where the straight segment listed before it starts. Joining the two
    // in written order would add a stretch of about 18.03 from (-5, 10) to (10, 0), so the
    // expected 20.71 rules that out.
    EXPECT_NEAR(mixed->length(), 5 + 10 * 3.14159265358979 / 2, 0.01);
}

TEST(ConflictGeometry, ArcStringOfAnEvenCountGivesNoGeometry) {
    // Arcs in a string share their end positions, so the count must be odd: 3 for one arc, 5 for
    // two. Four positions give null, with no fallback to a plain line, and the same holds for a
    // polygon's ring below.
    EXPECT_EQ(
        conflict(
            "<gml:Curve><gml:segments><gml:ArcString><gml:posList>10 0 6 8 0 10 -6 8</gml:posList>"
            "</gml:ArcString></gml:segments></gml:Curve>"),
        nullptr);
    EXPECT_EQ(
        conflict("<gml:Polygon><gml:exterior><gml:Ring><gml:curveMember><gml:Curve><gml:segments>"
                 "<gml:ArcString><gml:posList>10 0 0 10 -10 0 0 -10</gml:posList></gml:ArcString>"
                 "</gml:segments></gml:Curve></gml:curveMember></gml:Ring></gml:exterior></"
                 "gml:Polygon>"),
        nullptr);
    // Two positions stay a plain line.
    EXPECT_EQ(
        wkt(conflict("<gml:Curve><gml:segments><gml:ArcString><gml:posList>1 2 3 4</gml:posList>"
                     "</gml:ArcString></gml:segments></gml:Curve>")),
        "LINESTRING (1 2, 3 4)");
}

TEST(ConflictGeometry, NoneWithoutTheGeometryLibrary) {
    // The guard must be in place before conflict runs, as the extraction happens inside that call.
    kal::geom::ScopedForceUnavailable off(aa::MODULE_NAME);
    EXPECT_EQ(conflict(polygon(square(0, 0, 1))), nullptr);
}
