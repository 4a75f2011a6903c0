#pragma once

// The module's own names, shared among its sources.  Names keep the
// register-export spelling without the leading underscore; the original is
// noted beside each where it differs.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/text/re.hpp"
#include "common/value/value.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/internal_api.hpp"
#include "sketchboard/delta_publisher/label_converter.hpp"
#include "sketchboard/delta_publisher/parcel_selection.hpp"

namespace kal::host::coordinate_rounding {
struct Api;
}
namespace kal::host::feature_code_tables {
class Api;
}
namespace kal::host::register_field_rules {
class Api;
}
namespace kal::host::landuse_areas {
class Api;
}
namespace kal::host::register_features {
struct Module;
}

namespace kal::sketchboard::delta_publisher::detail {

using GMLObject = kal::host::register_features::GMLObject;
using GMLNamespace = kal::host::register_features::GMLNamespace;
/// A point: drawing axes (x, y) or, where a name says "ne", register axes.
using Point = std::pair<double, double>;
using PointList = std::vector<Point>;
using KeySet = std::unordered_set<std::string>;

// --- module tables (module.cpp) -------------------------------------------------

/// The tables built when the module loads; fixed afterwards.
struct Tables {
    KeySet INTERNAL_EGIB_LINK_ATTRS;
    KeySet INTERNAL_DIFF_ATTRS;
    KeySet SOURCE_SNAPSHOT_ATTRS;
    KeySet EGIB_PARCEL_DERIVED_ATTRS;
    KeySet EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS;
    KeySet MODIFIED_REPORT_IGNORED_ATTRS;
    KeySet EGIB_BUILDING_ADDRESS_ATTRS;
    std::vector<std::string> PRESENTATION_LABEL_STATE_ATTRS;
    KeySet LABEL_STYLE_ONLY_KEYS;
    KeySet NOOP_MODIFIED_SUPPRESSION_BASES;
    KeySet EGIB_NOOP_SUPPRESSION_TYPES;
    KeySet EGIB_BUILDING_CLUSTER_TYPES;
    KeySet EGIB_BUILDING_CHILD_TYPES;
    KeySet EGIB_CONTOUR_OBJECT_TYPES;
    KeySet SKARPA_CODES_WITH_DIRECTED_TOP;
    KeySet GEOMETRY_SEGMENT_ATTRS;
    std::vector<std::string> MULTIPART_ATTRS;
    /// Register key -> namespace member, in the order BDOT500, GESUT, EGIB, PRPOG.
    std::vector<std::pair<std::string, GMLNamespace>> BAZA_TO_NS;
    /// Register key -> file suffix, in the same order.
    std::vector<std::pair<std::string, std::string>> DIFF_OUTPUT_SUFFIXES;
    /// Namespace member -> (relative schema path, name of the copy).
    std::vector<std::pair<GMLNamespace, std::pair<std::string, std::string>>> XSD_SOURCE;
    /// The three assignment markers: opaque values equal only to themselves.
    Value ADDRESS_ASSIGNMENT_MISSING;
    Value JRG2_ASSIGNMENT_MISSING;
    Value KW_ASSIGNMENT_MISSING;
};

/// `_SYNTHETIC_DIRECTION_ATTR`
inline constexpr const char* SYNTHETIC_DIRECTION_ATTR = "_gml_synthetic_polilinia_kierunkowa";
/// `_SPLIT_LABEL_LINE_TOLERANCE_M`
inline constexpr double SPLIT_LABEL_LINE_TOLERANCE_M = 0.5;
/// `_CONTOUR_SOURCE_GEOMETRY_TOLERANCE`
inline constexpr double CONTOUR_SOURCE_GEOMETRY_TOLERANCE = 0.0005;
/// `_RZEDNA_LINE_SPACING_FACTOR`
inline constexpr double RZEDNA_LINE_SPACING_FACTOR = 1.4;

/// `_DATA_POMIARU_RE`
const kal::re::Regex& DATA_POMIARU_RE();
/// `_SOURCE_HREF_RE`
const kal::re::Regex& SOURCE_HREF_RE();

/// The bound names of schema_writer that the module reads itself.
struct SchemaWriterNames {
    std::vector<std::pair<std::string, std::string>> NAMESPACES;
    std::function<std::string(std::string_view, std::string_view)> ns;
    std::function<std::string(std::string_view)> to_dashed_uuid;
    const kal::re::Regex* UUID_HEX32_RE = nullptr;
    /// `_geom_counter` as it was at load; the live counter is schema_writer's own.
    std::int64_t geom_counter = 0;
};

/// What loading bound.
struct Bindings {
    std::shared_ptr<kal::host::register_features::Module> features;
    std::shared_ptr<kal::host::feature_code_tables::Api> code_tables;
    std::shared_ptr<kal::host::register_field_rules::Api> field_rules;
    std::shared_ptr<kal::host::coordinate_rounding::Api> rounding;
    std::shared_ptr<kal::host::landuse_areas::Api> landuse;
    SchemaWriterNames schema_writer;
    std::string SOURCE_CLOSED_OBJECT_ATTR;
    std::string SOURCE_FEATURE_XML_ATTR;
    std::string SOURCE_PRESENTATION_XMLS_ATTR;
};

/// The module's state: bindings, tables, the availability flag and the one cache.
struct ModuleState {
    bool loaded = false;
    bool lxml_available = false;
    Bindings bound;
    Tables tables;
    /// `_LABEL_TEXT_HELPER`: the converter, from its first creation on.
    std::shared_ptr<GmlFileImporter> label_text_helper;
};

ModuleState& module_state();
/// The state of the loaded module (loads it on first use).
ModuleState& loaded_state();
inline const Tables& tables() { return loaded_state().tables; }
inline const Bindings& bound() { return loaded_state().bound; }

/// The two halves of the optional XML pair, which a test may hide.
enum class XmlPart { etree, safe_xml_parser };
/// While it lives, loading finds that part of the XML pair missing.
class ScopedXmlPartAbsent {
public:
    explicit ScopedXmlPartAbsent(XmlPart part);
    ScopedXmlPartAbsent(const ScopedXmlPartAbsent&) = delete;
    ScopedXmlPartAbsent& operator=(const ScopedXmlPartAbsent&) = delete;
    ~ScopedXmlPartAbsent();

private:
    XmlPart m_part;
};

// --- small readers shared by the sources (vocabulary.cpp) ---------------------------

/// The map itself, or an empty map for anything else.
const Value& map_or_empty(const Value& value);
/// A float from a number or a text holding a decimal number; nothing otherwise.
std::optional<double> to_real(const Value& value);
/// Python str.strip().
std::string strip(std::string_view text);
/// The points as a list of (x, y) tuples.
Value points_value(const PointList& points);

// --- export status and vocabulary (vocabulary.cpp) --------------------------------

/// `_canonical_export_code`
std::string canonical_export_code(std::string_view code);
/// `_code_baza`
std::string code_baza(std::string_view code);
/// `_code_object_type`
std::string code_object_type(std::string_view code);

using ProgressCallback = std::function<void(int, const std::string&, const std::string&)>;
/// `_report_export_progress`: percent cut to an integer and clamped to 0..100;
/// an empty stage reads "Eksport GML".  Every failure is swallowed.
void report_export_progress(const ProgressCallback& callback, const Value& percent,
                            const Value& stage, const Value& detail = Value(""));
/// `_check_export_cancelled`: GmlExportCancelled when the callback answers true;
/// a failing callback counts as no cancellation.
void check_export_cancelled(const std::function<Value()>& cancel_callback);

/// `_source_part_count`
std::int64_t source_part_count(const Value& attrs);
/// `_merge_modified_attrs`; kal::TypeError when either argument is no map.
Value merge_modified_attrs(const Value& orig, const Value& curr);
/// `_copy_export_attrs`
Value copy_export_attrs(const Value& source_attrs);

/// `_normalize_entity_status`
std::string normalize_entity_status(std::string_view status);
/// `_has_missing_gml_tracking_status`
bool has_missing_gml_tracking_status(const Entity& ent);
/// `_base_entity_status_for_export`
std::string base_entity_status_for_export(const Entity& ent);
/// `_entity_status_error_label`
std::string entity_status_error_label(const Entity& ent);
/// `_is_source_closed_entity`
bool is_source_closed_entity(const Entity& ent);
/// `_without_source_closed_entities`
EntityList without_source_closed_entities(const EntityList& entities);
/// `_entity_is_egib_parcel`
bool entity_is_egib_parcel(const Entity& ent);
/// `_entity_is_egib_building`
bool entity_is_egib_building(const Entity& ent);
/// `_normalize_label_point_ne`
std::optional<Point> normalize_label_point_ne(const Value& value);
/// `_normalize_polyline_ne`
PointList normalize_polyline_ne(const Value& value);

// --- working copy and identifiers (working_copy.cpp) ----------------------------------

/// `_clone_entities_for_diff_export`
EntityList clone_entities_for_diff_export(const EntityList& entities);
/// `_compose_feature_gml_id`
std::string compose_feature_gml_id(std::string_view przestrzen, std::string_view lokalny_id,
                                   std::string_view wersja_id);
/// `_is_version_free_urn_href`
bool is_version_free_urn_href(const Value& value);
/// `_extract_local_id_from_href`
std::string extract_local_id_from_href(const Value& value);

// --- entity identities and ring measures (identities.cpp) -------------------------------

/// `_entity_object_type`
std::string entity_object_type(const Entity& ent);
/// `_entity_is_egib_boundary_point`
bool entity_is_egib_boundary_point(const Entity& ent);
/// `_egib_building_address_ref_value`
std::string egib_building_address_ref_value(const Entity& ent);
/// strip() with a fast path for texts that begin and end with visible ASCII.
std::string strip_text(std::string_view text);
/// The stripped text as a view: the text itself when nothing is to strip,
/// else the stripped copy kept in `storage`.
std::string_view strip_view(std::string_view text, std::string& storage);
/// The lokalnyId that `_extract_local_id_from_href` takes from a text href.
std::string local_id_of_href(std::string_view href);
/// The value `_egib_building_ref_value` gives the text form of, or nullptr.
const Value* egib_building_ref_raw(const Entity& ent);
/// `_entity_polygon_area`
double entity_polygon_area(const PointList& points);
/// `_entity_centroid_xy`
std::optional<Point> entity_centroid_xy(const PointList& points);
/// `_point_in_polygon_xy`
bool point_in_polygon_xy(const Point& point, const PointList& polygon_points);

// --- planar primitives (primitives.cpp) ----------------------------------------------------

/// `_open_ring_points`
PointList open_ring_points(const PointList& points);
/// `_remove_consecutive_duplicate_points`
PointList remove_consecutive_duplicate_points(const PointList& points, double tolerance = 0.001);
/// `_point_in_polygon_simple`
bool point_in_polygon_simple(double px, double py, const PointList& polygon_pts);
/// `_same_point_xy`
bool same_point_xy(const std::optional<Point>& point_a, const std::optional<Point>& point_b,
                   double tolerance = 0.05);
/// `_point_on_segment_with_t`
std::optional<double> point_on_segment_with_t(const Point& point, const Point& start,
                                              const Point& end, double tolerance = 0.05);
/// `_point_on_polygon_boundary`
std::optional<std::pair<std::size_t, double>>
point_on_polygon_boundary(const Point& point, const PointList& polygon_points, double tolerance = 0.05);
/// `_normalize_xy_point`
std::optional<Point> normalize_xy_point(const Value& value);
/// `_label_entity_point_ne`
std::optional<Point> label_entity_point_ne(const Entity& label_entity);

// --- stair directions (stairs.cpp) ---------------------------------------------------------

/// `_line_polygon_clip_xy`: the part of the line through `center` along
/// `direction` between the two crossings of the outline that bound the
/// longest stretch inside it, pulled in at both ends.
std::optional<std::pair<Point, Point>> line_polygon_clip_xy(const Point& center, const Point& direction,
                                                             const PointList& polygon_points);
/// `_infer_stair_direction_ne_from_decorations`
PointList infer_stair_direction_ne_from_decorations(const EntityPtr& parent, const EntityList& entities);
/// `_ensure_stair_direction_attrs`
void ensure_stair_direction_attrs(const EntityList& entities, bool include_from_gml = false);

// --- label texts (labels.cpp) ----------------------------------------------------------------

/// `_coerce_label_justification`
std::optional<std::int64_t> coerce_label_justification(const Value& value);
/// `_label_justification_from_label_entity`
std::int64_t label_justification_from_label_entity(const Entity& label_entity,
                                                   std::optional<std::int64_t> fallback = std::nullopt);
/// `_get_expected_label_text`: a failure to find or create the converter
/// reaches the caller; a failure of the text itself gives "".
std::string get_expected_label_text(const GMLObject& obj);
/// `_last_identifier_token`
std::string last_identifier_token(const Value& value);
/// `_label_candidate_code`
std::string label_candidate_code(const Entity& label_entity);
/// `_is_rzedna_opis_entity`
bool is_rzedna_opis_entity(const Entity& ent);
/// `_label_text_value`
std::string label_text_value(const Entity& label_entity);
/// `_label_text_matches_expected`
bool label_text_matches_expected(const Value& info, const Entity& label_entity);
/// `_requires_strict_label_text`
bool requires_strict_label_text(const Value& info);

// --- material-change tests (material_change.cpp) -------------------------------------------------

/// `_normalize_compare_value`
Value normalize_compare_value(const Value& value);
/// `_semantic_attrs_for_egib_parcel_compare`
Value semantic_attrs_for_egib_parcel_compare(const Value& attrs);
/// `_semantic_attrs_for_modified_report`
Value semantic_attrs_for_modified_report(const Value& attrs,
                                         const std::set<std::string>* included_ignored_attrs = nullptr);
/// `_points_equal_in_order`
bool points_equal_in_order(const PointList& points_a, const PointList& points_b, double tolerance = 0.001);
/// `_points_equal_as_ring`
bool points_equal_as_ring(const PointList& points_a, const PointList& points_b, double tolerance = 0.001);
/// `_points_equal_for_modified_report`
bool points_equal_for_modified_report(const Entity& ent, const PointList& points_a,
                                      const PointList& points_b);
/// `_parcel_geometry_changed`
bool parcel_geometry_changed(const Entity& ent);
/// `_has_material_egib_parcel_change`
bool has_material_egib_parcel_change(const Entity& ent);
/// `_is_auto_only_egib_parcel_modification`
bool is_auto_only_egib_parcel_modification(const Entity& ent);

// --- two-line elevation labels (elevation_labels.cpp) --------------------------------------------

/// `_ges_rzedna_presentation_name`
std::string ges_rzedna_presentation_name(const Value& attrs);
/// `_rzedna_text_width`
double rzedna_text_width(const std::string& text, double height);
/// `_apply_ges_rzedna_pair_label`
void apply_ges_rzedna_pair_label(GMLObject& gml_obj, const Entity& label, const Value& attrs);

// --- presentation changes (presentation_changes.cpp) ---------------------------------------------

/// `_source_presentation_change_flags`: the PresentationChangeFlags map, or nothing.
std::optional<Value> source_presentation_change_flags(const Entity& ent);
/// `_presentation_derived_inputs_changed`
bool presentation_derived_inputs_changed(std::string_view code, const Value& current_attrs,
                                         const Value& original_attrs);

// --- change reports (change_reports.cpp) -----------------------------------------------------------

/// `_format_modified_report_label`
std::string format_modified_report_label(const Entity& ent);
/// `_can_suppress_noop_modified_entity`
bool can_suppress_noop_modified_entity(const Entity& ent);
/// `_is_noop_modified_entity`
bool is_noop_modified_entity(const Entity& ent);


// === geometry, slope tops and label matching ===================================

// --- planar primitives, continued (primitives.cpp) -----------------------------------

/// `_point_to_segment_distance_sq`
double point_to_segment_distance_sq(const Point& point, const Point& start, const Point& end);
/// `_point_to_path_distance_sq`: positive infinity for an empty path.
double point_to_path_distance_sq(const Point& point, const PointList& points, bool closed = false);
/// `_has_nonzero_bulges`
bool has_nonzero_bulges(const Entity& ent);
/// `_dxf_xy_to_gml_ne`
Point dxf_xy_to_gml_ne(const Point& point);
/// `_dxf_xy_to_gml_ne` of a loosely typed point: kal::ValueError unless it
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
/// `_insert_points_into_ring`: kal::IndexError for a segment index outside
/// the open ring (nothing is changed then).
PointList insert_points_into_ring(const PointList& points, const std::vector<RingInsert>& inserts,
                                  double tolerance = 0.05);

// --- curve segments from bulged polylines (curve_segments.cpp) ------------------------------

using GeometryType = kal::host::register_features::GeometryType;
/// `_bulge_midpoint_xy`
Point bulge_midpoint_xy(const Point& start, const Point& end, double bulge);
/// `_segments_from_current_polyline`: a list of segment maps (`type`,
/// `interpolation`, `numArc` for an arc, `coords` northing first).
Value segments_from_current_polyline(const PointList& points, const std::vector<double>& bulges,
                                     bool is_closed);
/// `_should_rebuild_geometry_segments`; `source_points` absent when none were given.
bool should_rebuild_geometry_segments(const Entity& ent, std::string_view status, GeometryType geom_type,
                                      const std::optional<PointList>& source_points,
                                      const PointList& current_points, const Value& attrs_source);
/// `_refresh_geometry_segments_from_entity`
void refresh_geometry_segments_from_entity(GMLObject& gml_obj, const Entity& ent, GeometryType geom_type,
                                           const PointList& current_points);

// --- label eligibility, match info, scoring and pre-assignment (label_matching.cpp) ----------

/// LabelMatchInfo: what the matching knows of one exported object.
struct LabelMatchInfo {
    /// The object's entity, held by identity.
    EntityPtr ent;
    /// The entity's `gml_code` as stored.
    std::string code;
    /// The points of the object's geometry, drawing axes.
    PointList src_pts;
    GeometryType geom_type = GeometryType::POINT;
    /// The stored `label_position`, northing first.
    std::optional<Point> stored_label_ne;
    std::string expected_label_text;
    /// {code, expected_label_text}: the record the text rules read.
    Value text_probe() const;
};
/// LabelMatchScore: compared element by element, the smaller the better.
using LabelMatchScore = std::array<double, 4>;
/// LabelMatchItem: one object of a batch.
struct LabelMatchItem {
    EntityPtr ent;
    std::optional<PointList> source_points;
    std::optional<Value> source_attrs;
};
/// The label assignment map: object entity (by identity) to its label.
using LabelAssignment = std::unordered_map<const Entity*, EntityPtr>;

/// Whether `local_id` occurs in `reference` bounded by "_" or the ends of
/// the text (a lokalnyId may hold "_" itself); never for an empty id.
bool local_id_occurs_in_reference(std::string_view reference, std::string_view local_id);
/// `_label_can_represent_exported_entity`
bool label_can_represent_exported_entity(const LabelMatchInfo& info, const Entity& lbl);
/// `_unlinked_label_matches_current_object`
bool unlinked_label_matches_current_object(const LabelMatchInfo& info, const Entity& lbl);
/// `_label_entity_rotation_internal`
std::optional<double> label_entity_rotation_internal(const Entity& label_entity);
/// `_entity_parent_gml_id_for_label`
std::string entity_parent_gml_id_for_label(const Entity& ent);
/// `_ensure_label_parent_link`: replaces the label's attribute map.
void ensure_label_parent_link(const Entity& ent, Entity& label_entity);
/// `_prepare_label_match_info`
std::optional<LabelMatchInfo> prepare_label_match_info(const EntityPtr& ent,
                                                       const std::optional<PointList>& source_points = std::nullopt,
                                                       const std::optional<Value>& source_attrs = std::nullopt);
/// `_compute_label_match_score`: nothing when the label cannot stand for the object.
std::optional<LabelMatchScore> compute_label_match_score(const LabelMatchInfo& info, const Entity& lbl,
                                                         bool exact_text_only = false);
/// `_match_current_label_entity`: null when no label fits.
EntityPtr match_current_label_entity(const EntityPtr& ent, const EntityList& label_entities,
                                     const PointList& src_pts, GeometryType geom_type,
                                     const Value& stored_label_ne = Value(),
                                     const std::string& expected_label_text = "");
/// `_assign_label_group_greedy`
LabelAssignment assign_label_group_greedy(const std::vector<const LabelMatchInfo*>& infos,
                                          const EntityList& labels, bool exact_text_only = false);
/// `_preassign_current_label_entities`
LabelAssignment preassign_current_label_entities(const std::vector<LabelMatchItem>& items,
                                                 const EntityList& label_entities);

// --- label presentation changes (label_presentation.cpp) ------------------------------------

/// `_label_presentation_differs_from_entity`
bool label_presentation_differs_from_entity(const Entity& ent, const Entity& label_entity,
                                            double position_tolerance = 0.02, double rotation_tolerance = 1e-06);
/// `_has_non_presentation_modified_change`
bool has_non_presentation_modified_change(const Entity& ent);
/// `_label_entity_has_explicit_change`
bool label_entity_has_explicit_change(const Entity& label_entity);
/// `_history_entry_changes_label_presentation`
bool history_entry_changes_label_presentation(const Value& entry);
/// `_should_promote_presentation_label_change`
bool should_promote_presentation_label_change(const Entity& ent, const Entity& label_entity);
/// `deleted_source_label_ids`: (register key, parent lokalnyId) -> source label ids.
using DeletedSourceLabelIds = std::map<std::pair<std::string, std::string>, std::set<std::string>>;
/// `_deleted_source_label_ids_by_parent`
DeletedSourceLabelIds deleted_source_label_ids_by_parent(const EntityList& entities);
/// `label_entities_by_baza`: register key -> its labels, in the order of the keys given.
using LabelMap = std::vector<std::pair<std::string, EntityList>>;
/// `_apply_presentation_label_changes_for_export`: the objects marked, in entity order.
EntityList apply_presentation_label_changes_for_export(const EntityList& entities,
                                                       const std::set<std::string>& selected_bazy,
                                                       const LabelMap& label_entities_by_baza);

// --- label collection and orphan relinking (label_collection.cpp) ----------------------------

/// `_collect_label_entities_by_baza`
LabelMap collect_label_entities_by_baza(const EntityList& entities, const std::vector<std::string>& bazy);
using LabelMapPtr = std::shared_ptr<const LabelMap>;
/// `_relink_orphan_copied_labels`: the given map itself when the drawing
/// has no new object, else a new map.
LabelMapPtr relink_orphan_copied_labels(const EntityList& entities, const LabelMapPtr& label_entities_by_baza);

// --- split closed originals and their labels (split_originals.cpp) ---------------------------

/// Status overrides: entity (by identity) -> the status that replaces its own.
using StatusOverrides = std::unordered_map<const Entity*, std::string>;
/// `_path_length_xy`
double path_length_xy(const PointList& points);
/// `_fragment_lies_on_source_path`
bool fragment_lies_on_source_path(const PointList& fragment_points, const PointList& source_points,
                                  double tolerance = 0.15);
/// `_looks_like_split_closed_original`
bool looks_like_split_closed_original(const Entity& ent, const EntityList& all_entities);
/// `_relink_split_original_labels`: the labels in their order, a re-linked
/// one as a new entity with a new attribute map.
EntityList relink_split_original_labels(const EntityList& entities, const EntityList& label_entities,
                                        const StatusOverrides* status_overrides = nullptr);

// --- slope tops (slope_tops.cpp) ---------------------------------------------------------------

/// `_directed_boundary_arc_xy`: empty when the slope-tick module cannot say.
PointList directed_boundary_arc_xy(const PointList& points, const Point& start, const Point& end);
/// `_score_tick_origins_against_arc`
double score_tick_origins_against_arc(const PointList& tick_origins, const PointList& arc);
/// `_ticks_clearly_on_swapped_arc`
bool ticks_clearly_on_swapped_arc(const PointList& tick_origins, const PointList& forward_arc,
                                  const PointList& swapped_arc);
/// `_modified_skarpa_top_was_redefined`: kal::ImportError when the slope-tick
/// module or one of its names is missing.
bool modified_skarpa_top_was_redefined(const Entity& ent, const PointList& ring, const Point& pgs, const Point& kgs);
/// `_ensure_skarpa_top_attrs_from_decorations`
void ensure_skarpa_top_attrs_from_decorations(const EntityList& entities);
/// `_skarpa_top_vertex_warnings`: kal::ImportError when the slope-tick module
/// or one of its names is missing, even for an empty list.
std::vector<std::string> skarpa_top_vertex_warnings(const EntityList& entities);

// --- parcel selection and area recalculation ------------------------------------------
// (pre_export.cpp, parcel_boundary.cpp, subject_parcels.cpp, parcel_choices.cpp,
// parcel_areas.cpp, land_use.cpp, land_use_reports.cpp)

using LandUseAreaMap = kal::host::landuse_areas::LandUseAreaMap;
using LandUseKey = kal::host::landuse_areas::LandUseKey;

/// `_append_modified_change_reports`: the change line of every really modified
/// object whose no-op modifications are suppressed, and one warning naming
/// the modifications that change nothing.
void append_modified_change_reports(
    Value& stats, const std::vector<std::pair<std::string, EntityList>>& export_entities);

/// `_parcel_boundary_rings`: the exterior (current points, else the register
/// points; kept whatever its length) and the holes of three or more vertices.
std::vector<PointList> parcel_boundary_rings(const Entity& parcel);

/// The counting boundary points of one pass over an entity list (new or
/// modified, not a modification that changes nothing), gathered on the first
/// question into an R-tree, and the no-op verdict of each entity, made once.
class ParcelPass {
public:
    explicit ParcelPass(const EntityList& entities);
    ParcelPass(const ParcelPass&) = delete;
    ParcelPass& operator=(const ParcelPass&) = delete;
    ~ParcelPass();
    /// `_is_noop_modified_entity`, once per entity of the pass.
    bool is_noop(const Entity& ent);
    /// `_has_changed_boundary_point_on_parcel` with the pass's entities.
    bool has_changed_boundary_point_on(const Entity& parcel);
    const EntityList& entities() const noexcept { return m_entities; }

private:
    struct Index;
    const EntityList& m_entities;
    std::unordered_map<const Entity*, bool> m_noop;
    std::unique_ptr<Index> m_index;
};

/// `_has_changed_boundary_point_on_parcel`: a scan of all entities.
bool has_changed_boundary_point_on_parcel(const Entity& parcel, const EntityList& entities);
/// `_only_collinear_vertex_changes`: the current outline, its inserted vertices
/// left out, runs through the register vertices in their ring order, and every
/// inserted vertex lies within `tolerance` of the register edge it stands on.
bool only_collinear_vertex_changes(const Entity& ent, double tolerance = 0.001);
/// `_egib_parcel_modification_is_technical_only`
bool egib_parcel_modification_is_technical_only(const Entity& ent, const EntityList& entities);
bool egib_parcel_modification_is_technical_only(const Entity& ent, ParcelPass& pass);

/// `_is_subject_egib_parcel`
bool is_subject_egib_parcel(const Entity& ent, const SubjectSet& subjects);
/// `_ignore_neighbour_label_moves`
EntityList ignore_neighbour_label_moves(const EntityList& entities, const SubjectSet& subjects);
/// `_demote_technical_only_egib_parcels`
EntityList demote_technical_only_egib_parcels(const EntityList& entities,
                                              const EntityList& label_entities = {},
                                              const SubjectSet& subjects = std::nullopt);

/// `_mark_non_survey_egib_parcels_for_export`
EntityList mark_non_survey_egib_parcels_for_export(const EntityList& entities);
/// `_egib_parcel_public_id`
std::string egib_parcel_public_id(const Entity& ent);
/// `_non_survey_parcel_export_key`
std::string non_survey_parcel_export_key(const Entity& ent);
/// `_non_survey_parcel_display_label`
std::string non_survey_parcel_display_label(const Entity& ent);
/// `_egib_parcel_selection_state`: {"status", "selectable", "sort"}.
Value egib_parcel_selection_state(const Entity& ent);

/// `_klasouzytki_attr_to_map`
LandUseAreaMap klasouzytki_attr_to_map(const Value& items);
/// `_miejsca_klasouzytkow_dzialki`
std::optional<int> miejsca_klasouzytkow_dzialki(const Entity& ent);
/// `_format_klasouzytek_area_ha`
std::string format_klasouzytek_area_ha(double area, std::optional<int> miejsca);
/// `_klasouzytki_map_to_attr`
Value klasouzytki_map_to_attr(const LandUseAreaMap& values,
                              std::optional<int> miejsca = std::nullopt);
/// `_format_klasouzytki_map`
std::string format_klasouzytki_map(const LandUseAreaMap& values);

/// One contour in force: its polygon and its entity.
struct ContourPair {
    std::shared_ptr<const kal::geom::Geometry> polygon;
    EntityPtr entity;
};
struct ContourIndex;
/// `ContourSets`: land-use contours, then classification contours.  The
/// overlay of many parcels finds its candidate contours through an R-tree
/// of each list, built on the first overlay.
struct ContourSets {
    std::vector<ContourPair> uzytki;
    std::vector<ContourPair> klasy;
    mutable std::shared_ptr<ContourIndex> index;
};

/// `_egib_parcel_registered_area_ha`
double egib_parcel_registered_area_ha(const Entity& ent);
/// `_egib_parcel_geometric_area_ha`: nothing when the area cannot be had.
std::optional<double> egib_parcel_geometric_area_ha(const Entity& ent);
/// `_egib_source_state_view`
EntityPtr egib_source_state_view(const Entity& ent);
/// `_egib_contours_source_state`
ContourSets egib_contours_source_state(const EntityList& entities);
/// `_parcel_shape_changed`
bool parcel_shape_changed(const Entity& ent);

/// LandUseProposal (present only when the contours give rows).
struct LandUseProposal {
    LandUseAreaMap obecne_pole;
    std::string metoda;
    LandUseAreaMap nowe_pole;
};
/// `_krok_klasouzytkow_dzialki`
double krok_klasouzytkow_dzialki(const Entity& ent);
/// `_warianty_klasouzytkow_dzialki`
std::optional<LandUseProposal> warianty_klasouzytkow_dzialki(const Entity& ent,
                                                             const ContourSets& contours_now,
                                                             const ContourSets& contours_source,
                                                             bool ksztalt_zmieniony);

/// The text forms of the non-empty elements of a key collection.
std::unordered_set<std::string> key_texts(const Value& keys);

/// `_raportuj_reczne_klasouzytki_dzialek`
void raportuj_reczne_klasouzytki_dzialek(Value& stats, const EntityList& parcels);
/// `_ostrzez_suma_klasouzytkow_wobec_pola`
void ostrzez_suma_klasouzytkow_wobec_pola(Value& stats, const EntityList& parcels);

// --- values, polygons and contours used by the parcel selection ----------------------
// (parcel_attributes.cpp, entity_polygons.cpp, active_contours.cpp, landuse_overlay.cpp;
// synthetic_neighbours.cpp)

/// `_float_or_zero`
double float_or_zero(const Value& value);
/// `_format_area_ha`
std::string format_area_ha(double value);
/// `_pick_attr`: the first value that is neither null nor "", else "".
Value pick_attr(const Value& attrs, std::initializer_list<std::string_view> keys);
/// `_entity_is_egib_land_use`
bool entity_is_egib_land_use(const Entity& ent);
/// `_entity_is_egib_class_contour`
bool entity_is_egib_class_contour(const Entity& ent);
/// `_points_to_shapely_polygon`
std::optional<kal::geom::Geometry> points_to_shapely_polygon(const PointList& points,
                                                             const Value& interior_rings);
/// `_entity_to_shapely_polygon`
std::optional<kal::geom::Geometry> entity_to_shapely_polygon(const Entity& ent);
/// `_shapely_area_m2`
double shapely_area_m2(const kal::geom::Geometry* geom);

/// Run-time identities of entity objects (their serials): two copies of one
/// register object are two members.
using RuntimeIdSet = std::unordered_set<std::uint64_t>;
/// `_active_egib_contours`; the statuses are read through
/// `effective_entity_status_for_export` with the suppressed parcels.
ContourSets
active_egib_contours(const EntityList& all_entities, const EntityList& preferred_entities = {},
                     const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `_spatial_klasouzytki_for_parcel`: rows {"ofu", "ozu", "ozk", "_area_ha"}.
std::vector<Value> spatial_klasouzytki_for_parcel(const Entity& parcel,
                                                  const std::vector<ContourPair>& uzytki,
                                                  const std::vector<ContourPair>& klasy);

/// As spatial_klasouzytki_for_parcel over both lists of the sets, with the
/// same rows, the contours found through the sets' R-trees.
std::vector<Value> spatial_klasouzytki_for_parcel(const Entity& parcel,
                                                  const ContourSets& contours);

/// `_build_synthetic_modified_neighbors`
EntityList build_synthetic_modified_neighbors(const EntityList& changed_entities,
                                              const EntityList& all_entities);

} // namespace kal::sketchboard::delta_publisher::detail

// --- cadastral identities and building clusters ---------------------------------------------------
// (identities.cpp, building_clusters.cpp, building_choices.cpp, forced_context.cpp,
// building_adoption.cpp, cluster_augmentation.cpp; the neighbours' name they call in
// identifiers_least.cpp)

namespace kal::sketchboard::delta_publisher::detail {

/// Texts by which an href may name an entity, or taken from an href; each text
/// once, in the order found (the order carries no meaning).
using TokenSet = std::vector<std::string>;

/// The identity triple: object type, stripped lokalnyId (or "object:" and the
/// serial when it is empty), stripped wersjaId.
struct EgibIdentity {
    std::string object_type;
    std::string local_key;
    std::string version_id;

