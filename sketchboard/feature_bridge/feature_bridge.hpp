#pragma once

// feature_bridge: the road from register GML to drawing entities.  This far
// it holds the module's load (the host modules it binds), the importer
// object with its options, result fields and drawing-scale conversions, the
// import driver `import_gml` (with the conversion, label and planning
// services of import_services.hpp, bound at an importer's first use), and
// the two free operations the conversions share: the short label of a
// planned utility object and decimal half-to-even rounding of label values.
//
// Every entry point that needs the host loads the module first, so a host
// that lacks a required module gets kal::ImportError from the first call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "host/symbol_catalog/symbol_catalog.hpp"
#include "sketchboard/feature_bridge/import_services.hpp"
#include "sketchboard/feature_bridge/wfs_source.hpp"

namespace kal::sketchboard::feature_bridge {

/// The name under which the host loads the module.
inline constexpr const char* MODULE_NAME = "sketchboard.feature_bridge";

using DxfEntity = kal::host::sheet_items::DxfEntity;
using EntityPtr = kal::host::sheet_items::EntityPtr;
using EntityList = std::vector<EntityPtr>;
using GMLObjectPtr = kal::host::register_features::GMLObjectPtr;

/// Runs the module's initialisation: binds the host modules (kal::ImportError
/// naming the first module or name missing) and records the drawing-scale
/// default.  Loading again rebinds.
void load();
/// Loads the module unless it is loaded.
void ensure_loaded();
/// Forgets the load (tests).
void unload_for_tests();

/// Whether the geometry library's polygon type is available.
bool geometry_available();

/// The drawing-scale default as it was when the module loaded.
int default_drawing_scale();

/// One presentation diagnostic of an import.
struct PresentationDiagnostic {
    std::string code;
    std::string gmlId;
    std::string stage;
};

/// One row of the area labels of utility objects: the label text and its
/// height at 1:500.
struct PolygonLabel {
    std::string code;
    std::string text;
    double height_500 = 0.0;
};

/// The area labels of utility objects, one row per code, in a fixed order.
extern const std::vector<PolygonLabel> GESUT_POLYGON_LABELS_500;
/// The row of `code` in GESUT_POLYGON_LABELS_500, or null.
const PolygonLabel* gesut_polygon_label(std::string_view code);
/// The utility codes whose planned objects keep an area label: their projected label.
extern const std::set<std::string, std::less<>> GESUT_SKETCHED_AUTO_LABEL_CODES;

/// A symbol fill: the block names in turn and the grid spacing at 1:500.
struct FillSymbol {
    std::string code;
    std::vector<std::string> blocks;
    double spacing_500 = 0.0;
};

using Rgb = std::array<int, 3>;
using Offset = std::pair<double, double>;
using PointXY = std::pair<double, double>;
using CodeSet = std::set<std::string, std::less<>>;

/// A colour map of the register palettes: a key (network letter or code) to
/// an RGB colour; a missing key is no colour.
using ColorTable = std::map<std::string, Rgb, std::less<>>;
/// The line-width map of the register palettes (millimetres by key).
using WidthTable = std::map<std::string, double, std::less<>>;
using GMLObject = kal::host::register_features::GMLObject;

/// The edge segments of one object code, indexed for nearest-segment search.
class EdgeSegmentIndex;
namespace detail {
/// The validity periods of historical candidates, read once.
class HistoricalValidity;
} // namespace detail
/// Segment tables by object code.
using EdgeSegmentTable = std::map<std::string, std::shared_ptr<EdgeSegmentIndex>, std::less<>>;

/// A list of register objects that stamps its changes: every assignment,
/// append, replacement of an element and clearing gives it a new generation
/// (unique in the process), so a cache kept under a generation never serves
/// a list that changed since.  Elements are read through const access; an
/// element is replaced through `set`.
class GmlObjectList {
public:
    using value_type = GMLObjectPtr;
    using const_iterator = std::vector<GMLObjectPtr>::const_iterator;
    using size_type = std::size_t;

    GmlObjectList();
    explicit GmlObjectList(std::vector<GMLObjectPtr> items);
    GmlObjectList(const GmlObjectList& other);
    GmlObjectList(GmlObjectList&& other) noexcept;
    GmlObjectList& operator=(const GmlObjectList& other);
    GmlObjectList& operator=(GmlObjectList&& other) noexcept;
    GmlObjectList& operator=(std::vector<GMLObjectPtr> items);
    GmlObjectList& operator=(std::initializer_list<GMLObjectPtr> items);
    ~GmlObjectList() = default;

