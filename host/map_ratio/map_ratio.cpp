/*
 * Turns sizes fixed for 1:500 into sizes at another scale by multiplying them by scale / 500. The
 * length and factor functions all pass their scale through one range check first, so a bad scale
 * throws before any size comes out.
 */
#include "host/map_ratio/map_ratio.hpp"

#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::map_ratio {

int normalize_drawing_scale(long long scale) {
    // The accepted range is 1 to 1000000 inclusive, tested while the value is still a long long so
    // that the narrowing below keeps it intact.
    if (scale <= 0 || scale > 1000000) {
        throw kal::ValueError("Nieprawidlowa skala rysunku: " + std::to_string(scale));
    }
    return static_cast<int>(scale);
}

double scale_length_from_500(double value, int scale) {
    return value * static_cast<double>(normalize_drawing_scale(scale)) / 500.0;
}

double scale_label_length_from_500(double value, int scale) {
    return value * static_cast<double>(normalize_drawing_scale(scale)) / 500.0;
}

double symbol_scale_factor(int scale) {
    return static_cast<double>(normalize_drawing_scale(scale)) / 500.0;
}

double label_scale_factor(int scale) {
    return static_cast<double>(normalize_drawing_scale(scale)) / 500.0;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::map_ratio
