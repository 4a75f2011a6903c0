// Predicates and constructive operations of Geometry.

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <geos_c.h>

#include "common/geom/detail/internal.hpp"
#include "common/geom/geometry.hpp"

namespace kal::geom {
namespace {

using detail::adopt_checked;
using detail::begin_call;
using detail::raise_geos_error;

using BinaryPredicate = char (*)(GEOSContextHandle_t, const GEOSGeometry*, const GEOSGeometry*);
using UnaryOperation = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*);
using BinaryOperation = GEOSGeometry* (*)(GEOSContextHandle_t, const GEOSGeometry*,
                                          const GEOSGeometry*);

// Both handles are read in statements of their own before begin_call(), because C++ leaves open
// the order in which the arguments of one call are evaluated.
bool test(const Geometry& a, const Geometry& b, BinaryPredicate predicate,
          std::string_view operation) {
    const GEOSGeometry* left = detail::raw(a);
    const GEOSGeometry* right = detail::raw(b);
    // A GEOS predicate answers 0, 1, or 2 for an exception. Converting the char straight to bool
    // would turn a failure into "true", so the result goes through check_predicate together with
    // the name to report.
    return detail::check_predicate(predicate(begin_call(), left, right), operation);
}

// GEOS returns a new geometry that the caller owns, or null on failure; adopt_checked receives
// that pointer at once, so no raw owner is left in between.
Geometry apply(const Geometry& a, UnaryOperation op, std::string_view operation) {
    const GEOSGeometry* self = detail::raw(a);
    return adopt_checked(op(begin_call(), self), operation);
}

// The operands reach GEOS in the order given, which matters for difference: a minus b is not b
// minus a.
Geometry apply(const Geometry& a, const Geometry& b, BinaryOperation op,
               std::string_view operation) {
    const GEOSGeometry* left = detail::raw(a);
    const GEOSGeometry* right = detail::raw(b);
    return adopt_checked(op(begin_call(), left, right), operation);
}

// Stores no context handle; release_with_context supplies one at the moment of destruction. The
// deleter therefore has no state and the unique_ptr can be returned and moved freely.
struct BufferParamsDeleter {
    void operator()(GEOSBufferParams* params) const noexcept {
        detail::release_with_context(
            [params](GEOSContextHandle_t handle) { GEOSBufferParams_destroy_r(handle, params); });
    }
};

// Ownership passes to the caller. The unique_ptr takes the GEOS object before any setter runs, so
// the throw below a failed setter still frees it.
std::unique_ptr<GEOSBufferParams, BufferParamsDeleter>
make_buffer_params(const BufferParams& params) {
    GEOSContextHandle_t handle = begin_call();
    std::unique_ptr<GEOSBufferParams, BufferParamsDeleter> raw(GEOSBufferParams_create_r(handle));
    if (!raw) {
        raise_geos_error("GEOSBufferParams_create");
    }
    // These setters return 0 on failure, the reverse of GEOSNormalize_r further down. The && chain
    // stops at the first failure, so no later setter runs before the error is raised.
    const bool ok =
        GEOSBufferParams_setQuadrantSegments_r(handle, raw.get(), params.quadrant_segments) != 0 &&
        GEOSBufferParams_setEndCapStyle_r(handle, raw.get(), static_cast<int>(params.cap)) != 0 &&
        GEOSBufferParams_setJoinStyle_r(handle, raw.get(), static_cast<int>(params.join)) != 0 &&
        GEOSBufferParams_setMitreLimit_r(handle, raw.get(), params.mitre_limit) != 0 &&
        GEOSBufferParams_setSingleSided_r(handle, raw.get(), params.single_sided ? 1 : 0) != 0;
    if (!ok) {
        raise_geos_error("GEOSBufferParams_set");
    }
    return raw;
}

// Callback that GEOS runs on each coordinate pair, editing it in place: an offset of (10, -5)
// turns (1, 2) into (11, -3). It is noexcept because its caller is a C interface.
int shift(double* x, double* y, void* userdata) noexcept {
    const Coord* offset = static_cast<const Coord*>(userdata);
    *x += offset->x;
    *y += offset->y;
    // Returning 0 would tell GEOS that the transformation failed.
    return 1;
}

} // namespace

// --- predicates ------------------------------------------------------------------

bool Geometry::intersects(const Geometry& other) const {
    return test(*this, other, GEOSIntersects_r, "GEOSIntersects");
}

// A geometry lying only on the boundary is not contained: box(0, 0, 1, 1) does not contain
// point(0, 0), but covers() it.
bool Geometry::contains(const Geometry& other) const {
    return test(*this, other, GEOSContains_r, "GEOSContains");
}

