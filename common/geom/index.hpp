#pragma once

// Prepared geometries and the GEOS R-tree.  Both are accelerators: a query
// through them answers exactly what the plain predicate or a full scan of
// the envelopes would.

#include <cstddef>
#include <memory>
#include <vector>

#include "common/geom/geometry.hpp"

// The handle types GEOS declares as GEOSPreparedGeometry and GEOSSTRtree.
struct GEOSPrepGeom_t;
struct GEOSSTRtree_t;

namespace kal::geom {

/// A geometry prepared for repeated predicates against many others.  It owns
/// a copy of its base geometry, so the original may go away.  Not safe for
/// concurrent use from several threads (GEOS builds its indexes lazily).
class Prepared {
public:
    explicit Prepared(const Geometry& base);
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    Prepared(Prepared&&) noexcept = default;
    /// Releases the old prepared handle before the base it points into.
    Prepared& operator=(Prepared&& other) noexcept;
    ~Prepared() = default;

    const Geometry& base() const noexcept { return m_base; }

    bool covers(const Geometry& other) const;
    bool intersects(const Geometry& other) const;
    bool contains(const Geometry& other) const;
    bool contains_properly(const Geometry& other) const;

private:
    struct Deleter {
        void operator()(const GEOSPrepGeom_t* raw) const noexcept;
    };

    const GEOSPrepGeom_t* raw() const;

    // Declared first so that it outlives the prepared handle that points into it.
    Geometry m_base;
    std::unique_ptr<const GEOSPrepGeom_t, Deleter> m_prepared;
};

/// An R-tree over the envelopes of list items, identified by their list
/// index.  Queries return the indices whose envelopes intersect the query
/// envelope (touching counts), ascending and without repeats — the answer
/// of a scan of the list in order.  Inserting after a query is allowed: the
/// tree is rebuilt on the next query.  Queries are not safe from several
/// threads at once unless build() was called after the last insert.
class STRtree {
public:
    /// `node_capacity` below 2 is a kal::ValueError.
    explicit STRtree(std::size_t node_capacity = 10);
    STRtree(const STRtree&) = delete;
    STRtree& operator=(const STRtree&) = delete;
    STRtree(STRtree&&) noexcept = default;
    STRtree& operator=(STRtree&&) noexcept = default;
    ~STRtree() = default;

    /// Files `index` under an envelope; an envelope with NaN is never found.
    void insert(std::size_t index, const Bounds& envelope);
    /// Files `index` under the geometry's envelope; an empty geometry is never found.
    void insert(std::size_t index, const Geometry& geometry);
    /// Packs the tree now rather than on the first query.
    void build();

    std::vector<std::size_t> query(const Bounds& envelope);
    std::vector<std::size_t> query(const Geometry& geometry);

    /// The number of insertions made.
    std::size_t size() const noexcept { return m_entries.size(); }

private:
    struct Entry {
        std::size_t index;
        Bounds envelope;
    };
    struct Deleter {
        void operator()(GEOSSTRtree_t* raw) const noexcept;
    };

    std::vector<std::size_t> query_raw(const GEOSGeom_t* envelope);

    std::size_t m_node_capacity;
    std::vector<Entry> m_entries;
    std::unique_ptr<GEOSSTRtree_t, Deleter> m_tree;
};

} // namespace kal::geom
