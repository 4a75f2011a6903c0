#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the bands along linear objects: edges, walls, screens and cable
// ducts (band_*.cpp, wall_band.cpp, cable_duct_band.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_WINDOW_CUTTER) &&                   \
    !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests, kal_window_cutter and bench/ only (docs/layout.md)"
#endif

#include <optional>
#include <string>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The two edges of a band.
struct BandEdges {
    Points left;
    Points right;
};

/// `compute_otdn_band`: the edges at `hw` either side of the axis, mitred
/// at the vertices (at most 3 hw along the bisector), one point per vertex;
/// a closed axis has the segment back to its first vertex.
BandEdges compute_otdn_band(const Points& dxf_points, double hw, bool is_closed);

/// The band edges as drawn, "LWPOLYLINE" of weight 18 with the line type
/// (none: the entity's default): two closed edges for a closed axis, two
/// open ones with `open_ends`, else one outline (left, then right reversed)
/// closed by square caps.  Empty edges are left out.
EntityList band_edge_polylines(const BandEdges& edges, const std::string& layer, int color,
                               bool is_closed, bool open_ends, const std::string& linetype = {});

/// `line_line_intersect`: the meeting point of two unbounded lines, or
/// nothing for parallel ones.
std::optional<PointXY> line_line_intersect(const PointXY& o1, const PointXY& d1, const PointXY& o2,
                                           const PointXY& d2);

/// `generate_otdn_hatches`: the wall's pairs of hatches, clipped to the
/// band edges when both are given with one point per axis point.
EntityList generate_otdn_hatches(const GmlFileImporter& importer, const Points& dxf_points,
                                 const std::string& layer, int color_aci, bool is_closed = false,
                                 std::optional<double> hw = std::nullopt,
                                 const Points& left_pts = {}, const Points& right_pts = {});
/// `generate_otdn_wall`: the wall band (outline, or edges) and its hatches.
EntityList generate_otdn_wall(const GmlFileImporter& importer, const Points& dxf_points,
                              const std::string& layer, int color_aci, bool is_closed = false,
                              bool open_ends = false);
/// `generate_otky_screen`: the screen band and its triangles; `is_closed`
/// adds the closing segment to both.
EntityList generate_otky_screen(const GmlFileImporter& importer, const Points& dxf_points,
                                const std::string& layer, int color_aci, bool open_ends = false,
                                bool is_closed = false);
/// `generate_band_decorations`: the band of an OTDN, OTKR, OTWM or OTKY line.
EntityList generate_band_decorations(const GmlFileImporter& importer, const std::string& gml_code,
                                     const Points& dxf_points, const std::string& layer,
                                     int color_aci, bool is_closed = false, bool open_ends = false,
                                     const Bulges& bulges = {});
/// `curved_band_decorations`: the band of a line with arcs, its marks bent onto them.
EntityList curved_band_decorations(const GmlFileImporter& importer, const std::string& code,
                                   const Points& points, const Bulges& bulges,
                                   const std::string& layer, int color, bool closed,
                                   bool open_ends);
/// `generate_sukl_decoration`: the cable duct band and its cross strokes.
EntityList generate_sukl_decoration(const GmlFileImporter& importer, const Points& points,
                                    const std::string& layer, int color_aci, bool open_ends = false,
                                    const Bulges& bulges = {});

} // namespace kal::sketchboard::feature_bridge::detail