bool Geometry::covers(const Geometry& other) const {
    return test(*this, other, GEOSCovers_r, "GEOSCovers");
}

bool Geometry::covered_by(const Geometry& other) const {
    return test(*this, other, GEOSCoveredBy_r, "GEOSCoveredBy");
}

bool Geometry::within(const Geometry& other) const {
    return test(*this, other, GEOSWithin_r, "GEOSWithin");
}

bool Geometry::touches(const Geometry& other) const {
    return test(*this, other, GEOSTouches_r, "GEOSTouches");
}

bool Geometry::overlaps(const Geometry& other) const {
    return test(*this, other, GEOSOverlaps_r, "GEOSOverlaps");
}

bool Geometry::crosses(const Geometry& other) const {
    return test(*this, other, GEOSCrosses_r, "GEOSCrosses");
}

bool Geometry::disjoint(const Geometry& other) const {
    return test(*this, other, GEOSDisjoint_r, "GEOSDisjoint");
}

// Compares the point sets, so a different starting vertex or direction of a ring still counts as
// equal.
bool Geometry::equals(const Geometry& other) const {
    return test(*this, other, GEOSEquals_r, "GEOSEquals");
}

// Returns the nine-character intersection matrix; two polygons lying apart give "FF2FF1212".
std::string Geometry::relate(const Geometry& other) const {
    const GEOSGeometry* self = raw();
    const GEOSGeometry* that = other.raw();
    GEOSContextHandle_t handle = begin_call();
    char* matrix = GEOSRelate_r(handle, self, that);
    if (matrix == nullptr) {
        raise_geos_error("GEOSRelate");
    }
    std::string result(matrix);
    // The text was allocated by GEOS and must go back through GEOSFree_r, not free or delete; the
    // std::string above already holds its own copy.
    GEOSFree_r(handle, matrix);
    return result;
}

bool Geometry::relate_pattern(const Geometry& other, const std::string& pattern) const {
    const GEOSGeometry* self = raw();
    const GEOSGeometry* that = other.raw();
    return detail::check_predicate(GEOSRelatePattern_r(begin_call(), self, that, pattern.c_str()),
                                   "GEOSRelatePattern");
}

// --- operations --------------------------------------------------------------------

Geometry Geometry::intersection(const Geometry& other) const {
    return apply(*this, other, GEOSIntersection_r, "GEOSIntersection");
}

Geometry Geometry::difference(const Geometry& other) const {
    return apply(*this, other, GEOSDifference_r, "GEOSDifference");
}

Geometry Geometry::sym_difference(const Geometry& other) const {
    return apply(*this, other, GEOSSymDifference_r, "GEOSSymDifference");
}

Geometry Geometry::union_(const Geometry& other) const {
    return apply(*this, other, GEOSUnion_r, "GEOSUnion");
}

Geometry Geometry::unary_union() const { return apply(*this, GEOSUnaryUnion_r, "GEOSUnaryUnion"); }

// The parameter object is only lent to GEOS, so raw_params has to stay alive until the buffer call
// has returned.
Geometry Geometry::buffer(double distance, const BufferParams& params) const {
    const GEOSGeometry* self = raw();
    const auto raw_params = make_buffer_params(params);
    return adopt_checked(GEOSBufferWithParams_r(begin_call(), self, raw_params.get(), distance),
                         "GEOSBufferWithParams");
}

// A zero distance moves no edge but makes GEOS build the area anew from its rings; points and
// lines have no area and come out as an empty polygon.
Geometry Geometry::buffer0() const { return buffer(0.0); }

Geometry Geometry::make_valid_structure() const {
    GEOSContextHandle_t context = begin_call();
    const GEOSGeometry* self = raw();
    GEOSMakeValidParams* params = GEOSMakeValidParams_create_r(context);
    if (params == nullptr) {
        raise_geos_error("GEOSMakeValidParams_create");
    }
    GEOSMakeValidParams_setMethod_r(context, params, GEOS_MAKE_VALID_STRUCTURE);
    // With 0, pieces that collapse to a line or a point during the repair are dropped instead of
    // being kept in the result.
    GEOSMakeValidParams_setKeepCollapsed_r(context, params, 0);
    GEOSGeometry* result = GEOSMakeValidWithParams_r(context, self, params);
    // The parameters are a plain pointer, so they are destroyed before adopt_checked, which may
    // throw on a null result.
    GEOSMakeValidParams_destroy_r(context, params);
    return adopt_checked(result, "GEOSMakeValidWithParams");
}

Geometry Geometry::point_on_surface() const {
    return apply(*this, GEOSPointOnSurface_r, "GEOSPointOnSurface");
}

Geometry Geometry::centroid() const { return apply(*this, GEOSGetCentroid_r, "GEOSGetCentroid"); }

