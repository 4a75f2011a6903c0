// Geometry ownership, construction, text and binary forms, and accessors.

#include "common/geom/geometry.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <geos_c.h>

#include "common/core/errors.hpp"
#include "common/geom/detail/internal.hpp"
#include "common/value/numbers.hpp"

namespace kal::geom {
namespace {

using detail::adopt_checked;
using detail::begin_call;
using detail::raise_geos_error;

// Indexed by the GEOS type id, from 0 for a point to 7 for a geometry collection, so the order
// must follow the GEOS enumeration. type_of also uses the size of this table as its upper limit.
constexpr std::array<const char*, 8> type_names = {
    "Point",      "LineString",      "LinearRing",   "Polygon",
    "MultiPoint", "MultiLineString", "MultiPolygon", "GeometryCollection",
};

// Releases a GEOS-allocated buffer once its contents are copied.
struct GeosFree {
    void operator()(void* buffer) const noexcept {
        detail::release_with_context(
            [buffer](GEOSContextHandle_t handle) { GEOSFree_r(handle, buffer); });
    }
};
using GeosBuffer = std::unique_ptr<char, GeosFree>;

// The reader and writer handles need a context to be destroyed, which a default deleter could not
// supply.
struct WktReaderDeleter {
    void operator()(GEOSWKTReader* reader) const noexcept {
        detail::release_with_context(
            [reader](GEOSContextHandle_t handle) { GEOSWKTReader_destroy_r(handle, reader); });
    }
};
struct WkbWriterDeleter {
    void operator()(GEOSWKBWriter* writer) const noexcept {
        detail::release_with_context(
            [writer](GEOSContextHandle_t handle) { GEOSWKBWriter_destroy_r(handle, writer); });
    }
};

// Relies on the four multi-part ids being consecutive, 4 to 7 in the GEOS enumeration.
bool is_collection_type(int type_id) {
    return type_id >= GEOS_MULTIPOINT && type_id <= GEOS_GEOMETRYCOLLECTION;
}

// Refuses -1, the GEOS failure value, and ids beyond the name tables, so callers may index those
// tables without a check. It goes through begin_call, so a GEOS message still needed must be read
// before calling it.
int type_of(const GEOSGeometry* raw) {
    GEOSContextHandle_t handle = begin_call();
    const int type_id = GEOSGeomTypeId_r(handle, raw);
    if (type_id < 0 || type_id >= static_cast<int>(type_names.size())) {
        raise_geos_error("GEOSGeomTypeId");
    }
    return type_id;
}

// Makes a deep copy, so the result stays valid after the geometry it came from, or the parent of a
// borrowed part, is destroyed.
Geometry clone_raw(const GEOSGeometry* raw) {
    GEOSContextHandle_t handle = begin_call();
    return adopt_checked(GEOSGeom_clone_r(handle, raw), "GEOSGeom_clone");
}

// Walks the parts depth first and appends copies of the leaves in order. A collection of a point
// and a multipoint of two gives three entries. An empty collection adds nothing, while an empty
// polygon is a leaf and is added.
void collect_parts(const GEOSGeometry* raw, std::vector<Geometry>& out) {
    if (!is_collection_type(type_of(raw))) {
        out.push_back(clone_raw(raw));
        return;
    }
    GEOSContextHandle_t handle = begin_call();
    const int count = GEOSGetNumGeometries_r(handle, raw);
    if (count < 0) {
        raise_geos_error("GEOSGetNumGeometries");
    }
    for (int i = 0; i < count; ++i) {
        // The part is borrowed from raw and must not be freed; the recursion copies it when it
        // reaches a leaf.
        const GEOSGeometry* part = GEOSGetGeometryN_r(detail::begin_call(), raw, i);
        if (part == nullptr) {
            raise_geos_error("GEOSGetGeometryN");
        }
        collect_parts(part, out);
    }
}

// Takes the result of another GEOS call directly, and operation names that call. The null test
// comes before begin_call, which would wipe the message explaining the null.
std::vector<Coord> ring_coords(const GEOSGeometry* ring, std::string_view operation) {
    if (ring == nullptr) {
        raise_geos_error(operation);
    }
    GEOSContextHandle_t handle = begin_call();
    // The sequence still belongs to the ring, so it is read but not wrapped in a CoordSeqPtr,
    // which would free it a second time.
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(handle, ring);
    if (sequence == nullptr) {
        raise_geos_error("GEOSGeom_getCoordSeq");
    }
    return detail::read_sequence(sequence);
}

std::vector<Coord> closed(const std::vector<Coord>& ring) {
    std::vector<Coord> result = ring;
    // Corners A, B, C become A, B, C, A. A ring that is already closed is unchanged, and so is a
    // single coordinate, which equals itself. The empty test must come first because front() and
    // back() need an element.
    if (!result.empty() && !(result.front() == result.back())) {
        result.push_back(result.front());
    }
    return result;
}

// GEOS itself accepts a closed ring of three coordinates (a doubled segment),
// which no later operation can use; refuse it where the ring is made.
void require_ring_size(const std::vector<Coord>& ring) {
    // An empty ring passes, as it stands for an empty geometry; sizes 1 to 3 are refused.
    if (!ring.empty() && ring.size() < 4) {
        throw GeometryError("LinearRing wymaga co najmniej 4 współrzędnych, podano " +
                            std::to_string(ring.size()));
    }
}

Geometry ring_from(const std::vector<Coord>& coords) {
    // The sequence is built before begin_call because make_sequence starts GEOS calls of its own.
    // Until release() hands it over, the smart pointer frees it if anything throws.
    detail::CoordSeqPtr sequence = detail::make_sequence(coords);
    GEOSContextHandle_t handle = begin_call();
    // GEOS takes the sequence even when it refuses the ring.
    return adopt_checked(GEOSGeom_createLinearRing_r(handle, sequence.release()),
                         "GEOSGeom_createLinearRing");
}

// GEOS takes the parts even when it refuses the collection, so they are
// released from their owners before the call.
Geometry make_collection(int type_id, std::vector<Geometry> parts, std::string_view operation) {
    // A moved-from part is refused before any part changes hands.
    for (const Geometry& part : parts) {
        // The value is not needed: raw() throws RuntimeError for a moved-from geometry, and at
        // this point the vector still owns all the parts.
        static_cast<void>(detail::raw(part));
    }
    std::vector<GEOSGeometry*> raws;
    // Reserving and to_count can both throw, so they run while the parts still own their handles.
    // The push_back calls below then have room and do not allocate, so no released pointer is lost
    // halfway.
    raws.reserve(parts.size());
    const unsigned int count = detail::to_count(parts.size());
    for (Geometry& part : parts) {
        raws.push_back(detail::GeometryAccess::release(part));
    }
    GEOSContextHandle_t handle = begin_call();
    return adopt_checked(GEOSGeom_createCollection_r(handle, type_id, raws.data(), count),
                         operation);
}

// GEOS does not check the kinds of a multi-geometry's parts (a line inside a
// multipolygon crashes later operations), so they are checked here.
void require_part_types(const std::vector<Geometry>& parts,
                        std::initializer_list<GeometryType> allowed,
                        std::string_view collection_name) {
    // An empty list passes and leads to an empty multi-geometry. The check runs before
    // make_collection, so on a TypeError the parts are still owned and are freed normally.
    for (const Geometry& part : parts) {
        const GeometryType type = part.type_id();
        bool ok = false;
        for (const GeometryType candidate : allowed) {
            ok = ok || candidate == type;
        }
        if (!ok) {
            throw TypeError(std::string(collection_name) + " nie może zawierać części typu " +
                            part.geom_type());
        }
    }
}

// --- WKT -----------------------------------------------------------------------
//
// The text is written here rather than by GEOS: the WKT writer of GEOS 3.11
// overflows a stack buffer on coordinates of about 1e200 and more.  The form
// is the one that writer gives (upper-case names, trimmed numbers, a
// multipoint's points without their own brackets), with every number in its
// shortest round-trip digits.

constexpr std::array<const char*, 8> wkt_names = {
    "POINT",      "LINESTRING",      "LINEARRING",   "POLYGON",
    "MULTIPOINT", "MULTILINESTRING", "MULTIPOLYGON", "GEOMETRYCOLLECTION",
};

/// A coordinate as WKT writes it: the shortest digits that read back to
/// the same double, without the ".0" of a whole value and with zero
/// unsigned; exponent form below 1e-4 and from 1e16 ("1e+16", "1.5e-07").
/// With `precision`, the value correctly rounded to that many decimals first.
std::string wkt_number(double value, std::optional<int> precision) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Rounding comes before the zero test: -0.004 at two decimals rounds to a zero, which the next
    // test writes as "0" whatever its sign.
    if (precision) {
        value = py::py_round(value, *precision);
    }
    if (value == 0.0) {
        return "0";
    }
    std::string text = py::py_repr_float(value);
    // A whole value such as 1500.0 loses its last two characters and becomes "1500". Exponent
    // forms do not end in ".0" and pass unchanged.
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

// Two coordinates give "(1 2, 3 4)". The multipoint branch of append_wkt strips the first and last
// characters of this text, so the brackets must stay exactly one character each.
void append_sequence(std::string& out, const std::vector<Coord>& coords,
                     std::optional<int> precision) {
    out += '(';
    for (std::size_t i = 0; i < coords.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += wkt_number(coords[i].x, precision);
        out += ' ';
        out += wkt_number(coords[i].y, precision);
    }
    out += ')';
}

// Returns its argument so that a GEOS call can be checked inside an expression, before a later
// begin_call forgets the reason for a null.
const GEOSGeometry* checked_part(const GEOSGeometry* part, std::string_view operation) {
    if (part == nullptr) {
        raise_geos_error(operation);
    }
    return part;
}

/// Appends the WKT of `raw`; `tagged` writes the type name before the body
/// (the parts of a multi-geometry go without it).
void append_wkt(std::string& out, const GEOSGeometry* raw, std::optional<int> precision,
                bool tagged) {
    const int type_id = type_of(raw);
    if (tagged) {
        out += wkt_names[static_cast<std::size_t>(type_id)];
        out += ' ';
    }
    // Empty geometries are finished here, so the code below can count on content. An empty part
    // written without its tag becomes a bare "EMPTY" inside the parent's brackets.
    if (detail::check_predicate(GEOSisEmpty_r(begin_call(), raw), "GEOSisEmpty")) {
        out += "EMPTY";
        return;
    }
    switch (type_id) {
    case GEOS_POINT:
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        append_sequence(out, ring_coords(raw, "GEOSGeom_getCoordSeq"), precision);
        return;
    case GEOS_POLYGON: {
        // A polygon has an extra pair of brackets around its list of rings, the exterior first:
        // "POLYGON ((...), (...))".
        out += '(';
        append_sequence(
            out, ring_coords(GEOSGetExteriorRing_r(begin_call(), raw), "GEOSGetExteriorRing"),
            precision);
        const int holes = GEOSGetNumInteriorRings_r(begin_call(), raw);
        if (holes < 0) {
            raise_geos_error("GEOSGetNumInteriorRings");
        }
        for (int i = 0; i < holes; ++i) {
            out += ", ";
            append_sequence(
                out,
                ring_coords(GEOSGetInteriorRingN_r(begin_call(), raw, i), "GEOSGetInteriorRingN"),
                precision);
        }
        out += ')';
        return;
    }
    default:
        break;
    }
    // Only the four multi-part types get this far, since the other types return from the switch.
    const int count = GEOSGetNumGeometries_r(begin_call(), raw);
    if (count < 0) {
        raise_geos_error("GEOSGetNumGeometries");
    }
    out += '(';
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out += ", ";
        }
        const GEOSGeometry* part =
            checked_part(GEOSGetGeometryN_r(begin_call(), raw, i), "GEOSGetGeometryN");
        // An empty point has no sequence text to strip, so it skips this branch and is written as
        // "EMPTY" by the recursive call.
        if (type_id == GEOS_MULTIPOINT &&
            !detail::check_predicate(GEOSisEmpty_r(begin_call(), part), "GEOSisEmpty")) {
            // A multipoint's points are written bare: "MULTIPOINT (1 2, 3 4)".
            const std::vector<Coord> coords = ring_coords(part, "GEOSGeom_getCoordSeq");
            std::string body;
            append_sequence(body, coords, precision);
            // Cuts the outer brackets, so "(1 2)" becomes "1 2".
            out += body.substr(1, body.size() - 2);
            continue;
        }
        // Parts of a geometry collection may be of different types and need their names; in the
        // other multi-geometries the parent's name already tells the type.
        append_wkt(out, part, precision, type_id == GEOS_GEOMETRYCOLLECTION);
    }
    out += ')';
}

