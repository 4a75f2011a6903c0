#pragma once

// Stand-in of the host's module `sketchboard.stock_glyphs`: the built-in
// shapes of the drawing (the symbols that the overhead-line layout lays
// along a span) expanded into drawing entities.
//
// A shape is this stand-in's own description (the host owns the real one):
// a kind, an anchor point, a unit direction, a size in drawing units and
// the drawing fields of the entities it makes.  The kind "span_symbol" is a
// stroke of length `size` across the direction at the anchor and a second
// stroke of the same length along it, ending at the anchor; any other kind
// expands to nothing.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::stock_glyphs {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.stock_glyphs";

using Point = std::pair<double, double>;

/// One built-in shape description.
struct BuiltinShape {
    std::string kind;
    Point anchor{0.0, 0.0};
    /// Unit direction of the shape (along the span).
    Point direction{1.0, 0.0};
    double size = 1.0;
    std::string layer = "0";
    int color = 7;
    int lineweight = 18;
};

/// `expand_builtin_shape`: the entities that draw the shape, in drawing order.
std::vector<sheet_items::EntityPtr> expand_builtin_shape(const BuiltinShape& shape);

/// The module object registered under MODULE_NAME; a test may reset the
/// function to reproduce a host that lacks the name.
struct Api {
    std::function<std::vector<sheet_items::EntityPtr>(const BuiltinShape&)> expand_builtin_shape =
        stock_glyphs::expand_builtin_shape;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::stock_glyphs
