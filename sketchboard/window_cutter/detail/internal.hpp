#pragma once

// Helpers shared by the sources of window_cutter.

#if !defined(KAL_INSIDE_WINDOW_CUTTER) && !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error "for kal_window_cutter and its tests, tools/ and bench/ only (docs/layout.md)"
#endif

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/dash_offsets/dash_offsets.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/sheet_reader/sheet_reader.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter::detail {

/// A stored coordinate as a number: numbers as they are, a text holding a
/// decimal number parsed; nothing for any other value.
std::optional<double> stored_number(const kal::Value& value);

/// Drawing vertices of a stored coordinate list in register axis order
/// (northing first): entries that are not pairs, or whose members are not
/// numbers, are skipped.
XYList drawing_xy_from_northing_easting(const kal::Value& coords);

/// Appends `angle` unless a kept angle gives the same text direction (their
/// difference is within 1e-07 of a multiple of 180 degrees).
void append_text_direction(std::vector<double>& angles, double angle);

/// The entry under `key` of a colour map (None or a map) as an integer, or nothing.
std::optional<int> color_map_entry(const kal::Value& map, const std::string& key);

// --- the names bound at load ---------------------------------------------------

/// What loading binds from the geometry library and the host modules; the
/// module's operations call the host only through these.  Each member keeps
/// the name it has in its module.
struct Bindings {
    using Point = kal::host::arc_vertices::Point;
    using Ring = kal::host::polygon_holes::Ring;
    using EntityPtr = kal::host::sheet_items::EntityPtr;

    // The geometry library: constrained Delaunay triangulation, empty when
    // the library does not offer it.
    std::function<kal::geom::Geometry(const kal::geom::Geometry&)> constrained_delaunay;

    // sketchboard.oval_outline
    std::function<std::vector<Point>(const Entity&, double)> ellipse_polyline;
    // sketchboard.multipart_marks
    std::function<kal::Value(const Entity&)> compound_symbol_metadata;
    std::function<std::vector<EntityPtr>(const Entity&)> expand_compound_symbol;
    // sketchboard.sheet_reader: makes a new reader.
    std::function<std::unique_ptr<kal::host::sheet_reader::Importer>()> DxfImporter;
    // sketchboard.arc_vertices (`arc_center_and_angles`, `bulge_segment_points`)
    std::function<std::optional<kal::host::arc_vertices::Arc>(const Point&, const Point&, double)>
        arc_center_and_angles;
    std::function<std::vector<Point>(const Point&, const Point&, double, double)>
        bulge_segment_points;
    std::function<std::pair<std::vector<Point>, std::vector<double>>(const kal::Value&)>
        gml_segmented_polyline_points_and_bulges;
    // sketchboard.topo_symbology
    std::function<int(const std::string&)> get_dxf_color_aci;
    // sketchboard.feature_code_tables
    std::function<std::string(std::string_view, std::string_view)> bdot500_nawierzchnia_label;
    // sketchboard.polygon_holes
    std::function<std::vector<Ring>(const kal::Value&)> get_attr_interior_rings_xy;
    std::function<void(kal::Value&, const std::vector<Ring>&)> set_attr_interior_rings_xy;
    // sketchboard.dash_offsets
    std::function<std::optional<double>(const Entity&)> get_linetype_phase;
    std::function<std::optional<double>(const Entity&)> get_linetype_source_length;
    std::function<bool(const Entity&)> is_linetype_source_closed;
    std::function<void(Entity&, const kal::host::dash_offsets::ClipContext&)>
        set_linetype_clip_context;
    std::function<void(Entity&, double)> set_linetype_phase;
    // sketchboard.aerial_line_stations
    std::set<std::string, std::less<>> OVERHEAD_NATIVE_LINETYPES;
    double OVERHEAD_POLE_TOLERANCE = 0.0;
    std::string OVERHEAD_SPAN_CONTEXT_KEY;
    int OVERHEAD_SPAN_CONTEXT_VERSION = 0;
    std::string OVERHEAD_SOURCE_LINETYPE_KEY;
    double OVERHEAD_STATION_TOLERANCE = 0.0;
    std::function<std::string(const Entity&)> entity_geometry_hash;
    std::function<std::vector<Point>(const Entity&)> entity_path_points;
    std::function<std::pair<std::vector<Point>, std::vector<double>>(const std::vector<Point>&)>
        polyline_station_data;
    std::function<std::optional<std::pair<double, double>>(const Point&, const std::vector<Point>&,
                                                           const std::vector<double>&)>
        project_point_to_polyline_station;
    std::function<std::vector<double>(std::vector<double>)> unique_stations;
};

/// The bindings of the loaded module, loading it first when needed
/// (kal::ImportError when that fails).
const Bindings& bound();

/// How an invalid area (a self-crossing outline, say) is mended: by its zero
/// buffer, a closed polyline keeping only its largest part (every caller but
/// the cut), or by the geometry library's make-valid, every polygonal part
/// kept (the cut, so that no part inside the extent is lost).
enum class AreaRepair { largest_part, every_part };

/// What the repair met: set when the area as drawn was not valid.
struct RepairNote {
    bool invalid = false;
};

std::optional<kal::geom::Geometry> clean_polygon_geometry(const kal::geom::Geometry* geometry,
                                                          AreaRepair repair,
                                                          RepairNote* note = nullptr);
std::optional<kal::geom::Geometry> polygon_from_xy(const XYList& points, AreaRepair repair,
                                                   RepairNote* note = nullptr);
std::optional<kal::geom::Geometry> hatch_geometry(const Entity& entity, AreaRepair repair,
                                                  RepairNote* note = nullptr);
std::optional<kal::geom::Geometry> polygon_from_entity(const Entity& entity, AreaRepair repair,
                                                       RepairNote* note = nullptr);
std::optional<kal::geom::Geometry> entity_to_geometry(const Entity& entity, AreaRepair repair,
                                                      RepairNote* note = nullptr);

/// The geometry the cut works on: as entity_to_geometry, an invalid area
/// mended with every part kept; `note` tells whether it needed mending.
std::optional<kal::geom::Geometry> cut_geometry(const Entity& entity, RepairNote* note = nullptr);

/// clip_entity, `failed` set when the geometry library failed on the entity
/// (its pieces are then the empty list).
std::vector<kal::host::sheet_items::EntityPtr>
clip_entity(const Entity& entity, const kal::geom::Geometry& extent, bool* failed);

} // namespace kal::sketchboard::window_cutter::detail

