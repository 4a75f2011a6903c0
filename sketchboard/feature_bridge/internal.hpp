#pragma once

// What the module's load binds, shared by the module's sources.

#if !defined(KAL_INSIDE_FEATURE_BRIDGE) && !defined(KAL_INSIDE_WINDOW_CUTTER) &&                   \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_feature_bridge and its tests, kal_window_cutter, tools/ and bench/ only (docs/layout.md)"
#endif

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/intake_stamps/intake_stamps.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/feature_bridge/import_services.hpp"

namespace kal::sketchboard::feature_bridge::detail {

struct Bindings {
    bool has_shapely = false;
    int DEFAULT_DRAWING_SCALE = 0;
    std::function<int(long long)> normalize_drawing_scale;
    std::function<double(double, int)> scale_length_from_500;
    std::function<double(double, int)> scale_label_length_from_500;
    std::function<double(int)> symbol_scale_factor;
    // The modules the import driver calls on, as bound at load.
    std::shared_ptr<kal::host::intake_stamps::Api> intake_stamps;
    std::shared_ptr<kal::host::coordinate_rounding::Api> coordinate_rounding;
};

/// The bindings of the loaded module (loading it first).
const Bindings& bindings();

// The import driver: the deliverable's own services, bound at an importer's
// first use, and the ownership and text-profile tagging of one import.

/// The least conversion: one entity per object as the fixture builder of
/// the differential export makes it, no address or vertex pass.
std::shared_ptr<FeatureConversion> make_feature_conversion();
/// The label generation of register objects.
std::shared_ptr<LabelGeneration> make_label_generation();
/// The least planning import: refuses every planning file.
std::shared_ptr<PlanningImport> make_planning_import();

/// Source ownership and shared-text tagging of one import.
class SourceTagging {
public:
    /// Builds the source key map of the store (empty without one).  Throws
    /// kal::KeyError for a record that lacks a key the map needs.
    explicit SourceTagging(std::shared_ptr<const ImportSourceStore> store);

    /// gml:id -> record key.
    const std::map<std::string, std::string>& source_keys() const { return m_source_keys; }

