#pragma once

// The host's call of `uczytelnij_mape` as a script makes it: arguments by
// position and by keyword, checked the way the host language checks a call
// before any of the pass runs.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"

namespace kal::sketchboard::sheet_declutter {

/// One argument value: a plain value (None, a flag, a number, a text, ...),
/// a list of drawing entities, a geometry, or a callable.
using Argument = std::variant<kal::Value, std::vector<EntityPtr>, kal::geom::Geometry,
                              LegibilityProgressCallback>;

/// The arguments of one call: positional in order, then keywords in order.
struct Arguments {
    std::vector<Argument> positional;
    std::vector<std::pair<std::string, Argument>> keywords;
};

/// The parameter names of `uczytelnij_mape`, in their order.
inline constexpr const char* UCZYTELNIJ_MAPE_PARAMETERS[] = {
    "entities",      "extent_polygon",    "generate_klasouzytki", "hide_egib_contour_labels",
    "drawing_scale", "progress_callback", "klasouzytki_mode"};

/// Binds the arguments to the parameters and runs `uczytelnij_mape`.
/// kal::TypeError, before any stage runs and with the host language's texts,
/// for an unknown keyword, a parameter given twice, more than seven or
/// (counting the keywords) fewer than two arguments, or a value of the wrong
/// kind: `entities` must be an entity list, `extent_polygon` a geometry,
/// `drawing_scale` an integer, `progress_callback` a
/// callable or None, and `klasouzytki_mode` a plain value (None, a text, or
/// anything else, taken in its text form).  The two flags are taken by their
/// truth, as the host language tests a condition.  kal::OverflowError for a scale
/// beyond the machine integer.  Errors of the pass pass through.
LegibilityResult call_uczytelnij_mape(const Arguments& arguments);

} // namespace kal::sketchboard::sheet_declutter
