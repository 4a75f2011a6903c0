// The linear, overhead-line and single-code decorations as the conversion
// calls them: the marks of BDOT500 lines from their generators; the others
// make no entities until their generators are built, and an overhead axis
// is left as it is.

#include <string>

#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

EntityList DecorationServices::bdot_linear_decorations(GmlFileImporter& importer, const std::string& code,
                                                       const Points& points, const std::string& layer, int color,
                                                       const Bulges& bulges, bool closed) const {
    return detail::bdot_linear_decorations(importer, code, points, layer, color, bulges, closed);
}
EntityList DecorationServices::generate_sukl_decoration(GmlFileImporter& importer, const Points& points,
                                                        const std::string& layer, int color, bool open_ends,
                                                        const Bulges& bulges) const {
    return detail::generate_sukl_decoration(importer, points, layer, color, open_ends, bulges);
}
EntityList DecorationServices::generate_band_decorations(GmlFileImporter& importer, const std::string& code,
                                                         const Points& points, const std::string& layer, int color,
                                                         bool is_closed, bool open_ends,
                                                         const Bulges& bulges) const {
    return detail::generate_band_decorations(importer, code, points, layer, color, is_closed, open_ends, bulges);
}
EntityList DecorationServices::generate_otda_squares(GmlFileImporter& importer, const Points& points,
                                                     const std::string& layer, int color) const {
    return detail::generate_otda_squares(importer, points, layer, color);
}
EntityList DecorationServices::generate_otdk_inner(GmlFileImporter&, const Points&,
                                                   const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_otdn_polygon_hatches(GmlFileImporter& importer, const Points& points,
                                                             const std::string& layer, int color,
                                                             const Points& direction) const {
    return detail::generate_otdn_polygon_hatches(importer, points, layer, color, direction);
}
EntityList DecorationServices::generate_otdp_polygon_deco(GmlFileImporter& importer, const Points& points,
                                                          const std::string& layer, int color) const {
    return detail::generate_otdp_polygon_deco(importer, points, layer, color);
}
EntityList DecorationServices::generate_otdt_polygon_deco(GmlFileImporter& importer, const Points& points,
                                                          const std::string& layer, int color) const {
    return detail::generate_otdt_polygon_deco(importer, points, layer, color);
}
EntityList DecorationServices::generate_sport_fill_circles(GmlFileImporter& importer, const std::string& code,
                                                           const Points& points, const std::string& layer,
                                                           int color) const {
    return detail::generate_sport_fill_circles(importer, code, points, layer, color);
}

} // namespace kal::sketchboard::feature_bridge::detail