// --- surface labels, their polygons, positions outside the extent and the decluttering ---

#include <cstddef>
#include <map>

#include "common/geom/index.hpp"
#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

/// Whether the entity is a "TEXT" or "MTEXT" label.
bool is_text_label(const Entity& entity);
/// Whether the entity is a "LINE" or "LWPOLYLINE", open or closed.
bool is_line_type(const Entity& entity);
/// `normalize_surface_label_text`: white space folded to single blanks, the
/// ends trimmed; for "EGDE" only what follows the last "." is kept.
std::string normalize_surface_label_text(const std::string& gml_code, const std::string& text);
/// `is_egib_contour_label`: a text of a land-use or soil-class contour.
bool is_egib_contour_label(const Entity& entity);
/// `remove_egib_contour_labels`: the entities without the contour labels,
/// and how many were left out (their footprints leave the index given).
std::pair<std::vector<kal::host::sheet_items::EntityPtr>, long long>
remove_egib_contour_labels(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                           const RemoveEgibContourLabelsOptions& options = {});
/// `update_text_insert`: the label's one insertion point becomes (x, y),
/// `label_position` becomes [y, x] and the cached box is dropped.
void update_text_insert(Entity& entity, double x, double y);

/// A polygon of a surface object with the entity it comes from and the
/// label text the object should carry (empty when it has none).
struct SurfaceCandidate {
    kal::geom::Geometry polygon;
    kal::host::sheet_items::EntityPtr parent;
    std::string expected_text;
};

/// The candidates of one surface code in drawing order, with the look-ups
/// the target search and the orphan rule use, built on first use.  The
/// look-ups answer exactly what a walk of the list in order would.
class SurfaceCandidates {
public:
    SurfaceCandidates() = default;
    explicit SurfaceCandidates(std::vector<SurfaceCandidate> items) : m_items(std::move(items)) {}

