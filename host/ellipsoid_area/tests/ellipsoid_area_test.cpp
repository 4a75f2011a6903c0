/*
 * Checks the choice of system, the rejected inputs and the failure switch with outlines of at most
 * one point. With a single point the mean scale is that point's own scale, so the expected areas
 * follow directly from the formula. The switch is shared by the whole process, so the test that
 * sets it ends by clearing it.
 */
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"

namespace kal::host::ellipsoid_area {
namespace {

Value points(double x, double y) {
    return Value::list({Value::map({{"x", Value(x)}, {"y", Value(y)}})});
}

TEST(ellipsoid_area, the_zone_is_told_by_the_easting) {
    // On the central meridian of zone 6 the scale is m0.
    const Value centre = oblicz_skorygowana_powierzchnia(10000.0, points(5600000.0, 6500000.0));
    EXPECT_EQ(centre["uklad"], Value("PL-2000 strefa 6"));
    EXPECT_NEAR(centre["P"].as_float(), 10000.0 / (0.999923 * 0.999923), 1e-6);
    // 100 km east of it the grid stretches, so the ellipsoid area is smaller.
    const Value east = oblicz_skorygowana_powierzchnia(10000.0, points(5600000.0, 6600000.0));
    // The scales are about 1.0000458 and 0.999923, which gives roughly 9999.08 against 10001.54.
    EXPECT_LT(east["P"].as_float(), centre["P"].as_float());
    EXPECT_EQ(oblicz_skorygowana_powierzchnia(1.0, points(500000.0, 500000.0))["uklad"],
              Value("PL-1992"));
}

TEST(ellipsoid_area, points_outside_both_systems_are_a_value_error) {
    EXPECT_THROW(oblicz_skorygowana_powierzchnia(1.0, points(300.0, 500.0)), kal::ValueError);
    EXPECT_THROW(oblicz_skorygowana_powierzchnia(1.0, Value::list()), kal::ValueError);
    // 9 500 000 lies past the upper limit of PL-2000, although its millions digit could still be
    // read as a zone.
    EXPECT_THROW(oblicz_skorygowana_powierzchnia(1.0, points(5600000.0, 9500000.0)),
                 kal::ValueError);
}

TEST(ellipsoid_area, the_switch_makes_every_call_fail) {
    set_failure_for_tests(Failure::value_error);
    EXPECT_THROW(oblicz_skorygowana_powierzchnia(1.0, points(5600000.0, 6500000.0)),
                 kal::ValueError);
    set_failure_for_tests(Failure::other_error);
    EXPECT_THROW(oblicz_skorygowana_powierzchnia(1.0, points(5600000.0, 6500000.0)),
                 kal::RuntimeError);
    // The same points then pass, which shows that the switch and not the input caused the errors.
    set_failure_for_tests(Failure::none);
    EXPECT_NO_THROW(oblicz_skorygowana_powierzchnia(1.0, points(5600000.0, 6500000.0)));
}

} // namespace
} // namespace kal::host::ellipsoid_area
