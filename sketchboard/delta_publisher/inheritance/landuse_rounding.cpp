// Raw land-use rows fitted to the registered area: whole units of 0.0001 ha
// that add up to the target, the units left after truncation going to the
// largest fractional parts (a tie to the later row).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Turns rows with raw overlay areas into land-use records whose areas are shares of the target, so
// only the proportions of the raw areas matter. Rows without a positive area are dropped first,
// the others are scaled, truncated and topped up in whole units, and each count is then formatted
// as hectares. row_text reads the codes, giving an empty text for a missing or falsy value.
std::string row_text(const Value& row, std::string_view key) {
    const Value* value = row.find(key);
    if (value == nullptr || !kal::py::truthy(*value)) {
        return {};
    }
    return kal::py::py_str(*value);
}

} // namespace

std::vector<Value> round_klasouzytki_to_target(const std::vector<Value>& raw_rows,
                                               double target_area_ha, std::optional<int> miejsca) {
    // Points into raw_rows instead of copying, and keeps the input order, which is also the order
    // of the result.
    std::vector<std::pair<const Value*, double>> kept;
    for (const auto& row : raw_rows) {
        const Value& map = map_or_empty(row);
        const Value* area = map.find("_area_ha");
        const double value = area != nullptr ? float_or_zero(*area) : 0.0;
        if (value > 0.0) {
            kept.emplace_back(&map, value);
        }
    }
    if (kept.empty() || target_area_ha <= 0.0) {
        return {};
    }
    // A half unit goes to the even neighbour: 2.5 units become 2 and 3.5 become 4. A target of 0.5
    // units becomes 0 and gives no rows.
    const auto target =
        static_cast<std::int64_t>(kal::py::round_half_even(target_area_ha * 10000.0));
    if (target <= 0) {
        return {};
    }
    double sum = 0.0;
    for (const auto& [row, area] : kept) {
        sum += area;
    }
    if (sum <= 0.0) {
        return {};
    }
    // Three equal raw areas with a target of 10 units scale to 3.33 each and are truncated to 3,
    // so 9 are assigned and 1 is left. The fractions tie, the last row takes the unit, and the
    // result is 3, 3 and 4.
    std::vector<std::int64_t> units(kept.size());
    std::vector<std::pair<double, std::size_t>> fractions(kept.size());
    std::int64_t assigned = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const double scaled = (kept[i].second / sum) * static_cast<double>(target);
        units[i] = static_cast<std::int64_t>(std::floor(scaled));
        assigned += units[i];
        fractions[i] = {scaled - static_cast<double>(units[i]), i};
    }
    // The pairs compare by fraction first and index second, so the descending order itself puts
    // the later row ahead on a tie.
    std::sort(fractions.begin(), fractions.end(),
              [](const auto& a, const auto& b) { return a > b; });
    const std::int64_t remainder = target - assigned;
    for (std::int64_t k = 0; k < remainder; ++k) {
        ++units[fractions[static_cast<std::size_t>(k) % fractions.size()].second];
    }
    std::vector<Value> result;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // A row left with no units is omitted without changing the total. With raw areas 0.3 and
        // 0.1 and a target of 1 unit, the shares are 0.75 and 0.25, so the first row gets the unit
        // and the second disappears.
        if (units[i] <= 0) {
            continue;
        }
        const Value& row = *kept[i].first;
        Value out = Value::map({{"ofu", Value(row_text(row, "ofu"))}});
        for (const char* key : {"ozu", "ozk"}) {
            std::string text = row_text(row, key);
            if (!text.empty()) {
                out.set(key, Value(std::move(text)));
            }
        }
        out.set("powierzchnia", Value(format_klasouzytek_area_ha(
                                    static_cast<double>(units[i]) / 10000.0, miejsca)));
        result.push_back(std::move(out));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
