#pragma once

// Stand-in of the host's module `sketchboard.trimmed_caption_overlap`: the
// test whether a label touches a geometry at all, which the mapping of
// existing land-use labels uses in its partial mode.  This stand-in answers
// with the geometry library's `intersects` of the label's footprint (the
// footprint rule of window_cutter, at the label's first point, text, height
// and rotation) and the geometry; a label without points, a missing or
// empty geometry, and a footprint that cannot be made give false.

#include <functional>
#include <memory>

#include "common/geom/geometry.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::trimmed_caption_overlap {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.trimmed_caption_overlap";

/// `intersects(label_entity, geometry)`: whether the label's footprint meets
/// the geometry (touching counts).
bool intersects(const kal::host::sheet_items::DxfEntity& label,
                const kal::geom::Geometry* geometry);

/// The module object registered under MODULE_NAME; a test may blank the
/// member to reproduce a host that lacks the name.
struct Api {
    std::function<bool(const kal::host::sheet_items::DxfEntity&, const kal::geom::Geometry*)>
        intersects = trimmed_caption_overlap::intersects;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

/// Removes the module, as on a host without it.
void register_unavailable();

} // namespace kal::host::trimmed_caption_overlap
