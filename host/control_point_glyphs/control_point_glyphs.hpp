#pragma once

// Stand-in of the host's module `sketchboard.control_point_glyphs`: the
// symbols of control points by object code.  This stand-in knows two codes,
// "OSPF" (block "OSN_PF", a triangle) and "OSHB" (block "OSN_HB", a square);
// every other code has no symbol.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::control_point_glyphs {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.control_point_glyphs";

using EntityList = std::vector<sheet_items::EntityPtr>;

/// The block name of the symbol of a code, "" when it has none.
std::string get_prpog_block_name(const std::string& code);
/// The symbol's entities in block coordinates, empty when it has none.
EntityList get_prpog_symbol_children(const std::string& code, int color, const std::string& layer);

/// The module object registered under MODULE_NAME; a test may replace a function.
struct Api {
    std::function<std::string(const std::string&)> get_prpog_block_name =
        control_point_glyphs::get_prpog_block_name;
    std::function<EntityList(const std::string&, int, const std::string&)>
        get_prpog_symbol_children = control_point_glyphs::get_prpog_symbol_children;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::control_point_glyphs
