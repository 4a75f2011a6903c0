// The inner outline of OTDK areas and the symbol fill of an area drawn in
// the editor, keyed by its code alone.

#include <string>

#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"

namespace kal::sketchboard::feature_bridge::detail {

EntityList generate_otdk_inner(const GmlFileImporter& importer, const Points& dxf_points,
                               const std::string& layer, int color_aci) {
    const std::optional<Points> inner =
        areas::offset_polygon_inward(dxf_points, importer._scale_500(1.0));
    if (!inner || inner->size() < 3) {
        return {};
    }
    EntityPtr ring = new_entity("LWPOLYLINE", layer, color_aci);
    ring->points = *inner;
    ring->is_closed = true;
    ring->lineweight = 18;
    return {ring};
}

EntityList generate_fill_symbols_by_code(const GmlFileImporter& importer,
                                         const std::string& gml_code, const Points& dxf_points,
                                         const std::string& layer, int color_aci) {
    // The same table, grid and inset as the fill of register objects; only
    // the code comes from the caller instead of the object.
    return areas::generate_fill_symbols(importer, gml_code, dxf_points, layer, color_aci);
}

} // namespace kal::sketchboard::feature_bridge::detail
