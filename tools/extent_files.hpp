#pragma once

// Reading a sheet extent for the subcommands that take one: an extent
// drawing (DXF, or an entity file) read by the host's drawing reader, and
// the extent chosen from it by window_cutter's own rule.

#include <optional>
#include <string>
#include <string_view>

#include "common/geom/geometry.hpp"

namespace kal::tools {

/// The extent polygon of the extent drawing at `path`, or nothing after a
/// Polish message on standard error, prefixed with "kalviron <command>: "
/// (a drawing that cannot be read, or one without a closed polyline).
std::optional<kal::geom::Geometry> read_extent_file(std::string_view command,
                                                    const std::string& path);

} // namespace kal::tools