double nan() { return std::numeric_limits<double>::quiet_NaN(); }

/// "%.15g" without the process locale.
std::string general_digits(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 15);
    // to_chars writes no terminator, so the end of the text comes from result.ptr. 1.0 is written
    // as "1" and a NaN as "nan".
    return std::string(buffer.data(), result.ptr);
}

} // namespace

// --- ownership ---------------------------------------------------------------

void Geometry::Deleter::operator()(GEOSGeom_t* raw) const noexcept {
    // Goes through release_with_context, so a geometry that outlives its thread's context can
    // still be freed.
    detail::release_with_context(
        [raw](GEOSContextHandle_t handle) { GEOSGeom_destroy_r(handle, raw); });
}

const GEOSGeom_t* Geometry::raw() const {
    // A moved-from object has no handle. The methods below fetch theirs through raw(), so using
    // such an object gives this error and no null pointer reaches GEOS.
    if (!m_raw) {
        throw RuntimeError("Użyto geometrii po jej przeniesieniu (brak obiektu GEOS)");
    }
    return m_raw.get();
}

Geometry Geometry::clone() const { return clone_raw(raw()); }

// --- constructors ------------------------------------------------------------

Geometry point(double x, double y) {
    detail::require_finite(x, y);
    GEOSContextHandle_t handle = begin_call();
    return adopt_checked(GEOSGeom_createPointFromXY_r(handle, x, y), "GEOSGeom_createPointFromXY");
}