    const std::vector<GMLObjectPtr>& items() const noexcept { return m_items; }
    operator const std::vector<GMLObjectPtr>&() const noexcept { return m_items; }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }
    size_type size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    const GMLObjectPtr& operator[](size_type index) const { return m_items[index]; }
    const GMLObjectPtr& at(size_type index) const { return m_items.at(index); }

    void push_back(GMLObjectPtr object);
    /// Replaces the element at `index` (kal::IndexError beyond the end).
    void set(size_type index, GMLObjectPtr object);
    void clear() noexcept;
    void reserve(size_type count) { m_items.reserve(count); }

    /// The generation of the list's present content.
    std::uint64_t generation() const noexcept { return m_generation; }

private:
    std::vector<GMLObjectPtr> m_items;
    std::uint64_t m_generation;
};

/// The options of an importer that are given by name only.
struct ImporterOptions {
    bool mpzp_area_fill = true;
    bool require_etykieta_for_gesut_rzedna_labels = false;
    bool include_historical = false;
};

/// `GmlFileImporter` (also `RegisterReader`): the options of a GML-to-drawing
/// import and, after each import, its results.
class GmlFileImporter {
public:
    /// The default drawing scale and default options.
    GmlFileImporter();
    /// The drawing scale (the only positional argument) and the options.
    /// The drawing-scale policy's refusal reaches the caller unchanged.
    explicit GmlFileImporter(long long drawing_scale, const ImporterOptions& options = {});
    /// The default drawing scale and the options.
    explicit GmlFileImporter(const ImporterOptions& options);

    int drawing_scale = 0;
    bool mpzp_area_fill = true;
    bool require_etykieta_for_gesut_rzedna_labels = false;
    bool include_historical = false;
    int imported_epsg = 0;
    GmlObjectList _gml_objects;
    int _hidden_gesut_rzedna_labels = 0;
    std::vector<std::string> last_import_errors;
    std::vector<PresentationDiagnostic> last_presentation_diagnostics;
    std::string last_source_program;
    std::string last_source_version;
    /// The counts of the last import: "objects", "entities", "groups", "layers" and the rest.
    kal::Value last_import_summary = kal::Value::map();
    bool detect_model_2015 = true;
    EntityList model_2015_entities;
    /// The preview's report record, when a preview was built.
    std::optional<kal::Value> model_2015_report;

    // Class-level tables, shared by every object.
    static const std::vector<std::pair<Rgb, int>> RGB_TO_ACI;
    static const std::vector<FillSymbol> FILL_SYMBOL_MAP;
    static constexpr int MAX_FILL_SYMBOLS_PER_ENTITY = 2500;
    static constexpr int MAX_FILL_GRID_CANDIDATES_PER_ENTITY = 20000;
    /// The most marks (dots, ticks, triangles, hatch strokes, treads, ...)
    /// one generator makes for one entity.  The largest objects of the
    /// register samples need a few hundred; a generator that would make more
    /// than this (a line kilometres long from a mistyped vertex) makes none,
    /// and the caller names the entity in the presentation diagnostics.
    static constexpr int MAX_MARKS_PER_ENTITY = 50000;
    /// The presentation diagnostic of an entity one of whose generators made
    /// no marks for that reason.
    static constexpr const char* DECORATION_MARKS_OVER_LIMIT = "DECORATION_MARKS_OVER_LIMIT";
    static const CodeSet GESUT_DIMENSION_EDGE_CODES;
    static const CodeSet BDOT_LINEAR_DECORATION_CODES;
    static const CodeSet BDOT_BAND_CODES;
    static const std::vector<Offset> OTSP_SYMBOL_OFFSETS;
    static const std::vector<Offset> OTSZ_SYMBOL_OFFSETS;
    static const double OTSW_TICK_TURN_DEG;

    /// The ACI number of an RGB colour of RGB_TO_ACI, or null.
    static const int* rgb_to_aci_entry(const Rgb& rgb);
    /// The symbol fill of a land-cover code, or null.
    static const FillSymbol* fill_symbol(std::string_view code);

