#pragma once

// Stand-in of the host's module `sketchboard.lot_ledger`: the geometric area
// of a parcel as drawn.
//
// Rules of this stand-in (the host owns the real ones): the outline is the
// entity's current `points`, each bulged segment replaced by points along
// its arc (no chord farther than 0.0001 m from the arc); the holes are the
// rings under "interior_rings" of its attributes (read through
// sketchboard.polygon_holes); the area is the GEOS area of that polygon,
// repaired by a zero-width buffer when it is not valid, in hectares.

#include <functional>
#include <memory>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::lot_ledger {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.lot_ledger";

/// `calculate_geometric_area_ha`: the area of the entity's current outline
/// less its holes, in hectares.  kal::ValueError for an outline of fewer
/// than three points; kal::GeometryError when GEOS cannot build it.
double calculate_geometric_area_ha(const sheet_items::DxfEntity& ent);

/// The module object registered under MODULE_NAME; a test may blank the
/// member to reproduce a host that lacks the name.
struct Api {
    std::function<double(const sheet_items::DxfEntity&)> calculate_geometric_area_ha =
        lot_ledger::calculate_geometric_area_ha;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::lot_ledger
