#pragma once

// Stand-in of the host's module `sketchboard.register_palettes`: the colour
// and line-width tables of the registers that the drawing import hands to
// its converters.  The values are this stand-in's own choice: GESUT_COLORS
// maps the network letters ("w", "k", "e", "g", "c", "t", "s", "x") to RGB
// triples (lists of three integers); BDOT500_COLORS and EGIB_COLORS map a
// few object codes to RGB triples; LINE_WIDTHS_MM maps object codes to line
// widths in millimetres.

#include <memory>

#include "common/value/value.hpp"

namespace kal::host::register_palettes {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.register_palettes";

/// The map of GESUT network letters to RGB triples.
kal::Value GESUT_COLORS();
/// The map of BDOT500 object codes to RGB triples.
kal::Value BDOT500_COLORS();
/// The map of EGiB object codes to RGB triples.
kal::Value EGIB_COLORS();
/// The map of object codes to line widths in millimetres.
kal::Value LINE_WIDTHS_MM();

/// The module object registered under MODULE_NAME; a test may set a table
/// to none to reproduce a host that lacks it.
struct Api {
    kal::Value GESUT_COLORS = register_palettes::GESUT_COLORS();
    kal::Value BDOT500_COLORS = register_palettes::BDOT500_COLORS();
    kal::Value EGIB_COLORS = register_palettes::EGIB_COLORS();
    kal::Value LINE_WIDTHS_MM = register_palettes::LINE_WIDTHS_MM();
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::register_palettes