    /// The unsigned shoelace area of one ring (0.0 below three points); the
    /// closing point may be repeated or left out.
    static double _polygon_area_abs(const std::vector<PointXY>& points);
    /// `spacing` widened just enough that the expected symbols of the ring
    /// and the grid candidates of its bounding box stay within the limits.
    double _limit_fill_spacing(const std::vector<PointXY>& dxf_points, double spacing) const;

    /// The positive numbers of one dimension value, in text order: a number
    /// itself, or every "digits[,.digits]" token of its text.
    static std::vector<double> _parse_dimension_mm(const kal::Value& value);
    /// The largest positive dimension over the six dimension attributes of a
    /// register object (its own fields and its `attributes`), or nothing.
    std::optional<double>
    _get_gesut_dimension_mm(const kal::host::register_features::GMLObject& obj) const;
    /// The same over an attribute map.
    std::optional<double> _get_gesut_dimension_mm(const kal::Value& attrs) const;

    /// A listed utility line drawn at true width: [carrier, left edge, right
    /// edge]; a narrow SULL outline: [carrier, centre line]; else empty.
    EntityList _convert_gesut_dimensioned_curve(
        const std::string& gml_code, const std::vector<PointXY>& dxf_points,
        const std::string& layer, int color_aci, int lineweight, const std::string& linetype,
        const kal::host::register_features::GMLObject& obj,
        const std::optional<std::vector<double>>& bulges = std::nullopt) const;
    /// The polyline offset by `offset` (positive: to the left), joints at the
    /// intersections of neighbouring offset lines; empty below two points.
    std::vector<PointXY> _offset_open_polyline(const std::vector<PointXY>& points,
                                               double offset) const;
    /// Where the line p1-p2 meets the line p3-p4; nothing when parallel.
    static std::optional<PointXY> _line_intersection(const PointXY& p1, const PointXY& p2,
                                                     const PointXY& p3, const PointXY& p4);
    /// Puts the first and last points of `left` and `right` on the normal of
    /// the bulged path at its ends, `half_width` away.
    static void _exact_offset_ends(const std::vector<PointXY>& points,
                                   const std::vector<double>& bulges, double half_width,
                                   std::vector<PointXY>& left, std::vector<PointXY>& right);
    /// The centre line of a closed straight four-sided outline (closing point
    /// repeated) between the midpoints of its short sides, or nothing.
    static std::optional<std::vector<PointXY>> _closed_quadrilateral_centerline(
        const std::vector<PointXY>& points,
        const std::optional<std::vector<double>>& bulges = std::nullopt);

    /// The area-fill colour of a planning zone from the host's zone palette,
    /// or -1 when the importer draws no planning-area fill.
    int _mpzp_fill_aci(const std::string& oznaczenie, const std::string& symbol = "") const;
    /// A reference value as a map of three texts, "href", "title" and "text".
    static kal::Value _mpzp_reference_dict(const kal::Value& reference);
    /// The nine identity attributes of an entity made from the planning object
    /// `source` (part `part_index` of `part_count`): a map of "app_gml_id",
    /// "app_namespace", "app_class", "gml_identifier", "iip_przestrzen_nazw",
    /// "iip_lokalny_id", "iip_wersja_id", "app_part_index", "app_part_count".
    kal::Value _mpzp_identity_attrs(const kal::Value& source, const kal::Value& part_index,
                                    const kal::Value& part_count) const;
    /// Copies the planning object's register identifier onto the entity.
    void _mpzp_entity_identity(DxfEntity& entity, const kal::Value& source) const;
    /// The outer ring and the holes of one polygon part (or of a bare ring).
    static std::pair<kal::ValueList, kal::ValueList> _mpzp_part_rings(const kal::Value& part);

