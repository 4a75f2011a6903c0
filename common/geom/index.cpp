// Prepared geometries and the R-tree of list indices.

#include "common/geom/index.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <geos_c.h>

#include "common/core/errors.hpp"
#include "common/geom/detail/internal.hpp"

namespace kal::geom {
namespace {

using detail::adopt_checked;
using detail::begin_call;
using detail::raise_geos_error;

// One NaN side is enough to reject the whole envelope. Empty geometries have all-NaN bounds, so
// this check keeps them out of both the tree and the queries; infinite sides pass it.
bool has_nan(const Bounds& bounds) {
    return std::isnan(bounds.minx) || std::isnan(bounds.miny) || std::isnan(bounds.maxx) ||
           std::isnan(bounds.maxy);
}

// The cheapest geometry whose envelope is exactly `bounds`.  GEOS copies the
// envelope on insertion, so the geometry may go right after.
Geometry envelope_geometry(const Bounds& bounds) {
    // A zero-size envelope such as (5, 5, 5, 5) still gives two coordinates, which matters because
    // line_string rejects a single point.
    return line_string({{bounds.minx, bounds.miny}, {bounds.maxx, bounds.maxy}});
}

// Items are positions in the entry list plus one, never pointers, so that a
// moved tree stays valid and no item is null.
void* item_of(std::size_t position) {
    // Position 0 becomes item 1 and position 4 becomes item 5; position_of subtracts the one
    // again, so the two must change together.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(position) + 1);
}

std::size_t position_of(void* item) {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(item) - 1);
}

// Carries the hits of one query out of the C callback, along with a flag for an allocation failure
// that can't be thrown there.
struct Collector {
    std::vector<std::size_t> positions;
    bool out_of_memory = false;
};

// Runs inside GEOS, and an exception must not unwind through its C interface. A failed push_back
// is therefore only recorded here, and query_raw throws once GEOS has returned.
void collect(void* item, void* userdata) noexcept {
    Collector& collector = *static_cast<Collector*>(userdata);
    try {
        collector.positions.push_back(position_of(item));
    } catch (const std::bad_alloc&) {
        collector.out_of_memory = true;
    }
}

void ignore(void*, void*) noexcept {}

} // namespace

// --- Prepared ----------------------------------------------------------------------

void Prepared::Deleter::operator()(const GEOSPrepGeom_t* raw) const noexcept {
    detail::release_with_context(
        [raw](GEOSContextHandle_t handle) { GEOSPreparedGeom_destroy_r(handle, raw); });
}

// GEOS prepares a geometry without taking ownership of it, so the base must outlive the prepared
// handle. Cloning it frees the caller to destroy or move the original.
Prepared::Prepared(const Geometry& base) : m_base(base.clone()) {
    const GEOSGeometry* raw_base = detail::raw(m_base);
    m_prepared.reset(GEOSPrepare_r(begin_call(), raw_base));
    if (!m_prepared) {
        raise_geos_error("GEOSPrepare");
    }
}

Prepared& Prepared::operator=(Prepared&& other) noexcept {
    if (this != &other) {
        // The old prepared handle refers to the old base, so it has to go before the assignment
        // below frees that base.
        m_prepared.reset();
        m_base = std::move(other.m_base);
        m_prepared = std::move(other.m_prepared);
    }
    return *this;
}

const GEOSPrepGeom_t* Prepared::raw() const {
    if (!m_prepared) {
        throw RuntimeError(
            "Użyto przygotowanej geometrii po jej przeniesieniu (brak obiektu GEOS)");
    }
    return m_prepared.get();
}

bool Prepared::covers(const Geometry& other) const {
    const GEOSPreparedGeometry* self = raw();
    const GEOSGeometry* that = detail::raw(other);
    return detail::check_predicate(GEOSPreparedCovers_r(begin_call(), self, that),
                                   "GEOSPreparedCovers");
}

bool Prepared::intersects(const Geometry& other) const {
    const GEOSPreparedGeometry* self = raw();
    const GEOSGeometry* that = detail::raw(other);
    return detail::check_predicate(GEOSPreparedIntersects_r(begin_call(), self, that),
                                   "GEOSPreparedIntersects");
}

// Stricter than covers(): a line lying wholly on a polygon's boundary is covered but not
// contained, because the interiors share no point.
bool Prepared::contains(const Geometry& other) const {
    const GEOSPreparedGeometry* self = raw();
    const GEOSGeometry* that = detail::raw(other);
    return detail::check_predicate(GEOSPreparedContains_r(begin_call(), self, that),
                                   "GEOSPreparedContains");
}

