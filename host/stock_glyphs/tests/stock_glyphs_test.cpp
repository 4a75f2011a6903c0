/*
 * Pins the geometry, stroke order and drawing fields of an expanded span symbol, and the empty
 * result for another kind.
 */
#include <gtest/gtest.h>

#include "host/stock_glyphs/stock_glyphs.hpp"

namespace sg = kal::host::stock_glyphs;

TEST(stock_glyphs, a_span_symbol_is_a_cross_stroke_and_a_stroke_up_to_its_anchor) {
    sg::BuiltinShape shape{"span_symbol", {10.0, 5.0}, {0.0, 1.0}, 2.0, "L", 3, 25};
    const auto entities = sg::expand_builtin_shape(shape);
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0]->entity_type, "LINE");
    // With direction (0, 1) and half = 1 the ends are (10 + 1, 5 - 0) and (10 - 1, 5 + 0).
    EXPECT_EQ(entities[0]->points, (kal::host::sheet_items::PointList{{11.0, 5.0}, {9.0, 5.0}}));
    // Starts a full size back along the direction: 5 - 1 * 2 = 3.
    EXPECT_EQ(entities[1]->points, (kal::host::sheet_items::PointList{{10.0, 3.0}, {10.0, 5.0}}));
    for (const auto& e : entities) {
        EXPECT_EQ(e->layer, "L");
        EXPECT_EQ(e->color, 3);
        EXPECT_EQ(e->lineweight, 25);
    }
}

TEST(stock_glyphs, another_kind_draws_nothing) {
    EXPECT_TRUE(sg::expand_builtin_shape(sg::BuiltinShape{"pole"}).empty());
}
