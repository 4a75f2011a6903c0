#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace sr = kal::conformance::shape_readers;

TEST(ParsePosList, PairsInOrderAcrossAnyWhiteSpace) {
    const auto pts = sr::parse_pos_list("  1 2\n3.5\t-4e1  5 ");
    ASSERT_EQ(pts.size(), 2U);
    EXPECT_EQ(pts[0], sr::Position(1.0, 2.0));
    EXPECT_EQ(pts[1], sr::Position(3.5, -40.0));
}

TEST(ParsePosList, EmptyAndBlankTextGiveNothing) {
    EXPECT_TRUE(sr::parse_pos_list("").empty());
    EXPECT_TRUE(sr::parse_pos_list(" \n ").empty());
}

TEST(ParsePosList, AValueThatIsNoNumberIsAnErrorNamingIt) {
    try {
        sr::parse_pos_list("1 2 x 4");
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("'x'"), std::string::npos);
    }
}

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

TEST(FindGeometryElement, FirstGmlGeometryBelowTheFeature) {
    const auto doc = kal::xml::parse(
        "<f xmlns:gml='http://www.opengis.net/gml/3.2' xmlns:o='urn:o'><o:Polygon/><o:geometria>"
        "<gml:MultiSurface gml:id='m'><gml:surfaceMember><gml:Polygon/></gml:surfaceMember></gml:MultiSurface>"
        "</o:geometria></f>",
        kal::host::guarded_markup::safe_xml_parser());
    const auto g = sr::find_geometry_element(doc.root(), {});
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->local_name(), "MultiSurface");
    const auto none = kal::xml::parse("<f><g/></f>", kal::host::guarded_markup::safe_xml_parser());
    EXPECT_FALSE(sr::find_geometry_element(none.root(), {}).has_value());
}