Geometry line_string(const std::vector<Coord>& coords) {
    // All coordinates are checked for being finite before GEOS is involved. An empty list gives an
    // empty line, while a single coordinate is refused by GEOS.
    detail::CoordSeqPtr sequence = detail::make_sequence(coords);
    GEOSContextHandle_t handle = begin_call();
    // GEOS takes the sequence even when it refuses the line.
    return adopt_checked(GEOSGeom_createLineString_r(handle, sequence.release()),
                         "GEOSGeom_createLineString");
}

// Unlike polygon(), this does not close the ring for the caller. A, B, A is closed but too short
// and fails in require_ring_size; A, B, C is open and fails in GEOS.
Geometry linear_ring(const std::vector<Coord>& coords) {
    // An open ring is left to GEOS, whose message names the missing closure.
    if (!coords.empty() && coords.front() == coords.back()) {
        require_ring_size(coords);
    }
    return ring_from(coords);
}

Geometry polygon(const std::vector<Coord>& shell, const std::vector<std::vector<Coord>>& holes) {
    if (shell.empty()) {
        if (!holes.empty()) {
            throw GeometryError("Pusty wielobok nie może mieć otworów");
        }
        return empty_polygon();
    }
    // Closing comes before the size check, so a triangle may be given by its three corners:
    // closed, it has the required four coordinates.
    const std::vector<Coord> closed_shell = closed(shell);
    require_ring_size(closed_shell);
    // The rings are held as Geometry objects while the holes are built, so if a later hole is
    // refused the shell and the earlier holes are freed.
    Geometry shell_ring = ring_from(closed_shell);
    std::vector<Geometry> hole_rings;
    hole_rings.reserve(holes.size());
    for (const std::vector<Coord>& hole : holes) {
        const std::vector<Coord> closed_hole = closed(hole);
        require_ring_size(closed_hole);
        hole_rings.push_back(ring_from(closed_hole));
    }
    std::vector<GEOSGeometry*> raw_holes;
    // As in make_collection, the steps that can throw for size or memory come before any ring
    // gives up its handle.
    raw_holes.reserve(hole_rings.size());
    const unsigned int hole_count = detail::to_count(hole_rings.size());
    for (Geometry& ring : hole_rings) {
        raw_holes.push_back(detail::GeometryAccess::release(ring));
    }
    GEOSGeometry* raw_shell = detail::GeometryAccess::release(shell_ring);
    GEOSContextHandle_t handle = begin_call();
    // GEOS takes the shell and holes even when it refuses the polygon.
    return adopt_checked(GEOSGeom_createPolygon_r(handle, raw_shell, raw_holes.data(), hole_count),
                         "GEOSGeom_createPolygon");
}

