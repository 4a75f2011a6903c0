/*
 * Checks that rounding to a total keeps the keys, reaches the total from below and from above, and
 * handles an empty map and a total that is not a number.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace kal::host::landuse_areas {
namespace {

// The sum of doubles may be off in the last bits, hence the comparison with a tolerance of 1e-12.
double total_of(const LandUseAreaMap& map) {
    double sum = 0.0;
    for (const auto& [key, area] : map) {
        sum += area;
    }
    return sum;
}

TEST(rounding_to_total, values_keep_their_keys_and_sum_to_the_total) {
    const LandUseAreaMap values{{{"R", "R", "IVa"}, 0.12344}, {{"B", "", ""}, 0.08146}};
    // In steps the areas are 1234.4 and 814.6, cut to 1234 + 814 = 2048. A total of 2049 adds one
    // step to the second.
    const LandUseAreaMap up = zaokraglij_z_suma(values, 0.2049);
    EXPECT_EQ(up.entries()[0].first, (LandUseKey{"R", "R", "IVa"}));
    EXPECT_DOUBLE_EQ(up.entries()[0].second, 0.1234);
    EXPECT_DOUBLE_EQ(up.entries()[1].second, 0.0815);
    EXPECT_NEAR(total_of(up), 0.2049, 1e-12);
    // One step too many is taken from the smallest remainder.
    const LandUseAreaMap down = zaokraglij_z_suma(values, 0.2047);
    EXPECT_DOUBLE_EQ(down.entries()[0].second, 0.1233);
    EXPECT_DOUBLE_EQ(down.entries()[1].second, 0.0814);
    EXPECT_TRUE(zaokraglij_z_suma(LandUseAreaMap{}, 1.0).empty());
    EXPECT_THROW(zaokraglij_z_suma(values, NAN), kal::ValueError);
}

} // namespace
} // namespace kal::host::landuse_areas
