#pragma once

// Shared among the geometry layer's own sources: the per-thread GEOS
// context, the translation of GEOS failures into GeometryError, and the
// ownership steps of the C API.

#if !defined(KAL_INSIDE_COMMON_GEOM)
#error "for kal_common_geom and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <geos_c.h>

#include "common/geom/geometry.hpp"

namespace kal::geom::detail {

/// The calling thread's context, created on first use.  Throws
/// GeometryError when GEOS cannot create one.
GEOSContextHandle_t context();

/// The context, with the messages of earlier calls forgotten.  Every call
/// whose failure is reported starts here, so that a stale message is never
/// attached to a later failure.
GEOSContextHandle_t begin_call();

/// For releasing handles: the thread's context, or null when the thread is
/// past the end of its context (a static object destroyed at exit).
GEOSContextHandle_t release_context() noexcept;

/// Runs `destroy(handle)` with a usable context.  Past the end of the
/// thread's context a short-lived one is made, so nothing leaks.
template <class F> void release_with_context(F&& destroy) noexcept {
    if (GEOSContextHandle_t handle = release_context()) {
        destroy(handle);
        return;
    }
    if (GEOSContextHandle_t handle = GEOS_init_r()) {
        destroy(handle);
        GEOS_finish_r(handle);
    }
}

/// The last error and notice GEOS reported on this thread.
std::string last_error();
std::string last_notice();

/// Throws GeometryError with the last GEOS error, or names `operation` when
/// GEOS gave no message.
[[noreturn]] void raise_geos_error(std::string_view operation);

/// A predicate result: 0 or 1, or GeometryError for GEOS's 2.
bool check_predicate(char result, std::string_view operation);

/// Gives friends of Geometry access to its handle.
struct GeometryAccess {
    static Geometry adopt(GEOSGeometry* raw) noexcept { return Geometry(raw); }
    static GEOSGeometry* release(Geometry& geometry) noexcept { return geometry.m_raw.release(); }
    static const GEOSGeometry* raw(const Geometry& geometry) { return geometry.raw(); }
    /// For the operations that change a fresh copy in place.
    static GEOSGeometry* mutable_raw(Geometry& geometry) noexcept { return geometry.m_raw.get(); }
};

/// Takes ownership of a GEOS result; GeometryError when it is NULL.
Geometry adopt_checked(GEOSGeometry* result, std::string_view operation);

inline const GEOSGeometry* raw(const Geometry& geometry) { return GeometryAccess::raw(geometry); }

struct CoordSeqDeleter {
    void operator()(GEOSCoordSequence* sequence) const noexcept;
};
using CoordSeqPtr = std::unique_ptr<GEOSCoordSequence, CoordSeqDeleter>;

/// Refuses a position that is not a pair of finite numbers (GeometryError),
/// so that none ever reaches GEOS.
void require_finite(double x, double y);

/// A new coordinate sequence holding `coords`; throws as require_finite.
CoordSeqPtr make_sequence(const std::vector<Coord>& coords);
/// The coordinates of a sequence GEOS owns.
std::vector<Coord> read_sequence(const GEOSCoordSequence* sequence);

/// A count for the C API's unsigned int parameters; kal::ValueError when too large.
unsigned int to_count(std::size_t count);

} // namespace kal::geom::detail
