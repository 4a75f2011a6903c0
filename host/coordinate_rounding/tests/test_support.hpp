#pragma once

// Names and helpers shared by the coordinate_rounding tests.

#include <cmath>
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

inline const double kInf = std::numeric_limits<double>::infinity();
inline const double kNan = std::numeric_limits<double>::quiet_NaN();

} // namespace coordinate_rounding_test

using coordinate_rounding_test::kInf;
using coordinate_rounding_test::kNan;
using coordinate_rounding_test::message_of;