Geometry multi_point(const std::vector<Coord>& coords) {
    std::vector<Geometry> points;
    points.reserve(coords.size());
    for (const Coord& coord : coords) {
        // point() refuses a position that is not finite, and the points already made are then
        // freed with the vector. Repeated positions are kept.
        points.push_back(point(coord.x, coord.y));
    }
    return make_collection(GEOS_MULTIPOINT, std::move(points), "GEOSGeom_createCollection");
}

Geometry multi_line_string(std::vector<Geometry> parts) {
    // A closed ring is accepted as a part because a LinearRing is a kind of line string in GEOS.
    require_part_types(parts, {GeometryType::LineString, GeometryType::LinearRing},
                       "MultiLineString");
    return make_collection(GEOS_MULTILINESTRING, std::move(parts), "GEOSGeom_createCollection");
}

Geometry multi_polygon(std::vector<Geometry> parts) {
    require_part_types(parts, {GeometryType::Polygon}, "MultiPolygon");
    return make_collection(GEOS_MULTIPOLYGON, std::move(parts), "GEOSGeom_createCollection");
}

Geometry collection(std::vector<Geometry> parts) {
    // No check of part types here: a geometry collection may mix kinds and may contain other
    // collections.
    return make_collection(GEOS_GEOMETRYCOLLECTION, std::move(parts), "GEOSGeom_createCollection");
}

