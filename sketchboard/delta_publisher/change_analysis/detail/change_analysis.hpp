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

#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- working copy and identifiers (working_copy.cpp) ----------------------------------

/// Deep copies of the entities (null ones left out), their decoration links re-pointed to the
/// copies of their parents; a link to a parent outside the list is kept as it is.
EntityList clone_entities_for_diff_export(const EntityList& entities);
/// As clone_entities_for_diff_export, but of entities no one else holds: each
/// is its own copy (renew_serials), so that the working copy costs nothing.
EntityList adopt_entities_for_diff_export(EntityList entities);
/// The gml:id "<przestrzen>_<lokalny_id>_<wersja_id>" of the stripped parts, each ':' of the
/// version turned into '-'; empty when any part is empty.
std::string compose_feature_gml_id(std::string_view przestrzen, std::string_view lokalny_id,
                                   std::string_view wersja_id);
/// Whether the text of `value`, stripped and without leading '#', begins with "urn:pzgik:id:" in
/// any case.
bool is_version_free_urn_href(const Value& value);
/// The next-to-last "_"-separated piece of the href (stripped, leading '#' dropped), the whole href
/// when it has fewer than three pieces, "" for None or an empty text.
std::string extract_local_id_from_href(const Value& value);

// --- entity identities and ring measures (identities.cpp) -------------------------------

/// The object type `CODE_TO_OBJECT_TYPE` gives the entity's code, "" for a code it lacks.
std::string entity_object_type(const Entity& ent);
/// Whether the entity's object type is "EGB_PunktGraniczny".
bool entity_is_egib_boundary_point(const Entity& ent);
/// The first non-empty of "adres_budynku_ref" and "adresBudynku" among the entity's own properties
/// or GML attributes, as text; "" when neither is given.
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
/// The unsigned area of the ring, an exact closing vertex dropped; 0 for fewer than three points.
double entity_polygon_area(const PointList& points);
/// The mean of the ring's vertices, an exact closing vertex dropped; nothing for no points.
std::optional<Point> entity_centroid_xy(const PointList& points);
/// Whether `point` lies inside the ring by the even-odd rule; false for fewer than three points.
bool point_in_polygon_xy(const Point& point, const PointList& polygon_points);

// --- planar primitives (primitives.cpp) ----------------------------------------------------

/// The points without the last one when it lies within 0.001 of the first.
PointList open_ring_points(const PointList& points);
/// The points without each one that lies within `tolerance` of the last one kept.
PointList remove_consecutive_duplicate_points(const PointList& points, double tolerance = 0.001);
/// Whether (`px`, `py`) lies inside the open ring (kal::geom::point_in_ring); false for fewer than
/// three vertices once a closing one is dropped.
bool point_in_polygon_simple(double px, double py, const PointList& polygon_pts);
/// Whether both points are given and lie within `tolerance` of each other.
bool same_point_xy(const std::optional<Point>& point_a, const std::optional<Point>& point_b,
                   double tolerance = 0.05);
/// The parameter in [0, 1] of the foot of `point` on the segment when the point lies within
/// `tolerance` of it, else nothing; a segment shorter than 1e-6 gives 0 for a point near `start`.
std::optional<double> point_on_segment_with_t(const Point& point, const Point& start,
                                              const Point& end, double tolerance = 0.05);
/// The first edge of the open ring that `point` lies on within `tolerance`, as its index and the
/// parameter along it; nothing when none does or the ring has fewer than three vertices.
std::optional<std::pair<std::size_t, double>>
point_on_polygon_boundary(const Point& point, const PointList& polygon_points,
                          double tolerance = 0.05);
/// The first two items of a sequence as a point, nothing unless both are numbers.
std::optional<Point> normalize_xy_point(const Value& value);
/// The anchor of a label entity, northing first: its first point, moved back by
/// "_cad_rzedna_anchor_offset_uv" (in text heights, turned by the text rotation) when given;
/// nothing for an entity without points.
std::optional<Point> label_entity_point_ne(const Entity& label_entity);

// --- stair directions (stairs.cpp) ---------------------------------------------------------

/// `line_polygon_clip_xy`: the part of the line through `center` along
/// `direction` between the two crossings of the outline that bound the
/// longest stretch inside it, pulled in at both ends.
std::optional<std::pair<Point, Point>>
line_polygon_clip_xy(const Point& center, const Point& direction, const PointList& polygon_points);
/// The direction line of a stair outline, northing first: the line through its centroid across the
/// longest LINE or LWPOLYLINE decoration of `parent`, clipped to the outline; empty without such a
/// decoration longer than 1e-6 or when the clip finds no stretch.
PointList infer_stair_direction_ne_from_decorations(const EntityPtr& parent,
                                                    const EntityList& entities);
/// Sets "polilinia_kierunkowa" from the decorations of every new or modified stair entity (and one
/// "from_gml" when `include_from_gml`) that has none.
void ensure_stair_direction_attrs(const EntityList& entities, bool include_from_gml = false);

// --- material-change tests (material_change.cpp) -------------------------------------------------

/// The value in the form compared for a change: texts stripped and without leading '#', booleans
/// and numbers as their text, lists and maps item by item, map keys sorted.
Value normalize_compare_value(const Value& value);
/// The normalised parcel attributes that count for a change: those in `EGIB_PARCEL_DERIVED_ATTRS`
/// and keys beginning with "_" left out.
Value semantic_attrs_for_egib_parcel_compare(const Value& attrs);
/// The normalised attributes a change report compares: the network values under "rodzaj_sieci",
/// without keys beginning with "_", the GESUT network keys, and the keys of
/// `MODIFIED_REPORT_IGNORED_ATTRS` unless `included_ignored_attrs` names them.
Value semantic_attrs_for_modified_report(
    const Value& attrs, const std::set<std::string>* included_ignored_attrs = nullptr);
