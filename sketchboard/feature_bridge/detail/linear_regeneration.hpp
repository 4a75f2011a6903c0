#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the rebuilt presentation of a drawn or edited BDOT500 line
// (linear_regeneration.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE)
#error "for kal_feature_bridge and its tests only (docs/layout.md)"
#endif

#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// `regenerate_bdot_linear`: the member lines stored at import and the
/// marks (or band) along every member, the entity's own line first; the
/// entity's line style is reset for its code.  Every result is a decoration
/// with the entity's code and its own copy of the attributes.
EntityList regenerate_bdot_linear(const GmlFileImporter& importer, DxfEntity& entity);

} // namespace kal::sketchboard::feature_bridge::detail
