#pragma once

// What the commands over one input file (decorate, enrich, entities, labels,
// planning, styles) share in reading their arguments: the file itself and
// the map scale.

#include <optional>
#include <string>
#include <string_view>

#include "tools/option_table.hpp"

namespace kal::tools {

/// How a command over one input file refuses an argument no option names,
/// or a second file.
inline constexpr const char* kExtraArgument = "nieznany lub nadmiarowy argument: ";

/// The `--scale N` row of a command over one input file: a scale
/// denominator, decimal digits only (at most 18); `missing` when no value
/// follows.
OptionRow scale_row(std::string missing);

/// Takes `arg` into `path` when no file is taken yet and `arg` does not
/// begin with "--"; else writes "kalviron <command>: nieznany lub nadmiarowy
/// argument: <arg>" on standard error and gives false.
bool take_input_file(std::string_view command, const std::string& arg, std::string& path);

/// The scale denominator written in `value` (decimal digits only, at most
/// 18 of them); nothing after "kalviron <command>: skala musi być liczbą
/// całkowitą dodatnią, podano: <value>" on standard error.
std::optional<long long> scale_denominator(std::string_view command, const std::string& value);

} // namespace kal::tools
