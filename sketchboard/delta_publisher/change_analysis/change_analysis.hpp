#pragma once

// The working copy and the change analysis of the export: the copy of the
// entities, their identities and ring measures, the planar primitives, stair
// directions, the material-change tests, presentation changes and change
// reports, ring point insertion, curve segments and slope tops.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- working copy and identifiers (working_copy.cpp) ----------------------------------

/// `clone_entities_for_diff_export`
EntityList clone_entities_for_diff_export(const EntityList& entities);
/// As clone_entities_for_diff_export, but of entities no one else holds: each
/// is its own copy (renew_serials), so that the working copy costs nothing.
EntityList adopt_entities_for_diff_export(EntityList entities);
/// `compose_feature_gml_id`
std::string compose_feature_gml_id(std::string_view przestrzen, std::string_view lokalny_id,
                                   std::string_view wersja_id);
/// `is_version_free_urn_href`
bool is_version_free_urn_href(const Value& value);
/// `extract_local_id_from_href`
std::string extract_local_id_from_href(const Value& value);

// --- entity identities and ring measures (identities.cpp) -------------------------------

/// `entity_object_type`
std::string entity_object_type(const Entity& ent);
/// `entity_is_egib_boundary_point`
bool entity_is_egib_boundary_point(const Entity& ent);
/// `egib_building_address_ref_value`
std::string egib_building_address_ref_value(const Entity& ent);
/// strip() with a fast path for texts that begin and end with visible ASCII.
std::string strip_text(std::string_view text);
/// The stripped text as a view: the text itself when nothing is to strip,
/// else the stripped copy kept in `storage`.
std::string_view strip_view(std::string_view text, std::string& storage);
/// The lokalnyId that `extract_local_id_from_href` takes from a text href.
std::string local_id_of_href(std::string_view href);
/// The references of one relation element: a text that joins several by
/// "|" gives each, stripped, in its order; empty ones are left out.
std::vector<std::string> joined_href_parts(std::string_view href);
/// The value `egib_building_ref_value` gives the text form of, or nullptr.
const Value* egib_building_ref_raw(const Entity& ent);
/// `entity_polygon_area`
double entity_polygon_area(const PointList& points);
/// `entity_centroid_xy`
std::optional<Point> entity_centroid_xy(const PointList& points);
/// `point_in_polygon_xy`
bool point_in_polygon_xy(const Point& point, const PointList& polygon_points);

// --- planar primitives (primitives.cpp) ----------------------------------------------------

/// `open_ring_points`
PointList open_ring_points(const PointList& points);
/// `remove_consecutive_duplicate_points`
PointList remove_consecutive_duplicate_points(const PointList& points, double tolerance = 0.001);
/// `point_in_polygon_simple`
bool point_in_polygon_simple(double px, double py, const PointList& polygon_pts);
/// `same_point_xy`
bool same_point_xy(const std::optional<Point>& point_a, const std::optional<Point>& point_b,
                   double tolerance = 0.05);
/// `point_on_segment_with_t`
std::optional<double> point_on_segment_with_t(const Point& point, const Point& start,
                                              const Point& end, double tolerance = 0.05);
/// `point_on_polygon_boundary`
std::optional<std::pair<std::size_t, double>>
point_on_polygon_boundary(const Point& point, const PointList& polygon_points,
                          double tolerance = 0.05);
/// `normalize_xy_point`
std::optional<Point> normalize_xy_point(const Value& value);
/// `label_entity_point_ne`
std::optional<Point> label_entity_point_ne(const Entity& label_entity);

// --- stair directions (stairs.cpp) ---------------------------------------------------------

/// `line_polygon_clip_xy`: the part of the line through `center` along
/// `direction` between the two crossings of the outline that bound the
/// longest stretch inside it, pulled in at both ends.
std::optional<std::pair<Point, Point>>
line_polygon_clip_xy(const Point& center, const Point& direction, const PointList& polygon_points);
/// `infer_stair_direction_ne_from_decorations`
PointList infer_stair_direction_ne_from_decorations(const EntityPtr& parent,
                                                    const EntityList& entities);
/// `ensure_stair_direction_attrs`
void ensure_stair_direction_attrs(const EntityList& entities, bool include_from_gml = false);

// --- material-change tests (material_change.cpp) -------------------------------------------------

/// `normalize_compare_value`
Value normalize_compare_value(const Value& value);
/// `semantic_attrs_for_egib_parcel_compare`
Value semantic_attrs_for_egib_parcel_compare(const Value& attrs);
/// `semantic_attrs_for_modified_report`
Value semantic_attrs_for_modified_report(
    const Value& attrs, const std::set<std::string>* included_ignored_attrs = nullptr);
/// `points_equal_in_order`
bool points_equal_in_order(const PointList& points_a, const PointList& points_b,
                           double tolerance = 0.001);
