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
