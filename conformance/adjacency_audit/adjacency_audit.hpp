#pragma once

// The topology geometry toolkit: the tolerances, name sets and finding
// records the topology checks share, and the small readers and indexes
// they are built from.  Nothing here keeps state between calls.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/decimal.hpp"
#include "common/xml/element.hpp"

namespace kal::conformance::adjacency_audit {

/// The name under which the geometry library's availability is asked for.
inline constexpr const char* MODULE_NAME = "conformance.adjacency_audit";

// --- tolerances (metres, square metres) -------------------------------------

/// Overlap area of two cadastral contours, lower threshold (m²).
inline constexpr double EGIB_MICRO_OVERLAP_TOLERANCE = 0.0001;
/// Overlap area of two cadastral contours, upper threshold (m²).
inline constexpr double EGIB_OVERLAP_TOLERANCE = 0.01;
/// Length of a segment of a changed contour (m).
inline constexpr double EGIB_SHORT_SEGMENT_TOLERANCE = 0.5;
/// Length of the boundary shared by two contours of one label (m).
inline constexpr double EGIB_SHARED_BOUNDARY_TOLERANCE = 0.01;
/// Default distance of the vertex-key and point-closeness operations (m).
inline constexpr double EGIB_JUNCTION_TOLERANCE = 0.02;
/// Distance from another contour's boundary within which a vertex lies on it (m).
inline constexpr double EGIB_T_JUNCTION_TOLERANCE = 0.00001;
/// Coordinate window around a point for the T-junction vertex test (m).
inline constexpr double EGIB_T_JUNCTION_VERTEX_REACH = 0.001;
/// Inward offset of a building outline before the collision test (m).
inline constexpr double BUILDING_CONFLICT_BOUNDARY_TOLERANCE = 0.02;
/// Boundary point to parcel vertex distance; the cell of the point grids (m).
inline constexpr double EGIB_POINT_VERTEX_TOLERANCE = 0.05;

// --- texts and name sets ----------------------------------------------------

inline constexpr const char* AREA_KIND_OVERLAP = "nakladka";
inline constexpr const char* AREA_KIND_GAP = "luka";
inline constexpr const char* BASE_STATE_MARKER = "(stan z pliku bazowego)";
/// The XLink href attribute by Clark name.
inline constexpr const char* XLINK_HREF = "{http://www.w3.org/1999/xlink}href";

/// Whether the tag, code or class given is one of the set named beside it
/// (membership tests only).
bool is_surface_tag(std::string_view local);             // SURFACE_TAGS
bool is_curve_tag(std::string_view local);               // CURVE_TAGS
bool is_curve_geometry_kind(std::string_view local);     // CURVE_GEOMETRY_KINDS
bool is_skarpa_presentation_code(std::string_view code); // SKARPA_PRESENTATION_CODES
bool is_building_conflict_excluded_bdot_class(
    std::string_view klasa); // BUILDING_CONFLICT_EXCLUDED_BDOT_CLASSES

/// `has_shapely`: whether the geometry library may be used by this module
/// (kal::geom::available); without it the checks that need geometry are
/// skipped.
bool has_shapely();

// --- finding records --------------------------------------------------------

using Location = std::pair<double, double>;

/// One finding.
struct TopoError {
    std::string check_id;
    std::string gml_id;
    std::string message;
    std::string severity; ///< "error" or "warning"
    std::string gml_id_2{};
    std::optional<Location> location{};
    /// The region of the overlap or gap reported (not its size).
    std::shared_ptr<const kal::geom::Geometry> area{};
    std::string area_kind{};

    friend bool operator==(const TopoError& a, const TopoError& b);
};

/// The findings of one check, in the order the check added them.
struct TopoCheckResult {
    std::string check_id;
    std::string check_name;
    std::vector<TopoError> errors{};