    friend bool operator==(const EgibIdentity&, const EgibIdentity&) = default;
};

struct EgibIdentityHash {
    std::size_t operator()(const EgibIdentity& identity) const noexcept {
        const std::hash<std::string> h;
        std::size_t seed = h(identity.object_type);
        seed ^= h(identity.local_key) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= h(identity.version_id) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

using IdentitySet = std::unordered_set<EgibIdentity, EgibIdentityHash>;

/// `_resolve_entity_export_przestrzen`
std::string resolve_entity_export_przestrzen(const Entity& ent, std::string_view default_przestrzen);

/// `_entity_object_type` without the copy: the table's own text, or a shared empty text.
const std::string& entity_object_type_ref(const Entity& ent);

/// `_effective_entity_status_for_export`
std::string effective_entity_status_for_export(const Entity& ent,
                                               const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `_strip_href`
std::string strip_href(const Value& value);
/// `_egib_entity_original_gml_id`
std::string egib_entity_original_gml_id(const Entity& ent);
/// `_egib_entity_ref_tokens`
TokenSet egib_entity_ref_tokens(const Entity& ent);
/// `_egib_href_match_tokens`
TokenSet egib_href_match_tokens(const Value& value);
/// `_egib_entity_identity`
EgibIdentity egib_entity_identity(const Entity& ent);
/// `_egib_building_ref_value`
std::string egib_building_ref_value(const Entity& ent);
/// `_egib_building_identifier`
std::string egib_building_identifier(const Entity& ent);

/// Neither a decoration nor a "TEXT"/"MTEXT" entity.
bool is_cluster_qualifying_entity(const Entity& ent);

/// One pair of `building_entries`.
struct BuildingEntry {
    std::string key;
    EntityPtr building;
};

/// The envelope grid over the outlines of a building list (building_clusters.cpp).
class BuildingGeometryIndex;

/// `building_entries`: the (key, building) pairs in list order.  The envelope
/// grid that the geometric fallback uses is made from the buildings' points
/// at the first lookup and kept with the list (every copy shares it); adding
/// an entry drops it.
class BuildingEntries {
public:
    BuildingEntries() = default;
    explicit BuildingEntries(std::vector<BuildingEntry> items) : m_items(std::move(items)) {}

    const std::vector<BuildingEntry>& items() const noexcept { return m_items; }
    std::size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    void push_back(BuildingEntry entry) {
        m_items.push_back(std::move(entry));
        m_index.reset();
    }
    /// The envelope grid (made on first use).
    const BuildingGeometryIndex& geometry_index() const;
    /// Whether lookups go through the grid (false for short lists, whose plain walk is as fast).
    bool uses_geometry_grid() const;

private:
    std::vector<BuildingEntry> m_items;
    mutable std::shared_ptr<const BuildingGeometryIndex> m_index;
};

/// Hashes texts and views alike, so that a token map is searched without copying the token.
struct TokenHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

/// Reference token -> building key.
using TokenKeyMap = std::unordered_map<std::string, std::string, TokenHash, std::equal_to<>>;

/// `BuildingClusterContext`: the map of its two entries; an entry that is
/// missing is nullopt, and a context with neither is the empty map.
struct BuildingClusterContext {
    std::optional<BuildingEntries> building_entries;
    std::optional<TokenKeyMap> building_key_by_token;

    bool empty() const noexcept { return !building_entries && !building_key_by_token; }
};

/// Building key -> members in list order; keys in the order of their first members.
using ClusterMap = std::vector<std::pair<std::string, EntityList>>;

/// `_egib_building_cluster_context`
BuildingClusterContext egib_building_cluster_context(const EntityList& all_entities);
/// The context over every building with a lokalnyId, decorations and texts
/// included (the building index of the cluster augmentation).
BuildingClusterContext egib_building_index(const EntityList& all_entities);
/// egib_building_index, keeping the reference tokens of each entry, in entry
/// order, and the object type of each entity, in list order.
BuildingClusterContext egib_building_index(const EntityList& all_entities, std::vector<TokenSet>& entry_tokens,
                                           std::vector<const std::string*>& types);
/// The building key of each entry of a context from its tokens, in entry order.
std::vector<std::string> entry_building_keys(const BuildingClusterContext& context,
                                             const std::vector<TokenSet>& entry_tokens);
/// `_egib_building_clusters_by_key`
ClusterMap egib_building_clusters_by_key(const EntityList& all_entities,
                                         const BuildingClusterContext* context = nullptr);
/// `_egib_building_cluster_key_for_entity`
std::string egib_building_cluster_key_for_entity(const Entity& ent,
                                                 const BuildingClusterContext* context = nullptr);
/// `_egib_building_key_for_entity`
std::string egib_building_key_for_entity(const Entity& ent, const TokenKeyMap& building_key_by_token,
                                         const BuildingEntries& building_entries);
/// `_infer_egib_building_key_by_geometry` (through the envelope grid).
std::string infer_egib_building_key_by_geometry(const Entity& ent, const BuildingEntries& building_entries);
/// The same answer by walking every entry (the plain form the grid must agree with).
std::string infer_egib_building_key_by_scan(const Entity& ent, const std::vector<BuildingEntry>& building_entries);
/// `_min_vertex_distance`
std::optional<double> min_vertex_distance(const PointList& points_a, const PointList& points_b);

/// `_egib_building_cluster_state_info`: a map of `status`, `detail`,
/// `default_checked`, `selectable`, `sort`.
Value egib_building_cluster_state_info(const EntityList& entities);
/// `_egib_building_cluster_display_label`
std::string egib_building_cluster_display_label(const EntityList& entities);

/// `_is_entity_in_forced_egib_building_cluster`; the keys are a set, list or
/// tuple, or null for none.
bool is_entity_in_forced_egib_building_cluster(const Entity& ent, const BuildingClusterContext* context,
                                               const Value& force_building_keys);
/// `_forced_egib_building_cluster_entities`
EntityList forced_egib_building_cluster_entities(const EntityList& all_entities, const Value& force_building_keys,
                                                 const EntityList& already_included = {},
                                                 const BuildingClusterContext* context = nullptr);
/// `_forced_egib_parcel_entities`
EntityList forced_egib_parcel_entities(const EntityList& all_entities, const Value& force_parcel_keys,
                                       const EntityList& already_included = {});
/// `_selected_egib_parcels_for_spatial_context`
EntityList selected_egib_parcels_for_spatial_context(const EntityList& all_entities,
                                                     const Value& force_parcel_keys);
/// `_clone_as_supporting`
EntityPtr clone_as_supporting(const Entity& ent);

/// `_adopt_egib_existing_building_histories`: the new list and the number of
/// adopted buildings; kal::ValueError for an unconfirmed repetition.
std::pair<EntityList, std::int64_t> adopt_egib_existing_building_histories(const EntityList& export_entities,
                                                                         const EntityList& all_entities);
/// `_clone_building_as_existing_modification`
EntityPtr clone_building_as_existing_modification(const Entity& ent, const Entity& source);

/// `_augment_egib_building_clusters`
EntityList augment_egib_building_clusters(const EntityList& export_entities, const EntityList& all_entities);

} // namespace kal::sketchboard::delta_publisher::detail

// --- source snapshot hydration (snapshot_hydration.cpp) -------------------------------------------

namespace kal::xml {
class Element;
}

namespace kal::sketchboard::delta_publisher::detail {

/// What a hydration did: the entities that received a snapshot, and the
/// failure message ("" on success, with `restored` 0 otherwise).
struct HydrationResult {
    std::int64_t restored = 0;
    std::string message;
};

/// `_hydrate_source_snapshots_from_gml`: gives every register entity that
/// lacks one the snapshot of its source feature from the base GML, read with
/// the hardened parser in a streamed pass (and a second one only for
/// presentations met before the feature they show).  Nothing is changed
/// unless the whole file reads.
HydrationResult hydrate_source_snapshots_from_gml(const EntityList& entities, const std::string& source_gml_path);

/// The map at its exact size: a copy of its live entries without the
/// spare room its growth left (any other value as it is).  For maps that
/// are done growing and live as long as the export.
Value exact_size_map(Value map);

/// `_first_descendant_text_by_local_name`: the stripped text directly inside
/// the first element (itself first, then its descendants in document order)
/// of that local name; "" without one.
std::string first_descendant_text_by_local_name(const kal::xml::Element& elem, std::string_view name);

} // namespace kal::sketchboard::delta_publisher::detail

// --- versioned object builder -------------------------------------------------------------
// (gml_object_builder.cpp, gml_object_geometry.cpp, source_snapshots.cpp,
// egib_versioned_set.cpp, carry_forward.cpp; the derived versions it calls in
// synthetic_contours.cpp, supporting_points.cpp, historical_objects.cpp)

namespace kal::xml {
class Document;
class Element;
} // namespace kal::xml

namespace kal::sketchboard::delta_publisher::detail {

using GMLObjectPtr = kal::host::register_features::GMLObjectPtr;

/// What one reading of a source feature snapshot gives: the root's local
/// name and gml:id, and, when the reader asked to keep it, the tree.
/// `parsed` is false for a text the hardened parser refuses (or no text):
/// such a snapshot counts as missing.
struct ParsedSnapshot {
    bool parsed = false;
    std::string root_local_name;
    std::string root_gml_id;
    std::shared_ptr<const kal::xml::Document> document;
};

/// The snapshot readings of one export.  While it lives it is this thread's
/// scope: every snapshot text (by the identity of its shared payload) is
/// parsed at most once, and a tree kept for a modified object is handed to
/// the carry-forward of that object.  Without a scope every call parses.
class SnapshotReadings {
public:
    SnapshotReadings();
    SnapshotReadings(const SnapshotReadings&) = delete;
    SnapshotReadings& operator=(const SnapshotReadings&) = delete;
    ~SnapshotReadings();

    /// This thread's scope, or null.
    static SnapshotReadings* active();
    /// How many texts were parsed through this scope.
    std::size_t parse_count() const noexcept { return m_parse_count; }

    struct Entry;

private:
    friend std::shared_ptr<const ParsedSnapshot> read_source_snapshot(const Value& text, bool keep_tree);
    friend void forget_source_snapshot_tree(const Value& text);
    SnapshotReadings* m_previous;
    std::unordered_map<const void*, std::shared_ptr<Entry>> m_entries;
    std::size_t m_parse_count = 0;
};

/// Reads a snapshot value with the one hardened parser: the text (a text
/// value; any other value gives an unparsed reading), parsed once per scope.
/// With `keep_tree` the tree stays available until forgotten.
std::shared_ptr<const ParsedSnapshot> read_source_snapshot(const Value& text, bool keep_tree);
/// Drops the kept tree of a snapshot of the active scope (its identifiers stay known).
void forget_source_snapshot_tree(const Value& text);

/// The named parameters of `_entity_to_gml_object`, with their defaults.
struct EntityToGmlOptions {
    std::optional<PointList> source_points;
    std::optional<Value> source_attrs;
    std::optional<std::string> status_override;
    bool historical_close_object = false;
    EntityPtr matched_label_entity;
    bool skip_label_auto_match = false;
    bool build_baseline = true;
};

/// `_entity_to_gml_object`: the register object of one drawing entity, or
/// null when the entity gives none.  kal::ValueError for a missing
/// przestrzenNazw or a working point that is not a pair.  For a new object
/// the entity's `gml_local_id` receives the identifier; a label found by
/// matching leaves `label_entities`.
GMLObjectPtr entity_to_gml_object(const EntityPtr& ent, EntityList& label_entities,
                                  const std::string& default_przestrzen = "",
                                  const std::string& export_timestamp = "",
                                  const EntityToGmlOptions& options = {});

/// `_build_carry_baseline`: the object of the entity's state at import, or
/// null (no snapshot, or a conversion that failed).
GMLObjectPtr build_carry_baseline(const EntityPtr& ent, const std::string& default_przestrzen,
                                  const std::string& export_timestamp,
                                  const std::optional<PointList>& source_points, const std::string& status,
                                  const KeySet* current_attr_keys = nullptr);

/// The refusals for objects of the selected registers, active in the
/// drawing, whose further source surfaces (drawn as member entities of the
/// object's own entity) were moved, reshaped or removed: one message per
/// object, naming it; none when every member shows its part as imported.
/// An EGiB object whose further surfaces have no member entity at all (a
/// drawing imported before they were drawn) is not refused: `warnings`, when
/// given, gets one line naming it, its further parts staying as the source
/// holds them.
std::vector<std::string> edited_multipart_member_refusals(const EntityList& entities,
                                                          const std::set<std::string>& selected_bazy,
                                                          std::vector<std::string>* warnings = nullptr);
/// `_contour_geometry_changed`
bool contour_geometry_changed(const Entity& ent, const PointList& current_points, const Value& current_attrs);

/// The object held by a field that carries a register object (`_carry_baseline`), or null.
GMLObjectPtr object_field(const GMLObject& obj, std::string_view name);
/// A value carrying a register object, for such a field.
Value object_value(const GMLObjectPtr& obj);

/// The parts of the conversion that give the object its geometry and
/// presentation (gml_object_geometry.cpp).  `Conversion` is the state of one
/// conversion, passed from step to step.
struct Conversion {
    EntityPtr ent;
    const EntityToGmlOptions* options = nullptr;
    std::string status;
    std::string lookup_code;
    std::string object_type;
    std::string baza;
    PointList working_points;
    /// The export attribute copy.
    Value copy;
    /// The attribute source (`source_attrs`, else the entity's attributes).
    Value attrs_source;
    std::string source_gml_id;
    GeometryType geometry_type = GeometryType::POINT;
    bool multipoint = false;
    kal::host::register_features::CoordinateList coordinates;
    std::string default_przestrzen;
    std::string przestrzen;
    std::string timestamp;
    /// The justification stored in the attributes: the fallback of a label entity.
    std::optional<std::int64_t> stored_justification;
};

/// Geometry kind and coordinates: sets the geometry type, the multipoint
/// mark, the cleaned working points and the coordinates.  kal::ValueError for
/// a working point that is not a pair.
void derive_geometry(Conversion& c);
/// The multipoint wrapper and the coordinate precision.
void apply_wrapper_and_precision(const Conversion& c, GMLObject& obj);
/// Interior rings, multi-part members, curve segments and the directional polyline.
void apply_rings_parts_and_direction(const Conversion& c, GMLObject& obj);
/// Label values stored in the attributes.
void apply_stored_label_values(Conversion& c, GMLObject& obj);
/// Slope tops.
void apply_slope_tops(const Conversion& c, GMLObject& obj);
/// The label entity, the elevation-point pair label and the EGiB defaults.
void apply_label_entity(const Conversion& c, GMLObject& obj, EntityList& label_entities);
/// The carry-forward inputs of a modified object.
void apply_carry_forward_inputs(const Conversion& c, GMLObject& obj);

// --- the EGiB versioned object set (egib_versioned_set.cpp) ----------------------------

/// The named parameters of `_build_egib_versioned_objects`, with their defaults.
struct EgibVersionedOptions {
    const RuntimeIdSet* suppressed_parcel_ids = nullptr;
    bool archive_modified = true;
    /// Collects the defects of the register file; null: such a defect is an error.
    std::vector<std::string>* source_defect_warnings = nullptr;
};

/// `_build_egib_versioned_objects`
std::vector<GMLObjectPtr> build_egib_versioned_objects(const EntityList& entities, const EntityList& all_entities,
                                                       const EntityList& label_entities,
                                                       const std::string& default_przestrzen,
                                                       const std::string& export_timestamp,
                                                       const EgibVersionedOptions& options = {});

// --- carry-forward of modified features (carry_forward.cpp) ----------------------------

/// `_carry_forward_member`: the gml:featureMember of a modified object with
/// the untouched parts of its source feature, or nothing (the writer then
/// builds the plain member).
std::optional<kal::xml::Element> carry_forward_member(const GMLObject& obj, std::string_view ns_prefix,
                                                      std::string_view srs_name);
/// `_borrow_missing_values`: the element names whose values went from `obj` into `baseline_obj`.
std::set<std::string> borrow_missing_values(GMLObject& baseline_obj, const GMLObject& obj);
/// `_carry_href_resolver`
std::string carry_href_resolver(const std::string& href, bool from_source,
                                const std::vector<std::pair<std::string, std::string>>& source_hrefs);

// --- derived versions called by the builder (synthetic_neighbours.cpp, synthetic_contours.cpp,
// supporting_points.cpp, historical_objects.cpp) ---

/// `_augment_changed_parcels_with_boundary_split_points`
EntityList augment_changed_parcels_with_boundary_split_points(const EntityList& changed_entities,
                                                              const EntityList& all_entities);
/// `_build_synthetic_modified_kontury`
EntityList build_synthetic_modified_kontury(const EntityList& changed_entities, const EntityList& all_entities);
/// `_collect_supporting_boundary_points`: the points and their status overrides.
std::pair<EntityList, StatusOverrides> collect_supporting_boundary_points(const EntityList& current_parcels,
                                                                          const EntityList& all_entities);
/// `_build_historical_object`
GMLObjectPtr build_historical_object(const EntityPtr& ent, const std::string& default_przestrzen,
                                     const std::string& export_timestamp, bool close_object);
/// `_apply_egib_version_link`
void apply_egib_version_link(GMLObject& obj, const Entity& ent, const std::string& default_przestrzen);

} // namespace kal::sketchboard::delta_publisher::detail

// --- identifier prediction, inheritance and contour effects ---------------------------------------
// (identifier_lists.cpp, predicted_ids.cpp, parcel_attributes.cpp, boundary_refs.cpp,
// split_parents.cpp, parent_relations.cpp, inheritance_choices.cpp, land_register_choices.cpp,
// active_contours.cpp, contour_affected.cpp, supporting_contours.cpp, landuse_rounding.cpp,
// landuse_overlay.cpp, relation_targets.cpp, building_relations.cpp)

namespace kal::sketchboard::delta_publisher::detail {

using GeometryPtr = std::shared_ptr<const kal::geom::Geometry>;
using GeometryList = std::vector<GeometryPtr>;

/// `_clean_id_list`
std::vector<std::string> clean_id_list(const Value& value);
/// `_append_unique_ids`
void append_unique_ids(std::vector<std::string>& target, const Value& values);

/// `_predict_entity_export_gml_id`; a "new" prediction may give the entity its lokalnyId.
std::string predict_entity_export_gml_id(Entity& ent, std::string_view default_przestrzen,
                                         std::string_view export_timestamp,
                                         const std::optional<std::string>& status_override = std::nullopt);
/// `_ensure_entity_local_id`
std::string ensure_entity_local_id(Entity& ent);
/// `_entity_area_ha`
double entity_area_ha(const Entity& ent);
/// `_scaled_klasouzytki_for_child`
Value scaled_klasouzytki_for_child(const Value& parent_kl, const Entity& child, const Entity& parent);
/// `_entity_is_egib_kontur`
bool entity_is_egib_kontur(const Entity& ent);

/// Point entity (by identity) -> the status that replaces its own.
using PointStatusOverrides = std::unordered_map<const Entity*, std::string>;
/// `_match_boundary_point_hrefs_for_entity`: kal::ValueError with the message
/// when a relation cannot be settled.
std::vector<std::string> match_boundary_point_hrefs_for_entity(const Entity& ent, const EntityList& point_entities,
                                                               std::string_view default_przestrzen,
                                                               std::string_view export_timestamp,
                                                               const PointStatusOverrides* point_status_overrides = nullptr,
                                                               std::vector<std::string>* source_defect_warnings = nullptr);

/// `_parcel_source_polygon`
std::optional<kal::geom::Geometry> parcel_source_polygon(const Entity& ent);
/// `_find_parent_parcels_for_child`
EntityList find_parent_parcels_for_child(const Entity& child, const EntityList& parents);
/// `_find_parent_parcel_for_child`
EntityPtr find_parent_parcel_for_child(const Entity& child, const EntityList& parents);
/// The register polygons of the possible parents, each built once, and an
/// R-tree over them: find_parent_parcels_for_child for many children.
class ParentIndex {
public:
    explicit ParentIndex(const EntityList& parents);
    ParentIndex(const ParentIndex&) = delete;
    ParentIndex& operator=(const ParentIndex&) = delete;
    ~ParentIndex();
    EntityList parents_of(const Entity& child) const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

/// `_source_relation_values`
std::vector<std::string> source_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names);
/// `_current_relation_values`
std::vector<std::string> current_relation_values(const Entity& ent, std::initializer_list<std::string_view> field_names);
/// `_unique_parent_relation_values`
std::vector<std::string> unique_parent_relation_values(const EntityList& parents,
                                                       std::initializer_list<std::string_view> field_names);
/// `_address_relation_label`
std::string address_relation_label(const std::string& ref, const EntityList& entities);
/// The address labels of one entity list: its entities by trimmed lokalnyId,
/// gathered once, giving address_relation_label's answer for each reference.
class AddressLabels {
public:
    explicit AddressLabels(const EntityList& entities);
    std::string label(const std::string& ref) const;

private:
    std::unordered_map<std::string, std::vector<const Entity*>> m_by_local_id;
};

/// The working list and children of the split-inheritance lists: the
/// entities (copied and hydrated when a path is given), the possible
/// parents and the new parcels, in list order.
struct SplitSelection {
    EntityList working;
    EntityList parents;
    EntityList children;
};
SplitSelection split_selection(const EntityList& entities, const std::string& source_gml_path);
/// The texts as a list value.
Value text_values(const std::vector<std::string>& texts);
/// The public ids of the parcels as a list value.
Value parent_ids(const EntityList& parents);
/// An ordered map of option value -> ids of the parents that carry it, each once.
class OptionParents {
public:
    /// The value gets an entry (with no parent) when it has none yet.
    void add(const std::string& value) {
        if (m_index.emplace(value, m_options.size()).second) {
            m_options.emplace_back(value, std::vector<std::string>{});
        }
    }
    void add(const std::string& value, const std::string& parent_id) {
        add(value);
        auto& ids = m_options[m_index.at(value)].second;
        if (std::find(ids.begin(), ids.end(), parent_id) == ids.end()) {
            ids.push_back(parent_id);
        }
    }
    std::size_t size() const noexcept { return m_options.size(); }
    const std::vector<std::pair<std::string, std::vector<std::string>>>& options() const noexcept {
        return m_options;
    }

private:
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<std::pair<std::string, std::vector<std::string>>> m_options;
};
/// The options as records {value_key: value, "parents": [...]}.
Value option_records(const OptionParents& options, const char* value_key);
/// One row of a split child's choice list: its key, id and label, the ids
/// of its parents, the options and the suggestion under their own keys, and
/// whether the choice is ambiguous.
Value split_choice_row(const Entity& child, const EntityList& parents, const char* options_key, Value options,
                       const char* suggestion_key, Value suggestion, bool ambiguous);

/// One effect record of a changed contour.
struct ContourEffect {
    EntityPtr entity;
    GeometryList polygons;
    bool whole_area = false;
};
/// `_semantic_attrs_for_egib_contour_compare`
Value semantic_attrs_for_egib_contour_compare(const Value& attrs);
/// `_contour_original_polygon`
std::optional<kal::geom::Geometry> contour_original_polygon(const Entity& ent);
/// `_contour_affects_whole_area`
bool contour_affects_whole_area(const Entity& ent);
/// `_combine_contour_effect_polygons`
GeometryList combine_contour_effect_polygons(const GeometryPtr& current_poly, const GeometryPtr& original_poly,
                                             bool whole_area);
/// `_changed_egib_contour_effects`
std::vector<ContourEffect> changed_egib_contour_effects(const EntityList& entities);

/// One parcel in force: the entity and its polygon.
struct ParcelPair {
    EntityPtr entity;
    GeometryPtr polygon;
};
/// One source parcel: the entity, its source polygon and its source href.
struct SourceParcel {
    EntityPtr entity;
    GeometryPtr polygon;
    std::string href;
};
/// `_active_egib_parcels`
std::vector<ParcelPair> active_egib_parcels(const EntityList& all_entities, const EntityList& preferred_entities = {},
                                            const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `_egib_parcel_relation_href`
std::string egib_parcel_relation_href(Entity& parcel, std::string_view default_przestrzen,
                                      std::string_view export_timestamp,
                                      const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `_egib_parcel_original_relation_href`
std::string egib_parcel_original_relation_href(const Entity& parcel);
/// `_original_egib_parcels`
std::vector<SourceParcel> original_egib_parcels(const EntityList& all_entities);

/// `_geometry_overlap_area_m2`
double geometry_overlap_area_m2(const kal::geom::Geometry* poly_a, const kal::geom::Geometry* poly_b);
/// `_contour_display_label`
std::string contour_display_label(const Entity& ent);
/// One affected-parcel record.
struct AffectedParcel {
    EntityPtr entity;
    std::string key;
    std::string id_dzialki;
    std::string label;
    std::string detail;
    std::vector<std::string> kontury;
    double overlap_m2 = 0.0;
};
/// `_contour_affected_egib_parcels`
std::vector<AffectedParcel> contour_affected_egib_parcels(const EntityList& entities);
/// `_selected_contour_affected_egib_parcels`
EntityList selected_contour_affected_egib_parcels(const EntityList& entities, const Value& force_parcel_keys);
/// `_promote_contour_affected_egib_parcels_for_export`
EntityList promote_contour_affected_egib_parcels_for_export(const EntityList& entities, const Value& force_parcel_keys);

/// `_egib_supporting_contours_for_parcels`
EntityList egib_supporting_contours_for_parcels(const EntityList& all_entities, const EntityList& parcels,
                                                const EntityList* already_included = nullptr,
                                                double min_overlap_m2 = 0.5);

/// `_round_klasouzytki_to_target`
std::vector<Value> round_klasouzytki_to_target(const std::vector<Value>& raw_rows, double target_area_ha,
                                               std::optional<int> miejsca = std::nullopt);
/// `_refresh_egib_parcel_klasouzytki_from_spatial`
void refresh_egib_parcel_klasouzytki_from_spatial(const EntityList& parcels, const EntityList& all_entities,
                                                  const EntityList& preferred_entities = {},
                                                  const RuntimeIdSet* suppressed_parcel_ids = nullptr);

/// One parcel a building may stand on: the entity, its polygon and the href.
struct ParcelEntry {
    EntityPtr entity;
    GeometryPtr polygon;
    std::string href;
};
/// What the overlay of one building gives.
struct BuildingParcelRefs {
    std::vector<std::string> refs;
    std::vector<Value> details;
    std::vector<std::pair<double, std::string>> overlaps;
};
/// `_building_parcel_refs_from_overlaps`
BuildingParcelRefs building_parcel_refs_from_overlaps(const kal::geom::Geometry& building_poly,
                                                      const std::vector<ParcelEntry>& parcel_entries);
/// `_entity_source_relation_unfilled`
bool entity_source_relation_unfilled(const Entity& ent, const std::string& relation_name);
/// `_refresh_egib_building_parcel_refs_from_spatial`
void refresh_egib_building_parcel_refs_from_spatial(const EntityList& buildings, const EntityList& all_entities,
                                                    std::string_view default_przestrzen,
                                                    std::string_view export_timestamp,
                                                    const EntityList* preferred_entities = nullptr,
                                                    const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `_refresh_egib_spatial_relations`
void refresh_egib_spatial_relations(const EntityList& entities, const EntityList& all_entities,
                                    std::string_view default_przestrzen, std::string_view export_timestamp,
                                    const EntityList* preferred_entities = nullptr,
                                    bool include_parcel_klasouzytki = false, bool include_building_parcels = true,
                                    const RuntimeIdSet* suppressed_parcel_ids = nullptr);

} // namespace kal::sketchboard::delta_publisher::detail

// --- the versioned export driver and its register file writer ---------------------------
// (register_file_writer.cpp, export_*.cpp; the derived versions it calls
// that have no other form yet in derived_versions_least3.cpp)

namespace kal::sketchboard::delta_publisher::detail {

/// The named parameters of `_write_diff_gml`.
struct DiffWriteOptions {
    bool gesut_legacy_relations = false;
    /// (done, total, detail)
    std::function<void(int, int, const std::string&)> progress_callback;
    std::function<Value()> cancel_callback;
};
/// `_write_diff_gml`: the register file of the objects at `file_path`.
void write_diff_gml(const std::vector<GMLObjectPtr>& objects, const std::string& file_path,
                    GMLNamespace register_namespace, const std::string& srs_name, const std::string& tryb,
                    const DiffWriteOptions& options = {});
/// `_needs_minimal_prezentacja_graficzna`
bool needs_minimal_prezentacja_graficzna(const GMLObject& obj);
/// `_build_minimal_prezentacja_graficzna`
kal::xml::Element build_minimal_prezentacja_graficzna(const GMLObject& obj, std::string_view ns_prefix);
/// `_build_deleted_member`: kal::ValueError for a blank przestrzenNazw.
kal::xml::Element build_deleted_member(const GMLObject& obj, std::string_view ns_prefix);
/// `_source_href_form`: "hash", "bare" or "".
std::string source_href_form(const std::vector<GMLObjectPtr>& objects);
/// `_align_egib_href_form`: the number of references rewritten.
std::size_t align_egib_href_form(const kal::xml::Element& root, const std::vector<GMLObjectPtr>& objects);
/// `_copy_xsd_for_namespace`: copies the register's schema (the file the
/// schema service checks against) beside the published file under the name
/// its schema location gives, through a fresh file and a rename.  Nothing
/// when the register has no schema there; a failed copy gives its warning.
std::optional<std::string> copy_xsd_for_namespace(GMLNamespace register_namespace, const std::string& output_dir);

/// `_detect_epsg_from_entities`: the PL-2000 zone of the first entity that
/// decides, else 2180 when every point lies in PL-1992's extent; nothing
/// when no entity decides.
std::optional<int> detect_epsg_from_entities(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher::detail

// --- derived versions (gesut_parent_versions.cpp, utility_height_reconcile.cpp,
// elevation_context.cpp, contour_snapping.cpp, source_vertex_precision.cpp) ---------------------------

#include <tuple>

namespace kal::sketchboard::delta_publisher::detail {

/// `_gesut_parents_of_height`: the utility objects of `entities` that refer to
/// the elevation point (or that it names as its owners), in entities order.
EntityList gesut_parents_of_height(const Entity& height, const EntityList& entities);
/// `_drop_height_from_parent_relations`
void drop_height_from_parent_relations(Entity& parent, const Entity& height);
/// `_derive_gesut_parent_versions`: `export_gesut` is extended in place; the
/// parents that became derived versions, in the order added.
EntityList derive_gesut_parent_versions(EntityList& export_gesut, const EntityList& entities);
/// An identity key of the height relations: (namespace, lokalnyId).
using RzednaKey = std::pair<std::string, std::string>;
/// `_build_existing_rzedna_context`: the pair (`by_parent`, `by_local_id`),
/// the latter split into its identity keys and its bare lokalnyId keys.
struct RzednaContext {
    /// parent identity -> identities of its active elevation points, each once, in the order met
    std::map<RzednaKey, std::vector<RzednaKey>> by_parent;
    /// identity of every active elevation point -> its entity
    std::map<RzednaKey, EntityPtr> by_identity;
    /// lokalnyId held by exactly one active elevation point -> its entity
    std::map<std::string, EntityPtr> by_local_id;
};
/// kal::ValueError "GES_RZEDNA_DUPLICATE_ACTIVE_IDENTITY: ..." for two active
/// points of one identity.
RzednaContext build_existing_rzedna_context(const EntityList& entities);
/// `_snap_egib_contour_nodes_to_registry`: the number of contour vertices moved.
int snap_egib_contour_nodes_to_registry(const std::vector<GMLObjectPtr>& objects, const EntityList& egib_entities);
/// `_changed_domain_vertices`: (x, y) of new and modified BDOT500 and GESUT
/// geometry, interior rings and slope-top ends included.
std::set<Point> changed_domain_vertices(const EntityList& entities);
/// `_source_vertex_points`: the register's own vertices, in entity order.
PointList source_vertex_points(const EntityList& entities);
/// `_apply_source_vertex_precision`
void apply_source_vertex_precision(const std::vector<GMLObjectPtr>& objects, const Value& vertex_index,
                                   const std::optional<int>& coordinate_decimals = std::nullopt);
/// `_reconcile_gesut_rzedna_replacements`: (entities, warnings, errors).
std::tuple<EntityList, std::vector<std::string>, std::vector<std::string>>
reconcile_gesut_rzedna_replacements(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher::detail

// --- split children: inheritance and split relations ----------------------------------------------
// (split_children.cpp, split_relations.cpp)

namespace kal::sketchboard::delta_publisher::detail {

/// The choices of `_inherit_missing_egib_child_values`, given by name; each
/// holds its module marker (tested by identity) until a choice is given.
struct ChildChoices {
    Value address_assignment = tables().ADDRESS_ASSIGNMENT_MISSING;
    Value jrg2_assignment = tables().JRG2_ASSIGNMENT_MISSING;
    Value kw_assignment = tables().KW_ASSIGNMENT_MISSING;
    /// Conflicts are appended here; without a list they pass silently.
    std::vector<std::string>* errors = nullptr;
};
/// `_inherit_missing_egib_child_values`
void inherit_missing_egib_child_values(Entity& child, const EntityList& parents, const ChildChoices& choices = {});
/// `_infer_egib_split_relations`: the map child lokalnyId -> main parent
/// lokalnyId, in the order the children were linked; conflicts go to `errors`.
Value infer_egib_split_relations(const EntityList& entities, const Value& address_assignments = Value(),
                                 const Value& jrg2_assignments = Value(), const Value& kw_assignments = Value(),
                                 std::vector<std::string>* errors = nullptr);

} // namespace kal::sketchboard::delta_publisher::detail

// --- the standard register object set and the work origin (standard_objects.cpp, work_origin.cpp) ---

namespace kal::sketchboard::delta_publisher::detail {

/// `existing_rzedna_by_parent`: parent identity -> identities of its active elevation points.
using RzednaByParent = std::map<RzednaKey, std::vector<RzednaKey>>;
/// `existing_rzedna_by_local_id` as the standard set reads it: identity -> entity.
using RzednaByIdentity = std::map<RzednaKey, EntityPtr>;

/// The named parameters of `_build_standard_objects`.
struct StandardObjectsOptions {
    const RzednaByParent* existing_rzedna_by_parent = nullptr;
    const RzednaByIdentity* existing_rzedna_by_local_id = nullptr;
    bool zurovide_empty_building_parcel_refs = false;
    const StatusOverrides* status_overrides = nullptr;
    bool include_modified_history = false;
    const DeletedSourceLabelIds* deleted_source_label_ids = nullptr;
};
/// `_build_standard_objects`: per group, its history copy and its current
/// object; then the supporting elevation points in ascending identity order.
std::vector<GMLObjectPtr> build_standard_objects(const EntityList& entities, const EntityList& label_entities,
                                                 const std::string& default_przestrzen,
                                                 const std::string& export_timestamp,
                                                 const StandardObjectsOptions& options = {});
/// The group key of a point entity: (code, namespace, lokalnyId, version, own status).
using PointGroupKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;
/// `_point_duplicate_group_key`
std::optional<PointGroupKey> point_duplicate_group_key(const Entity& ent);
/// `_group_standard_export_entities`: the groups in the order they were opened.
std::vector<EntityList> group_standard_export_entities(const EntityList& entities);
/// `_group_point_coords_ne`: the distinct (northing, easting) of the group's first points.
kal::host::register_features::CoordinateList group_point_coords_ne(const EntityList& group,
                                                                   bool use_original = false);
/// `_apply_multipoint_group_geometry`: the same object.
GMLObjectPtr apply_multipoint_group_geometry(const GMLObjectPtr& gml_obj, const EntityList& group,
                                             bool use_original = false);
/// The lokalnyId that the register gives an object written with `written`:
/// the builder hyphenates an id of 32 letters and digits (8-4-4-4-12); any
/// other id is the register's own.
std::string register_local_id(const std::string& written);
/// `_existing_rzedna_ids_for_device`
std::vector<std::string> existing_rzedna_ids_for_device(const GMLObject& gml_obj,
                                                        const RzednaByParent* existing_by_parent = nullptr);

/// `_iso_survey_date`: YYYY-MM-DD, or "".
std::string iso_survey_date(const Value& value);
/// `_work_origin`: {numer_operatu, data_pomiaru, numery_nowych_obiektow}.
Value work_origin(const EntityList& entities, const std::string& numer_operatu = "",
                  const Value& data_pomiaru = Value(""));
/// `_geometry_changed_bdot_ids`: lokalnyId -> the modified BDOT500 entity whose geometry changed.
std::map<std::string, EntityPtr> geometry_changed_bdot_ids(const EntityList& entities);
/// `_apply_work_origin_to_changed_geometry`: kal::KeyError when `stats` has no "ostrzezenia"
/// and a warning is due; kal::AttributeError for an object without the three fields.
void apply_work_origin_to_changed_geometry(const std::vector<GMLObjectPtr>& objects, const EntityList& entities,
                                           const Value& origin, Value& stats);

} // namespace kal::sketchboard::delta_publisher::detail