/// `points_equal_as_ring`
bool points_equal_as_ring(const PointList& points_a, const PointList& points_b,
                          double tolerance = 0.001);
/// `points_equal_for_modified_report`
bool points_equal_for_modified_report(const Entity& ent, const PointList& points_a,
                                      const PointList& points_b);
/// `parcel_geometry_changed`
bool parcel_geometry_changed(const Entity& ent);
/// `has_material_egib_parcel_change`
bool has_material_egib_parcel_change(const Entity& ent);
/// `is_auto_only_egib_parcel_modification`
bool is_auto_only_egib_parcel_modification(const Entity& ent);

// --- presentation changes (presentation_changes.cpp) ---------------------------------------------

/// `source_presentation_change_flags`: the PresentationChangeFlags map, or nothing.
std::optional<Value> source_presentation_change_flags(const Entity& ent);
/// `presentation_derived_inputs_changed`
bool presentation_derived_inputs_changed(std::string_view code, const Value& current_attrs,
                                         const Value& original_attrs);

// --- change reports (change_reports.cpp)
// -----------------------------------------------------------

/// `format_modified_report_label`
std::string format_modified_report_label(const Entity& ent);
/// `can_suppress_noop_modified_entity`
bool can_suppress_noop_modified_entity(const Entity& ent);
/// `is_noop_modified_entity`
bool is_noop_modified_entity(const Entity& ent);

// --- planar primitives, continued (primitives.cpp) -----------------------------------

/// `point_to_segment_distance_sq`
double point_to_segment_distance_sq(const Point& point, const Point& start, const Point& end);
/// `point_to_path_distance_sq`: positive infinity for an empty path.
double point_to_path_distance_sq(const Point& point, const PointList& points, bool closed = false);
/// `has_nonzero_bulges`
bool has_nonzero_bulges(const Entity& ent);
/// `dxf_xy_to_gml_ne`
Point dxf_xy_to_gml_ne(const Point& point);
/// `dxf_xy_to_gml_ne` of a loosely typed point: kal::ValueError unless it
/// holds exactly two numbers.
Point dxf_xy_to_gml_ne(const Value& point);

// --- ring point insertion (ring_insertion.cpp) ------------------------------------------

/// An insert record: the point lies on segment `segment_index` of the open
/// ring at parameter `t` (the caller keeps the point's entity for itself).
struct RingInsert {
    std::int64_t segment_index = 0;
    double t = 0.0;
    Point point;
};
/// `insert_points_into_ring`: kal::IndexError for a segment index outside
/// the open ring (nothing is changed then).
PointList insert_points_into_ring(const PointList& points, const std::vector<RingInsert>& inserts,
                                  double tolerance = 0.05);

// --- curve segments from bulged polylines (curve_segments.cpp) ------------------------------

/// `bulge_midpoint_xy`
Point bulge_midpoint_xy(const Point& start, const Point& end, double bulge);
/// `segments_from_current_polyline`: a list of segment maps (`type`,
/// `interpolation`, `numArc` for an arc, `coords` northing first).
Value segments_from_current_polyline(const PointList& points, const std::vector<double>& bulges,
                                     bool is_closed);
/// `should_rebuild_geometry_segments`; `source_points` absent when none were given.
bool should_rebuild_geometry_segments(const Entity& ent, std::string_view status,
                                      GeometryType geom_type,
                                      const std::optional<PointList>& source_points,
                                      const PointList& current_points, const Value& attrs_source);
/// `refresh_geometry_segments_from_entity`
void refresh_geometry_segments_from_entity(GMLObject& gml_obj, const Entity& ent,
                                           GeometryType geom_type, const PointList& current_points);

// --- slope tops (slope_tops.cpp) ---------------------------------------------------------------

/// `directed_boundary_arc_xy`: empty when the slope-tick module cannot say.
PointList directed_boundary_arc_xy(const PointList& points, const Point& start, const Point& end);
/// `score_tick_origins_against_arc`
double score_tick_origins_against_arc(const PointList& tick_origins, const PointList& arc);
/// `ticks_clearly_on_swapped_arc`
bool ticks_clearly_on_swapped_arc(const PointList& tick_origins, const PointList& forward_arc,
                                  const PointList& swapped_arc);
/// `modified_skarpa_top_was_redefined`: kal::ImportError when the slope-tick
/// module or one of its names is missing.
bool modified_skarpa_top_was_redefined(const Entity& ent, const PointList& ring, const Point& pgs,
                                       const Point& kgs);
/// `ensure_skarpa_top_attrs_from_decorations`
void ensure_skarpa_top_attrs_from_decorations(const EntityList& entities);
/// `skarpa_top_vertex_warnings`: kal::ImportError when the slope-tick module
/// or one of its names is missing, even for an empty list.
std::vector<std::string> skarpa_top_vertex_warnings(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher::detail