    /// Adds the PresentationDiagnostic (`code`, the gml_id of `obj`, `stage`) to
    /// last_presentation_diagnostics unless the same one is there.
    void _presentation_warning(const kal::host::register_features::GMLObject& obj,
                               const std::string& code, const std::string& stage = "presentation");
    /// Adds the PresentationDiagnostic (`code`, `gml_id`, `stage`) to
    /// last_presentation_diagnostics unless the same one is there.
    void _presentation_warning(const std::string& gml_id, const std::string& code,
                               const std::string& stage = "presentation");
    /// Whether a generator may make `count` marks for one entity (at most
    /// MAX_MARKS_PER_ENTITY; a count that is not a number is too many).  A
    /// refusal is counted in refused_mark_runs.
    bool _marks_within_bound(double count) const;
    /// The generator runs refused by _marks_within_bound so far; a caller
    /// compares it before and after the decorations of one entity.
    std::size_t refused_mark_runs() const { return m_refused_mark_runs; }
    /// Forgets the diagnostics of the last import.
    void reset_presentation_diagnostics();
    /// "RZEDNA_PRZEWODU_BEZ_ATRYBUTU_RZEDNA" for the elevation points of a
    /// pipe that have a top, bottom or invert height but no height.
    void _warn_pipe_heights_without_rzedna(const std::vector<GMLObjectPtr>& gml_objects);
    /// The utility rules' diagnostic for elevation points whose height and
    /// bottom height count as equal.
    void _warn_equal_single_and_bottom_heights(const std::vector<GMLObjectPtr>& gml_objects);

    /// A length fixed for the 1:500 map, at the object's drawing scale.
    double _scale_500(double value) const;
    /// A label size fixed for the 1:500 map, at the object's drawing scale.
    double _scale_label_500(double value) const;
    /// The insert-scale factor of symbols at the object's drawing scale.
    double _symbol_factor() const;

    // The import of one GML file and what it leaves for the host.
    /// The reader's note on an unsupported older schema, or empty.
    std::string unsupported_schema;
    /// The store the last import was given, or null.
    std::shared_ptr<const ImportSourceStore> source_store;
    /// The objects the register reader returned (elevation points not merged).
    std::vector<GMLObjectPtr> _source_gml_objects;

    /// `import_gml`: the drawing entities of the GML file at `path` (a
    /// planning-zone file through _import_mpzp, else a register file through
    /// drawing_loader's reader); errors, source program, EPSG code, summary,
    /// diagnostics and the 2015-model preview are left on the importer.
    /// Reading failures become "Blad importu: " messages in
    /// last_import_errors; a provider that cannot be bound (kal::ImportError),
    /// a failing callback and failures of the converters reach the caller.
    EntityList import_gml(const std::string& path,
                          std::shared_ptr<const ImportSourceStore> source_store = nullptr,
                          const ProgressCallback& progress_callback = {});

    /// Hands the importer other services; a null member keeps (or, at first
    /// use, binds) the deliverable's own.
    void bind_services(const ImportServices& services);
    /// The services after binding the missing ones.
    const ImportServices& services();

    /// `_get_gml_code`, through the bound conversion.
    std::string _get_gml_code(const kal::host::register_features::GMLObject& obj);
    /// `_convert_object`, through the bound conversion.
    EntityList _convert_object(const GMLObjectPtr& obj, const RegisterPalettes& palettes);
    /// `_resolve_address_refs`, through the bound conversion.
    void _resolve_address_refs(const std::vector<GMLObjectPtr>& gml_objects,
                               const EntityList& entities);
    /// `_match_egde_vertices_to_egpg`, through the bound conversion.
    void _match_egde_vertices_to_egpg(const std::vector<GMLObjectPtr>& gml_objects,
                                      const EntityList& entities);
    /// `_generate_labels`, through the bound label generation.
    EntityList _generate_labels(const GMLObjectPtr& variant, const RegisterPalettes& palettes);
    /// `_import_mpzp`, through the bound planning import.
    EntityList _import_mpzp(const std::string& path);

    // ---- Object codes, styles, label sizes, anchors and the edge context ----

    /// The object code of a register object ("" when it has none).
    std::string _get_gml_code(const GMLObject& obj) const;
    /// The four-character code of a utility device ("" when its class names
    /// no network).
    static std::string _get_gesut_device_code(const GMLObject& obj);
    /// The network letter a class name names, or "i".
    static std::string _get_gesut_rodzaj_code(std::string_view obj_type);
    /// The network letter of a utility object, or "".
    static std::string _get_gesut_network_code(const GMLObject& obj);