    bool ok() const noexcept { return errors.empty(); }
    friend bool operator==(const TopoCheckResult&, const TopoCheckResult&) = default;
};

/// The spatial state of one feature as the building-collision check sees it.
struct SpatialStateFeature {
    std::vector<std::string> identity;
    std::string feature_type;
    std::string gml_id;
    std::optional<kal::xml::Element> element; ///< absent for context features
    std::shared_ptr<const kal::geom::Geometry> geometry;
    std::string source_path;
    bool active = false;
    bool deleted = false;
    std::string object_code{};
    /// Why the geometry of an active version could not be read (Polish),
    /// empty when it was read or not needed.
    std::string geometry_error{};

    friend bool operator==(const SpatialStateFeature& a, const SpatialStateFeature& b);
};

// --- small geometry helpers -------------------------------------------------

using Point = std::pair<double, double>;

/// (local_name) the part after the last "}", then after the first ":".
std::string local_name(std::string_view tag);
/// (pts_equal) both coordinate differences strictly below `tol`.
bool pts_equal(const Point& a, const Point& b, double tol);
/// (dist) the Euclidean distance.
double dist(const Point& a, const Point& b);
/// (segment_key) the order-independent key of a segment, points rounded to
/// three decimals, the smaller first.
std::pair<Point, Point> segment_key(const Point& first, const Point& second);
/// (descendant_text) the first non-blank stripped own text of `element` or
/// a descendant whose local name is one of `names`; "" when none.
std::string descendant_text(const kal::xml::Element& element,
                            const std::vector<std::string>& names);

// --- feature geometry --------------------------------------------------------

/// One GML posList with the gml:id of its nearest identified ancestor
/// ("unknown" when none) and its text.
struct PosListEntry {
    std::string owner_id;
    kal::xml::Element pos_list;
    std::string text;
};

/// The non-empty GML posLists below `root` in document
/// order, one at a time; the owner of each is looked up only when asked for.
class PosListIterator {
public:
    explicit PosListIterator(const kal::xml::Element& root);
    /// The next entry; none after the last.
    std::optional<PosListEntry> next();

private:
    std::vector<kal::xml::Element> m_pos_lists;
    std::size_t m_next = 0;
};

/// (is_polygon_context) whether an ancestor of `pos_el` is a surface part.
bool is_polygon_context(const kal::xml::Element& pos_el);
/// (extract_shapely_geom) the feature's geometry as one polygon, line string
/// or point; null with an arc segment, without a geometry element or without
/// positions.  A geometry of several parts (a multi-surface, a multi-curve)
/// gives a multi-polygon or multi-line string of its parts, each built as a
/// single part would be (a collection when the parts are of both kinds); a
/// part the library refuses is left out, and one part left gives its own
/// geometry.  A pos whose first two values are not numbers throws
/// kal::ValueError.
std::shared_ptr<const kal::geom::Geometry>
extract_shapely_geom(const kal::xml::Element& obj_element,
                     const std::map<std::string, std::string>& ns);
/// Whether the planar geometry is an area: a polygon, or a multi-polygon
/// (the parts of a multi-surface).
bool is_polygonal(const kal::geom::Geometry& geometry);
/// (is_linear_geometry) a curve and no surface in the geometry element.
bool is_linear_geometry(const kal::xml::Element& obj_element,
                        const std::map<std::string, std::string>& ns);
/// (parse_location_from_reason) the first bracketed pair of the validity
/// explanation, else the centroid of `geom`, else none.
std::optional<Location> parse_location_from_reason(std::string_view reason,
                                                   const kal::geom::Geometry* geom);
/// (geom_centroid) the centroid of the feature's planar geometry.
std::optional<Location> geom_centroid(const kal::xml::Element& obj_element,
                                      const std::map<std::string, std::string>& ns);
/// (object_is_closed) a life-cycle end element with non-blank text.
bool object_is_closed(const kal::xml::Element& obj_element) noexcept;

/// While alive, object_is_closed() answers for the elements of `root`'s tree
/// from one pass over the life-cycle end elements of the shared index of
/// that tree (a SharedIndexScope for `root`), instead of a walk of each
/// element; without that index it changes nothing.  Answers are the same
/// with and without a scope.  The tree must not change while it lives.
/// Scopes nest; each restores the one before it.
class ClosedObjectsScope {
public:
    explicit ClosedObjectsScope(const kal::xml::Element& root);
    ~ClosedObjectsScope();
    ClosedObjectsScope(const ClosedObjectsScope&) = delete;
    ClosedObjectsScope& operator=(const ClosedObjectsScope&) = delete;
    ClosedObjectsScope(ClosedObjectsScope&&) = delete;
    ClosedObjectsScope& operator=(ClosedObjectsScope&&) = delete;