    /// `tag_owners`: the owner keys (and group identity) of the object on the
    /// entity and its children.
    void tag_owners(kal::host::sheet_items::DxfEntity& entity,
                    const kal::host::register_features::GMLObject& obj) const;
    /// `tag_shared_text`: the text profile on TEXT and MTEXT entities and children.
    static void tag_shared_text(kal::host::sheet_items::DxfEntity& entity);

private:
    std::shared_ptr<const ImportSourceStore> m_store;
    std::map<std::string, std::string> m_source_keys;
};

/// Gives the entity a fresh attribute map: its own map (copied on its first
/// write, so no other holder sees the change), or an empty map when it has none.
kal::Value& fresh_attributes(kal::host::sheet_items::DxfEntity& entity);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Object codes, styles and the edge context ----

#include <cstddef>
#include <string>
// ---- Labels of register objects and elevation labels --------------------

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// The register field of that name, or None when the object has none.
kal::Value field_or_none(const kal::host::register_features::GMLObject& obj, std::string_view name);
/// The field as text: "" when absent or falsy, else its text form.
std::string field_text(const kal::host::register_features::GMLObject& obj, std::string_view name);
/// The object's `attributes` when it is a map, else an empty map.
const kal::Value& attribute_map(const kal::host::register_features::GMLObject& obj);
/// The first code point of a text, upper-cased ("" for "").
std::string first_upper(std::string_view text);
/// The structure code of a structure kind (`rodzaj_budowli`): "OT" and its
/// first two characters, "OTD" and its one character, or "OTDI".
std::string structure_code(const kal::host::register_features::GMLObject& obj);
/// Whether the value is the text `text` exactly.
inline bool is_text(const kal::Value& value, std::string_view text) {
    return value.is_str() && value.as_str() == text;
}
/// Whether the object's field is the text `text` exactly (absent: no).
inline bool field_is(const kal::host::register_features::GMLObject& obj, std::string_view name,
                     std::string_view text) {
    return is_text(field_or_none(obj, name), text);
}
/// Whether `text` contains `word` (case-sensitive).
inline bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

/// One segment in drawing axes.
struct EdgeSegment {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

/// The result of a nearest-segment search: the squared distance and the
/// segment's position in its list; `index` is npos when nothing was found.
struct NearestSegment {
    double distance2 = 0.0;
    std::size_t index = static_cast<std::size_t>(-1);
};

/// The squared distance from (cx, cy) to the segment, the segment's length
/// squared in `length2`.
double segment_distance2(const EdgeSegment& s, double cx, double cy, double& length2);

} // namespace kal::sketchboard::feature_bridge::detail

namespace kal::sketchboard::feature_bridge {

/// The segments of one code in their order and a uniform grid over them.  A
/// search answers exactly what a scan in list order answers: the least
/// squared distance, ties to the earlier segment; segments shorter than
/// 1e-6 (squared length below 1e-12) never answer.
class EdgeSegmentIndex {
public:
    void add(const detail::EdgeSegment& segment) { m_segments.push_back(segment); }
    /// Builds the grid; call once after the last add.
    void build();
    const std::vector<detail::EdgeSegment>& segments() const { return m_segments; }
    /// The nearest segment to the point (index npos when there is none).
    detail::NearestSegment nearest(double cx, double cy) const;

private:
    std::vector<detail::EdgeSegment> m_segments;
    double m_min_x = 0.0;
    double m_min_y = 0.0;
    double m_cell = 1.0;
    long long m_cols = 0;
    long long m_rows = 0;
    /// Cell -> segment indexes (ascending), row-major.
    std::vector<std::vector<std::size_t>> m_cells;
};

} // namespace kal::sketchboard::feature_bridge

// ---- Decorations of areas, lines and codes, as the conversion calls them ----

#include <memory>
#include <optional>

#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

using Points = std::vector<PointXY>;
using Bulges = std::vector<double>;

/// The length of the line through `points` (back to the first when `closed`),
/// for the count of the marks along it.
double marked_length(const Points& points, bool closed = false);

/// The decoration operations that the conversion calls: area fills, ticks,
/// inner outlines and symbols; linear decorations and overhead lines; the
/// decorations of single codes.  Each returns new entities of the
/// deliverable's generators; others can be bound in their place.
class DecorationServices {
public:
    virtual ~DecorationServices() = default;

    // Area fills and ticks.
    virtual EntityList convert_skarpa_ticks(GmlFileImporter&, const GMLObject&,
                                            const std::string& layer) const;
    virtual EntityList convert_wody_ticks(GmlFileImporter&, const GMLObject&,
                                          const std::string& layer, int color) const;
    virtual EntityList generate_inner_lines(GmlFileImporter&, const std::string& code,
                                            const Points&, const std::string& layer,
                                            int color) const;
    virtual EntityList generate_stair_fill_directed(GmlFileImporter&, const Points&,
                                                    const Points& direction,
                                                    const std::string& layer, int color) const;
    virtual EntityList generate_line_fill(GmlFileImporter&, const std::string& code, const Points&,
                                          const std::string& layer, int color) const;
    virtual EntityList generate_fill_symbols(GmlFileImporter&, const GMLObject&, const Points&,
                                             const std::string& layer, int color) const;

    // Linear decorations and overhead lines.
    virtual EntityList bdot_linear_decorations(GmlFileImporter&, const std::string& code,
                                               const Points&, const std::string& layer, int color,
                                               const Bulges& bulges, bool closed) const;
    virtual EntityList prepare_overhead_axis(GmlFileImporter&, DxfEntity& axis,
                                             const GMLObject&) const;

