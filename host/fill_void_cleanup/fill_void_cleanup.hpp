#pragma once

// Stand-in of the host's module `sketchboard.fill_void_cleanup`: removal of
// fill patterns that fall into holes of a surface.  Rules of this stand-in:
// a fill pattern is a decoration whose `decoration_of` is an owner and that
// is no text (labels stay); the owners are the list given, or, without one,
// the entities of the list that are no decorations; the holes of an owner
// are the rings under polygon_holes' INTERIOR_RINGS_ATTR of its attributes.
// A symbol, dot or point (INSERT, CIRCLE, POINT) whose first point lies
// strictly inside one of its owner's holes is removed, and so is any other
// figure whose vertices all lie strictly inside the hole and whose edges do
// not cross the hole's outline.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::fill_void_cleanup {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.fill_void_cleanup";

using EntityList = std::vector<sheet_items::EntityPtr>;

/// Removes, in place, the fill patterns of `entities` inside a hole of their owner.
void remove_surface_patterns_in_holes(EntityList& entities,
                                      const std::optional<EntityList>& owners = std::nullopt);

/// The module object registered under MODULE_NAME; a test may blank the
/// function to reproduce a host that lacks it.
struct Api {
    std::function<void(EntityList&, const std::optional<EntityList>&)>
        remove_surface_patterns_in_holes = fill_void_cleanup::remove_surface_patterns_in_holes;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::fill_void_cleanup
