/*
 * Checks the conversion from 1:500 with simple ratios, and the scale check at its lower edge, both
 * directly and through a length function.
 */
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/map_ratio/map_ratio.hpp"

namespace mr = kal::host::map_ratio;

TEST(MapRatio, IdentityAt500AndProportionalElsewhere) {
    EXPECT_EQ(mr::DEFAULT_DRAWING_SCALE, 500);
    EXPECT_DOUBLE_EQ(mr::scale_length_from_500(1.25, 500), 1.25);
    EXPECT_DOUBLE_EQ(mr::scale_length_from_500(1.25, 1000), 2.5);
    // A denominator below 500 shrinks the size: 2.0 * 250 / 500 = 1.0.
    EXPECT_DOUBLE_EQ(mr::scale_label_length_from_500(2.0, 250), 1.0);
    EXPECT_DOUBLE_EQ(mr::symbol_scale_factor(500), 1.0);
    EXPECT_DOUBLE_EQ(mr::symbol_scale_factor(2000), 4.0);
}

TEST(MapRatio, NormalisationRefusesNonPositiveScales) {
    EXPECT_EQ(mr::normalize_drawing_scale(1), 1);
    EXPECT_EQ(mr::normalize_drawing_scale(1000), 1000);
    EXPECT_THROW(mr::normalize_drawing_scale(0), kal::ValueError);
    EXPECT_THROW(mr::normalize_drawing_scale(-500), kal::ValueError);
    // The refusal must also reach callers that only ask for a length.
    EXPECT_THROW(mr::scale_length_from_500(1.0, 0), kal::ValueError);
}
