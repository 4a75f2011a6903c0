#pragma once

// Stand-in of the host's module `sketchboard.utility_glyphs`: the symbols of
// utility devices by device code.  This stand-in knows two codes, "SUKK"
// (block "GESUT_SUKK": a square, or a circle when the device shape is
// "okragly") and "SUPW" (block "GESUT_SUPW": a cross and a circle); every
// other code has no symbol.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::utility_glyphs {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.utility_glyphs";

using EntityList = std::vector<sheet_items::EntityPtr>;

/// The block name of the symbol of a device code, "" when it has none.
std::string get_gesut_block_name(const std::string& code);
/// The symbol's entities in block coordinates; `attrs` may hold
/// "ksztalt_urzadzenia".
EntityList get_gesut_symbol_children(const std::string& code, int color, const std::string& layer,
                                     const kal::Value& attrs, int drawing_scale);

/// The module object registered under MODULE_NAME; a test may replace a function.
struct Api {
    std::function<std::string(const std::string&)> get_gesut_block_name =
        utility_glyphs::get_gesut_block_name;
    std::function<EntityList(const std::string&, int, const std::string&, const kal::Value&, int)>
        get_gesut_symbol_children = utility_glyphs::get_gesut_symbol_children;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::utility_glyphs
