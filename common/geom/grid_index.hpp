#pragma once

// A uniform grid over points and boxes, for "everything within a tolerance
// of this point" searches without GEOS.  It only proposes candidates: the
// caller re-checks each distance, and the result then equals a scan of the
// whole list in order.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/geom/geometry.hpp"

namespace kal::geom {

class GridIndex {
public:
    /// `cell_size` must be finite and positive, else kal::ValueError.
    explicit GridIndex(double cell_size);

    double cell_size() const noexcept { return m_cell_size; }

    /// Files `index` in the cell of (x, y).  A point with a NaN or infinite
    /// coordinate lies at no finite distance from anything and is not filed.
    void insert(std::size_t index, double x, double y);
    /// Files `index` in every cell the box overlaps.  A box with a NaN or
    /// infinite side (such as the bounds of an empty geometry) is not filed.
    void insert_box(std::size_t index, const Bounds& box);

    /// The indices filed in the cells within ceil(tol / cell_size) cells of
    /// the cell of (x, y), ascending and without repeats.  Every item within
    /// `tol` of (x, y) is among them.  An infinite `tol` yields every filed
    /// index; a NaN one, or a NaN query point, yields none.
    std::vector<std::size_t> near(double x, double y, double tol) const;

private:
    struct Key {
        std::int64_t ix;
        std::int64_t iy;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    std::int64_t cell_of(double value) const noexcept;

    double m_cell_size;
    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> m_cells;
    // Boxes too large to file cell by cell; they are candidates for every query.
    std::vector<std::size_t> m_everywhere;
};

} // namespace kal::geom