    const std::vector<SurfaceCandidate>& items() const noexcept { return m_items; }
    bool empty() const noexcept { return m_items.empty(); }
    std::size_t size() const noexcept { return m_items.size(); }
    void push_back(SurfaceCandidate candidate);

    /// The first position whose parent's `gml_local_id` is `id` (as it is,
    /// or trimmed), or nothing; an empty id matches nothing.
    std::optional<std::size_t> first_with_local_id(const std::string& id, bool trimmed) const;
    /// The first position whose trimmed parent `gml_local_id` occurs inside `gml_id`.
    std::optional<std::size_t> first_local_id_inside(const std::string& gml_id) const;
    /// The positions whose polygon holds the point (grown by 0.02 m, strict
    /// containment when growing fails), ascending.
    std::vector<std::size_t> holding(double x, double y) const;
    /// Whether the candidate at `position` holds the point.
    bool holds(std::size_t position, double x, double y) const;
    /// The positions, ascending, whose non-empty expected text matches the
    /// label text (`surface_label_texts_match` with `code`).
    std::vector<std::size_t> matching_text(const std::string& code, const std::string& text) const;
    /// Whether some candidate has a non-empty expected text.
    bool any_expected_text() const noexcept { return m_any_expected; }

private:
    struct Lookups;
    Lookups& lookups() const;

    std::vector<SurfaceCandidate> m_items;
    bool m_any_expected = false;
    mutable std::shared_ptr<Lookups> m_lookups;
};

/// The surface polygon index: the candidates of each surface code.
using SurfacePolygonIndex = std::map<std::string, SurfaceCandidates, std::less<>>;

/// `build_surface_polygon_index`: the active closed outlines of the surface
/// codes that make a polygon, by code, in drawing order.
SurfacePolygonIndex
build_surface_polygon_index(const std::vector<kal::host::sheet_items::EntityPtr>& entities);
/// `find_surface_label_target`: the candidate the label belongs to, or null.
const SurfaceCandidate* find_surface_label_target(const Entity& label,
                                                  const SurfaceCandidates& candidates,
                                                  const std::string& code);
/// `surface_label_is_orphan`: whether the label has lost the polygon it described.
bool surface_label_is_orphan(const Entity& label, const SurfaceCandidates& candidates,
                             const std::string& code);
/// `position_inside_surface_polygon`: a free insertion point in the polygon
/// (exhaustive search), against the index given or an empty one.
std::optional<std::pair<double, double>>
position_inside_surface_polygon(const kal::geom::Geometry& polygon, const std::string& text,
                                double text_height, double rotation,
                                const PositionInsideSurfacePolygonOptions& options = {});

/// Geometries in list order behind an R-tree, for the nearest one to a point.
class NearestGeometries {
public:
    void push_back(kal::geom::Geometry geometry);
    const std::vector<kal::geom::Geometry>& items() const noexcept { return m_items; }
    /// The position of the geometry nearest to the point (distance 0 inside),
    /// the earliest on equal distance; nothing when there are none.
    std::optional<std::size_t> nearest(double x, double y);
    /// The positions whose boxes hold the point, ascending.
    std::vector<std::size_t> around(double x, double y);

private:
    std::vector<kal::geom::Geometry> m_items;
    kal::geom::STRtree m_tree;
    kal::geom::Bounds m_bounds{};
};

/// `find_parent_polygon` over one list of kept entities: the closed
/// outlines of each code are converted once, when a label of that code first
/// asks.  Geometry errors reach the caller.
class ParentPolygonFinder {
public:
    explicit ParentPolygonFinder(
        const std::vector<kal::host::sheet_items::EntityPtr>& kept_entities);
    ~ParentPolygonFinder();
    ParentPolygonFinder(const ParentPolygonFinder&) = delete;
    ParentPolygonFinder& operator=(const ParentPolygonFinder&) = delete;