Geometry box(double minx, double miny, double maxx, double maxy) {
    // Starts at the lower right corner and goes counter-clockwise when the minima are below the
    // maxima: box(0, 0, 2, 1) gives (2 0), (2 1), (0 1), (0 0), (2 0). Swapping just one pair of
    // limits reverses the direction.
    return polygon({{maxx, miny}, {maxx, maxy}, {minx, maxy}, {minx, miny}, {maxx, miny}});
}

Geometry empty_polygon() {
    GEOSContextHandle_t handle = begin_call();
    return adopt_checked(GEOSGeom_createEmptyPolygon_r(handle), "GEOSGeom_createEmptyPolygon");
}

Geometry from_wkt(const std::string& wkt) {
    GEOSContextHandle_t handle = begin_call();
    const std::unique_ptr<GEOSWKTReader, WktReaderDeleter> reader(GEOSWKTReader_create_r(handle));
    if (!reader) {
        raise_geos_error("GEOSWKTReader_create");
    }
    // Forgets messages from creating the reader, so that a parse failure reports its own. The text
    // is passed as a C string and therefore ends at its first zero byte.
    handle = begin_call();
    return adopt_checked(GEOSWKTReader_read_r(handle, reader.get(), wkt.c_str()),
                         "GEOSWKTReader_read");
}

bool is_ccw(const std::vector<Coord>& ring) {
    // The ring may be given open, as GEOS needs it closed to find its direction. The corners (0
    // 0), (1 0), (0 1) give true.
    const detail::CoordSeqPtr sequence = detail::make_sequence(closed(ring));
    GEOSContextHandle_t handle = begin_call();
    char result = 0;
    // The return value tells success and the answer comes through result, so a failure is not
    // mistaken for a clockwise ring.
    if (GEOSCoordSeq_isCCW_r(handle, sequence.get(), &result) == 0) {
        raise_geos_error("GEOSCoordSeq_isCCW");
    }
    return result != 0;
}

// --- text and binary forms -----------------------------------------------------

std::string Geometry::to_wkt(std::optional<int> precision) const {
    std::string text;
    // A negative precision counts as none, so the numbers keep their full shortest digits. The
    // outermost geometry is written with its type name.
    append_wkt(text, raw(), precision && *precision >= 0 ? precision : std::nullopt, true);
    return text;
}

