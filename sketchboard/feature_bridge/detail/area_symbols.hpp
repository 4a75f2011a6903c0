#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the block symbols and hatching of single area codes
// (area_symbols.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests and bench/ only (docs/layout.md)"
#endif

#include <string>
#include <vector>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// `generate_otdp_polygon_deco`: the "OTDP" block at the mean of the
/// outline's vertices.  kal::KeyError when the symbol catalogue is absent.
EntityList generate_otdp_polygon_deco(const GmlFileImporter& importer, const Points& dxf_points,
                                      const std::string& layer, int color_aci);
/// `generate_otdt_polygon_deco`: the same with the block "OTDT_S".
EntityList generate_otdt_polygon_deco(const GmlFileImporter& importer, const Points& dxf_points,
                                      const std::string& layer, int color_aci);
/// `get_longest_edge_angle`: the direction in degrees (-90 to 90) of the
/// longest edge of (northing, easting) pairs; 0 for fewer than two.
double get_longest_edge_angle(const std::vector<PointXY>& coordinates);
/// `otdn_polygon_axis_angle`: the long axis of a wall area in radians, from
/// its direction line when that has length, else from its vertices.
double otdn_polygon_axis_angle(const Points& dxf_points, const Points& direction_dxf = {});
/// `generate_otdn_polygon_hatches`: pairs of hatch lines at 60 degrees to
/// the wall's axis, cut to the inside of the area.
EntityList generate_otdn_polygon_hatches(const GmlFileImporter& importer, const Points& dxf_points,
                                         const std::string& layer, int color_aci,
                                         const Points& direction_dxf = {});

} // namespace kal::sketchboard::feature_bridge::detail
