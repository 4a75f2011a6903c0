/*
 * Checks that a ScopedForceUnavailable makes features unavailable only while it lives, and that
 * nested scopes add up.
 */
#include <gtest/gtest.h>

#include "common/geom/availability.hpp"

namespace kal::geom {
namespace {

TEST(availability, geos_is_available_unless_a_scope_forces_absence) {
    EXPECT_TRUE(available("feature_bridge"));
    {
        const ScopedForceUnavailable bridge("feature_bridge");
        EXPECT_FALSE(available("feature_bridge"));
        EXPECT_TRUE(available("adjacency_audit"));
        {
            // The same name is forced twice here, so leaving this block must drop one hold and not
            // clear the other.
            const ScopedForceUnavailable again("feature_bridge");
            const ScopedForceUnavailable all;
            EXPECT_FALSE(available("adjacency_audit"));
        }
        EXPECT_FALSE(available("feature_bridge")); // the outer scope still holds
        EXPECT_TRUE(available("adjacency_audit"));
    }
    EXPECT_TRUE(available("feature_bridge"));
}

} // namespace
} // namespace kal::geom
