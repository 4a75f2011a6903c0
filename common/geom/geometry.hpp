#pragma once

// Geometry values over the reentrant GEOS C API.
//
// Every call runs on the calling thread's own GEOS context.  A failure
// inside GEOS (a NULL result, or 2 from a predicate) throws kal::GeometryError
// whose what() is the message GEOS reported, e.g.
// "IllegalArgumentException: Points of LinearRing do not form a closed linestring".
// All geometries are two-dimensional.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The handle type GEOS declares as GEOSGeometry; only common/ looks inside.
struct GEOSGeom_t;

namespace kal::geom {

/// A planar coordinate (easting, northing in the register's frame).  The one
/// coordinate type of the geometry layer: constructors take it and
/// accessors return it.
struct Coord {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Coord&, const Coord&) = default;
};

/// An axis-aligned envelope.  The bounds of an empty geometry are all NaN,
/// so that every comparison with them is false.
struct Bounds {
    double minx = 0.0;
    double miny = 0.0;
    double maxx = 0.0;
    double maxy = 0.0;

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

enum class GeometryType {
    Point = 0,
    LineString = 1,
    LinearRing = 2,
    Polygon = 3,
    MultiPoint = 4,
    MultiLineString = 5,
    MultiPolygon = 6,
    GeometryCollection = 7,
};

enum class CapStyle { round = 1, flat = 2, square = 3 };
enum class JoinStyle { round = 1, mitre = 2, bevel = 3 };

/// Defaults follow the geometry conventions the modules were designed with:
/// 16 segments per quarter circle, round caps and joins.
struct BufferParams {
    int quadrant_segments = 16;
    CapStyle cap = CapStyle::round;
    JoinStyle join = JoinStyle::round;
    double mitre_limit = 5.0;
    bool single_sided = false;
};

/// The largest circle inside a polygonal geometry; its centre is the pole of
/// inaccessibility.
struct InscribedCircle {
    Coord centre;
    double radius = 0.0;
};

namespace detail {
struct GeometryAccess;
} // namespace detail

/// An owned GEOS geometry.  Move-only; copy explicitly with clone().  A
/// moved-from Geometry holds nothing, and any use of it except assignment
/// and destruction throws kal::RuntimeError.
class Geometry {
public:
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;
    Geometry(Geometry&&) noexcept = default;
    Geometry& operator=(Geometry&&) noexcept = default;
    ~Geometry() = default;

    /// A deep copy.
    Geometry clone() const;

    /// The GEOS handle, for the wrappers in common/ only.  Stays owned by this object.
    const GEOSGeom_t* get() const noexcept { return m_raw.get(); }

    // --- description ---------------------------------------------------------

    GeometryType type_id() const;
    /// "Point", "LineString", "LinearRing", "Polygon", "MultiPoint",
    /// "MultiLineString", "MultiPolygon" or "GeometryCollection".
    std::string geom_type() const;
    bool is_empty() const;
    bool is_valid() const;
    /// "Valid Geometry", or the first fault with its place, e.g. "Self-intersection[1 1]".
    std::string is_valid_reason() const;
    bool is_simple() const;

    /// The number of direct parts of a collection; 1 for any other geometry.
    std::size_t num_geometries() const;
    /// A copy of part i (of the geometry itself when it is not a collection);
    /// throws kal::IndexError when i is out of range.
    Geometry geometry_n(std::size_t i) const;
    /// Copies of the non-collection parts, collections flattened recursively,
    /// in order.  A non-collection yields itself (even when empty); an empty
    /// collection yields nothing.
    std::vector<Geometry> parts() const;

    /// The shell of a polygon (empty for an empty polygon); GeometryError for other types.
    std::vector<Coord> exterior_ring_coords() const;
    /// The holes of a polygon, in order; GeometryError for other types.
    std::vector<std::vector<Coord>> interior_rings_coords() const;
    /// The coordinates of a point, line string or ring; GeometryError for other types.
    std::vector<Coord> coords() const;

    /// The envelope; all NaN for an empty geometry.
    Bounds bounds() const;
    double area() const;
    double length() const;
    /// NaN when either geometry is empty (GEOS itself would report 0).
    double distance(const Geometry& other) const;
    /// NaN when either geometry is empty.
    double hausdorff_distance(const Geometry& other) const;

    // --- predicates ----------------------------------------------------------

    bool intersects(const Geometry& other) const;
    bool contains(const Geometry& other) const;
    bool covers(const Geometry& other) const;
    bool covered_by(const Geometry& other) const;
    bool within(const Geometry& other) const;
    bool touches(const Geometry& other) const;
    bool overlaps(const Geometry& other) const;
    bool crosses(const Geometry& other) const;
    bool disjoint(const Geometry& other) const;
    /// Topological equality (same point set), not equality of vertices.
    bool equals(const Geometry& other) const;
    /// The DE-9IM matrix, e.g. "FF2FF1212".
    std::string relate(const Geometry& other) const;
    /// Whether the DE-9IM matrix matches a nine-character pattern such as
    /// "T********"; GeometryError for a malformed pattern.
    bool relate_pattern(const Geometry& other, const std::string& pattern) const;

