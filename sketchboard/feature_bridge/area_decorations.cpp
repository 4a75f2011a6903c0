// The area decorations the conversion calls: slope and water ticks, inner
// outlines, stair treads, dot fills and area symbols.

#include <string>

#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"

namespace kal::sketchboard::feature_bridge::detail {

// Binds the DecorationServices methods to the free functions in the areas namespace and adds
// almost no logic of its own. What differs is how the arguments are prepared: ticks are passed as
// a callable, and the fill symbols need a code worked out from the object first. Limits on codes,
// point counts and spacing are left to the functions called.
EntityList DecorationServices::convert_skarpa_ticks(GmlFileImporter&, const GMLObject& obj,
                                                    const std::string& layer) const {
    // The lambda holds obj by reference, so it must not be called after obj is gone. The colour is
    // fixed at 7 here, while the water ticks take theirs from the caller.
    return areas::tick_lines([&obj] { return obj.compute_ticks(); }, layer, 7);
}
EntityList DecorationServices::convert_wody_ticks(GmlFileImporter&, const GMLObject& obj,
                                                  const std::string& layer, int color) const {
    return areas::tick_lines([&obj] { return obj.compute_ticks(); }, layer, color);
}
EntityList DecorationServices::generate_inner_lines(GmlFileImporter& importer,
                                                    const std::string& code, const Points& points,
                                                    const std::string& layer, int color) const {
    return areas::generate_inner_lines(importer, code, points, layer, color);
}
EntityList DecorationServices::generate_stair_fill_directed(GmlFileImporter& importer,
                                                            const Points& points,
                                                            const Points& direction,
                                                            const std::string& layer,
                                                            int color) const {
    // The direction line is passed on unchecked; convert_polygon makes this call only when it has
    // at least two direction points.
    return areas::generate_stair_fill_directed(importer, points, direction, layer, color);
}
EntityList DecorationServices::generate_line_fill(GmlFileImporter& importer,
                                                  const std::string& code, const Points& points,
                                                  const std::string& layer, int color) const {
    // The code filter sits in the called function, which returns an empty list unless the code is
    // OTBJ or EGBJ.
    return areas::generate_line_fill(importer, code, points, layer, color);
}
EntityList DecorationServices::generate_fill_symbols(GmlFileImporter& importer,
                                                     const GMLObject& obj, const Points& points,
                                                     const std::string& layer, int color) const {
    // The code comes from the importer's reading of obj, not from the caller.
    // generate_fill_symbols_by_code reaches the same generator with a code given directly.
    return areas::generate_fill_symbols(importer, importer._get_gml_code(obj), points, layer,
                                        color);
}
} // namespace kal::sketchboard::feature_bridge::detail
