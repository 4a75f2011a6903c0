// The uniform grid of point and box candidates.

#include "common/geom/grid_index.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"

namespace kal::geom {
namespace {

// Keys are clamped here so that the conversion from double is always
// defined; clamping keeps the order of keys, and with it the guarantee that
// a point within the tolerance lies within ceil(tol / cell) keys.
constexpr double key_limit = 4.0e18;

// A box spanning more cells than this is not filed cell by cell but offered
// to every query, which keeps memory bounded for the odd huge box.
constexpr double max_box_cells = 4096.0;

// The shortest text that reads back as the same number.
std::string shortest(double value) {
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

bool finite_bounds(const Bounds& box) {
    return std::isfinite(box.minx) && std::isfinite(box.miny) && std::isfinite(box.maxx) &&
           std::isfinite(box.maxy);
}

void sort_unique(std::vector<std::size_t>& indices) {
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

} // namespace

std::size_t GridIndex::KeyHash::operator()(const Key& key) const noexcept {
    const std::size_t a = std::hash<std::int64_t>{}(key.ix);
    const std::size_t b = std::hash<std::int64_t>{}(key.iy);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

GridIndex::GridIndex(double cell_size) : m_cell_size(cell_size) {
    if (!std::isfinite(cell_size) || cell_size <= 0.0) {
        throw ValueError("Rozmiar oczka siatki musi być dodatnią liczbą skończoną, podano " +
                         shortest(cell_size));
    }
}

std::int64_t GridIndex::cell_of(double value) const noexcept {
    const double key = std::floor(value / m_cell_size);
    return static_cast<std::int64_t>(std::clamp(key, -key_limit, key_limit));
}

void GridIndex::insert(std::size_t index, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    m_cells[Key{cell_of(x), cell_of(y)}].push_back(index);
}

void GridIndex::insert_box(std::size_t index, const Bounds& box) {
    if (!finite_bounds(box)) {
        return;
    }
    const std::int64_t x0 = cell_of(std::min(box.minx, box.maxx));
    const std::int64_t x1 = cell_of(std::max(box.minx, box.maxx));
    const std::int64_t y0 = cell_of(std::min(box.miny, box.maxy));
    const std::int64_t y1 = cell_of(std::max(box.miny, box.maxy));
    const double cells =
        (static_cast<double>(x1 - x0) + 1.0) * (static_cast<double>(y1 - y0) + 1.0);
    if (cells > max_box_cells) {
        m_everywhere.push_back(index);
        return;
    }
    for (std::int64_t ix = x0; ix <= x1; ++ix) {
        for (std::int64_t iy = y0; iy <= y1; ++iy) {
            m_cells[Key{ix, iy}].push_back(index);
        }
    }
}

std::vector<std::size_t> GridIndex::near(double x, double y, double tol) const {
    std::vector<std::size_t> found;
    if (std::isnan(tol) || !std::isfinite(x) || !std::isfinite(y)) {
        return found;
    }
    const double reach = std::ceil(tol / m_cell_size);
    if (reach < 0.0) {
        return found;
    }
    found = m_everywhere;
    const std::int64_t cx = cell_of(x);
    const std::int64_t cy = cell_of(y);
    const double span = 2.0 * reach + 1.0;
    if (span * span >= static_cast<double>(m_cells.size())) {
        // Fewer filed cells than cells in reach: test each filed cell instead.
        const double lo_x = static_cast<double>(cx) - reach;
        const double hi_x = static_cast<double>(cx) + reach;
        const double lo_y = static_cast<double>(cy) - reach;
        const double hi_y = static_cast<double>(cy) + reach;
        for (const auto& [key, indices] : m_cells) {
            const double kx = static_cast<double>(key.ix);
            const double ky = static_cast<double>(key.iy);
            if (kx >= lo_x && kx <= hi_x && ky >= lo_y && ky <= hi_y) {
                found.insert(found.end(), indices.begin(), indices.end());
            }
        }
    } else {
        const auto r = static_cast<std::int64_t>(reach);
        for (std::int64_t ix = cx - r; ix <= cx + r; ++ix) {
            for (std::int64_t iy = cy - r; iy <= cy + r; ++iy) {
                const auto it = m_cells.find(Key{ix, iy});
                if (it != m_cells.end()) {
                    found.insert(found.end(), it->second.begin(), it->second.end());
                }
            }
        }
    }
    sort_unique(found);
    return found;
}

} // namespace kal::geom
