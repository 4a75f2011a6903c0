// The linear and single-code decorations the conversion calls, and the
// operations sketch enrichment calls beyond them, bound to their generators.

#include <memory>
#include <string>
#include <utility>

#include "sketchboard/feature_bridge/detail/area_marks.hpp"
#include "sketchboard/feature_bridge/detail/area_symbols.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/detail/linear_regeneration.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"

namespace kal::sketchboard::feature_bridge::detail {

EntityList DecorationServices::bdot_linear_decorations(GmlFileImporter& importer,
                                                       const std::string& code,
                                                       const Points& points,
                                                       const std::string& layer, int color,
                                                       const Bulges& bulges, bool closed) const {
    return detail::bdot_linear_decorations(importer, code, points, layer, color, bulges, closed);
}
EntityList DecorationServices::generate_band_decorations(GmlFileImporter& importer,
                                                         const std::string& code,
                                                         const Points& points,
                                                         const std::string& layer, int color,
                                                         bool is_closed, bool open_ends,
                                                         const Bulges& bulges) const {
    return detail::generate_band_decorations(importer, code, points, layer, color, is_closed,
                                             open_ends, bulges);
}
EntityList DecorationServices::generate_otda_squares(GmlFileImporter& importer,
                                                     const Points& points, const std::string& layer,
                                                     int color) const {
    return detail::generate_otda_squares(importer, points, layer, color);
}
EntityList DecorationServices::generate_otdk_inner(GmlFileImporter& importer, const Points& points,
                                                   const std::string& layer, int color) const {
    return detail::generate_otdk_inner(importer, points, layer, color);
}
EntityList DecorationServices::generate_otdn_polygon_hatches(GmlFileImporter& importer,
                                                             const Points& points,
                                                             const std::string& layer, int color,
                                                             const Points& direction) const {
    return detail::generate_otdn_polygon_hatches(importer, points, layer, color, direction);
}
EntityList DecorationServices::generate_otdp_polygon_deco(GmlFileImporter& importer,
                                                          const Points& points,
                                                          const std::string& layer,
                                                          int color) const {
    return detail::generate_otdp_polygon_deco(importer, points, layer, color);
}
EntityList DecorationServices::generate_otdt_polygon_deco(GmlFileImporter& importer,
                                                          const Points& points,
                                                          const std::string& layer,
                                                          int color) const {
    return detail::generate_otdt_polygon_deco(importer, points, layer, color);
}
EntityList DecorationServices::generate_sukl_decoration(GmlFileImporter& importer,
                                                        const Points& points,
                                                        const std::string& layer, int color,
                                                        bool open_ends,
                                                        const Bulges& bulges) const {
    return detail::generate_sukl_decoration(importer, points, layer, color, open_ends, bulges);
}
EntityList DecorationServices::generate_sport_fill_circles(GmlFileImporter& importer,
                                                           const std::string& code,
                                                           const Points& points,
                                                           const std::string& layer,
                                                           int color) const {
    return detail::generate_sport_fill_circles(importer, code, points, layer, color);
}

EntityList SketchDecorationServices::regenerate_bdot_linear(GmlFileImporter& importer,
                                                            DxfEntity& entity) const {
    return detail::regenerate_bdot_linear(importer, entity);
}
EntityList SketchDecorationServices::generate_gate_arcs(GmlFileImporter& importer,
                                                        const Points& points,
                                                        const std::string& layer, int color) const {
    return detail::generate_gate_arcs(importer, points, layer, color);
}
EntityList SketchDecorationServices::generate_wicket_arc(GmlFileImporter& importer,
                                                         const Points& points,
                                                         const std::string& layer,
                                                         int color) const {
    return detail::generate_wicket_arc(importer, points, layer, color);
}
EntityList SketchDecorationServices::generate_fill_symbols_by_code(GmlFileImporter& importer,
                                                                   const std::string& code,
                                                                   const Points& points,
                                                                   const std::string& layer,
                                                                   int color) const {
    return detail::generate_fill_symbols_by_code(importer, code, points, layer, color);
}

namespace {

std::shared_ptr<const SketchDecorationServices>& bound_sketch_services() {
    static std::shared_ptr<const SketchDecorationServices> services;
    return services;
}

} // namespace

const SketchDecorationServices& sketch_decoration_services() {
    static const SketchDecorationServices own;
    const auto& bound = bound_sketch_services();
    return bound ? *bound : own;
}

void set_sketch_decoration_services(std::shared_ptr<const SketchDecorationServices> services) {
    bound_sketch_services() = std::move(services);
}

} // namespace kal::sketchboard::feature_bridge::detail