    struct Closed;

private:
    std::unique_ptr<Closed> m_closed;
    const Closed* m_previous;
};

// --- uniform grid index -----------------------------------------------------

/// (GridIndex) points with an item each in square cells; `near` answers
/// the items stored within `tol` of a point along both axes.
template <typename Item> class GridIndex {
public:
    using Key = std::pair<std::int64_t, std::int64_t>;

    /// A cell below 1e-06 (zero or negative) becomes 1e-06; NaN is an error.
    explicit GridIndex(double cell) {
        if (std::isnan(cell)) {
            throw kal::ValueError("Rozmiar komorki siatki nie jest liczba");
        }
        m_cell = cell > 1e-06 ? cell : 1e-06;
    }

    double cell() const noexcept { return m_cell; }

    /// floor(x / cell), floor(y / cell).
    Key key(const Point& coord) const {
        return {floor_index(coord.first), floor_index(coord.second)};
    }

    void add(const Point& coord, Item item) {
        m_cells[key(coord)].emplace_back(coord, std::move(item));
    }

    /// The items within the closed square of half-width `tol` around
    /// `coord`, by cell column, then row, then insertion order.
    std::vector<Item> near(const Point& coord, double tol) const {
        const Key centre = key(coord);
        const std::int64_t r =
            to_index(std::ceil(tol / m_cell), "Tolerancja wyszukiwania w siatce");
        std::vector<Item> result;
        for (std::int64_t dx = -r; dx <= r; ++dx) {
            for (std::int64_t dy = -r; dy <= r; ++dy) {
                const auto it = m_cells.find({centre.first + dx, centre.second + dy});
                if (it == m_cells.end()) {
                    continue;
                }
                for (const auto& [c, item] : it->second) {
                    if (std::fabs(c.first - coord.first) <= tol &&
                        std::fabs(c.second - coord.second) <= tol) {
                        result.push_back(item);
                    }
                }
            }
        }
        return result;
    }

private:
    static std::int64_t to_index(double value, const char* what) {
        // Out of this range a cell index no longer names a cell of metric data.
        if (!(value > -4.0e18 && value < 4.0e18)) {
            throw kal::ValueError(std::string(what) + " poza zakresem siatki");
        }
        return static_cast<std::int64_t>(value);
    }
    std::int64_t floor_index(double v) const {
        return to_index(std::floor(v / m_cell), "Wspolrzedna punktu");
    }

    double m_cell;
    std::map<Key, std::vector<std::pair<Point, Item>>> m_cells;
};

// --- coordinates and arc densification -------------------------------------

using Coords = std::vector<Point>;

/// Geometry from which no planar shape can be built, such as an arc string
/// whose positions do not make whole arcs.  The feature then has no planar
/// geometry; nothing is reported for it.
class MalformedGeometryError : public kal::ValueError {
public:
    using kal::ValueError::ValueError;
};

/// (coords_from_position_container) the first non-blank GML posList below
/// `container`, else the first pair of every GML pos below it.
Coords coords_from_position_container(const kal::xml::Element& container);
/// (coords_from_ring) the ring's positions, arcs densified.  A ring of
/// several curve members is read whole, member by member in document order
/// (the members of a composite curve member each in turn),
/// a point equal to the one before it dropped.  An ArcString of an even
/// number (four or more) of positions throws MalformedGeometryError.
Coords coords_from_ring(const kal::xml::Element& container);
/// (circle_center_from_three_points) none for (nearly) collinear points.
std::optional<Point> circle_center_from_three_points(const Point& a, const Point& b,
                                                     const Point& c);
/// (signed_arc_delta) the sweep in (0, 2π] for sign >= 0, in [-2π, 0) otherwise.
double signed_arc_delta(double start_angle, double end_angle, double sign);
/// (densify_arc_triplet) the arc as points at most two degrees apart, from
/// `start` to `end` themselves; the three points when no arc can be drawn.
Coords densify_arc_triplet(const Point& start, const Point& midpoint, const Point& end);
/// (densify_arc_string) every whole arc of the string densified and joined;
/// a last pair that completes no arc is left out.
Coords densify_arc_string(const Coords& coords);

// --- conflict geometry -----------------------------------------------------

using NamespaceMap = std::map<std::string, std::string>;

/// (extract_conflict_geometry) the feature's planar geometry for the
/// building-collision check: the union of its polygons, else of its lines,
/// else of its points; null without the geometry library, without a
/// geometry element, or when no part can be built (malformed arcs included).
std::shared_ptr<const kal::geom::Geometry>
extract_conflict_geometry(const kal::xml::Element& feature, const NamespaceMap& ns);

// --- contour T-junctions ----------------------------------------------------

/// What the T-junction tests read of a contour: its boundary line (null
/// when absent) and its vertices in position order.
struct ContourRecord {
    std::shared_ptr<const kal::geom::Geometry> line;
    Coords ring;
};

/// (contour_t_junction_vertex) the first vertex of `own` lying on the
/// line of `other` where `other` has no vertex of its own; none otherwise.
std::optional<Point> contour_t_junction_vertex(const ContourRecord& own,
                                               const ContourRecord& other);
/// (is_contour_t_junction) whether a vertex of either contour near `point`
/// lies on the other's line.
bool is_contour_t_junction(const Point& point, const ContourRecord& a, const ContourRecord& b);

// --- feature identity and life cycle ----------------------------------------

using Identity = std::vector<std::string>;

/// (iter_feature_objects) every child element of a featureMember,
/// featureMembers or collection member at any depth, each once.
std::vector<kal::xml::Element> iter_feature_objects(const kal::xml::Element& root);
/// (feature_model) "BDOT500", "GESUT", "EGIB" (buildings only) or "".
std::string feature_model(std::string_view feature_type);
/// (feature_state_identity) (namespace, class, local id), else
/// ("gml:id", gml:id), else empty.
Identity feature_state_identity(const kal::xml::Element& feature);
/// (feature_lifecycle_state) (active, deleted).
std::pair<bool, bool> feature_lifecycle_state(const kal::xml::Element& feature);
/// (feature_object_code) "OTK" and the kind's first letter in upper case
/// for OT_Komunikacja; "" otherwise.
std::string feature_object_code(const kal::xml::Element& feature, std::string_view feature_type);

// --- spatial state ----------------------------------------------------------

/// A context feature handed in by the host as loose fields; a missing field
/// takes its default (active true, deleted false, texts empty).
struct ContextFeatureFields {
    std::optional<Identity> identity;
    std::optional<std::string> feature_type;
    std::optional<std::string> gml_id;
    std::shared_ptr<const kal::geom::Geometry> geometry;
    std::optional<bool> active;
    std::optional<bool> deleted;
    std::optional<std::string> object_code;
};
using ContextFeature = std::variant<SpatialStateFeature, ContextFeatureFields>;

/// Identity to its records, identities in the order of their first record.
using SpatialGrouping = std::vector<std::pair<Identity, std::vector<SpatialStateFeature>>>;
/// Identity to one record, in insertion order.
using SpatialState = std::vector<std::pair<Identity, SpatialStateFeature>>;
using KnownIdentities = std::map<std::pair<std::string, std::string>, std::vector<Identity>>;

/// (spatial_records) the records of the BDOT500, GESUT and building features
/// of one file in document order; geometry only for active versions.  An
/// active version whose coordinates cannot be read (a value that is not a
/// number) is recorded without geometry, the reason in `geometry_error`.
std::vector<SpatialStateFeature> spatial_records(const kal::xml::Element& root,
                                                 const std::string& source_path);
/// (group_spatial_records) the records by identity, identities in the order first met and each
/// one's records in list order.
SpatialGrouping group_spatial_records(const std::vector<SpatialStateFeature>& records);
/// (active_spatial_state) the last active record of every identity.
SpatialState active_spatial_state(const kal::xml::Element& root);
/// (context_spatial_records) the context features as spatial records: given records as they are,
/// field sets with an identity and a known class; classes the building check leaves out are
/// dropped.
std::vector<SpatialStateFeature>
context_spatial_records(const std::vector<ContextFeature>& context_features);
/// (align_context_identity) a record without namespace re-keyed to the one
/// known identity of its class and local id.
SpatialStateFeature align_context_identity(const SpatialStateFeature& record,
                                           const KnownIdentities& known);

// --- building-collision check -----------------------------------------------

inline constexpr const char* BUILDING_CHECK_ID = "topo_elements_under_building";
inline constexpr const char* BUILDING_CHECK_NAME = "Elementy BDOT500/GESUT pod budynkiem EGiB";

/// Path to the findings filed under it, in the order of first finding.
using ResultsByPath = std::vector<std::pair<std::string, TopoCheckResult>>;
using RootsByPath = std::vector<std::pair<std::string, kal::xml::Element>>;

/// (building_conflict_interior) the outline shrunk by the boundary tolerance.
std::shared_ptr<const kal::geom::Geometry>
building_conflict_interior(const kal::geom::Geometry* building);
/// (intersects_building_interior) the interiors of the two meet.
bool intersects_building_interior(const kal::geom::Geometry* interior,
                                  const kal::geom::Geometry* object);
/// (interior_collision) whether the object meets the building's outline shrunk by the boundary
/// tolerance.
bool interior_collision(const kal::geom::Geometry* building, const kal::geom::Geometry* object);
/// (collision_location) the point to report a collision at: on the longest part of the overlap that
/// lies in `first` (a line's midpoint, else a point on its surface), else a point on `second`;
/// nothing when neither can be had.
std::optional<Location> collision_location(const kal::geom::Geometry& first,
                                           const kal::geom::Geometry& second);
/// (collision_area) the overlap of a polygonal element, else null.
std::shared_ptr<const kal::geom::Geometry> collision_area(const kal::geom::Geometry& building,
                                                          const kal::geom::Geometry& object);

/// (check_bdot500_gesut_under_buildings) active BDOT500 and GESUT elements
/// entering the interior of active EGiB buildings, one warning per pair,
/// filed by path; empty without the geometry library or input files.  A
/// feature whose coordinates cannot be read takes no part and gets a warning
/// naming it, filed under its file (a feature of the base file under the
/// first file).
ResultsByPath check_bdot500_gesut_under_buildings(
    const RootsByPath& roots_by_path,
    const std::optional<kal::xml::Element>& base_root = std::nullopt,
    const std::vector<ContextFeature>& context_features = {});

// --- EGiB element readers ---------------------------------------------------

/// (egib_feature_objects) the element children of every "member" child of
/// the root, in document order; all classes and life-cycle states.
std::vector<kal::xml::Element> egib_feature_objects(const std::optional<kal::xml::Element>& root);
/// (egib_local_id) the stripped lokalnyId below the feature, else the local
/// identifier read from its gml:id.
std::string egib_local_id(const kal::xml::Element& elem);
/// (lid_from_token) the last-but-one "_" part of a reference or gml:id with
/// its leading "#" removed, the whole text with fewer than three parts.
std::string lid_from_token(const std::optional<std::string>& token);
/// (egib_point_coord) the point of the feature's planar geometry, else the
/// first pair read from a pos element of the feature.
std::optional<Point> egib_point_coord(const kal::xml::Element& point, const NamespaceMap& ns);
/// (unique_ring_vertices) the distinct vertices of all rings, first met
/// first, keyed by coordinates rounded to three decimals.
std::vector<Point> unique_ring_vertices(const std::vector<std::vector<Point>>& rings);
/// (parcel_point_refs) the boundary-point references of a parcel.
std::vector<std::string> parcel_point_refs(const kal::xml::Element& parcel);
/// (child_text) the stripped string value of the first child named `local`.
std::string child_text(const kal::xml::Element& elem, std::string_view local);
/// (parse_area_decimal) an area written in plain positional form ("," taken
/// as the point) as an exact decimal keeping its scale; absent for any other
/// text, an exponent form, infinity and NaN included.
std::optional<kal::dec::Decimal> parse_area_decimal(const std::optional<std::string>& text);
/// (decimal_places) the characters after the first point ("," taken as one).
int decimal_places(const std::optional<std::string>& text);

// --- graphic presentations and slope ticks ----------------------------------
//
// Readers of the graphic presentations (PrezentacjaGraficzna) of a register
// file, the walk over its features, and the side of a slope outline on which
// a slope presentation's ticks stand.  segment_key (above) keys the ticks
// and the segments of a base file.

/// A tick line of a slope presentation: at least two points, in the order of
/// its posList.
using TickLine = Coords;
/// The key segment_key gives: the smaller point first, each rounded to
/// three decimals; a rounded -0.0 is stored as 0.0.
using SegmentKey = std::pair<Point, Point>;
/// A hash of segment keys, for unordered sets of them.
struct SegmentKeyHash {
    std::size_t operator()(const SegmentKey& key) const noexcept;
};

/// (pg_points_to_closed) whether an obiektPrzedstawiany of the
/// presentation, at any depth, names one of `closed_ids` ("#id" or the bare
/// id; only one leading "#" is dropped).  False for an empty set; never throws.
bool pg_points_to_closed(const kal::xml::Element& pg_element,
                         const std::set<std::string>& closed_ids) noexcept;
/// (pg_has_active_graphics) whether a direct geometria or etykieta child
/// holds a child node (element, comment or PI) or non-blank text; never throws.
bool pg_has_active_graphics(const kal::xml::Element& pg_element) noexcept;
/// (pg_tick_lines) one tick line per GML posList of two points or more
/// below each direct geometria child whose first child element is a curve
/// (MultiCurve, Curve, LineString, CompositeCurve); a coordinate that is no
/// number throws kal::ValueError.
std::vector<TickLine> pg_tick_lines(const kal::xml::Element& pg_element);
/// (pg_code) the first non-blank kodObiektu, cut at its first "(" and
/// stripped; "" without one.
std::string pg_code(const kal::xml::Element& pg_element);
/// (pg_presented_href) the value of the first href-like attribute of the
/// first obiektPrzedstawiany carrying one, every leading "#" removed; "" when
/// none.
std::string pg_presented_href(const kal::xml::Element& pg_element);
/// (point_child) the first GML pos of two values or more below the first
/// element named `name` that has one (itself included); absent when there is
/// none or when that pos's first two values are not both numbers.
std::optional<Point> point_child(const kal::xml::Element& element, std::string_view name);

/// The element children of every direct child of
/// `root` whose local name, lower-cased, contains "member", one at a time as
/// next() is called; nothing is gathered in advance.  The tree must not
/// change while the walk is in progress.
class RootFeatureObjects {
public:
    explicit RootFeatureObjects(const kal::xml::Element& root);
    /// The next feature element; none after the last.
    std::optional<kal::xml::Element> next();

private:
    kal::xml::Element m_root;
    std::optional<kal::xml::Element> m_member;
    std::optional<kal::xml::Element> m_feature;
    bool m_started = false;
};

/// Default distance of a tick end from the top or bottom line (metres).
inline constexpr double SLOPE_TICK_TOLERANCE = 0.05;

/// (ticks_top_side) on which line of the slope outline the ticks stand:
/// "reverse" when at least 3 ticks end within `tol` of the bottom line and
/// the top line has fewer than 0.75 times as many, "forward" for the
/// opposite, "" otherwise.  The outline is split into top and bottom lines by
/// the slope-tick module (sketchboard.embankment_hatching), looked up at
/// every call; "" when it is missing or its split fails.  A `polygon` that is
/// no polygon or an empty tick throws.
std::string ticks_top_side(const kal::geom::Geometry& polygon, const Point& top_start,
                           const Point& top_end, const std::vector<TickLine>& ticks,
                           double tol = SLOPE_TICK_TOLERANCE);

} // namespace kal::conformance::adjacency_audit