std::string Geometry::to_wkb_hex() const {
    const GEOSGeometry* self = raw();
    GEOSContextHandle_t handle = begin_call();
    const std::unique_ptr<GEOSWKBWriter, WkbWriterDeleter> writer(GEOSWKBWriter_create_r(handle));
    if (!writer) {
        raise_geos_error("GEOSWKBWriter_create");
    }
    // Fixes two dimensions, little-endian order and no SRID, so the text does not depend on the
    // machine's byte order or on an SRID carried by the geometry.
    GEOSWKBWriter_setOutputDimension_r(handle, writer.get(), 2);
    GEOSWKBWriter_setByteOrder_r(handle, writer.get(), GEOS_WKB_NDR);
    GEOSWKBWriter_setIncludeSRID_r(handle, writer.get(), 0);
    handle = begin_call();
    std::size_t size = 0;
    const GeosBuffer hex(
        reinterpret_cast<char*>(GEOSWKBWriter_writeHEX_r(handle, writer.get(), self, &size)));
    if (!hex) {
        raise_geos_error("GEOSWKBWriter_writeHEX");
    }
    // The length comes from size, not from a terminator. The GEOS buffer is freed after the copy
    // has been made.
    return std::string(hex.get(), size);
}

// --- description ---------------------------------------------------------------

GeometryType Geometry::type_id() const { return static_cast<GeometryType>(type_of(raw())); }

std::string Geometry::geom_type() const {
    return type_names[static_cast<std::size_t>(type_of(raw()))];
}

bool Geometry::is_empty() const {
    const GEOSGeometry* self = raw();
    return detail::check_predicate(GEOSisEmpty_r(begin_call(), self), "GEOSisEmpty");
}

bool Geometry::is_valid() const {
    const GEOSGeometry* self = raw();
    return detail::check_predicate(GEOSisValid_r(begin_call(), self), "GEOSisValid");
}

std::string Geometry::is_valid_reason() const {
    const GEOSGeometry* self = raw();
    // GEOS's own reason text prints the place of the fault itself; here the
    // place is taken as a point and written by this layer, in the same form
    // ("Self-intersection[1 1]": 15 significant digits, as "%.15g").
    char* reason = nullptr;
    GEOSGeometry* location = nullptr;
    const char valid = GEOSisValidDetail_r(begin_call(), self, 0, &reason, &location);
    // Both outputs get owners at once, before any test, so they are freed on all the paths below,
    // including the throw.
    const GeosBuffer reason_text(reason);
    std::optional<Geometry> place;
    if (location != nullptr) {
        place.emplace(detail::GeometryAccess::adopt(location));
    }
    // Must come before place->is_empty(), whose begin_call would wipe the GEOS message that
    // raise_geos_error reports.
    if (valid == 2) {
        raise_geos_error("GEOSisValidDetail");
    }
    if (valid == 1) {
        return "Valid Geometry";
    }
    const std::vector<Coord> at =
        place && !place->is_empty() ? place->coords() : std::vector<Coord>{};
    // Without a usable location the place is written as "[nan nan]", so the form of the text stays
    // the same.
    const Coord where = at.empty() ? Coord{nan(), nan()} : at.front();
    return std::string(reason_text ? reason_text.get() : "") + "[" + general_digits(where.x) + " " +
           general_digits(where.y) + "]";
}

bool Geometry::is_simple() const {
    const GEOSGeometry* self = raw();
    return detail::check_predicate(GEOSisSimple_r(begin_call(), self), "GEOSisSimple");
}

// Counts direct parts only: a collection of a point and a multipoint of two gives 2, where parts()
// gives 3. A single geometry counts as 1 even when empty, while an empty collection gives 0.
std::size_t Geometry::num_geometries() const {
    const GEOSGeometry* self = raw();
    if (!is_collection_type(type_of(self))) {
        return 1;
    }
    const int count = GEOSGetNumGeometries_r(begin_call(), self);
    if (count < 0) {
        raise_geos_error("GEOSGetNumGeometries");
    }
    return static_cast<std::size_t>(count);
}

Geometry Geometry::geometry_n(std::size_t i) const {
    const GEOSGeometry* self = raw();
    const std::size_t count = num_geometries();
    // Also guards the cast to int below: count came from an int, so an index under it fits.
    if (i >= count) {
        throw IndexError("Indeks części geometrii poza zakresem: " + std::to_string(i) +
                         " (liczba części: " + std::to_string(count) + ")");
    }
    // A single geometry has itself as its one part, so index 0 returns a copy of the whole.
    if (!is_collection_type(type_of(self))) {
        return clone();
    }
    const GEOSGeometry* part = GEOSGetGeometryN_r(begin_call(), self, static_cast<int>(i));
    if (part == nullptr) {
        raise_geos_error("GEOSGetGeometryN");
    }
    return clone_raw(part);
}

