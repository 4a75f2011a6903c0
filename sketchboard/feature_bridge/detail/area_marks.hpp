#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the small marks of single area codes (area_marks.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests and bench/ only (docs/layout.md)"
#endif

#include <string>
#include <vector>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The circle centres of the sport symbols at 1:500, in drawing order.
extern const std::vector<PointXY> OTSP_CIRCLE_OFFSETS;
extern const std::vector<PointXY> OTSZ_CIRCLE_OFFSETS;

/// `generate_sport_symbol_at`: the rings of the code's symbol about (cx, cy)
/// (none for a code without one).
EntityList generate_sport_symbol_at(const GmlFileImporter& importer, const std::string& gml_code,
                                    double cx, double cy, const std::string& layer, int color_aci);
/// `generate_sport_fill_circles`: the symbol at the mean of the outline's vertices.
EntityList generate_sport_fill_circles(const GmlFileImporter& importer, const std::string& gml_code,
                                       const Points& dxf_points, const std::string& layer,
                                       int color_aci);
/// The mean of the points (none empty).
PointXY vertex_mean(const Points& points);
/// `generate_otda_squares`: an open square inside the area at the start of every edge.
EntityList generate_otda_squares(const GmlFileImporter& importer, const Points& dxf_points,
                                 const std::string& layer, int color_aci);
/// `generate_otdo_center_dot`: a filled dot at the mean of the outline's vertices.
EntityList generate_otdo_center_dot(const GmlFileImporter& importer, const Points& dxf_points,
                                    const std::string& layer, int color_aci);

} // namespace kal::sketchboard::feature_bridge::detail
