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
#include "tools/option_table.hpp"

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

/// The rows of those options, each refused with "po NAME podaj wartość"
/// without a value: "--out OUT.json" (`description` its line of help),
/// "--scale N" ("mianownik skali musi być dodatnią liczbą całkowitą: N"
/// otherwise) and "--mode off|preserve_fill|replace" (handed over as given,
/// the pass judging it; `usage` its part of the synopsis when not the usual).
OptionRow sheet_out_row(std::string description);
OptionRow sheet_scale_row();
OptionRow sheet_mode_row(std::string description, std::string usage = {});

/// The values of those rows among `values`.
SheetValues sheet_values(const OptionValues& values);

} // namespace kal::tools