    /// The layer of the object's entities.
    std::string _get_layer_name(const GMLObject& obj) const;
    /// The colour index of the object's entities; only `gesut_colors` is read.
    int _get_aci_color(const GMLObject& obj, const ColorTable& gesut_colors,
                       const ColorTable& bdot_colors = {},
                       const ColorTable& egib_colors = {}) const;
    /// The line weight of the object's entities; `line_widths_mm` is not read.
    int _get_lineweight(const GMLObject& obj, const WidthTable& line_widths_mm = {}) const;
    /// The line type of the object's entities.
    std::string _get_linetype(const GMLObject& obj) const;
    /// The colour index of an RGB colour: the exact table, else the nearest
    /// palette entry (ties to the palette's order).
    static int _rgb_to_aci(const Rgb& rgb);
    /// The overhead-line line type of a register object, "" for codes other
    /// than SUEP and SUTP.
    std::string _get_suep_linetype(const GMLObject& obj, const std::string& gml_code) const;
    /// The same for a drawing entity (its `gml_attributes`).
    std::string _get_suep_linetype(const DxfEntity& entity, const std::string& gml_code) const;
    /// The same over an attribute map (none counts as empty).
    std::string _resolve_suep_linetype(const std::string& code,
                                       const kal::Value& gml_attributes) const;

    /// The text height of the object's labels at the drawing scale.
    double _get_text_height(const GMLObject& obj) const;
    /// The colour index of the object's labels.
    int _get_label_color(const GMLObject& obj, const ColorTable& gesut_colors) const;

    /// One anchor of the object in its own axis order, or nothing when it has
    /// no coordinates.
    static std::optional<PointXY> _get_object_center(const GMLObject& obj);
    /// The point halfway along the chords of the pairs.
    static PointXY _get_curve_midpoint(const std::vector<PointXY>& coordinates);
    /// The halfway point and the direction there, in degrees folded to
    /// [-90, 90].
    static std::pair<PointXY, double>
    _get_curve_midpoint_and_angle(const std::vector<PointXY>& coordinates);

    /// The version-start text of a register object (trimmed; "" when none).
    static std::string _version_start_text(const GMLObject& obj);
    /// The candidates whose code is in `edge_codes` and that were valid at the
    /// version start of `obj`, and whether that answer may be incomplete.
    std::pair<std::vector<GMLObjectPtr>, bool> _historical_edge_objects(
        const GMLObject& obj, const CodeSet& edge_codes,
        const std::vector<GMLObjectPtr>* candidates = nullptr,
        const std::function<std::string(const GMLObject&)>& code_for = {}) const;
    /// The direction (radians) of the edge segment of the listed codes
    /// nearest to the drawing point; 0.0 when there is none.
    double _find_nearest_edge_angle(double cx, double cy,
                                    const std::vector<std::string>& edge_codes);

    /// The segment table of the current objects, built on first use in an
    /// import (null until then).
    std::shared_ptr<const EdgeSegmentTable> _edge_segments_cache;
    /// Historical segment tables by (version start, edge codes), with their
    /// partial flags.
    std::map<std::pair<std::string, std::vector<std::string>>,
             std::pair<std::shared_ptr<const EdgeSegmentTable>, bool>>
        _historical_edge_caches;
    /// The object whose entities are being made, or null.
    GMLObjectPtr _edge_context_object;
    /// The candidates of historical edge look-ups.
    GmlObjectList _edge_all_gml_objects;

    // ---- Overhead lines: the pole caches and the scene's poles ----

    /// The current pole points of `_gml_objects` at one of its generations.
    struct SuppPoleCache {
        std::uint64_t generation = 0;
        std::vector<PointXY> points;
        /// One "POINT" pole entity per point, made with the points and handed
        /// to every layout of this generation (the layout only reads them).
        EntityList entities;
    };
    /// `_current_supp_pole_points`: absent until an axis first needs the
    /// current poles.
    std::optional<SuppPoleCache> _current_supp_pole_points;
    /// The pole candidates (code "SUPP") of `_edge_all_gml_objects` in list
    /// order, at one of its generations.
    struct SuppCandidateIndex {
        std::uint64_t generation = 0;
        std::vector<GMLObjectPtr> candidates;
        /// The candidates' validity periods, in the same order.
        std::shared_ptr<const detail::HistoricalValidity> validity;
        /// Each candidate's pole entities (none for a planned pole).
        std::vector<EntityList> poles;
    };
    /// Absent until an axis first needs the historical poles.
    std::optional<SuppCandidateIndex> _historical_supp_candidates;
    /// `_overhead_context_entities`: the drawing entities the host offers as
    /// the overhead context of a sketched axis (this module only reads it).
    EntityList _overhead_context_entities;

    // ---- Conversion of one register object into drawing entities ----

