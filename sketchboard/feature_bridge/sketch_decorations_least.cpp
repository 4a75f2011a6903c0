// The operations of sketch enrichment that the overhead and profile
// generators provide (the profile regeneration, the overhead axis) until
// those are built: no entities.

#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

EntityList SketchDecorationServices::regenerate_linear_profile(GmlFileImporter&, DxfEntity&) const { return {}; }
EntityList SketchDecorationServices::prepare_overhead_axis(GmlFileImporter&, DxfEntity&) const { return {}; }

} // namespace kal::sketchboard::feature_bridge::detail
