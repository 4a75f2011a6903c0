#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the linear marks of BDOT500 lines and their dispatch along straight
// and curved routes (linear_marks.cpp, linear_dispatch.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests and bench/ only (docs/layout.md)"
#endif

#include <functional>
#include <string>

#include "host/arc_vertices/arc_vertices.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The slope-wall ticks' turn from the segment direction, in degrees:
/// 180 plus the angle whose sine is 0.75.
extern const double OTSW_SHAPE_ROTATION_DEG;

// Each generator reads the line as an open polyline in drawing units and
// returns new marks with the layer and colour given; nothing of the
// importer is read but the drawing scale.

/// `generate_fence_dots`: filled dots every 7.5 (1:500) along the whole line.
EntityList generate_fence_dots(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci);
/// `generate_barrier_circles`: opaque circles every 3.5, afresh on every segment.
EntityList generate_barrier_circles(const GmlFileImporter& importer, const Points& points,
                                    const std::string& layer, int color_aci);
/// `generate_otkz_beaks`: two strokes opening outwards at each end.
EntityList generate_otkz_beaks(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci);
/// `generate_otkt_sleepers`: strokes across the line every 15.0 along the whole line.
EntityList generate_otkt_sleepers(const GmlFileImporter& importer, const Points& points,
                                  const std::string& layer, int color_aci);
/// `generate_cableway_squares`: opaque squares every 1.6, afresh on every segment.
EntityList generate_cableway_squares(const GmlFileImporter& importer, const Points& points,
                                     const std::string& layer, int color_aci);
/// `generate_gate_arcs`: two 60-degree arcs meeting at the middle of the gate line.
EntityList generate_gate_arcs(const GmlFileImporter& importer, const Points& points,
                              const std::string& layer, int color_aci);
/// `generate_wicket_arc`: one 60-degree arc from the line's first point.
EntityList generate_wicket_arc(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci);
/// `generate_otsw_ticks`: slanted ticks every 5.0 on the right of each segment.
EntityList generate_otsw_ticks(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color_aci);

/// `transport_curve_symbols`: moves symbols made on the straight frame
/// (x along the route, y to its left) rigidly onto the route at the
/// distance `anchor` gives each; "ARC" angles turn with the tangent.
EntityList& transport_curve_symbols(EntityList& symbols,
                                    const kal::host::arc_vertices::PolylineArcPath& route,
                                    const std::function<double(const DxfEntity&)>& anchor);

/// `bdot_linear_decorations`: the marks of a BDOT500 line of the code (none
/// for a code without a generator or a route of fewer than two points).
EntityList bdot_linear_decorations(const GmlFileImporter& importer, const std::string& code,
                                   const Points& points, const std::string& layer, int color,
                                   const Bulges& bulges, bool closed);

} // namespace kal::sketchboard::feature_bridge::detail
