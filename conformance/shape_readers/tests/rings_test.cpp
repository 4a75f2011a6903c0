/*
 * Tests the parts read from whole features and the search for arcs. Each case writes a small body,
 * parses it inside a feature that binds the GML prefix and a foreign one, and compares the parts
 * with nested lists: parts, then rings, then positions. Together the cases fix what makes a new
 * part, what counts as a hole, where pieces are joined and how many values a position takes.
 */
#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/shape_readers/shape_readers.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace sr = kal::conformance::shape_readers;

namespace {

// Returns the document itself. In calls such as feature(...).root() the temporary lives until the
// end of the full expression, so the root can be used within that call; a test that needs it
// longer keeps the document in a variable.
kal::xml::Document feature(const std::string& body) {
    return kal::xml::parse("<f xmlns:gml='http://www.opengis.net/gml/3.2' xmlns:o='urn:other'>" +
                               body + "</f>",
                           kal::host::guarded_markup::safe_xml_parser());
}

using Rings = std::vector<std::vector<sr::Position>>;
using Parts = std::vector<Rings>;

} // namespace

// A Circle deep inside a Curve counts, and so does an ArcString directly below the feature, with
// no geometry around it. An Arc of a foreign namespace and a straight GML segment do not.
TEST(HasArcSegments, ArcKindsInTheGmlNamespaceOnly) {
    EXPECT_TRUE(sr::has_arc_segments(
        feature("<gml:Curve><gml:segments><gml:Circle/></gml:segments></gml:Curve>").root()));
    EXPECT_TRUE(sr::has_arc_segments(feature("<gml:ArcString/>").root()));
    EXPECT_FALSE(sr::has_arc_segments(feature("<o:Arc/><gml:LineStringSegment/>").root()));
}

TEST(ExtractPolygonCoords, ShellThenHolesElseOneOpenLine) {
    // The exterior comes in two pieces that meet at 4 4, and the interior as single pos elements,
    // so both ways of writing a ring are read in one polygon.
    const auto polygon =
        feature("<gml:Polygon><gml:exterior><gml:Ring><gml:curveMember><gml:LineString><gml:"
                "posList>0 0 4 0 4 4"
                "</gml:posList></gml:LineString></"
                "gml:curveMember><gml:curveMember><gml:LineString><gml:posList>4 4 0 0"
                "</gml:posList></gml:LineString></gml:curveMember></gml:Ring></gml:exterior>"
                "<gml:interior><gml:LinearRing><gml:pos>1 1</gml:pos><gml:pos>2 "
                "1</gml:pos><gml:pos>1 2</gml:pos>"
                "<gml:pos>1 1</gml:pos></gml:LinearRing></gml:interior></gml:Polygon>");
    // The shared 4 4 appears once, while the closing points 0 0 and 1 1 remain: five written
    // positions give four in the shell.
    EXPECT_EQ(sr::extract_polygon_coords(polygon.root()),
              (Parts{{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{1, 1}, {2, 1}, {1, 2}, {1, 1}}}}));
    const auto line =
        feature("<gml:LineString><gml:posList>0 0 3 4</gml:posList></gml:LineString>");
    EXPECT_EQ(sr::extract_polygon_coords(line.root()), (Parts{{{{0, 0}, {3, 4}}}}));
    // The posList inside the Point is deliberate: it would become a line if the reading of
    // leftover posLists did not exclude point geometries.
    const auto point = feature("<gml:Point><gml:posList>5 6</gml:posList></gml:Point>");
    EXPECT_TRUE(sr::extract_polygon_coords(point.root()).empty());
    EXPECT_TRUE(sr::extract_polygon_coords(feature("<o:x>1 2</o:x>").root()).empty());
}

namespace {

// Builds a polygon from the text of its positions; with an empty hole the interior element is left
// out altogether.
std::string polygon(const std::string& shell, const std::string& hole = "") {
    return "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + shell +
           "</gml:posList></gml:LinearRing></gml:exterior>" +
           (hole.empty() ? ""
                         : "<gml:interior><gml:LinearRing><gml:posList>" + hole +
                               "</gml:posList></gml:LinearRing></gml:interior>") +
           "</gml:Polygon>";
}

} // namespace

