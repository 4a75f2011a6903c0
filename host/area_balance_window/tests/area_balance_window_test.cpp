/*
 * Checks the fitting of rows on small cases that can be counted in steps of 0.0001 ha: equal
 * remainders, unequal ones, rows without a positive area, and refused input.
 */
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/area_balance_window/area_balance_window.hpp"

namespace kal::host::area_balance_window {
namespace {

Value row(const char* ofu, double raw) {
    return Value::map({{"ofu", Value(ofu)}, {"pow_raw_ha", Value(raw)}});
}

TEST(area_balance_window, rows_are_fitted_by_largest_remainders_at_a_square_metre) {
    // Thirds of 0.0010 ha: 3.33 steps each, the one step left goes to the first row.
    const auto fitted = wyrownaj_klasouzytki({row("R", 1.0), row("B", 1.0), row("W", 1.0)}, 0.001);
    ASSERT_EQ(fitted.size(), 3u);
    EXPECT_DOUBLE_EQ(fitted[0].second, 0.0004);
    EXPECT_DOUBLE_EQ(fitted[1].second, 0.0003);
    EXPECT_DOUBLE_EQ(fitted[2].second, 0.0003);
    EXPECT_EQ(fitted[1].first["ofu"], Value("B"));
    // The target is 2049 steps. The floors 512 and 1536 leave one step, which goes to the larger
    // remainder, 0.62 of row B, making 1537.
    const auto larger = wyrownaj_klasouzytki({row("R", 0.1), row("B", 0.2999)}, 0.2049);
    EXPECT_DOUBLE_EQ(larger[0].second + larger[1].second, 0.2049);
    EXPECT_DOUBLE_EQ(larger[1].second, 0.1537);
}

TEST(area_balance_window, rows_without_area_leave_the_target_to_the_first) {
    // The raw area -1.0 counts as 0, so the sum is not positive and the first row takes the whole
    // 5000 steps.
    const auto fitted = wyrownaj_klasouzytki({row("R", 0.0), row("B", -1.0)}, 0.5);
    EXPECT_DOUBLE_EQ(fitted[0].second, 0.5);
    EXPECT_DOUBLE_EQ(fitted[1].second, 0.0);
    EXPECT_TRUE(wyrownaj_klasouzytki({}, 0.5).empty());
    // A row without "pow_raw_ha" is an error and is not read as a zero area.
    EXPECT_THROW(wyrownaj_klasouzytki({Value::map({{"ofu", Value("R")}})}, 0.5), kal::KeyError);
    EXPECT_THROW(wyrownaj_klasouzytki({row("R", 1.0)}, -0.1), kal::ValueError);
}

} // namespace
} // namespace kal::host::area_balance_window
