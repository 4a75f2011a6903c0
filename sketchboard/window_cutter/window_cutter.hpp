#pragma once

// window_cutter: the conversions between drawing entities and planar
// geometry that the cutting of a drawing to a sheet extent works on, and the
// module's fixed tolerances.
//
// Every function is stateless and runs on the caller's thread.  A failure of
// the geometry library reaches the caller as kal::GeometryError.
//
// The host's entry point, `clip_to_extent` (the whole cut of a drawing to a
// sheet with its labels, land-use labels and frame), is declared in
// clip_pipeline.hpp.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::window_cutter {

using Entity = kal::host::sheet_items::DxfEntity;
using XY = std::pair<double, double>;
using XYList = std::vector<XY>;

/// `ClipTolerances`: the lengths and areas below which the cut ignores a
/// piece, and the margin added around a geometry before a coverage test.
struct ClipTolerances {
    double min_length = 1e-06;
    double min_area = 1e-06;
    double relation_buffer = 1e-06;
};

/// `CLIP_TOLERANCES`: the module's one set of tolerances.
inline constexpr ClipTolerances CLIP_TOLERANCES{};

/// `CURVE_MAX_SAGITTA`: the largest distance (m) between an arc and a chord replacing it.
inline constexpr double CURVE_MAX_SAGITTA = 0.005;
/// `CURVE_MAX_STEPS`: the most chords for one arc or one bulged segment.
inline constexpr std::size_t CURVE_MAX_STEPS = 8192;

/// A row of a vertex-reference table: the attribute holding the point names
/// of the vertices and the one holding their heights.
struct VertexRefAttrs {
    const char* names;
    const char* heights;
};

/// `VERTEX_REF_ATTRS`: the references of an entity's outer vertices.
inline constexpr VertexRefAttrs VERTEX_REF_ATTRS[] = {
    {"_vertex_point_names", "_vertex_point_heights"}};
/// `INTERIOR_VERTEX_REF_ATTRS`: the references of the vertices of interior rings.
inline constexpr VertexRefAttrs INTERIOR_VERTEX_REF_ATTRS[] = {
    {"_interior_vertex_point_names", "_interior_vertex_point_heights"}};

/// `CLIP_SOURCE_BOUNDARY_KEY`: the attribute under which the boundary of
/// the uncut source surface is kept.
inline constexpr const char* CLIP_SOURCE_BOUNDARY_KEY = "_clip_source_boundary_xy_v1";

// --- curves ----------------------------------------------------------------

/// `has_nonzero_bulges`: whether some bulge of the entity is not (nearly) zero.
bool has_nonzero_bulges(const Entity& entity);

/// `curve_step_count`: the number of equal chords (2 to CURVE_MAX_STEPS)
/// that keeps an arc of `radius` spanning `span_radians` within the sagitta
/// limit.  Signs are ignored.
std::size_t curve_step_count(double radius, double span_radians);

/// `expanded_polyline_xy`: the entity's vertices with every bulged segment
/// replaced by chords.  A closed polyline comes back open (its first vertex
/// is not repeated).
XYList expanded_polyline_xy(const Entity& entity);

/// `arc_line_geometry`: the line string along an ARC (counter-clockwise from
/// the start angle), a point for an arc of no span, or nothing without a
/// centre or a positive radius.
std::optional<kal::geom::Geometry> arc_line_geometry(const Entity& entity);

/// `curve_linearization_error`: the largest distance (m) between a curve of
/// the entity (ARC or bulged LWPOLYLINE) and its chords; 0 without curves.
double curve_linearization_error(const Entity& entity);

// --- polygon repair ----------------------------------------------------------

/// `clean_polygon_geometry`: a valid Polygon or MultiPolygon made from the
/// geometry (an invalid one through its zero buffer, a collection through the
/// union of its polygons larger than `min_area`), or nothing.
std::optional<kal::geom::Geometry> clean_polygon_geometry(const kal::geom::Geometry* geometry);