    /// The drawing geometry of a register object: vertices in drawing axes,
    /// the bulges of an area outline and of a line, and the further members
    /// of a line made of several curves.
    struct DrawingGeometry {
        std::vector<PointXY> points;
        std::vector<double> area_bulges;
        std::vector<double> line_bulges;
        std::vector<std::pair<std::vector<PointXY>, std::vector<double>>> members;
    };

    /// The entities of one register object: its own geometry, its
    /// decorations linked to it, and its register attributes on each.
    /// Failures end the conversion and reach the caller.
    EntityList _convert_object(const GMLObject& obj, const ColorTable& gesut_colors,
                               const ColorTable& bdot_colors, const ColorTable& egib_colors,
                               const WidthTable& line_widths_mm);
    /// One area per surface part; the first part's main entity is the main
    /// entity of the object.
    EntityList _convert_surface_parts(const GMLObject& obj, const kal::Value& parts,
                                      const ColorTable& gesut_colors, const ColorTable& bdot_colors,
                                      const ColorTable& egib_colors,
                                      const WidthTable& line_widths_mm);
    /// The drawing geometry of the object.
    DrawingGeometry _prepare_drawing_geometry(const GMLObject& obj) const;
    /// The attribute map that every entity of the object carries a copy of.
    kal::Value _collect_all_attributes(const GMLObject& obj) const;
    /// The label justification the object gives explicitly, or nothing.
    std::optional<long long> _get_explicit_label_justification(const GMLObject& obj) const;

    /// The one symbol of a point object at a drawing point.
    EntityList _convert_point_to_symbol(const GMLObject& obj, const PointXY& dxf_point,
                                        const std::string& layer, int color_aci,
                                        const ColorTable& gesut_colors);
    /// A block reference of the block with its geometry as children.
    EntityPtr _block_to_insert(const kal::host::symbol_catalog::BlockDef& block_def,
                               const PointXY& dxf_point, const std::string& layer, int color_aci,
                               double block_rotation = 0.0) const;
    /// The symbol rotation of the object's presentation in degrees, or nothing.
    static std::optional<double> _get_pg_symbol_rotation_deg(const GMLObject& obj);
    /// The symbol block of a utility device, or nothing.
    std::optional<std::string> _get_gesut_device_block(const GMLObject& obj) const;
    /// The colour index of a utility device.
    int _get_gesut_device_color(const GMLObject& obj, const ColorTable& gesut_colors) const;

    /// Copies locality, street and number of the referenced property
    /// addresses onto the entities (and their snapshots).
    void _resolve_address_refs(const std::vector<GMLObjectPtr>& gml_objects,
                               const EntityList& entities) const;
    /// Names the vertices of parcel entities after the boundary points on them.
    void _match_egde_vertices_to_egpg(const std::vector<GMLObjectPtr>& gml_objects,
                                      const EntityList& entities) const;
    // Planning imports: the links they leave for the host, the label point
    // of a planning part, the web-feature import and its geometry reading.
    /// Links to the plans' drawings and to their GML sets, refilled by every
    /// planning import (from a file or from a web feature service).
    std::vector<std::string> _mpzp_rysunek_urls;
    std::vector<std::string> _mpzp_gml_app_urls;
    /// The label point (x, y) of a planning part in drawing axes, or nothing.
    std::pair<std::optional<double>, std::optional<double>>
    _mpzp_centroid(const kal::Value& part) const;
    /// A polygon part of a web-feature geometry: outer ring and holes, drawing points.
    using WfsPart = std::pair<std::vector<PointXY>, std::vector<std::vector<PointXY>>>;
    /// A point transformation of the web-feature import (null: none).
    using WfsTransform = std::function<PointXY(double, double)>;
    /// The polygon parts of a GeoJSON geometry map.  A point the transformer
    /// fails on raises WfsPointTransformError, a coordinate of NaN or an
    /// infinity WfsCoordinateError.
    std::vector<WfsPart> _geojson_to_polygon_parts(const kal::Value& geom,
                                                   const WfsTransform& transformer = {}) const;
    /// The outer rings of the same parts.
    std::vector<std::vector<PointXY>>
    _geojson_to_polygons(const kal::Value& geom, const WfsTransform& transformer = {}) const;
    /// The label point of a polygon (outer ring and holes), or nothing.
    std::pair<std::optional<double>, std::optional<double>>
    _geojson_centroid(const kal::Value& points,
                      const kal::Value& interior_rings = kal::Value()) const;
    /// The web-feature planning import: zone and plan features (GeoJSON
    /// feature maps) into drawing entities in the scene's EPSG system.
    EntityList _import_mpzp_wfs(const WfsSourceConfig& config,
                                const kal::ValueList& features_przeznaczenia,
                                const kal::ValueList& features_plany, int scene_epsg = 0);

