// The area decorations (ticks, inner outlines, fills, stair hatching, symbol
// fill) until their generators are built: no entities.

#include <string>

#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

// Defines the same DecorationServices methods as area_decorations.cpp, each returning an empty
// list and reading none of its arguments. A program can link only one of the two sets, because a
// member function may have just one definition.
EntityList DecorationServices::convert_skarpa_ticks(GmlFileImporter&, const GMLObject&,
                                                    const std::string&) const {
    return {};
}
EntityList DecorationServices::convert_wody_ticks(GmlFileImporter&, const GMLObject&,
                                                  const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_inner_lines(GmlFileImporter&, const std::string&,
                                                    const Points&, const std::string&, int) const {
    // An empty list needs no special case in convert_polygon, whose append loops then run zero
    // times.
    return {};
}
EntityList DecorationServices::generate_stair_fill_directed(GmlFileImporter&, const Points&,
                                                            const Points&, const std::string&,
                                                            int) const {
    return {};
}
EntityList DecorationServices::generate_line_fill(GmlFileImporter&, const std::string&,
                                                  const Points&, const std::string&, int) const {
    return {};
}
EntityList DecorationServices::generate_fill_symbols(GmlFileImporter&, const GMLObject&,
                                                     const Points&, const std::string&, int) const {
    // With these definitions an area still gets its outline and direction arrow, since
    // convert_polygon builds those itself.
    return {};
}
} // namespace kal::sketchboard::feature_bridge::detail