TEST(ExtractPolygonCoords, EachMemberOfAMultiSurfaceIsAPartWithItsOwnHoles) {
    // A building of two parts: the second part is no hole of the first.
    const auto building =
        feature("<o:geometria><gml:MultiSurface><gml:surfaceMember>" +
                polygon("0 0 4 0 4 4 0 4 0 0", "1 1 2 1 2 2 1 1") +
                "</gml:surfaceMember><gml:surfaceMember>" + polygon("10 0 12 0 12 2 10 0") +
                "</gml:surfaceMember></gml:MultiSurface></o:geometria>");
    // The hole stays with the first polygon, and the second polygon opens a new part.
    EXPECT_EQ(sr::extract_polygon_coords(building.root()),
              (Parts{{{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 1}}},
                     {{{10, 0}, {12, 0}, {12, 2}, {10, 0}}}}));
    // The grouped form and the patches of a surface are parts alike.
    const auto grouped =
        feature("<gml:MultiSurface><gml:surfaceMembers>" + polygon("0 0 1 0 1 1 0 0") +
                polygon("5 5 6 5 6 6 5 5") + "</gml:surfaceMembers></gml:MultiSurface>");
    // surfaceMembers holds both polygons in one wrapper. Parts come from the polygons and not from
    // the wrappers, so there are still two.
    EXPECT_EQ(sr::extract_polygon_coords(grouped.root()).size(), 2U);
    const auto patches = feature(
        "<gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior><gml:LinearRing><gml:posList>0 "
        "0 1 0 1 1 0 0"
        "</gml:posList></gml:LinearRing></gml:exterior></"
        "gml:PolygonPatch><gml:PolygonPatch><gml:exterior>"
        "<gml:LinearRing><gml:posList>5 5 6 5 6 6 5 5</gml:posList></gml:LinearRing></gml:exterior>"
        "</gml:PolygonPatch></gml:patches></gml:Surface>");
    // The patches are parts of their own although the Surface around them counts as a single
    // "Polygon" by type name.
    EXPECT_EQ(sr::extract_polygon_coords(patches.root()),
              (Parts{{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, {{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}}));
    // A member whose exterior has no position is left out, its hole with it.
    const auto hollow =
        feature("<gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing>"
                "<gml:posList/></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing>"
                "<gml:posList>1 1 2 1 2 2 1 1</gml:posList></gml:LinearRing></gml:interior>"
                "</gml:Polygon></gml:surfaceMember><gml:surfaceMember>" +
                polygon("5 5 6 5 6 6 5 5") + "</gml:surfaceMember></gml:MultiSurface>");
    // The hole at 1 1 must not turn up as an outline or a line. The second polygon gives a part,
    // so the reading of leftover posLists does not start.
    EXPECT_EQ(sr::extract_polygon_coords(hollow.root()),
              (Parts{{{{5, 5}, {6, 5}, {6, 6}, {5, 5}}}}));
}

TEST(ExtractPolygonCoords, EachMemberOfAMultiCurveIsALineOfItsOwn) {
    // No segment joins the end of one member to the start of the next.
    const auto network = feature(
        "<gml:MultiCurve><gml:curveMember><gml:LineString><gml:posList>0 0 1 "
        "0</gml:posList></gml:LineString>"
        "</"
        "gml:curveMember><gml:curveMember><gml:Curve><gml:segments><gml:LineStringSegment><gml:"
        "posList>5 5 6 5"
        "</gml:posList></gml:LineStringSegment><gml:LineStringSegment><gml:posList>6 5 6 "
        "6</gml:posList>"
        "</gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember></gml:MultiCurve>");
    // The second member is a Curve of two segments that share 6 5, so its four written positions
    // give three. The first member ends at 1 0 and stays a separate part.
    EXPECT_EQ(sr::extract_polygon_coords(network.root()),
              (Parts{{{{0, 0}, {1, 0}}}, {{{5, 5}, {6, 5}, {6, 6}}}}));
}

// The ring mixes a composite curve, a curve of segments and a line string. All of them lie below
// the exterior, so they make one ring in document order and no parts of their own. The joints at 4
// 0 and 4 4 are each kept once.
TEST(ExtractPolygonCoords, ACompositeCurveRingIsReadWhole) {
    const auto polygon =
        feature("<gml:Polygon><gml:exterior><gml:Ring><gml:curveMember><gml:CompositeCurve><gml:"
                "curveMember>"
                "<gml:LineString><gml:posList>0 0 4 "
                "0</gml:posList></gml:LineString></gml:curveMember><gml:curveMember>"
                "<gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>4 0 4 "
                "4</gml:posList></gml:LineStringSegment>"
                "</gml:segments></gml:Curve></gml:curveMember></gml:CompositeCurve></"
                "gml:curveMember><gml:curveMember>"
                "<gml:LineString><gml:posList>4 4 0 4 0 "
                "0</gml:posList></gml:LineString></gml:curveMember></gml:Ring>"
                "</gml:exterior></gml:Polygon>");
    EXPECT_EQ(sr::extract_polygon_coords(polygon.root()),
              (Parts{{{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}}));
}

// Heights must not slip into the pairs. Twelve values at dimension 3 are four positions; read two
// by two, the first case would begin 0 0, 7 4, 0 7.
TEST(ExtractPolygonCoords, PositionsOfThreeValuesGiveTheirXAndY) {
    // On the geometry, on the list itself, and on a pos.
    const auto on_geometry =
        feature("<gml:Polygon srsDimension='3'><gml:exterior><gml:LinearRing><gml:posList>"
                "0 0 7 4 0 7 4 4 7 0 0 7</gml:posList></gml:LinearRing></gml:exterior>"
                "</gml:Polygon>");
    EXPECT_EQ(sr::extract_polygon_coords(on_geometry.root()),
              (Parts{{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}}}));
    // Seven values at dimension 3 give two positions, and the 6 at the end is dropped as an
    // incomplete third.
    const auto on_list = feature("<gml:LineString><gml:posList srsDimension='3'>0 0 100.5 3 4 101 "
                                 "6</gml:posList></gml:LineString>");
    EXPECT_EQ(sr::extract_polygon_coords(on_list.root()), (Parts{{{{0, 0}, {3, 4}}}}));
    // Each pos takes the 3 from the LineString above it. At dimension 2 the results would be the
    // same here, since a pos gives its first pair and the odd value is dropped.
    const auto pos =
        feature("<gml:LineString srsDimension='3'><gml:pos>1 2 3</gml:pos><gml:pos>4 5 6</gml:pos>"
                "</gml:LineString>");
    EXPECT_EQ(sr::extract_polygon_coords(pos.root()), (Parts{{{{1, 2}, {4, 5}}}}));
}