    // ---- Sketch enrichment ----

    /// The decorations, labels and regenerated parts of one entity drawn or
    /// edited by the user, by its object code, each linked to the entity and
    /// given its status.  A failure reaches the caller and leaves the entity's
    /// style fields and attribute map as they were.
    EntityList enrich_sketched_entity(const EntityPtr& entity);
    /// The dispatch of enrich_sketched_entity, without the links.
    EntityList _enrich_sketched_impl(DxfEntity& entity);
    /// The entities of the register object rebuilt from a multi-part entity's
    /// attributes and outline, its own entity left out, as decorations.
    EntityList _regenerate_source_multipart(const DxfEntity& entity);

private:
    void construct(long long drawing_scale, const ImporterOptions& options);

    ImportServices m_services;

    /// The records of last_presentation_diagnostics, for the duplicate check.
    std::unordered_set<std::string> m_diagnostic_keys;
    /// See refused_mark_runs(); counted by the const generators.
    mutable std::size_t m_refused_mark_runs = 0;
};

/// The failure of one point of a web-feature geometry in its transformation.
class WfsPointTransformError : public kal::RuntimeError {
public:
    using kal::RuntimeError::RuntimeError;
};

/// The second name of the importer class.
using RegisterReader = GmlFileImporter;

/// `GmlDataInserter`: writes parcel numbers and owner names of parcel
/// records (maps with "numer_dzialki", "attributes", "centroid",
/// "coordinates" and "wlasciciele_json", all optional) as drawing texts.
class GmlDataInserter {
public:
    static constexpr const char* LAYER_NAME = "GML_DANE";

    double text_height = 0.5;

    /// One text per parcel with a number and a centre, in parcel order.
    EntityList insert_parcel_numbers(const std::vector<kal::Value>& parcels,
                                     double text_height = 0.5);
    /// One text per parcel with owner names and a centre, `offset_y` below it.
    EntityList insert_owner_names(const std::vector<kal::Value>& parcels, double text_height = 0.3,
                                  double offset_y = -1.0) const;
    /// The mean of the coordinate pairs, or nothing for an empty list.
    std::optional<PointXY> _compute_centroid(const kal::Value& coords) const;

private:
    std::optional<PointXY> centre_of(const kal::Value& parcel) const;
};

/// `TemplateInserter`: reads a drawing template through the host's DXF
/// reader and places copies of its entities centred on a target point.
class TemplateInserter {
public:
    /// Reads the file at a path into entities; failures reach the caller.
    using Reader = std::function<EntityList(const std::string&)>;

    /// The host's DXF reader (`DxfImporter` of sketchboard.sheet_reader),
    /// bound when a template is first read.
    TemplateInserter();
    /// Another reader (a host that brings its own).
    explicit TemplateInserter(Reader reader);

    /// The entities of the template read last.
    EntityList template_entities;

    /// Reads the template and keeps its entities; kal::FileNotFoundError
    /// "Plik szablonu nie istnieje: <path>" when nothing is at the path.
    EntityList load_template(const std::string& template_path);
    /// Copies of the entities moved so that the mean of their vertices lies
    /// on the target; without vertices, unmoved copies.
    EntityList position_template(const EntityList& entities, double target_x,
                                 double target_y) const;

private:
    Reader m_reader;
};

/// The short label of a planned utility object: "proj." and the one-letter
/// code of its network, taken from the attributes or else from the code.
std::string _projected_gesut_label(const std::string& code, const kal::Value& attrs);

/// `value` (a number or a decimal text) rounded on its decimal text half to
/// even to `precision` decimals when that is 1 or 2, else unchanged.
/// kal::DecimalInvalidOperation for a text that is no decimal number, an
/// infinite value to be rounded, or a result beyond 28 digits.
double _geo_round(const kal::Value& value, double precision);

} // namespace kal::sketchboard::feature_bridge
