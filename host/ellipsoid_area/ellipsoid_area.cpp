/*
 * Corrects a planar area by dividing it by the square of a mean grid scale. The first point alone
 * selects the system, and the false easting and m0 chosen there are then applied to every point of
 * the list. The failure switch is consulted before any argument is read, so a set failure wins
 * over bad input.
 */
#include "host/ellipsoid_area/ellipsoid_area.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::ellipsoid_area {

namespace {

// Keeps its value from call to call, so a test that sets it has to put Failure::none back.
Failure g_failure = Failure::none;

constexpr double MEAN_RADIUS_M = 6381000.0;

double number_of(const Value& point, const char* key) {
    const Value& value = point[key];
    if (!value.is_number()) {
        throw kal::ValueError(std::string("Wspolrzedna ") + key + " nie jest liczba.");
    }
    return value.as_float();
}

// With easting 6 600 000, false easting 6 500 000 and m0 0.999923, u is about 100 007.7 and the
// result about 1.0000458.
double grid_scale(double easting, double false_easting, double m0) {
    const double u = (easting - false_easting) / m0;
    const double r2 = MEAN_RADIUS_M * MEAN_RADIUS_M;
    return m0 * (1.0 + u * u / (2.0 * r2) + u * u * u * u / (24.0 * r2 * r2));
}

} // namespace

void set_failure_for_tests(Failure failure) noexcept { g_failure = failure; }

Value oblicz_skorygowana_powierzchnia(double planar_m2, const Value& points) {
    if (g_failure == Failure::value_error) {
        throw kal::ValueError("Poprawka odwzorowawcza wylaczona (test).");
    }
    if (g_failure == Failure::other_error) {
        throw kal::RuntimeError("Usluga poprawki odwzorowawczej niedostepna (test).");
    }
    if (g_failure == Failure::type_error) {
        throw kal::TypeError("float() argument must be a string or a real number, not 'NoneType'");
    }
    const ValueList& list = points.elements();
    // Both list.front() and the division by list.size() need at least one element.
    if (list.empty()) {
        throw kal::ValueError("Brak punktow do poprawki odwzorowawczej.");
    }
    const double first_x = number_of(list.front(), "x");
    const double first_y = number_of(list.front(), "y");
    double false_easting = 0.0;
    double m0 = 0.0;
    std::string system;
    // Excluding 9 000 000 keeps the zone within 5 to 8. Truncation gives zone 6 for 6 600 000,
    // hence false easting 6 500 000. A NaN easting fails these comparisons and ends in the throw.
    if (first_y >= 5000000.0 && first_y < 9000000.0) {
        const int zone = static_cast<int>(first_y / 1000000.0);
        false_easting = zone * 1000000.0 + 500000.0;
        m0 = 0.999923;
        system = "PL-2000 strefa " + std::to_string(zone);
    } else if (first_y >= 100000.0 && first_y <= 900000.0 && first_x >= 100000.0 &&
               first_x <= 900000.0) {
        false_easting = 500000.0;
        m0 = 0.9993;
        system = "PL-1992";
    } else {
        throw kal::ValueError(
            "Punkty poza ukladami PL-2000 i PL-1992 - brak poprawki odwzorowawczej.");
    }
    double sum = 0.0;
    for (const Value& point : list) {
        // The result is dropped on purpose: the call makes a non-numeric "x" throw, although only
        // "y" enters the scale.
        number_of(point, "x");
        sum += grid_scale(number_of(point, "y"), false_easting, m0);
    }
    const double scale = sum / static_cast<double>(list.size());
    kal::console::progress("[POLE ELIPSOIDA] " + system + ", skala " + std::to_string(scale));
    return Value::map({{"P", Value(planar_m2 / (scale * scale))},
                       {"skala", Value(scale)},
                       {"uklad", Value(system)}});
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::ellipsoid_area
