#pragma once

// Names and helpers shared by the coordinate_rounding tests.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"

namespace cr = kal::host::coordinate_rounding;
namespace rf = kal::host::register_features;
namespace si = kal::host::sheet_items;
using cr::Point;
using cr::PointList;
using kal::Value;

namespace coordinate_rounding_test {

/// The message of the E that `action` throws, or "<no exception>".
template <class E, class F> std::string message_of(F action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    }
    return "<no exception>";
}

/// A coordinate as a register writes it, and the decimals it was written with.
struct WrittenCoordinate {
    double value;
    int decimals;
};

/// `count` coordinates of 1 to 17 digits with 0 to `max_decimals` - 1
/// decimals and either sign, read from their text; the same ones for the
/// same `seed`.
inline std::vector<WrittenCoordinate> written_coordinates(std::uint64_t seed, int max_decimals,
                                                          int count) {
    std::vector<WrittenCoordinate> out;
    std::uint64_t state = seed;
    for (int i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int decimals = static_cast<int>(state % static_cast<std::uint64_t>(max_decimals));
        const int digits = 1 + static_cast<int>((state >> 8) % 17);
        std::string text = std::to_string((state >> 16) % 100000000000000000ULL);
        text = text.substr(0, static_cast<std::size_t>(digits));
        const bool negative = ((state >> 60) & 1U) != 0;
        out.push_back(
            {kal::py::py_float((negative ? "-" : "") + text + "e-" + std::to_string(decimals)),
             decimals});
    }
    return out;
}

inline const double kInf = std::numeric_limits<double>::infinity();
inline const double kNan = std::numeric_limits<double>::quiet_NaN();

} // namespace coordinate_rounding_test

using coordinate_rounding_test::kInf;
using coordinate_rounding_test::kNan;
using coordinate_rounding_test::message_of;
using coordinate_rounding_test::written_coordinates;