/// Whether both lists have as many points and each pair lies within `tolerance`.
bool points_equal_in_order(const PointList& points_a, const PointList& points_b,
                           double tolerance = 0.001);
/// Whether both lists trace the same ring within `tolerance`, from any start and in either
/// direction, once the closing vertex and repeated points are dropped.
bool points_equal_as_ring(const PointList& points_a, const PointList& points_b,
                          double tolerance = 0.001);
/// Whether the points, rounded for the entity (`canonicalize_points_for_entity`), are equal: as
/// rings for a closed entity, else in order.
bool points_equal_for_modified_report(const Entity& ent, const PointList& points_a,
                                      const PointList& points_b);
/// Whether the rounded current points differ as a ring from the GML original points; false when
/// there are none.
bool parcel_geometry_changed(const Entity& ent);
/// Whether an EGiB parcel changed its ring, its attributes other than the derived ones, or its
/// land-use rows by hand against the GML original; false for any other entity.
bool has_material_egib_parcel_change(const Entity& ent);
/// Whether a modified EGiB parcel differs from its original only in derived attributes (no material
/// change, yet its attributes differ).
bool is_auto_only_egib_parcel_modification(const Entity& ent);

// --- presentation changes (presentation_changes.cpp) ---------------------------------------------

/// `source_presentation_change_flags`: the PresentationChangeFlags map, or nothing.
std::optional<Value> source_presentation_change_flags(const Entity& ent);
/// Whether the inputs a generated presentation is derived from changed: "poczatek_gory_skarpy" or
/// "koniec_gory_skarpy" of a slope with a directed top (one given only on one side, or moved by
/// more than 0.005), "polilinia_kierunkowa" of OTBS, OTKS and EGBS; false for other codes.
bool presentation_derived_inputs_changed(std::string_view code, const Value& current_attrs,
                                         const Value& original_attrs);

// --- change reports (change_reports.cpp)
// -----------------------------------------------------------

/// The label of a change report: the object type (else the code, else "GML") followed by the first
/// of "id_budynku", "idBudynku", "identyfikator_dzialki", "numer_dzialki", "id_uzytku",
/// "id_konturu", "id_punktu" given, else by "lokalnyId=" and the local id.
std::string format_modified_report_label(const Entity& ent);
/// Whether the code's base is in `NOOP_MODIFIED_SUPPRESSION_BASES`, or it is an EGIB type in
/// `EGIB_BUILDING_CLUSTER_TYPES` or `EGIB_NOOP_SUPPRESSION_TYPES`.
bool can_suppress_noop_modified_entity(const Entity& ent);
/// Whether a modified entity may be suppressed and its change report
/// (`modified_entity_change_report`) lists no change.
bool is_noop_modified_entity(const Entity& ent);

// --- planar primitives, continued (primitives.cpp) -----------------------------------

/// The squared distance from `point` to the nearest point of the segment (to `start` for a segment
/// shorter than 1e-6).
double point_to_segment_distance_sq(const Point& point, const Point& start, const Point& end);
/// `point_to_path_distance_sq`: positive infinity for an empty path.
double point_to_path_distance_sq(const Point& point, const PointList& points, bool closed = false);
/// Whether some bulge of the entity exceeds 1e-12 in size (a NaN counts as a straight edge).
bool has_nonzero_bulges(const Entity& ent);
/// The point with its coordinates swapped: drawing (x, y) to (northing, easting).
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

/// The midpoint of the arc from `start` to `end` with the drawing's `bulge`; the chord's midpoint
/// for a straight or zero-length edge.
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
/// Drops the segment attributes of `gml_obj` and, when the entity has arcs, sets those of
/// `current_points` and its bulges: "_gml_exterior_segments" for a polygon, "_gml_curve_segments"
/// (and "_gml_curve_wrapper" "Curve" when absent) for a curve; other geometry types are left alone.
void refresh_geometry_segments_from_entity(GMLObject& gml_obj, const Entity& ent,
                                           GeometryType geom_type, const PointList& current_points);

// --- slope tops (slope_tops.cpp) ---------------------------------------------------------------

/// `directed_boundary_arc_xy`: empty when the slope-tick module cannot say.
PointList directed_boundary_arc_xy(const PointList& points, const Point& start, const Point& end);
/// The mean squared distance of the tick origins from the arc; infinity for no ticks or an arc of
/// fewer than two points.
double score_tick_origins_against_arc(const PointList& tick_origins, const PointList& arc);
/// Whether at least three tick origins lie more than 0.01 nearer the swapped arc than the forward
/// one, and at least twice as many as lie that much nearer the forward one.
bool ticks_clearly_on_swapped_arc(const PointList& tick_origins, const PointList& forward_arc,
                                  const PointList& swapped_arc);
/// `modified_skarpa_top_was_redefined`: kal::ImportError when the slope-tick
/// module or one of its names is missing.
bool modified_skarpa_top_was_redefined(const Entity& ent, const PointList& ring, const Point& pgs,
                                       const Point& kgs);
/// Swaps "poczatek_gory_skarpy" and "koniec_gory_skarpy" of each new or modified slope with a
/// directed top whose three or more tick decorations lie nearer the arc from end to start; a
/// modified slope only when its top was redefined and the ticks lie clearly on the swapped arc.
void ensure_skarpa_top_attrs_from_decorations(const EntityList& entities);
/// `skarpa_top_vertex_warnings`: kal::ImportError when the slope-tick module
/// or one of its names is missing, even for an empty list.
std::vector<std::string> skarpa_top_vertex_warnings(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher::detail
