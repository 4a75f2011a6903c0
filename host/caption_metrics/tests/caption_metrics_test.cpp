#include <gtest/gtest.h>

#include "host/caption_metrics/caption_metrics.hpp"

namespace cm = kal::host::caption_metrics;

TEST(caption_metrics, ink_bounds_grow_with_the_code_points) {
    const auto bounds = cm::shape_text("12.35")["inkBounds"];
    ASSERT_EQ(bounds.size(), 4U);
    EXPECT_DOUBLE_EQ(bounds.at(0).as_float(), 0.0);
    EXPECT_DOUBLE_EQ(bounds.at(2).as_float(), 5 * cm::ADVANCE);
    EXPECT_DOUBLE_EQ(cm::shape_text("\xc5\x82\xc3\xb3")["inkBounds"].at(2).as_float(), 2 * cm::ADVANCE);
}