/// `polygon_from_xy`: the repaired polygon of a vertex list (consecutive
/// repeats and a repeated closing vertex dropped), or nothing below three vertices.
std::optional<kal::geom::Geometry> polygon_from_xy(const XYList& points);
/// As above for a stored vertex list (a list of pairs; a vertex that is not a
/// pair of numbers, or of texts holding numbers, is skipped).
std::optional<kal::geom::Geometry> polygon_from_xy(const kal::Value& points);

/// `hatch_geometry`: the area of a HATCH by the even-odd rule over its loops,
/// or the polygon of its outline when no loop gives one.
std::optional<kal::geom::Geometry> hatch_geometry(const Entity& entity);

// --- multicurves and entity polygons -------------------------------------------

/// The attribute holding the members of a multicurve entity.
inline constexpr const char* GML_CURVE_MEMBERS_KEY = "_gml_curve_members";

/// `gml_multicurve_lines`: one line string per usable member of a
/// multicurve entity (two or more members, not a decoration), in member
/// order; lines not longer than `min_length` are dropped.
std::vector<kal::geom::Geometry> gml_multicurve_lines(const Entity& entity);

/// `gml_multicurve_linearization_error`: the largest chord-to-arc distance
/// (m) of the members' arc segments; 0 without members.
double gml_multicurve_linearization_error(const Entity& entity);

/// `polygon_from_entity`: one valid polygon of the entity's vertices with
/// the interior rings of its attributes (the largest part when the repair
/// splits it), or nothing.
std::optional<kal::geom::Geometry> polygon_from_entity(const Entity& entity);

// --- entities to planar geometry -----------------------------------------------

/// `entity_to_geometry`: the geometry of a drawing entity by its type
/// (point, line string, polygon with holes or the multi-line string of its
/// multicurve members), or nothing.
std::optional<kal::geom::Geometry> entity_to_geometry(const Entity& entity);

/// `flatten_geometry`: the simple parts of a geometry, collections and
/// multi-lines and multi-polygons split depth first, empty parts dropped.
std::vector<kal::geom::Geometry> flatten_geometry(const kal::geom::Geometry* geometry);

/// `is_outline_only_closed_decoration`: a closed decoration polyline of at
/// least three vertices drawn without fill (negative fill colour, or 257).
bool is_outline_only_closed_decoration(const Entity& entity);

/// `closed_decoration_line`: the closed outline of an outline-only closed
/// decoration, or nothing.
std::optional<kal::geom::Geometry> closed_decoration_line(const Entity& entity);

/// `line_geometry_from_entity`: the line of a LINE or LWPOLYLINE (closed
/// when the polyline is), or nothing.
std::optional<kal::geom::Geometry> line_geometry_from_entity(const Entity& entity);

/// `line_from_points`: the line through a stored point list (entries that
/// are not pairs skipped; one unreadable coordinate gives nothing), closed
/// on request, when longer than `min_length`.
std::optional<kal::geom::Geometry> line_from_points(const kal::Value& points, bool closed = false);
/// As above for drawing vertices.
std::optional<kal::geom::Geometry> line_from_points(const XYList& points, bool closed = false);

// --- extent and coverage -------------------------------------------------------

/// `extract_extent_polygon`: the extent of an extent drawing, from its
/// LWPOLYLINEs of more than two vertices in drawing order: the first closed
/// one (closed flag, or first vertex equal to the last) that makes a
/// polygon, failing that the first open one that does; nothing otherwise.
/// Every candidate up to the chosen one is converted, so a failure of an
/// earlier one reaches the caller.
std::optional<kal::geom::Geometry>
extract_extent_polygon(const std::vector<const Entity*>& entities);
std::optional<kal::geom::Geometry> extract_extent_polygon(const std::vector<Entity>& entities);

/// `extent_safely_covers_geometry`: whether the extent covers the entity's
/// geometry widened by its linearisation error (plus `relation_buffer` when
/// there is an error); false on any failure.
bool extent_safely_covers_geometry(const Entity& entity, const kal::geom::Geometry& geometry,
                                   const kal::geom::Geometry& extent);
/// As above against a prepared extent, for many entities against one extent.
bool extent_safely_covers_geometry(const Entity& entity, const kal::geom::Geometry& geometry,
                                   const kal::geom::Prepared& extent);

