/*
 * Checks the metadata readers on an entity without metadata, on one with well-formed metadata and
 * on one whose point list is malformed.
 */
#include <gtest/gtest.h>

#include "host/multipart_marks/multipart_marks.hpp"

namespace mm = kal::host::multipart_marks;
using kal::Value;

TEST(multipart_marks, metadata_names_the_geometry_and_the_formal_points) {
    kal::host::sheet_items::DxfEntity plain;
    EXPECT_EQ(mm::compound_symbol_geometry(plain), "");
    EXPECT_TRUE(mm::compound_symbol_formal_points(plain).empty());

    kal::host::sheet_items::DxfEntity symbol;
    // The coordinates mix integers with a float; the reader returns them all as floating point, so
    // 1 becomes 1.0.
    symbol.gml_attributes.set(
        mm::COMPOUND_SYMBOL_META_KEY,
        Value::map({{"geometry", Value("line")},
                    {"formal_points", Value::list({Value::list({Value(1), Value(2.5)}),
                                                   Value::list({Value(3), Value(4)})})}}));
    EXPECT_EQ(mm::compound_symbol_geometry(symbol), "line");
    EXPECT_EQ(mm::compound_symbol_formal_points(symbol),
              (kal::host::sheet_items::PointList{{1.0, 2.5}, {3.0, 4.0}}));

    // Replaces the metadata stored above. A text element is no pair of numbers, so the whole list
    // comes back empty.
    symbol.gml_attributes.set(mm::COMPOUND_SYMBOL_META_KEY,
                              Value::map({{"formal_points", Value::list({Value("x")})}}));
    EXPECT_TRUE(mm::compound_symbol_formal_points(symbol).empty());
}