    // Decorations of single codes.
    virtual EntityList generate_sukl_decoration(GmlFileImporter&, const Points&,
                                                const std::string& layer, int color, bool open_ends,
                                                const Bulges& bulges) const;
    virtual EntityList generate_band_decorations(GmlFileImporter&, const std::string& code,
                                                 const Points&, const std::string& layer, int color,
                                                 bool is_closed, bool open_ends,
                                                 const Bulges& bulges) const;
    virtual EntityList generate_otda_squares(GmlFileImporter&, const Points&,
                                             const std::string& layer, int color) const;
    virtual EntityList generate_otdk_inner(GmlFileImporter&, const Points&,
                                           const std::string& layer, int color) const;
    virtual EntityList generate_otdn_polygon_hatches(GmlFileImporter&, const Points&,
                                                     const std::string& layer, int color,
                                                     const Points& direction) const;
    virtual EntityList generate_otdp_polygon_deco(GmlFileImporter&, const Points&,
                                                  const std::string& layer, int color) const;
    virtual EntityList generate_otdt_polygon_deco(GmlFileImporter&, const Points&,
                                                  const std::string& layer, int color) const;
    virtual EntityList generate_sport_fill_circles(GmlFileImporter&, const std::string& code,
                                                   const Points&, const std::string& layer,
                                                   int color) const;
};

/// The bound decoration operations (the base until others are bound).
const DecorationServices& decoration_services();
/// Binds other decoration operations (null: back to the base).
void set_decoration_services(std::shared_ptr<const DecorationServices> services);

/// A direction line of (northing, easting) pairs in drawing axes: items that
/// are not pairs of numbers are skipped; empty unless two points remain.
Points direction_ne_to_dxf(const kal::Value& value);

/// A new entity with the common drawing fields.
EntityPtr new_entity(const std::string& type, const std::string& layer, int color);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- The branches of the conversion by geometry kind ----

namespace kal::sketchboard::feature_bridge::detail {

/// The style of one object, looked up once before its entities are made.
struct ObjectStyle {
    std::string layer;
    int color = 7;
    int lineweight = 18;
    std::string linetype;
    std::string gml_code;
};

/// The entities of a line object.
EntityList convert_curve(GmlFileImporter& importer, const GMLObject& obj, const ObjectStyle& style,
                         const GmlFileImporter::DrawingGeometry& geometry);
/// The entities of an area object.
EntityList convert_polygon(GmlFileImporter& importer, const GMLObject& obj,
                           const ObjectStyle& style,
                           const GmlFileImporter::DrawingGeometry& geometry);
/// The entities of a point set drawn as an area-typed object.
EntityList convert_multipoint(GmlFileImporter& importer, const GMLObject& obj,
                              const ObjectStyle& style, const std::vector<PointXY>& points,
                              const ColorTable& gesut_colors);

/// A colour table of the register palettes (key to RGB triple); entries
/// that are not three numbers are no colour.
ColorTable colour_table(const kal::Value& table);

/// colour_table of the table last given, made anew only for another table:
/// the palettes are the same tables for every object of an import, and the
/// kept copy holds the table, so an equal address is the same unchanged one.
class ColourTableCache {
public:
    const ColorTable& of(const kal::Value& table);

private:
    std::optional<ColorTable> m_colours;
    kal::Value m_source;
};

/// Marks an entity as a decoration.
inline void mark_decoration(DxfEntity& entity) { entity.is_decoration = true; }
/// Appends every entity of `more` to `out`.
inline void append(EntityList& out, const EntityList& more) {
    out.insert(out.end(), more.begin(), more.end());
}

/// A pair list swapped from (northing, easting) to drawing axes;
/// kal::ValueError for an item that is not a pair.
std::vector<PointXY> swapped_pairs(const kal::Value& pairs);
/// A register pair (northing, easting) of two or more items as a drawing
/// point, when both read as numbers; nothing otherwise.
std::optional<PointXY> drawing_target(const kal::Value& reference);
/// A number pair of the first two items of a sequence of two or more items,
/// or nothing.
std::optional<PointXY> number_pair(const kal::Value& value);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Labels of register objects and elevation labels: the operations ----

namespace kal::sketchboard::feature_bridge::detail {

using kal::host::register_features::GMLObject;
using RegisterPoint = std::pair<std::optional<double>, std::optional<double>>;

// Label texts.
/// `generate_label_text`: the label text of the object, or None.
kal::Value generate_label_text(GmlFileImporter& importer, const GMLObject& obj);

// Placement.
struct LabelPlacement {
    std::optional<std::pair<double, double>> point;
    double rotation = 0.0;
    bool centred = false;
};
/// `usable_label_point`
bool usable_label_point(const std::optional<kal::Value>& point);
/// `resolve_label_position_rotation`
LabelPlacement resolve_label_position_rotation(GmlFileImporter& importer, const GMLObject& obj);
/// `coerce_label_justification`
std::optional<std::int64_t> coerce_label_justification(const std::optional<kal::Value>& value);
/// `_get_explicit_label_justification`
std::optional<std::int64_t> explicit_label_justification(const GMLObject& obj);

// Elevation measures.
/// `format_rzedna_label_value`: two decimals, or nothing.
std::optional<std::string> format_rzedna_label_value(const std::optional<kal::Value>& value);
/// `estimate_rzedna_text_width` (at 1:500).
double estimate_rzedna_text_width(const std::optional<std::string>& text);
/// `adjust_rzedna_top_center_by_just`
std::pair<double, double>
adjust_rzedna_top_center_by_just(double x_anchor, double y_anchor, const kal::Value& just,
                                 double max_width, double text_height, std::int64_t line_count,
                                 double center_spacing, double rotation_deg);
/// `build_reference_leader`
ServiceEntityList build_reference_leader(const std::pair<double, double>& bar_left,
                                         const std::pair<double, double>& bar_right,
                                         const std::optional<std::pair<double, double>>& target,
                                         const std::string& layer, int color,
                                         const std::string& gml_code);

// Entities.
/// `generate_ges_rzedna_labels`
ServiceEntityList generate_ges_rzedna_labels(GmlFileImporter& importer, const GMLObject& obj,
                                             const std::string& layer, int label_color,
                                             double text_height, const std::string& gml_code);
/// `_generate_labels`
ServiceEntityList generate_labels(GmlFileImporter& importer, const GMLObject& obj,
                                  const kal::Value& gesut_colors);
/// As above, with the colour table of the palette already made.
ServiceEntityList generate_labels(GmlFileImporter& importer, const GMLObject& obj,
                                  const ColorTable& gesut_colors);

/// The optional field read with its default: the field when the object has
/// it (None included), else `fallback`.
kal::Value field_or(const GMLObject& obj, std::string_view name, kal::Value fallback = {});
/// The object's attribute map, or an empty map when it is empty or no map.
const kal::Value& attribute_map(const GMLObject& obj);
/// A real from a number or a decimal text; ValueError for a text that is no
/// number, TypeError for another kind.
double real_reading(const kal::Value& value);

/// Registers this deliverable's converter for the differential export's
/// expected-label check (replacing a least one).
void register_delta_publisher_bridge();

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Area decorations: ticks, inner outlines, the inward offset, dot and
// stair fills, directed stair treads and area symbols ----

#include <functional>

#include "common/geom/geometry.hpp"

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

// ---- Sketch enrichment: the regenerations and decorations it calls beyond
// those of the conversion ----

namespace kal::sketchboard::feature_bridge::detail {

/// The operations of sketch enrichment that the conversion does not call:
/// the linear and profile regenerations of an entity, its overhead axis, the
/// gate and wicket arcs and the area symbols by code, from the deliverable's
/// generators; others can be bound in their place.
class SketchDecorationServices {
public:
    virtual ~SketchDecorationServices() = default;
    virtual EntityList regenerate_bdot_linear(GmlFileImporter&, DxfEntity& entity) const;
    virtual EntityList regenerate_linear_profile(GmlFileImporter&, DxfEntity& entity) const;
    virtual EntityList prepare_overhead_axis(GmlFileImporter&, DxfEntity& axis) const;
    virtual EntityList generate_gate_arcs(GmlFileImporter&, const Points&, const std::string& layer,
                                          int color) const;
    virtual EntityList generate_wicket_arc(GmlFileImporter&, const Points&,
                                           const std::string& layer, int color) const;
    virtual EntityList generate_fill_symbols_by_code(GmlFileImporter&, const std::string& code,
                                                     const Points&, const std::string& layer,
                                                     int color) const;
};

/// The bound sketch operations (the base until others are bound).
const SketchDecorationServices& sketch_decoration_services();
/// Binds other sketch operations (null: back to the base).
void set_sketch_decoration_services(std::shared_ptr<const SketchDecorationServices> services);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Linear marks of BDOT500 lines and their dispatch along straight and curved routes ----

#include <functional>

#include "host/arc_vertices/arc_vertices.hpp"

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

// ---- Bands along linear objects: edges, walls, screens, cable ducts ----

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

// ---- Small marks of single area codes ----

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

// ---- Block symbols and hatching of single area codes ----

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

// ---- The rebuilt presentation of a drawn or edited BDOT500 line ----

namespace kal::sketchboard::feature_bridge::detail {

/// `regenerate_bdot_linear`: the member lines stored at import and the
/// marks (or band) along every member, the entity's own line first; the
/// entity's line style is reset for its code.  Every result is a decoration
/// with the entity's code and its own copy of the attributes.
EntityList regenerate_bdot_linear(const GmlFileImporter& importer, DxfEntity& entity);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Class marks of overhead lines ----

namespace kal::sketchboard::feature_bridge::detail {

/// Every value of a map (or list), lower-cased and one after another, keys
/// left out, appended to `out`.
void render_values(const kal::Value& value, std::string& out);
/// The voltage class a rendered text names by word ("ww", "w", "s"), or "".
std::string voltage_from_words(const std::string& rendered);
/// The voltage class of an attribute map: its "typPrzewodu", else its
/// "typ_przewodu", else the words among its values.
std::string voltage_of_map(const kal::Value& attrs);

/// The source of an overhead line's class: its code, object type, attribute
/// map and its own `typ_przewodu` field (absent: no field).
struct OverheadClassSource {
    std::string gml_code;
    std::string object_type;
    kal::Value gml_attributes;
    std::optional<kal::Value> typ_przewodu;
    /// Every field's value, for the word search when only the field is there.
    kal::Value fields = kal::Value::map();
};

/// The class of an overhead line: "tele" for telecommunication, else
/// "ww", "w", "s" (letters or the register's words) or "n".
std::string overhead_line_class(const OverheadClassSource* source);

/// `generate_overhead_arrows`: the class marks of every segment, placed
/// from both ends towards its middle.
EntityList generate_overhead_arrows(const GmlFileImporter& importer, const Points& points,
                                    const std::string& layer, int color_aci,
                                    const OverheadClassSource* obj = nullptr);
/// `generate_overhead_chevrons`: groups of chevrons and circles along every
/// segment in the line's direction.
EntityList generate_overhead_chevrons(const GmlFileImporter& importer, const Points& points,
                                      const std::string& layer, int color_aci,
                                      const std::string& gml_code, const std::string& typ_przewodu);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Overhead line axes and their poles; the profile of a drawn utility line ----

namespace kal::sketchboard::feature_bridge::detail {

/// The text of a map's entry ("" when the entry is absent, none or empty,
/// or the value no map).
std::string map_entry_text(const kal::Value& map, const char* key);
/// `supp_pole_points`: the drawing points (easting, northing) of every
/// coordinate pair of the pole objects (code "SUPP", status other than "p")
/// among the candidates, in candidate order.
Points supp_pole_points(const GmlFileImporter& importer,
                        const std::vector<GMLObjectPtr>& candidates);
/// `overhead_scene_poles`: the pole entities of the importer's overhead
/// context valid at the axis's moment of the register history, the
/// context's own objects in its order.
EntityList overhead_scene_poles(const GmlFileImporter& importer, const DxfEntity& axis);
/// `prepare_overhead_axis`: lays the axis out by the host's span layout
/// between its poles (of the register objects with `obj`, of the overhead
/// context without), restyles it as a continuous axis and returns the span
/// symbols or the compact class marks as its decorations; nothing, and the
/// axis unchanged, when the layout names no overhead line type for it.
EntityList prepare_overhead_axis(GmlFileImporter& importer, DxfEntity& axis,
                                 const GMLObject* obj = nullptr);

/// One further curve member of a line as stored at import (`coords` and
/// `segments` in register axis order) in drawing axes: its points and bulges.
std::pair<Points, Bulges> curve_member_part(const kal::Value& member);
/// The curve parts of a line: the entity's own points and bulges, then each
/// further member of its attribute "_gml_curve_members" (from the second on,
/// as `curve_member_part` reads it) that has at least `min_member_points`.
std::vector<std::pair<Points, Bulges>> entity_curve_parts(const DxfEntity& entity,
                                                          const kal::Value& attributes,
                                                          std::size_t min_member_points = 0);
/// `regenerate_linear_profile`: the profile of a drawn or edited utility
/// line, curve by curve: a cable duct's axis and band, a pipe's edges at true
/// width or its plain line.  The entity takes the first curve's line weight
/// and axis flag; a true-width code records its line style.
EntityList regenerate_linear_profile(const GmlFileImporter& importer, DxfEntity& entity);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- Inner outlines and symbol fills of single area codes, as sketch
// enrichment and the conversion ask for them ----

namespace kal::sketchboard::feature_bridge::detail {

/// `generate_otdk_inner`: the area's outline moved 1.0 (1:500) inwards as
/// one closed polyline, or nothing when no inner ring can be made.
EntityList generate_otdk_inner(const GmlFileImporter& importer, const Points& dxf_points,
                               const std::string& layer, int color_aci);
/// `generate_fill_symbols_by_code`: the symbols of a fill code's blocks on
/// a staggered grid inside the outline (none for a code without a fill).
/// The symbol catalogue is bound at the call; its absence reaches the caller.
EntityList generate_fill_symbols_by_code(const GmlFileImporter& importer,
                                         const std::string& gml_code, const Points& dxf_points,
                                         const std::string& layer, int color_aci);
/// The decorations that sketch enrichment gives a closed area of the entity's
/// code (inner outlines, fills, symbols, the marks of single codes), stamped
/// with the code; the area's own style is set for the codes that have one.
EntityList sketched_area_decorations(GmlFileImporter& importer, DxfEntity& entity,
                                     const Points& points, const std::string& layer, int color,
                                     const kal::Value& attrs);

} // namespace kal::sketchboard::feature_bridge::detail

// ---- The validity periods of historical candidates, read once ----

namespace kal::sketchboard::feature_bridge::detail {

/// Whether the object's version, or the object itself, has ended (a
/// historical version of the register).
inline bool closed_version(const GMLObject& obj) {
    return !obj.koniec_wersja_obiekt.empty() || !obj.koniec_obiekt.empty();
}

/// The validity periods of a list of candidates, their dates read once: for
/// any object `valid_at` answers exactly as `_historical_edge_objects` over
/// that list does when every candidate is of the code set asked for (the
/// positions of the valid candidates in list order, and whether the answer
/// may be incomplete).  Absent candidates are passed over.
class HistoricalValidity {
public:
    explicit HistoricalValidity(const std::vector<GMLObjectPtr>& candidates);
    std::pair<std::vector<std::size_t>, bool> valid_at(const GMLObject& obj) const;

private:
    struct Period {
        enum class Kind { dated, undated, absent };
        Kind kind = Kind::dated;
        bool aware = false;
        bool has_end = false;
        std::int64_t start = 0;
        /// The earliest end (microseconds), when there is one.
        std::int64_t end = 0;
    };
    std::vector<Period> m_periods;
};

} // namespace kal::sketchboard::feature_bridge::detail