std::vector<Geometry> Geometry::parts() const {
    std::vector<Geometry> out;
    collect_parts(raw(), out);
    return out;
}

std::vector<Coord> Geometry::exterior_ring_coords() const {
    const GEOSGeometry* self = raw();
    // Meant for polygons: for another type GEOS returns null, which ring_coords turns into
    // GeometryError. The result includes the closing coordinate.
    return ring_coords(GEOSGetExteriorRing_r(begin_call(), self), "GEOSGetExteriorRing");
}

std::vector<std::vector<Coord>> Geometry::interior_rings_coords() const {
    const GEOSGeometry* self = raw();
    const int count = GEOSGetNumInteriorRings_r(begin_call(), self);
    // GEOS answers -1 for a geometry that is not a polygon. This must be caught before the cast
    // below, which would turn it into a huge size.
    if (count < 0) {
        raise_geos_error("GEOSGetNumInteriorRings");
    }
    std::vector<std::vector<Coord>> rings;
    rings.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rings.push_back(
            ring_coords(GEOSGetInteriorRingN_r(begin_call(), self, i), "GEOSGetInteriorRingN"));
    }
    return rings;
}

// Works for points, lines and rings, which have one sequence of their own; a polygon or a
// multi-geometry ends in GeometryError.
std::vector<Coord> Geometry::coords() const { return ring_coords(raw(), "GEOSGeom_getCoordSeq"); }

Bounds Geometry::bounds() const {
    const GEOSGeometry* self = raw();
    if (is_empty()) {
        // An empty geometry has no extent. NaN makes ordinary comparisons with these limits false,
        // where zeros would look like a box at the origin.
        return Bounds{nan(), nan(), nan(), nan()};
    }
    Bounds result;
    if (GEOSGeom_getExtent_r(begin_call(), self, &result.minx, &result.miny, &result.maxx,
                             &result.maxy) == 0) {
        raise_geos_error("GEOSGeom_getExtent");
    }
    return result;
}

double Geometry::area() const {
    const GEOSGeometry* self = raw();
    double result = 0.0;
    // As in length() and the distances, the value comes through the pointer and the return value
    // tells success, so a true area of 0 is not taken for a failure.
    if (GEOSArea_r(begin_call(), self, &result) == 0) {
        raise_geos_error("GEOSArea");
    }
    return result;
}

double Geometry::length() const {
    const GEOSGeometry* self = raw();
    double result = 0.0;
    // For a polygon this is the perimeter, with the edges of its holes included.
    if (GEOSLength_r(begin_call(), self, &result) == 0) {
        raise_geos_error("GEOSLength");
    }
    return result;
}

double Geometry::distance(const Geometry& other) const {
    const GEOSGeometry* self = raw();
    // Both handles are fetched first, so a moved-from argument is reported before any GEOS call.
    const GEOSGeometry* that = other.raw();
    // NaN keeps "no distance" apart from 0, the distance of geometries that touch. A test such as
    // distance < limit is then false for an empty geometry.
    if (is_empty() || other.is_empty()) {
        return nan();
    }
    double result = 0.0;
    if (GEOSDistance_r(begin_call(), self, that, &result) == 0) {
        raise_geos_error("GEOSDistance");
    }
    return result;
}

double Geometry::hausdorff_distance(const Geometry& other) const {
    const GEOSGeometry* self = raw();
    const GEOSGeometry* that = other.raw();
    if (is_empty() || other.is_empty()) {
        return nan();
    }
    double result = 0.0;
    // GEOS computes the discrete form, measured from the vertices, so on long segments the result
    // can be smaller than the exact Hausdorff distance.
    if (GEOSHausdorffDistance_r(begin_call(), self, that, &result) == 0) {
        raise_geos_error("GEOSHausdorffDistance");
    }
    return result;
}

} // namespace kal::geom
