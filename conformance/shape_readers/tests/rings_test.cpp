#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/shape_readers/shape_readers.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace sr = kal::conformance::shape_readers;

namespace {

kal::xml::Document feature(const std::string& body) {
    return kal::xml::parse("<f xmlns:gml='http://www.opengis.net/gml/3.2' xmlns:o='urn:other'>" + body + "</f>",
                           kal::host::guarded_markup::safe_xml_parser());
}

using Rings = std::vector<std::vector<sr::Position>>;

} // namespace

TEST(HasArcSegments, ArcKindsInTheGmlNamespaceOnly) {
    EXPECT_TRUE(sr::has_arc_segments(feature("<gml:Curve><gml:segments><gml:Circle/></gml:segments></gml:Curve>").root()));
    EXPECT_TRUE(sr::has_arc_segments(feature("<gml:ArcString/>").root()));
    EXPECT_FALSE(sr::has_arc_segments(feature("<o:Arc/><gml:LineStringSegment/>").root()));
}

TEST(ExtractPolygonCoords, ShellThenHolesElseOneOpenLine) {
    const auto polygon = feature(
        "<gml:Polygon><gml:exterior><gml:Ring><gml:curveMember><gml:LineString><gml:posList>0 0 4 0 4 4"
        "</gml:posList></gml:LineString></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>4 4 0 0"
        "</gml:posList></gml:LineString></gml:curveMember></gml:Ring></gml:exterior>"
        "<gml:interior><gml:LinearRing><gml:pos>1 1</gml:pos><gml:pos>2 1</gml:pos><gml:pos>1 2</gml:pos>"
        "<gml:pos>1 1</gml:pos></gml:LinearRing></gml:interior></gml:Polygon>");
    EXPECT_EQ(sr::extract_polygon_coords(polygon.root()),
              (Rings{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, {{1, 1}, {2, 1}, {1, 2}, {1, 1}}}));
    const auto line = feature("<gml:LineString><gml:posList>0 0 3 4</gml:posList></gml:LineString>");
    EXPECT_EQ(sr::extract_polygon_coords(line.root()), (Rings{{{0, 0}, {3, 4}}}));
    const auto point = feature("<gml:Point><gml:posList>5 6</gml:posList></gml:Point>");
    EXPECT_TRUE(sr::extract_polygon_coords(point.root()).empty());
    EXPECT_TRUE(sr::extract_polygon_coords(feature("<o:x>1 2</o:x>").root()).empty());
}
