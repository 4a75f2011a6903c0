/*
 * Tests the reading of position lists: how tokens become numbers, how numbers are grouped by
 * dimension and where an element's dimension comes from. The first tests pass plain text; the
 * later ones parse small documents, because the dimension and the geometry search depend on
 * ancestors and namespaces. The general number reading serves as the measure for the quick one.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace sr = kal::conformance::shape_readers;

// Five values at dimension 2 make two pairs, and the single 5 at the end is dropped. The value
// -4e1 has an exponent, so it takes the general reading among plain neighbours.
TEST(ParsePosList, PairsInOrderAcrossAnyWhiteSpace) {
    const auto pts = sr::parse_pos_list("  1 2\n3.5\t-4e1  5 ");
    ASSERT_EQ(pts.size(), 2U);
    EXPECT_EQ(pts[0], sr::Position(1.0, 2.0));
    EXPECT_EQ(pts[1], sr::Position(3.5, -40.0));
}

TEST(ParsePosList, PositionsOfAnyDimensionGiveTheirFirstTwoValues) {
    // Seven values at dimension 3 give positions from 1 2 3 and 4 5 6; the 7 is an incomplete
    // third one.
    EXPECT_EQ(sr::parse_pos_list("1 2 3 4 5 6 7", 3), (std::vector<sr::Position>{{1, 2}, {4, 5}}));
    EXPECT_EQ(sr::parse_pos_list("1 2 3 4 5 6 7 8", 4),
              (std::vector<sr::Position>{{1, 2}, {5, 6}}));
    // Fewer values than one position needs is an empty result, whereas a dimension below 2 is an
    // error.
    EXPECT_EQ(sr::parse_pos_list("1 2", 3), std::vector<sr::Position>{});
    EXPECT_THROW(sr::parse_pos_list("1 2", 1), kal::ValueError);
}

TEST(ParsePosList, EveryFormReadsAsPythonsFloatDoes) {
    // Plain decimals are read directly, other forms by the general reading;
    // both give the same doubles, signed zeros included.
    const std::vector<std::string> tokens = {"0",
                                             "-0",
                                             "-0.0",
                                             "7",
                                             "0.1",
                                             "-1.5",
                                             "00012.5000",
                                             "5999999.999",
                                             "7499999.12345678901234567",
                                             "0.30000000000000000555111512312578270211815834",
                                             "123456789012345678901234567890123456789",
                                             "1234567890123456789012345678901234567890.5",
                                             "1.",
                                             ".5",
                                             "+1.5",
                                             "-.5",
                                             "1e3",
                                             "2.5E-3",
                                             "1_000.5",
                                             "inf",
                                             "-nan"};
    for (const auto& token : tokens) {
        SCOPED_TRACE(token);
        // The token is written twice so that it makes one full pair and is checked as both x and
        // y.
        const auto pts = sr::parse_pos_list(token + " " + token);
        ASSERT_EQ(pts.size(), 1U);
        const double expected = kal::py::py_float(token);
        for (const double value : {pts[0].first, pts[0].second}) {
            // NaN is not equal to itself, so it needs a test of its own.
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(value));
            } else {
                EXPECT_EQ(value, expected);
            }
            // The check for equality cannot tell -0.0 from 0.0, so the sign is compared
            // separately.
            EXPECT_EQ(std::signbit(value), std::signbit(expected));
        }
    }
    // These pass neither reading. The 0 after each is valid, so the error can come from the first
    // token alone.
    for (const auto* bad : {"-", "1.2.3", "--1", "1-", "."}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sr::parse_pos_list(std::string(bad) + " 0"), kal::ValueError);
    }
}

TEST(ParsePosList, EmptyAndBlankTextGiveNothing) {
    EXPECT_TRUE(sr::parse_pos_list("").empty());
    EXPECT_TRUE(sr::parse_pos_list(" \n ").empty());
}

TEST(ParsePosList, AValueThatIsNoNumberIsAnErrorNamingIt) {
    try {
        sr::parse_pos_list("1 2 x 4");
        // Reached when no exception came; without it the test would pass silently in that case.
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        // The quotes are part of the search, so the message has to name the token itself and not
        // just contain an x somewhere.
        EXPECT_NE(std::string(e.what()).find("'x'"), std::string::npos);
    }
}

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

// The o:Polygon comes first in the document but is not GML, and the gml:Polygon lies inside the
// MultiSurface, which is met before it. The second document has no geometry, so nothing is found.
TEST(FindGeometryElement, FirstGmlGeometryBelowTheFeature) {
    const auto doc = kal::xml::parse(
        "<f xmlns:gml='http://www.opengis.net/gml/3.2' xmlns:o='urn:o'><o:Polygon/><o:geometria>"
        "<gml:MultiSurface "
        "gml:id='m'><gml:surfaceMember><gml:Polygon/></gml:surfaceMember></gml:MultiSurface>"
        "</o:geometria></f>",
        kal::host::guarded_markup::safe_xml_parser());
    const auto g = sr::find_geometry_element(doc.root(), {});
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->local_name(), "MultiSurface");
    const auto none = kal::xml::parse("<f><g/></f>", kal::host::guarded_markup::safe_xml_parser());
    EXPECT_FALSE(sr::find_geometry_element(none.root(), {}).has_value());
}

// The first list takes 3 from its parent, with the spaces around it trimmed. The second stands
// below the same parent, but its own 2 wins. The third has no srsDimension on itself or above and
// falls back to 2.
TEST(PositionDimension, TheNearestSrsDimensionElseTwo) {
    const auto doc = kal::xml::parse(
        "<f xmlns:gml='http://www.opengis.net/gml/3.2'><gml:LineString srsDimension=' 3 '>"
        "<gml:posList>1 2 3 4 5 6</gml:posList><gml:posList srsDimension='2'>1 2 3 4</gml:posList>"
        "</gml:LineString><gml:posList>1 2 3 4</gml:posList></f>",
        kal::host::guarded_markup::safe_xml_parser());
    const auto lists = doc.root().findall(".//gml:posList", {{"gml", sr::NS_GML}});
    ASSERT_EQ(lists.size(), 3U);
    EXPECT_EQ(sr::position_dimension(lists[0]), 3U);
    // The element form uses the inherited 3: six values give two positions, without 3 and 6. Read
    // in pairs they would give three.
    EXPECT_EQ(sr::parse_pos_list(lists[0]), (std::vector<sr::Position>{{1, 2}, {4, 5}}));
    EXPECT_EQ(sr::position_dimension(lists[1]), 2U);
    EXPECT_EQ(sr::position_dimension(lists[2]), 2U);
}

// An attribute that is present but empty is an error, unlike a missing one, which means 2. "2.5"
// must not pass as 2 because its beginning is a number.
TEST(PositionDimension, ADimensionThatIsNoWholeNumberOfTwoOrMoreIsAnError) {
    for (const char* written : {"1", "0", "x", "", "2.5", "-3"}) {
        const auto doc = kal::xml::parse(
            std::string("<gml:posList xmlns:gml='http://www.opengis.net/gml/3.2' srsDimension='") +
                written + "'>1 2</gml:posList>",
            kal::host::guarded_markup::safe_xml_parser());
        try {
            sr::position_dimension(doc.root());
            // Records the failure without leaving the test, so the remaining values are still
            // tried.
            ADD_FAILURE() << written;
        } catch (const kal::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find("srsDimension: '" + std::string(written) + "'"),
                      std::string::npos);
        }
    }
}
