#pragma once

// Stand-in of the host's module `sketchboard.multipart_marks`: compound
// symbols, drawing entities that stand for one register object drawn from
// several parts.  An entity is a compound symbol when its `gml_attributes`
// hold a non-empty map under COMPOUND_SYMBOL_META_KEY; that map names the
// symbol's geometry kind under "geometry" ("point", "line" or "polygon") and
// its formal points, a list of [x, y] in drawing axes, under "formal_points".
// These keys are this stand-in's own choice.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::multipart_marks {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.multipart_marks";

/// The attribute key of a compound symbol's metadata (internal, never exported).
inline constexpr const char* COMPOUND_SYMBOL_META_KEY = "_compound_symbol";

/// `compound_symbol_metadata`: the map the entity's attributes hold under
/// COMPOUND_SYMBOL_META_KEY ("geometry", "formal_points", as stored), or an
/// empty map for an entity that is no compound symbol.
Value compound_symbol_metadata(const sheet_items::DxfEntity& ent);

/// `compound_symbol_formal_points`: the points under "formal_points" of the
/// metadata; empty for an entity that is no compound symbol or whose points
/// are not all pairs of numbers.
sheet_items::PointList compound_symbol_formal_points(const sheet_items::DxfEntity& ent);

/// `compound_symbol_geometry`: the text under "geometry" of the metadata, ""
/// for an entity that is no compound symbol or whose kind is no text.
std::string compound_symbol_geometry(const sheet_items::DxfEntity& ent);

/// `expand_compound_symbol`: the part entities of a compound symbol, new
/// copies of its `children` in order; empty for an entity that is no
/// compound symbol.  (The host draws the real parts; this stand-in only
/// offers the name with the parts the entity already carries.)
std::vector<sheet_items::EntityPtr> expand_compound_symbol(const sheet_items::DxfEntity& ent);

/// The module object registered under MODULE_NAME; a test may blank a member
/// to reproduce a host that lacks the name.
struct Api {
    std::string COMPOUND_SYMBOL_META_KEY = multipart_marks::COMPOUND_SYMBOL_META_KEY;
    std::function<Value(const sheet_items::DxfEntity&)> compound_symbol_metadata =
        multipart_marks::compound_symbol_metadata;
    std::function<sheet_items::PointList(const sheet_items::DxfEntity&)>
        compound_symbol_formal_points = multipart_marks::compound_symbol_formal_points;
    std::function<std::string(const sheet_items::DxfEntity&)> compound_symbol_geometry =
        multipart_marks::compound_symbol_geometry;
    std::function<std::vector<sheet_items::EntityPtr>(const sheet_items::DxfEntity&)>
        expand_compound_symbol = multipart_marks::expand_compound_symbol;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::multipart_marks
