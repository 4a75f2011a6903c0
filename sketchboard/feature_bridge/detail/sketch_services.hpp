#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the regenerations and decorations sketch enrichment calls beyond
// those of the conversion, and the operations that may be bound in their
// place.

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_TOOLS)
#error "for kal_feature_bridge and its tests and tools/ only (docs/layout.md)"
#endif

#include <memory>
#include <string>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The operations of sketch enrichment that the conversion does not call:
/// the linear and profile regenerations of an entity, its overhead axis, the
/// gate and wicket arcs and the area symbols by code, from the deliverable's
/// generators; others can be bound in their place.
class SketchDecorationServices {
public:
    virtual ~SketchDecorationServices() = default;
    virtual EntityList regenerate_bdot_linear(GmlFileImporter&, DxfEntity& entity) const;
    virtual EntityList regenerate_linear_profile(GmlFileImporter&, DxfEntity& entity) const;
    virtual EntityList prepare_overhead_axis(GmlFileImporter&, DxfEntity& axis) const;
    virtual EntityList generate_gate_arcs(GmlFileImporter&, const Points&, const std::string& layer,
                                          int color) const;
    virtual EntityList generate_wicket_arc(GmlFileImporter&, const Points&,
                                           const std::string& layer, int color) const;
    virtual EntityList generate_fill_symbols_by_code(GmlFileImporter&, const std::string& code,
                                                     const Points&, const std::string& layer,
                                                     int color) const;
};

/// The bound sketch operations (the base until others are bound).
const SketchDecorationServices& sketch_decoration_services();
/// Binds other sketch operations (null: back to the base).
void set_sketch_decoration_services(std::shared_ptr<const SketchDecorationServices> services);

} // namespace kal::sketchboard::feature_bridge::detail
