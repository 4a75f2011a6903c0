// Land-use area maps: comparison, the differential settlement of register
// rows and the fitting of rows to a parcel area in whole steps.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "common/value/numbers.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace kal::host::landuse_areas {

namespace {

/// The area of a number of whole steps, without the binary tail of the product.
double steps_area(std::int64_t units, double step) {
    // In binary, 3 * 0.1 gives 0.30000000000000004; rounding to ten decimals brings it back to
    // 0.3.
    return kal::py::py_round(static_cast<double>(units) * step, 10);
}

/// Whole steps of `shares` (real step counts, in map order) whose sum is
/// `total`: each takes its floor, and the remaining steps go to the largest
/// fractional parts (earlier entries first on equal parts).  Negative
/// remainders take steps back from the smallest fractional parts.
std::vector<std::int64_t> largest_remainders(const std::vector<double>& shares,
                                             std::int64_t total) {
    // For shares 1.5, 2.5 and 0.2 with total 4 the floors are 1, 2 and 0, which leaves one step.
    // The first two tie at 0.5, the earlier one takes it, and the result is 2, 2, 0.
    std::vector<std::int64_t> units(shares.size());
    std::int64_t assigned = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        units[i] = static_cast<std::int64_t>(std::floor(shares[i]));
        assigned += units[i];
    }
    std::vector<std::size_t> order(shares.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort is what keeps equal fractions in map order; a plain sort could hand the step
    // to either.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return shares[a] - std::floor(shares[a]) > shares[b] - std::floor(shares[b]);
    });
    std::int64_t left = total - assigned;
    // The index wraps round, so with more steps left than entries the largest fractions get a
    // second one. The check for an empty order prevents a division by zero in the modulo.
    for (std::size_t k = 0; left > 0 && !order.empty(); k = (k + 1) % order.size()) {
        ++units[order[k]];
        --left;
    }
    for (std::size_t k = order.size(); left < 0 && k > 0; --k) {
        // An entry already at zero is passed over, so taking steps back cannot make an area
        // negative.
        if (units[order[k - 1]] > 0) {
            --units[order[k - 1]];
            ++left;
        }
    }
    return units;
}

} // namespace

void LandUseAreaMap::add(const LandUseKey& key, double area) {
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second += area;
            return;
        }
    }
    // Adding to 0.0 turns a negative zero into a plain zero.
    m_entries.emplace_back(key, 0.0 + area);
}

void LandUseAreaMap::set(const LandUseKey& key, double area) {
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = area;
            return;
        }
    }
    m_entries.emplace_back(key, area);
}

std::optional<double> LandUseAreaMap::find(const LandUseKey& key) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return std::nullopt;
}

bool rowne(const LandUseAreaMap& a, const LandUseAreaMap& b, double tol_ha) {
    for (const auto& [key, area] : a) {
        if (std::fabs(area - b.find(key).value_or(0.0)) > tol_ha) {
            return false;
        }
    }
    for (const auto& [key, area] : b) {
        // Keys held by both maps were compared in the first loop; here only those missing from `a`
        // are left, measured against 0.0.
        if (!a.find(key) && std::fabs(area) > tol_ha) {
            return false;
        }
    }
    return true;
}

std::optional<LandUseAreaMap> rozlicz_roznicowo(const LandUseAreaMap& registered,
                                                const LandUseAreaMap& before,
                                                const LandUseAreaMap& now, double step) {
    // Written as a negation so that a NaN step is refused too; `step <= 0.0` would let it through.
    if (registered.empty() || !(step > 0.0)) {
        return std::nullopt;
    }
    // Starting from a copy keeps the registered rows first and in their order; keys known only to
    // the geometry are added behind them.
    LandUseAreaMap settled = registered;
    for (const auto& [key, area] : now) {
        // A row registered with 0.10 whose contour went from 0.12 to 0.09 ends at 0.07.
        settled.add(key, area - before.find(key).value_or(0.0));
    }
    for (const auto& [key, area] : before) {
        // Keys present in `now` already had their old area subtracted above; doing it again would
        // count the loss twice.
        if (!now.find(key)) {
            settled.add(key, -area);
        }
    }
    double registered_total = 0.0;
    for (const auto& [key, area] : registered) {
        registered_total += area;
    }
    std::vector<LandUseKey> keys;
    std::vector<double> shares;
    for (const auto& [key, area] : settled) {
        // With a step of 0.0001, a result of -0.00003 is treated as rounding noise and dropped
        // below, while -0.00006 ends the whole settlement.
        if (area < -step / 2.0) {
            return std::nullopt;
        }
        if (area >= step / 2.0) {
            keys.push_back(key);
            shares.push_back(area / step);
        }
    }
    if (keys.empty()) {
        return std::nullopt;
    }
    // The total comes from the registered areas, not the settled ones. Rounding before the cast
    // matters because the cast truncates: 0.3 / 0.1 is 2.9999999999999996 and would become 2.
    const auto total = static_cast<std::int64_t>(kal::py::round_half_even(registered_total / step));
    const auto units = largest_remainders(shares, total);
    LandUseAreaMap result;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (units[i] > 0) {
            result.set(keys[i], steps_area(units[i], step));
        }
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

LandUseAreaMap zaokraglij_do_pola(const LandUseAreaMap& values, double target_ha, double step) {
    LandUseAreaMap result;
    // A target that is not finite must stop here, since converting it to an integer further down
    // is undefined.
    if (!(step > 0.0) || !std::isfinite(target_ha)) {
        return result;
    }
    double sum = 0.0;
    for (const auto& [key, area] : values) {
        // Areas that are not positive are left out of the sum just as they are left out of the
        // shares below; otherwise the shares would not add up to the total.
        sum += area > 0.0 ? area : 0.0;
    }
    const auto total = static_cast<std::int64_t>(kal::py::round_half_even(target_ha / step));
    if (!(sum > 0.0) || total <= 0) {
        return result;
    }
    std::vector<LandUseKey> keys;
    std::vector<double> shares;
    for (const auto& [key, area] : values) {
        if (area > 0.0) {
            keys.push_back(key);
            // Areas 0.1 and 0.2 fitted to 0.0010 with step 0.0001 give shares 3.33 and 6.67 of 10
            // steps. The floors are 3 and 6, the spare step goes to the second, and the areas
            // become 0.0003 and 0.0007.
            shares.push_back(area / sum * static_cast<double>(total));
        }
    }
    const auto units = largest_remainders(shares, total);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (units[i] > 0) {
            result.set(keys[i], steps_area(units[i], step));
        }
    }
    return result;
}

} // namespace kal::host::landuse_areas
