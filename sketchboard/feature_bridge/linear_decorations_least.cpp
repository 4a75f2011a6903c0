// The overhead-line axis and the cable duct band as the conversion calls
// them, until the overhead generators are built: an overhead axis is left
// as it is.

#include <string>

#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

EntityList DecorationServices::prepare_overhead_axis(GmlFileImporter&, DxfEntity&,
                                                     const GMLObject&) const {
    return {};
}
EntityList DecorationServices::generate_sukl_decoration(GmlFileImporter& importer, const Points& points,
                                                        const std::string& layer, int color, bool open_ends,
                                                        const Bulges& bulges) const {
    return detail::generate_sukl_decoration(importer, points, layer, color, open_ends, bulges);
}

} // namespace kal::sketchboard::feature_bridge::detail
