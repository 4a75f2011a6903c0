#pragma once

// Stand-in of the host's module `sketchboard.stock_glyphs`: the drawing
// entities of the built-in shapes that the overhead span layout
// (`sketchboard.aerial_line_arrangement`) places along an overhead line.
//
// What a shape holds is this stand-in's own choice (the host owns the real
// shapes): a kind, vertices in drawing units and the style of its entities.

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

/// One built-in shape: "polyline" (the vertices, open or closed), "circle"
/// (a ring about the first vertex) or "filled_circle" (a dot there, filled
/// with the shape's colour).
struct BuiltinShape {
    std::string kind;
    std::vector<Point> points;
    bool closed = false;
    double radius = 0.0;
    std::string layer;
    int color = 7;
    int lineweight = 18;
    std::string linetype;
};

/// `expand_builtin_shape`: the entities that draw the shape, in drawing
/// order (one per shape here).  A polyline of fewer than two vertices, or a
/// circle without a centre or a positive radius, draws nothing;
/// kal::ValueError for a kind the module does not know.
std::vector<sheet_items::EntityPtr> expand_builtin_shape(const BuiltinShape& shape);

/// The module object registered under MODULE_NAME; a test may reset the
/// function to reproduce a host that lacks it.
struct Api {
    std::function<std::vector<sheet_items::EntityPtr>(const BuiltinShape&)> expand_builtin_shape =
        stock_glyphs::expand_builtin_shape;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::stock_glyphs
