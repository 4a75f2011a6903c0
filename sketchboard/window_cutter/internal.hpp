#pragma once

// Helpers shared by the sources of window_cutter.

#include <optional>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter::detail {

/// A stored coordinate as a number: numbers as they are, a text holding a
/// decimal number parsed; nothing for any other value.
std::optional<double> stored_number(const kal::Value& value);

/// Drawing vertices of a stored coordinate list in register axis order
/// (northing first): entries that are not pairs, or whose members are not
/// numbers, are skipped.
XYList drawing_xy_from_northing_easting(const kal::Value& coords);

} // namespace kal::sketchboard::window_cutter::detail