/// `surface_boundary_overlaps_extent`: whether a closed, non-decoration
/// LWPOLYLINE surface shares more than `min_length` of boundary with the
/// extent; false on any failure.
bool surface_boundary_overlaps_extent(const Entity& entity, const kal::geom::Geometry& geometry,
                                      const kal::geom::Geometry& extent);

// --- vertex references ---------------------------------------------------------

/// `vertex_ref_key`: a coordinate rounded to the millimetre (exact decimal
/// rounding, ties to even; -0.0 and 0.0 are one key).
struct VertexRefKey {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const VertexRefKey&, const VertexRefKey&) = default;
};
struct VertexRefKeyHash {
    std::size_t operator()(const VertexRefKey& key) const noexcept;
};
VertexRefKey vertex_ref_key(double x, double y);

/// The point name and height found at one rounded coordinate (either may be empty).
struct VertexRef {
    std::optional<std::string> name;
    std::optional<std::string> height;
};
using VertexRefTable = std::unordered_map<VertexRefKey, VertexRef, VertexRefKeyHash>;

/// `collect_vertex_refs_by_coord`: the point names and heights of the
/// entity's outer and interior vertices by rounded coordinate; the first
/// vertex giving a value wins.
VertexRefTable collect_vertex_refs_by_coord(const Entity& entity);

/// `apply_vertex_refs_by_coord`: rebuilds the four reference attributes
/// from the table for the entity's current vertices; an entity that never
/// had references gets none.
void apply_vertex_refs_by_coord(Entity& entity, const VertexRefTable& refs);

/// `store_polygon_geometry`: the polygon as the entity's closed straight
/// outline and interior rings, the vertex references carried over.
void store_polygon_geometry(Entity& entity, const kal::geom::Geometry& polygon);

// --- source boundary snapshots -------------------------------------------------

/// `serialize_boundary_geometry`: the lines of a geometry longer than
/// `min_length` as a list of point lists [[x, y], ...] (closed rings keep
/// their closing point); an empty list when there are none.
kal::Value serialize_boundary_geometry(const kal::geom::Geometry* geometry);

/// `boundary_geometry_from_snapshot`: the union of the usable lines of the
/// snapshot stored under CLIP_SOURCE_BOUNDARY_KEY, or nothing.
std::optional<kal::geom::Geometry> boundary_geometry_from_snapshot(const Entity& entity);

/// `original_boundary_geometry`: the boundary of the surface the entity had
/// when imported (its original points and interior rings), or nothing.
std::optional<kal::geom::Geometry> original_boundary_geometry(const Entity& entity);

// --- loading -------------------------------------------------------------------

/// The name under which the host loads the module.
inline constexpr const char* MODULE_NAME = "sketchboard.window_cutter";

/// The name under which a missing geometry library is reported.
inline constexpr const char* GEOMETRY_LIBRARY_MODULE = "shapely";

/// The capability of the geometry library that the module binds only when it
/// is there: constrained Delaunay triangulation (a test may force it absent
/// with kal::geom::ScopedForceUnavailable of this name).
inline constexpr const char* CONSTRAINED_DELAUNAY_CAPABILITY = "window_cutter.constrained_delaunay";

/// Runs the module's initialisation: binds the geometry library and the
/// host modules sketchboard.sheet_items, oval_outline, multipart_marks,
/// sheet_reader, arc_vertices, topo_symbology, feature_code_tables,
/// polygon_holes, dash_offsets and aerial_line_stations, in that order.
/// kal::ImportError naming the first module or name that is missing; the
/// module is then not loaded.  feature_bridge, sketchboard.map_ratio and the
/// trimmed_caption modules are not bound here.  Loading again rebinds.
void load();
/// Loads the module unless it is loaded (every conversion calls this first).
void ensure_loaded();
/// Forgets the load (tests).
void unload_for_tests();

/// Whether constrained Delaunay triangulation was bound at load.
bool has_constrained_delaunay();

} // namespace kal::sketchboard::window_cutter
