/*
 * Rounds the areas of a map to whole steps of 1/10000 ha so that together they hit a given total.
 * Each area is first cut down to whole steps, and the steps still missing or in excess are then
 * moved one at a time, in the order of the cut-off remainders. The balancing is done on integers,
 * so no floating-point error builds up in it; only the final division turns steps back into
 * hectares.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "common/core/errors.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace kal::host::landuse_areas {

LandUseAreaMap zaokraglij_z_suma(const LandUseAreaMap& values, double total) {
    constexpr double steps_per_ha = 10000.0;
    if (!std::isfinite(total)) {
        throw kal::ValueError("Suma do zaokraglenia musi byc liczba skonczona.");
    }
    const auto& entries = values.entries();
    std::vector<std::int64_t> steps(entries.size(), 0);
    std::vector<double> remainders(entries.size(), 0.0);
    std::int64_t given = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double area = entries[i].second;
        if (!std::isfinite(area)) {
            throw kal::ValueError("Powierzchnia do zaokraglenia musi byc liczba skonczona.");
        }
        const double exact = area * steps_per_ha;
        // floor rather than truncation keeps the remainder from going negative for negative areas
        // too, so remainders of either sign of area compare alike.
        steps[i] = static_cast<std::int64_t>(std::floor(exact));
        remainders[i] = exact - static_cast<double>(steps[i]);
        given += steps[i];
    }
    const auto wanted = static_cast<std::int64_t>(std::nearbyint(total * steps_per_ha));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!entries.empty() && given < wanted) {
        // Largest remainder first, ties in entry order. Areas 0.00016 and 0.00017 with total
        // 0.0003 give 1 + 1 steps, 3 wanted, so the second becomes 2.
        std::stable_sort(order.begin(), order.end(), [&remainders](std::size_t a, std::size_t b) {
            return remainders[a] > remainders[b];
        });
        // The index wraps round, so a gap larger than the number of entries is spread over several
        // passes. The emptiness check above keeps the modulo from dividing by zero.
        for (std::size_t k = 0; given < wanted; k = (k + 1) % order.size(), ++given) {
            ++steps[order[k]];
        }
    } else if (!entries.empty() && given > wanted) {
        std::stable_sort(order.begin(), order.end(), [&remainders](std::size_t a, std::size_t b) {
            return remainders[a] < remainders[b];
        });
        // Here the smallest remainder gives way first: 0.00012 and 0.00018 with total 0.0001 go
        // from 1 and 1 steps to 0 and 1.
        for (std::size_t k = 0; given > wanted; k = (k + 1) % order.size(), --given) {
            --steps[order[k]];
        }
    }
    LandUseAreaMap rounded;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        rounded.set(entries[i].first, static_cast<double>(steps[i]) / steps_per_ha);
    }
    return rounded;
}

} // namespace kal::host::landuse_areas
