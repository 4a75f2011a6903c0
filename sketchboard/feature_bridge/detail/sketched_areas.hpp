#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the inner outlines and symbol fills of single area codes, as sketch
// enrichment and the conversion ask for them.

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests, tools/ and bench/ only (docs/layout.md)"
#endif

#include <string>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// `generate_otdk_inner`: the area's outline moved 1.0 (1:500) inwards as
/// one closed polyline, or nothing when no inner ring can be made.
EntityList generate_otdk_inner(const GmlFileImporter& importer, const Points& dxf_points,
                               const std::string& layer, int color_aci);
/// `generate_fill_symbols_by_code`: the symbols of a fill code's blocks on
/// a staggered grid inside the outline (none for a code without a fill).
/// The symbol catalogue is bound at the call; its absence reaches the caller.
EntityList generate_fill_symbols_by_code(const GmlFileImporter& importer,
                                         const std::string& gml_code, const Points& dxf_points,
                                         const std::string& layer, int color_aci);
/// The decorations that sketch enrichment gives a closed area of the entity's
/// code (inner outlines, fills, symbols, the marks of single codes), stamped
/// with the code; the area's own style is set for the codes that have one.
EntityList sketched_area_decorations(GmlFileImporter& importer, DxfEntity& entity,
                                     const Points& points, const std::string& layer, int color,
                                     const kal::Value& attrs);

} // namespace kal::sketchboard::feature_bridge::detail