    /// Among the closed outlines of the label's code, the first in list order
    /// that bears the label's local id or strictly contains its insertion
    /// point, else the nearest; null when none qualifies or the label has no point.
    const kal::geom::Geometry* find(const Entity& label);

private:
    struct Outlines;
    Outlines& outlines_of(const std::string& code);

    const std::vector<kal::host::sheet_items::EntityPtr>& m_entities;
    std::map<std::string, std::unique_ptr<Outlines>, std::less<>> m_by_code;
};

/// The result of `normalize_surface_labels_to_polygons`: the entities in
/// their order without the dropped labels and with moved labels in place of
/// those they replace, and the two counts.
struct NormalizedSurfaceLabels {
    std::vector<kal::host::sheet_items::EntityPtr> entities;
    long long moved = 0;
    long long removed = 0;
};

/// `normalize_surface_labels_to_polygons`: every surface label tied to its
/// polygon; one that sticks out is moved to a free place inside it.
NormalizedSurfaceLabels
normalize_surface_labels_to_polygons(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                                     const NormalizeSurfaceLabelsOptions& options = {});

/// `find_pos_outside_extent`: an insertion point beyond the extent near the
/// boundary point nearest `centroid_in` where the unrotated label meets no
/// placed label, or nothing.  The line index is accepted and not consulted.
std::optional<std::pair<double, double>>
find_pos_outside_extent(const std::pair<double, double>& centroid_in,
                        const kal::geom::Geometry& extent, const std::string& text,
                        double text_height, LabelCollisionIndex& collision_index,
                        const FindPosOutsideExtentOptions& options = {});
/// `create_odnosnik`: the leader of a label set outside the extent: the
/// underline (far end, near end) and, unless the target lies within 0.05 of
/// the near end, the target.
kal::host::sheet_items::EntityPtr create_odnosnik(double label_x, double label_y,
                                                  const std::string& text, double text_height,
                                                  double target_x, double target_y,
                                                  const std::string& gml_code);

/// `find_parent_polygon`, one label at a time.
std::optional<kal::geom::Geometry>
find_parent_polygon(const Entity& entity,
                    const std::vector<kal::host::sheet_items::EntityPtr>& kept_entities);

/// The result of `declutter_labels`: the number of labels moved and the
/// new leader lines (not added to the entities or to any index).
struct DeclutterResult {
    long long moved = 0;
    std::vector<kal::host::sheet_items::EntityPtr> leaders;
};

/// `declutter_labels`: every label that meets another label or the drawn
/// linework (labels of utility lines excepted) moved by the rule of its
/// code, in drawing order; the labels are changed in place and the index
/// follows every move.
DeclutterResult declutter_labels(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                                 const kal::geom::Geometry& extent,
                                 LabelCollisionIndex& collision_index,
                                 const DeclutterLabelsOptions& options = {});

/// How many labels the decluttering would take up in the entities, judged
/// against an index seeded from them and their linework.
long long count_colliding_labels(const std::vector<kal::host::sheet_items::EntityPtr>& entities);

/// The label passes of a clip run over a cut sheet, each with its result.
struct SheetLabelRoad {
    NormalizedSurfaceLabels first;
    DeclutterResult declutter;
    NormalizedSurfaceLabels second;
};

/// The label road of a clip run: the normalisation without an index (moved
/// labels cloned, orphans dropped), an index seeded from its entities, the
/// decluttering with `progress`, and the normalisation of the labels of new
/// and modified objects with that index, in place, orphans kept.  The
/// sheet's entities are `second.entities`; the leaders are not among them.
SheetLabelRoad
declutter_sheet_labels(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                       const kal::geom::Geometry& extent, const DeclutterProgress& progress = {});

/// `find_free_in_polygon_with_geom`: the insertion point whose footprint
/// lies in the polygon, meets no placed label and keeps the largest
/// clearance from the polygon's boundary (first off the linework, then
/// regardless of it), or nothing.
std::optional<std::pair<double, double>>
find_free_in_polygon_with_geom(const kal::geom::Geometry& polygon, const std::string& text,
                               double text_height, LabelCollisionIndex& collision_index,
                               GeometryIndex* geometry_index,
                               const FindFreeInPolygonWithGeomOptions& options = {});

} // namespace kal::sketchboard::window_cutter
