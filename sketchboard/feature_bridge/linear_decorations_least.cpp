// The linear, overhead-line and single-code decorations until their
// generators are built: no entities, an overhead axis left as it is.

#include <string>

#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

EntityList DecorationServices::bdot_linear_decorations(GmlFileImporter&, const std::string&,
                                                       const Points&, const std::string&, int,
                                                       const Bulges&, bool) const {
    return {};
}
EntityList DecorationServices::prepare_overhead_axis(GmlFileImporter&, DxfEntity&,
                                                     const GMLObject&) const {
    return {};
}
EntityList DecorationServices::generate_sukl_decoration(GmlFileImporter&, const Points&,
                                                        const std::string&, int, bool,
                                                        const Bulges&) const {
    return {};
}
EntityList DecorationServices::generate_band_decorations(GmlFileImporter&, const std::string&,
                                                         const Points&, const std::string&, int,
                                                         bool, bool, const Bulges&) const {
    return {};
}
EntityList DecorationServices::generate_otda_squares(GmlFileImporter&, const Points&,
                                                     const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_otdk_inner(GmlFileImporter&, const Points&,
                                                   const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_otdn_polygon_hatches(GmlFileImporter&, const Points&,
                                                             const std::string&, int,
                                                             const Points&) const {
    return {};
}
EntityList DecorationServices::generate_otdp_polygon_deco(GmlFileImporter&, const Points&,
                                                          const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_otdt_polygon_deco(GmlFileImporter&, const Points&,
                                                          const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_sport_fill_circles(GmlFileImporter&, const std::string&,
                                                           const Points&, const std::string&,
                                                           int) const {
    return {};
}

} // namespace kal::sketchboard::feature_bridge::detail
