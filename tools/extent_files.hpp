#pragma once

// Reading a sheet extent for the subcommands that take one: an extent
// drawing (DXF, or an entity file) read by the host's drawing reader, and
// the extent chosen from it by window_cutter's own rule.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geom/geometry.hpp"

namespace kal::tools {

/// The extent polygon of the extent drawing at `path`, or nothing after a
/// Polish message on standard error, prefixed with "kalviron <command>: "
/// (a drawing that cannot be read, or one without a closed polyline).
std::optional<kal::geom::Geometry> read_extent_file(std::string_view command,
                                                    const std::string& path);

/// The value options of the sheet subcommands.
struct SheetValues {
    std::string out;                 ///< "--out PATH"
    int scale = 500;                 ///< "--scale N", a positive integer up to 1,000,000
    std::optional<std::string> mode; ///< "--mode TEXT"
};

/// What take_sheet_option made of `args[i]`.
enum class SheetOption { other, taken, bad };

/// Takes `args[i]` and its value into `values` when it is one of the value
/// options and moves `i` past the value; `bad` after a Polish message on
/// standard error, prefixed with "kalviron <command>: ", for a missing value
/// or a scale that is not a positive integer.
SheetOption take_sheet_option(std::string_view command, const std::vector<std::string>& args,
                              std::size_t& i, SheetValues& values);

} // namespace kal::tools
