#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the area decorations: ticks, inner outlines, the inward offset, dot
// and stair fills, directed stair treads and area symbols.

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_BENCH)
#error "for kal_feature_bridge and its tests and bench/ only (docs/layout.md)"
#endif

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail::areas {

/// What a tick computation answers: no ticks, or segments of register pairs.
using TickResult = std::optional<std::vector<kal::host::register_features::TickSegment>>;

/// One LINE per tick segment, pairs swapped to drawing axes, line type
/// CONTINUOUS, marked as decorations; a failing computation gives none.
EntityList tick_lines(const std::function<TickResult()>& compute, const std::string& layer,
                      int color);

/// The points as pairs, near-duplicates (within `tol`) and a closing point
/// that repeats the first dropped.
Points clean_ring_points(const Points& points, double tol = 1e-9);
/// Every vertex moved `offset` along its bisector to the inner side (taken
/// from the ring's orientation), one per vertex; empty for fewer than three
/// points or a ring of no area.
Points bisector_moved_vertices(const Points& points, double offset);
/// The moved vertices as a ring; nothing when there are none or when the
/// moved ring turns the other way round (the area was narrower than twice
/// the offset).
std::optional<Points> offset_polygon_inward_bisector(const Points& points, double offset);
/// The rings of a polygonal geometry's polygons, largest area first.
std::vector<Points> rings_from_geos_geometry(const kal::geom::Geometry* geom);
/// The negative mitre buffer at the offset, or at 0.75, 0.5 or 0.25 of it
/// when the area vanishes; nothing when every trial fails.
std::vector<Points> offset_polygon_inward_geos(const Points& points, double offset);
/// The inset rings: the cleaned outline for an offset of 0 or less, the
/// buffer's rings where the geometry library answers, else the bisector ring.
std::vector<Points> offset_polygon_inward_rings(const Points& points, double offset);
/// The first inset ring, or nothing.
std::optional<Points> offset_polygon_inward(const Points& points, double offset);

/// The line type, weight and inset (at 1:500) of a code's inner outline.
struct InnerOutlineStyle {
    const char* code;
    const char* linetype;
    int lineweight;
    double inset_500;
};
/// The inner-outline row of a code, or null.
const InnerOutlineStyle* inner_outline_style(std::string_view code);
/// The inner outlines of an area of that code (empty for codes without one).
EntityList generate_inner_lines(const GmlFileImporter& importer, const std::string& code,
                                const Points& points, const std::string& layer, int color);
/// The first inner outline, or null.
EntityPtr generate_inner_line(const GmlFileImporter& importer, const std::string& code,
                              const Points& points, const std::string& layer, int color);

/// Where the vertical line at x crosses the ring, paired (y1 <= y2).
std::vector<std::pair<double, double>> line_polygon_intersections_vertical(double x,
                                                                           const Points& polygon);
/// Where the horizontal line at y crosses the ring, paired (x1 <= x2).
std::vector<std::pair<double, double>> line_polygon_intersections_horizontal(double y,
                                                                             const Points& polygon);
/// The even-odd crossing test.
bool point_in_polygon(double px, double py, const Points& polygon);

/// The crossings of one grid row with a ring, answering the crossing test of
/// any point of that row with one lookup.
class RowCrossings {
public:
    RowCrossings(double py, const Points& polygon);
    /// What point_in_polygon(px, py, polygon) answers.
    bool inside(double px) const;

private:
    std::vector<double> m_xs;
};

/// Dots for OTBJ and EGBJ, nothing for any other code.
EntityList generate_line_fill(const GmlFileImporter& importer, const std::string& code,
                              const Points& points, const std::string& layer, int color);
/// Dots on a rectangular grid inside the ring.
EntityList generate_dot_fill(const GmlFileImporter& importer, const Points& points,
                             const std::string& layer, int color);
/// Axis-parallel hatching across the longer side of the bounding box.
EntityList generate_stair_fill(const GmlFileImporter& importer, const Points& points,
                               const std::string& layer, int color);
/// Treads across the ring, perpendicular to the direction line, one per step.
EntityList generate_stair_fill_directed(const GmlFileImporter& importer, const Points& points,
                                        const Points& direction, const std::string& layer,
                                        int color);
/// The area symbols of a land-cover code on a staggered grid.
EntityList generate_fill_symbols(const GmlFileImporter& importer, const std::string& code,
                                 const Points& points, const std::string& layer, int color);

} // namespace kal::sketchboard::feature_bridge::detail::areas