// The radius is not returned by GEOS directly but measured as the length of the line it gives:
// ends (5, 5) and (5, 0) make a centre of (5, 5) and a radius of hypot(0, -5) = 5. The tolerance
// bounds how closely the centre is searched for.
InscribedCircle Geometry::maximum_inscribed_circle(double tolerance) const {
    const GEOSGeometry* self = raw();
    // A two-point line: the centre, then the nearest point of the boundary.
    const Geometry radius_line = adopt_checked(
        GEOSMaximumInscribedCircle_r(begin_call(), self, tolerance), "GEOSMaximumInscribedCircle");
    const std::vector<Coord> ends = radius_line.coords();
    // Guards the reads of ends[0] and ends[1] below.
    if (ends.size() != 2) {
        raise_geos_error("GEOSMaximumInscribedCircle");
    }
    return InscribedCircle{ends[0], std::hypot(ends[1].x - ends[0].x, ends[1].y - ends[0].y)};
}

Geometry Geometry::minimum_rotated_rectangle() const {
    return apply(*this, GEOSMinimumRotatedRectangle_r, "GEOSMinimumRotatedRectangle");
}

Geometry Geometry::convex_hull() const { return apply(*this, GEOSConvexHull_r, "GEOSConvexHull"); }

// GEOSNormalize_r reorders the geometry in place, so it is given a clone and this object keeps its
// order. It returns 0 on success, hence the test for a non-zero value.
Geometry Geometry::normalize() const {
    Geometry result = clone();
    if (GEOSNormalize_r(begin_call(), detail::GeometryAccess::mutable_raw(result)) != 0) {
        raise_geos_error("GEOSNormalize");
    }
    return result;
}

Geometry Geometry::line_merge() const { return apply(*this, GEOSLineMerge_r, "GEOSLineMerge"); }

Geometry Geometry::boundary() const { return apply(*this, GEOSBoundary_r, "GEOSBoundary"); }

// Distance along this line to the place nearest to the point: on (0 0, 10 0) the point (3, 4)
// gives 3.
double Geometry::project(const Geometry& point) const {
    const GEOSGeometry* self = raw();
    const GEOSGeometry* that = point.raw();
    const double result = GEOSProject_r(begin_call(), self, that);
    // GEOS reports an exception as -1, and a distance along a line is never negative, so the sign
    // alone tells failure from an answer.
    if (result < 0.0) {
        raise_geos_error("GEOSProject");
    }
    return result;
}

// As project(), but as a fraction of the whole length: 3 along a line of length 10 gives 0.3.
double Geometry::project_normalized(const Geometry& point) const {
    const GEOSGeometry* self = raw();
    const GEOSGeometry* that = point.raw();
    const double result = GEOSProjectNormalized_r(begin_call(), self, that);
    if (result < 0.0) {
        raise_geos_error("GEOSProjectNormalized");
    }
    return result;
}

// The inverse of project(): distance 4 on (0 0, 10 0) gives the point (4 0). A negative distance
// counts back from the end of the line.
Geometry Geometry::interpolate(double distance) const {
    const GEOSGeometry* self = raw();
    return adopt_checked(GEOSInterpolate_r(begin_call(), self, distance), "GEOSInterpolate");
}

Geometry Geometry::interpolate_normalized(double fraction) const {
    const GEOSGeometry* self = raw();
    return adopt_checked(GEOSInterpolateNormalized_r(begin_call(), self, fraction),
                         "GEOSInterpolateNormalized");
}

Geometry Geometry::translate(double dx, double dy) const {
    const GEOSGeometry* self = raw();
    // Lives on the stack and is handed over by address; that is enough because GEOS calls shift
    // only while the transform call is running.
    Coord offset{dx, dy};
    return adopt_checked(GEOSGeom_transformXY_r(begin_call(), self, shift, &offset),
                         "GEOSGeom_transformXY");
}

Geometry Geometry::constrained_delaunay() const {
    return apply(*this, GEOSConstrainedDelaunayTriangulation_r,
                 "GEOSConstrainedDelaunayTriangulation");
}

// --- free functions ----------------------------------------------------------------

Geometry unary_union(const std::vector<Geometry>& geometries) {
    // collection() takes ownership of its parts while the input is const, so each geometry is
    // cloned first and the caller's list stays usable.
    std::vector<Geometry> copies;
    copies.reserve(geometries.size());
    for (const Geometry& geometry : geometries) {
        copies.push_back(geometry.clone());
    }
    // Calls the member function, not this one again. Gathering everything into one collection lets
    // GEOS merge it in a single operation instead of pair by pair.
    return collection(std::move(copies)).unary_union();
}

} // namespace kal::geom