    // --- operations (each returns a new geometry) ----------------------------

    Geometry intersection(const Geometry& other) const;
    Geometry difference(const Geometry& other) const;
    Geometry sym_difference(const Geometry& other) const;
    /// The union (named with a trailing underscore: `union` is a keyword).
    Geometry union_(const Geometry& other) const;
    /// The union of the parts of this geometry.
    Geometry unary_union() const;
    Geometry buffer(double distance, const BufferParams& params = {}) const;
    /// The zero-width buffer that mends self-touching and badly oriented
    /// rings.  The result is not validated again.
    Geometry buffer0() const;
    /// GEOS MakeValid by its "structure" method, collapsed parts dropped:
    /// a polygonal input gives its valid polygonal area (a bow-tie keeps both
    /// lobes), possibly empty.
    Geometry make_valid_structure() const;
    Geometry point_on_surface() const;
    Geometry centroid() const;
    /// The pole of inaccessibility of a polygon or multipolygon, found to
    /// within `tolerance`; GeometryError for other types and empty input.
    InscribedCircle maximum_inscribed_circle(double tolerance) const;
    Geometry minimum_rotated_rectangle() const;
    Geometry convex_hull() const;
    /// A copy in normal form (ring order and starting vertices fixed), so
    /// that equal shapes compare and serialise alike.
    Geometry normalize() const;
    Geometry line_merge() const;
    Geometry boundary() const;
    /// The distance along this line of the point on it nearest to `point`.
    double project(const Geometry& point) const;
    /// As project(), as a fraction of the line's length.
    double project_normalized(const Geometry& point) const;
    /// The point at `distance` along this line (negative: from the end).
    Geometry interpolate(double distance) const;
    /// As interpolate(), with the distance as a fraction of the length.
    Geometry interpolate_normalized(double fraction) const;
    Geometry translate(double dx, double dy) const;
    /// The constrained Delaunay triangulation of a polygonal geometry, as a
    /// collection of triangles.
    Geometry constrained_delaunay() const;

    // --- text and binary forms -----------------------------------------------

    /// WKT, trimmed; `precision` rounds to that many decimals (default: all digits).
    std::string to_wkt(std::optional<int> precision = std::nullopt) const;
    /// WKB in upper-case hex: two-dimensional, little-endian, no SRID.
    std::string to_wkb_hex() const;

private:
    friend struct detail::GeometryAccess;

    struct Deleter {
        void operator()(GEOSGeom_t* raw) const noexcept;
    };

    explicit Geometry(GEOSGeom_t* raw) noexcept : m_raw(raw) {}
    const GEOSGeom_t* raw() const;

    std::unique_ptr<GEOSGeom_t, Deleter> m_raw;
};

// --- constructors ----------------------------------------------------------

Geometry point(double x, double y);
/// Zero points give an empty line string; one point is a GeometryError.
Geometry line_string(const std::vector<Coord>& coords);
/// The ring must already be closed (first coordinate equal to the last) and
/// have at least four coordinates, or be empty; otherwise GeometryError.
Geometry linear_ring(const std::vector<Coord>& coords);
/// Open rings are closed by repeating their first coordinate; a ring that
/// then has fewer than four coordinates is a GeometryError.  An empty shell
/// gives an empty polygon.
Geometry polygon(const std::vector<Coord>& shell,
                 const std::vector<std::vector<Coord>>& holes = {});
Geometry multi_point(const std::vector<Coord>& coords);
/// Parts must be line strings or rings, else kal::TypeError.
Geometry multi_line_string(std::vector<Geometry> parts);
/// Parts must be polygons, else kal::TypeError.
Geometry multi_polygon(std::vector<Geometry> parts);
/// Any parts, nested collections included.
Geometry collection(std::vector<Geometry> parts);
/// The rectangle as a polygon, counter-clockwise from (maxx, miny); always a
/// polygon, even when degenerate.
Geometry box(double minx, double miny, double maxx, double maxy);
Geometry empty_polygon();
/// Parses WKT; GeometryError with the parser's message on malformed text.
Geometry from_wkt(const std::string& wkt);

/// The union of all the geometries; an empty list gives an empty collection.
Geometry unary_union(const std::vector<Geometry>& geometries);
/// Whether the ring runs counter-clockwise.  An open ring is closed first;
/// fewer than four coordinates is a GeometryError.
bool is_ccw(const std::vector<Coord>& ring);

} // namespace kal::geom