// No point of the other geometry may touch the boundary. A small square sharing part of an edge
// with a larger one is contained, but not properly.
bool Prepared::contains_properly(const Geometry& other) const {
    const GEOSPreparedGeometry* self = raw();
    const GEOSGeometry* that = detail::raw(other);
    return detail::check_predicate(GEOSPreparedContainsProperly_r(begin_call(), self, that),
                                   "GEOSPreparedContainsProperly");
}

// --- STRtree ---------------------------------------------------------------------------

void STRtree::Deleter::operator()(GEOSSTRtree_t* raw) const noexcept {
    detail::release_with_context(
        [raw](GEOSContextHandle_t handle) { GEOSSTRtree_destroy_r(handle, raw); });
}

STRtree::STRtree(std::size_t node_capacity) : m_node_capacity(node_capacity) {
    if (node_capacity < 2) {
        throw ValueError("Pojemność węzła STRtree musi wynosić co najmniej 2, podano " +
                         std::to_string(node_capacity));
    }
}

void STRtree::insert(std::size_t index, const Bounds& envelope) {
    // The entry list is the lasting record and the tree is derived from it. Envelopes with NaN are
    // stored too, and build() passes over them.
    m_entries.push_back(Entry{index, envelope});
    // A packed GEOS tree takes no more items; it is packed again on the next query.
    m_tree.reset();
}

void STRtree::insert(std::size_t index, const Geometry& geometry) {
    insert(index, geometry.bounds());
}

void STRtree::build() {
    // A null m_tree means never built or out of date since the last insert. Alternating inserts
    // and queries therefore rebuilds the whole tree each time.
    if (m_tree) {
        return;
    }
    // Held locally until it is filled and packed, so an exception on the way leaves m_tree null
    // and the next query starts afresh.
    std::unique_ptr<GEOSSTRtree_t, Deleter> tree(
        GEOSSTRtree_create_r(begin_call(), m_node_capacity));
    if (!tree) {
        raise_geos_error("GEOSSTRtree_create");
    }
    for (std::size_t position = 0; position < m_entries.size(); ++position) {
        const Bounds& envelope = m_entries[position].envelope;
        if (has_nan(envelope)) {
            // The position is still used up, which keeps items aligned with m_entries: if entry 1
            // of three is skipped, the tree holds items 1 and 3.
            continue;
        }
        const Geometry shape = envelope_geometry(envelope);
        GEOSContextHandle_t handle = begin_call();
        GEOSSTRtree_insert_r(handle, tree.get(), detail::raw(shape), item_of(position));
        // The insert call returns nothing, so the recorded message is the only sign that it
        // failed.
        if (!detail::last_error().empty()) {
            raise_geos_error("GEOSSTRtree_insert");
        }
    }
    // GEOS packs the tree on its first query; one empty-handed query packs it
    // now, so that later queries only read it.
    const Geometry probe = point(0.0, 0.0);
    GEOSContextHandle_t handle = begin_call();
    GEOSSTRtree_query_r(handle, tree.get(), detail::raw(probe), ignore, nullptr);
    if (!detail::last_error().empty()) {
        raise_geos_error("GEOSSTRtree_query");
    }
    m_tree = std::move(tree);
}

std::vector<std::size_t> STRtree::query(const Bounds& envelope) {
    if (has_nan(envelope)) {
        return {};
    }
    const Geometry shape = envelope_geometry(envelope);
    return query_raw(detail::raw(shape));
}

std::vector<std::size_t> STRtree::query(const Geometry& geometry) {
    const GEOSGeometry* raw = detail::raw(geometry);
    if (geometry.is_empty()) {
        return {};
    }
    // The tree compares envelopes only, so the result holds candidates whose boxes meet, not
    // proven intersections.
    return query_raw(raw);
}

std::vector<std::size_t> STRtree::query_raw(const GEOSGeom_t* envelope) {
    build();
    Collector collector;
    GEOSContextHandle_t handle = begin_call();
    GEOSSTRtree_query_r(handle, m_tree.get(), envelope, collect, &collector);
    // Checked before anything is returned, since a list cut short would look like a complete
    // answer.
    if (collector.out_of_memory) {
        throw std::bad_alloc();
    }
    if (!detail::last_error().empty()) {
        raise_geos_error("GEOSSTRtree_query");
    }
    std::vector<std::size_t> indices;
    indices.reserve(collector.positions.size());
    for (const std::size_t position : collector.positions) {
        indices.push_back(m_entries[position].index);
    }
    // GEOS reports hits in tree order, and one index may be filed under several envelopes. Hits on
    // entries with indices 7, 3 and 7 come back as 3, 7.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

} // namespace kal::geom
