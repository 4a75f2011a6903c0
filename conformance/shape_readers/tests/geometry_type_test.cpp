/*
 * Checks the type names given to GML geometries, both through the element that the search picks
 * inside a feature and directly on elements that are no geometry. Most cases are empty elements,
 * since the name depends on the tag and namespace and not on the positions.
 */
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/shape_readers/shape_readers.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace sr = kal::conformance::shape_readers;

namespace {

kal::xml::Document parse(const std::string& text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
}

// The type of the geometry that find_geometry_element picks in a feature
// whose geometria holds `geometry`; "<none>" when it picks nothing.
std::string type_in_feature(const std::string& geometry) {
    // The feature and its geometria belong to another namespace, so the search has to pass over
    // both before it can reach the geometry.
    const auto doc =
        parse("<o:F xmlns:o='urn:o' xmlns:gml='http://www.opengis.net/gml/3.2'><o:geometria>" +
              geometry + "</o:geometria></o:F>");
    const auto element = sr::find_geometry_element(doc.root(), {});
    return element ? sr::detect_geometry_type(*element) : "<none>";
}

} // namespace

// For nested geometries the outer one counts: a MultiCurve holding a LineString is "MultiLine",
// because the search meets the collection first. A Curve made of an Arc is still "Line", so the
// segments have no influence.
TEST(DetectGeometryType, NamesOfTheTemplates) {
    const std::pair<std::string, std::string> cases[] = {
        {"<gml:Point><gml:pos>1 2</gml:pos></gml:Point>", "Point"},
        {"<gml:MultiPoint/>", "MultiPoint"},
        {"<gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString>", "Line"},
        {"<gml:Curve><gml:segments><gml:Arc/></gml:segments></gml:Curve>", "Line"},
        {"<gml:CompositeCurve/>", "Line"},
        {"<gml:OrientableCurve/>", "Line"},
        {"<gml:MultiCurve><gml:curveMember><gml:LineString/></gml:curveMember></gml:MultiCurve>",
         "MultiLine"},
        {"<gml:Polygon><gml:exterior><gml:LinearRing/></gml:exterior></gml:Polygon>", "Polygon"},
        {"<gml:Surface><gml:patches><gml:PolygonPatch/></gml:patches></gml:Surface>", "Polygon"},
        {"<gml:CompositeSurface/>", "Polygon"},
        {"<gml:MultiSurface><gml:surfaceMember><gml:Polygon/></gml:surfaceMember></"
         "gml:MultiSurface>",
         "MultiPolygon"},
        {"<gml:MultiGeometry/>", "GeometryCollection"},
        // No geometry element: the template engine gets no type at all.
        {"<o:Polygon/>", "<none>"},
    };
    // The markup is printed on failure, which tells the cases of the loop apart.
    for (const auto& [geometry, expected] : cases) {
        EXPECT_EQ(type_in_feature(geometry), expected) << geometry;
    }
}

// Three ways to be no geometry: the right local name in a foreign namespace, a GML element that
// holds positions, and gml:Ring, which has no type name although gml:LinearRing is a "Line".
TEST(DetectGeometryType, AnElementOfNoGeometryKindHasNoName) {
    const auto doc = parse("<r xmlns:gml='http://www.opengis.net/gml/3.2' xmlns:o='urn:o'>"
                           "<o:Polygon/><gml:posList/><gml:Ring/></r>");
    for (const auto& e : doc.root().element_children()) {
        EXPECT_EQ(sr::detect_geometry_type(e), "") << e.tag();
    }
    // The root has no namespace at all, which must give the empty name too.
    EXPECT_EQ(sr::detect_geometry_type(doc.root()), "");
}
