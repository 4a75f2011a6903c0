/*
 * Shares a target area among rows by counting whole steps as integers, so that rounding cannot
 * make the shares drift from the total. Raw areas are cleaned first, then floored shares are
 * handed out, and the steps left over go to the largest remainders. The function is offered to
 * other modules through the plugin registry.
 */
#include "host/area_balance_window/area_balance_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::area_balance_window {

std::vector<std::pair<Value, double>> wyrownaj_klasouzytki(const std::vector<Value>& rows,
                                                           double pole_ha) {
    // NaN compares false with everything, so the sign test alone would let it through.
    if (!std::isfinite(pole_ha) || pole_ha < 0.0) {
        throw kal::ValueError("Pole dzialki musi byc liczba nieujemna.");
    }
    std::vector<double> raw;
    raw.reserve(rows.size());
    for (const Value& row : rows) {
        const double area = row["pow_raw_ha"].as_float();
        raw.push_back(std::isfinite(area) && area > 0.0 ? area : 0.0);
    }
    std::vector<std::pair<Value, double>> fitted;
    fitted.reserve(rows.size());
    // The quotient may fall just beside a whole number, and a plain cast could then lose a step.
    const auto target_steps = static_cast<std::int64_t>(std::nearbyint(pole_ha / FIT_STEP_HA));
    const double raw_sum = std::accumulate(raw.begin(), raw.end(), 0.0);
    // This must come before steps[0] is touched; a bad target is still refused for an empty list.
    if (rows.empty()) {
        return fitted;
    }
    std::vector<std::int64_t> steps(rows.size(), 0);
    if (!(raw_sum > 0.0)) {
        steps[0] = target_steps;
    } else {
        std::vector<double> remainders(rows.size(), 0.0);
        std::int64_t given = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double exact = static_cast<double>(target_steps) * raw[i] / raw_sum;
            // For 2049 steps over raw areas 0.1 and 0.2999 the exact shares are about 512.38 and
            // 1536.62. The floors give 2048, and the step left goes to the second row.
            steps[i] = static_cast<std::int64_t>(std::floor(exact));
            remainders[i] = exact - static_cast<double>(steps[i]);
            given += steps[i];
        }
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&remainders](std::size_t a, std::size_t b) {
            return remainders[a] > remainders[b];
        });
        // Flooring loses less than one step per row, so one extra step for some of the rows is
        // enough.
        for (std::size_t k = 0; given < target_steps && k < order.size(); ++k, ++given) {
            ++steps[order[k]];
        }
    }
    // Only the index list was sorted, so the results keep the order of the rows. The divisor below
    // is the inverse of FIT_STEP_HA, and the two must change together.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Whole steps written back at four decimals, so that 0.1235 stays 0.1235.
        const double area = std::round(static_cast<double>(steps[i])) / 10000.0;
        fitted.emplace_back(rows[i], area);
    }
    return fitted;
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::area_balance_window
