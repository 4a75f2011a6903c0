// The topology of one contour class in the export in progress: the
// canonical vertex of every group of vertices that lie within the snap
// tolerance of each other, and those vertices thinned to node candidates.
//
// Every index used here only prunes: each result is filtered again by an
// exact distance test and processed in ascending item order, so the entry is
// the same with the geometry library and without it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/index.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using Owner = const GMLObject*;

// Integer position of a square in a sparse grid, used as a hash key so that only occupied squares
// take memory.
struct Cell {
    std::int64_t i;
    std::int64_t j;
    bool operator==(const Cell& other) const noexcept { return i == other.i && j == other.j; }
};

struct CellHash {
    // The casts to unsigned make the overflow of the products and sums well defined. Cells with
    // equal hashes are still told apart by operator==.
    std::size_t operator()(const Cell& cell) const noexcept {
        const auto a = static_cast<std::uint64_t>(cell.i);
        const auto b = static_cast<std::uint64_t>(cell.j);
        return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ULL ^
                                        (b + 0x7F4A7C159E3779B9ULL + (a << 6)));
    }
};

// Rounds down rather than towards zero, so cells on both sides of zero have the same width. With
// size 0.5 the point (1.2, -0.3) falls in cell (2, -1). The size must not be zero.
Cell cell_of(const Point& p, double size) {
    return Cell{static_cast<std::int64_t>(std::floor(p.first / size)),
                static_cast<std::int64_t>(std::floor(p.second / size))};
}

struct VertexEntry {
    Owner owner;
    Point point;
};

// One edge of a closed contour. The owner is a borrowed pointer, used only as an identity, so that
// several edges of one object count as one owner.
struct Segment {
    Owner owner;
    Point start;
    Point end;
};

std::vector<std::size_t> all_indices(std::size_t count) {
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    return indices;
}

/// The grid cell that holds about one point, and never less than `least`.
double spacing_of(const std::vector<Point>& points, double least) {
    if (points.size() < 2) {
        return least;
    }
    // Square root of the bounding area per point: 100 points spread over 200 by 50 give sqrt(10000
    // / 100) = 10. Points on one horizontal or vertical line give 0, and then `least` applies, as
    // it does for a result that is not finite.
    double minx = points[0].first, maxx = minx, miny = points[0].second, maxy = miny;
    for (const auto& p : points) {
        minx = std::min(minx, p.first);
        maxx = std::max(maxx, p.first);
        miny = std::min(miny, p.second);
        maxy = std::max(maxy, p.second);
    }
    const double spacing =
        std::sqrt((maxx - minx) * (maxy - miny) / static_cast<double>(points.size()));
    return std::isfinite(spacing) ? std::max(least, spacing) : least;
}

// The boxes keep the order of the segments, so an index returned by a query is also the position
// in `segments`.
std::shared_ptr<SpatialIndex> segment_index(const std::vector<Segment>& segments) {
    std::vector<kal::geom::Bounds> boxes;
    boxes.reserve(segments.size());
    double extent = 0.0;
    for (const auto& s : segments) {
        boxes.push_back(kal::geom::Bounds{
            std::min(s.start.first, s.end.first), std::min(s.start.second, s.end.second),
            std::max(s.start.first, s.end.first), std::max(s.start.second, s.end.second)});
        // Adds the longer side of the box, so that horizontal and vertical edges count with their
        // full length.
        extent +=
            std::max(boxes.back().maxx - boxes.back().minx, boxes.back().maxy - boxes.back().miny);
    }
    // A cell of about one edge keeps each edge in a few cells.
    const double mean = segments.empty() ? 0.0 : extent / static_cast<double>(segments.size());
    return SpatialIndex::build(boxes, std::max(EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE, mean));
}

/// (number of owners, negated sum of distances, first, second) of a cluster member.
using FitKey = std::tuple<std::size_t, double, double, double>;

// Rates a vertex as the meeting point of its cluster. Tuples compare from left to right: more
// owners within the tolerance win, then the smaller sum of distances, negated so that greater is
// better, then the larger coordinates. A key (3, -0.09, ...) beats (2, -0.02, ...), which beats
// (2, -0.05, ...).
FitKey topology_fit_key(const VertexEntry& member, const std::vector<Segment>& segments,
                        SpatialIndex* tree) {
    const double tolerance = EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE;
    // Owners in the order they were first recorded, as the sum runs that way.
    std::vector<std::pair<Owner, double>> recorded;
    // Only finds an owner's slot in `recorded`. Summing over this map instead would follow its
    // unspecified order and could change the last digits of the sum, and with them the winner.
    std::unordered_map<Owner, std::size_t> position;
    for (const std::size_t index : query_tree(tree, member.point, tolerance, segments.size())) {
        const Segment& segment = segments[index];
        const double distance =
            point_segment_distance(member.point, segment.start, segment.end).first;
        // The query may return segments outside the tolerance, or all of them when there is no
        // index.
        if (distance > tolerance) {
            continue;
        }
        const auto found = position.find(segment.owner);
        if (found == position.end()) {
            position.emplace(segment.owner, recorded.size());
            recorded.emplace_back(segment.owner, distance);
        } else if (distance < recorded[found->second].second) {
            // An object counts with its closest edge only; at a corner two of its edges are
            // usually in reach.
            recorded[found->second].second = distance;
        }
    }
    double sum = 0.0;
    for (const auto& entry : recorded) {
        sum += entry.second;
    }
    return FitKey{recorded.size(), -sum, member.point.first, member.point.second};
}

// Gathers vertices and closed edges of the class, groups the vertices into clusters, picks one
// member of each as canonical and thins the picks to candidates. The trees are built last, because
// their indices refer to positions in the finished lists.
ContourTopologyEntry build_entry(const std::string& object_type) {
    ContourTopologyEntry entry;
    const double tolerance = EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE;

    std::vector<VertexEntry> vertices;
    std::vector<Segment> segments;
    if (const auto* objects = export_state().export_objects_by_type.find(object_type)) {
        for (const auto& obj : *objects) {
            // Objects with any other change type take part, so edited contours are fitted to
            // untouched ones as well.
            if (!obj || obj->change_type == "historical") {
                continue;
            }
            std::vector<Point> points(obj->coordinates.begin(), obj->coordinates.end());
            for (const auto& p : points) {
                vertices.push_back(VertexEntry{obj.get(), p});
            }
            // An object with a single point has given its vertex above but has no edge, so it is
            // not counted as related.
            if (points.size() < 2) {
                continue;
            }
            // The closing edge has to exist as a segment, or distances to that side of the contour
            // would be missing from the fit keys.
            if (points.front() != points.back()) {
                points.push_back(points.front());
            }
            entry.related_count += 1;
            for (std::size_t k = 0; k + 1 < points.size(); ++k) {
                segments.push_back(Segment{obj.get(), points[k], points[k + 1]});
            }
        }
    }

    // Otherwise both point lists stay empty and both trees are null, and
    // egib_contour_export_coordinates returns the coordinates unchanged.
    if (entry.related_count >= 2 && !vertices.empty()) {
        const auto segments_index = segment_index(segments);

        std::vector<std::vector<VertexEntry>> clusters;
        // Maps a grid cell to the vertices already placed in it, each with the number of its
        // cluster.
        std::unordered_map<Cell, std::vector<std::pair<std::size_t, Point>>, CellHash> cells;
        for (const auto& vertex : vertices) {
            // The cell size equals the tolerance, so every vertex within reach lies in the home
            // cell or in one of the eight around it.
            const Cell home = cell_of(vertex.point, tolerance);
            // The value clusters.size() stands for "no cluster yet" and is also the number a new
            // cluster receives, so the entry stored in `cells` below is right in both cases.
            std::size_t joined = clusters.size();
            for (std::int64_t di = -1; di <= 1; ++di) {
                for (std::int64_t dj = -1; dj <= 1; ++dj) {
                    const auto found = cells.find(Cell{home.i + di, home.j + dj});
                    if (found == cells.end()) {
                        continue;
                    }
                    for (const auto& [cluster, q] : found->second) {
                        // One member in reach is enough to join, so clusters grow as chains:
                        // vertices at 0, 0.8 and 1.6 tolerances, in that order, form one cluster.
                        // Clusters are never merged: for 0, 1.5 and 0.75 the third joins the first
                        // cluster and the second stays alone. The result therefore depends on the
                        // order of the vertices.
                        if (cluster < joined && within(vertex.point, q, tolerance)) {
                            joined = cluster;
                        }
                    }
                }
            }
            if (joined == clusters.size()) {
                clusters.push_back({vertex});
            } else {
                clusters[joined].push_back(vertex);
            }
            // Filed under the vertex's own cell, not that of the cluster's first member, because
            // later searches look around single vertices.
            cells[home].emplace_back(joined, vertex.point);
        }

        // The canonical point is an existing vertex and not an average, so at least one contour
        // already has it.
        for (const auto& members : clusters) {
            std::size_t best = 0;
            FitKey best_key = topology_fit_key(members[0], segments, segments_index.get());
            for (std::size_t m = 1; m < members.size(); ++m) {
                const FitKey key = topology_fit_key(members[m], segments, segments_index.get());
                if (key > best_key) { // strictly greater: the earliest of equals wins
                    best = m;
                    best_key = key;
                }
            }
            entry.canonical_points.push_back(members[best].point);
        }
    }

    // The spacing serves as the cell size of the grid that SpatialIndex::build uses when it has no
    // tree.
    entry.canonical_tree =
        SpatialIndex::build(entry.canonical_points,
                            spacing_of(entry.canonical_points, EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE));

    // Canonical points that coincide within 1e-9 m give one candidate.
    constexpr double duplicate_radius = 1e-9;
    // The cell is ten times the radius, so searching the neighbouring cells cannot miss a
    // duplicate across a cell border.
    constexpr double duplicate_cell = 1e-8;
    std::unordered_map<Cell, std::vector<Point>, CellHash> accepted;
    for (const auto& p : entry.canonical_points) {
        const Cell home = cell_of(p, duplicate_cell);
        bool duplicate = false;
        // The break below leaves only the innermost loop; the flag in both conditions ends the
        // other two.
        for (std::int64_t di = -1; di <= 1 && !duplicate; ++di) {
            for (std::int64_t dj = -1; dj <= 1 && !duplicate; ++dj) {
                const auto found = accepted.find(Cell{home.i + di, home.j + dj});
                if (found == accepted.end()) {
                    continue;
                }
                for (const auto& q : found->second) {
                    if (within(p, q, duplicate_radius)) {
                        duplicate = true;
                        break;
                    }
                }
            }
        }
        if (!duplicate) {
            // The first of several coinciding points stays. From the first one dropped, positions
            // here differ from those in canonical_points, so an index from one tree must not be
            // used with the other list.
            entry.candidates.push_back(p);
            accepted[home].push_back(p);
        }
    }
    entry.candidate_tree = SpatialIndex::build(
        entry.candidates, spacing_of(entry.candidates, EGIB_CONTOUR_VERTEX_SNAP_TOLERANCE));
    return entry;
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Tries the tree first and the grid second. The identifier of each item is its position in
// `items`. A null result means "no index", which query_tree and edge_candidates answer with every
// index.
std::shared_ptr<SpatialIndex> SpatialIndex::build(const std::vector<kal::geom::Bounds>& items,
                                                  double grid_cell) {
    if (items.empty()) {
        return nullptr;
    }
    auto index = std::make_shared<SpatialIndex>();
    if (kal::geom::available(GEOM_MODULE)) {
        try {
            auto tree = std::make_unique<kal::geom::STRtree>();
            for (std::size_t i = 0; i < items.size(); ++i) {
                tree->insert(i, items[i]);
            }
            tree->build();
            // Handed over only once it is complete. If an insert or the build throws, the
            // half-filled local tree is destroyed and the same index object goes on to the grid.
            index->m_tree = std::move(tree);
            return index;
        } catch (const kal::Error&) {
            // fall through to the grid
        } catch (const std::exception&) {
            // fall through to the grid
        }
    }
    try {
        auto grid = std::make_unique<kal::geom::GridIndex>(grid_cell);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& box = items[i];
            // A box without extent is a plain point and is stored as one; anything else has to be
            // found through its whole box.
            if (box.minx == box.maxx && box.miny == box.maxy) {
                grid->insert(i, box.minx, box.miny);
            } else {
                grid->insert_box(i, box);
            }
        }
        index->m_grid = std::move(grid);
        return index;
    } catch (const kal::Error&) {
        // No index at all: the callers then test every item, as for an empty list.
        return nullptr;
    }
}

std::shared_ptr<SpatialIndex> SpatialIndex::build(const std::vector<Point>& points,
                                                  double grid_cell) {
    std::vector<kal::geom::Bounds> boxes;
    boxes.reserve(points.size());
    for (const auto& p : points) {
        boxes.push_back(kal::geom::Bounds{p.first, p.second, p.first, p.second});
    }
    return build(boxes, grid_cell);
}

// The result may hold items that do not meet the box, so callers must test each one exactly.
std::vector<std::size_t> SpatialIndex::query(const kal::geom::Bounds& box) {
    if (m_tree) {
        auto found = m_tree->query(box);
        std::sort(found.begin(), found.end());
        return found;
    }
    if (!m_grid) {
        return {};
    }
    // The grid answers a square around the box's centre that holds the box.
    const double half = std::max(box.maxx - box.minx, box.maxy - box.miny) / 2.0;
    const double cx = box.minx + (box.maxx - box.minx) / 2.0;
    const double cy = box.miny + (box.maxy - box.miny) / 2.0;
    // The centre and the half side are rounded, so the square is widened slightly to make sure it
    // still holds the whole box.
    const double pad = half * 1e-9 + (std::fabs(cx) + std::fabs(cy)) * 4e-16;
    return m_grid->near(cx, cy, half + pad);
}

// Projects the point onto the segment and returns the distance to the nearest position on it and
// where that lies, from 0 at the start to 1 at the end. For (4,3) and the segment (0,0)-(10,0) the
// ratio is 40 / 100 = 0.4, the foot is (4,0) and the distance 3.
std::pair<double, double> point_segment_distance(const Point& point, const Point& start,
                                                 const Point& end) {
    const double dx = end.first - start.first;
    const double dy = end.second - start.second;
    const double length2 = dx * dx + dy * dy;
    // A segment without length would divide by zero. It is treated as its start point, with ratio
    // 0.
    if (length2 <= 0.0) {
        return {std::hypot(point.first - start.first, point.second - start.second), 0.0};
    }
    double ratio =
        ((point.first - start.first) * dx + (point.second - start.second) * dy) / length2;
    // Keeps the foot on the segment: for (12,0) and the segment (0,0)-(10,0) the ratio 1.2 becomes
    // 1 and the distance is 2.
    ratio = std::max(0.0, std::min(1.0, ratio));
    const double px = start.first + ratio * dx;
    const double py = start.second + ratio * dy;
    return {std::hypot(point.first - px, point.second - py), ratio};
}

// fallback_count must be the size of the list the tree was built from, since callers use the
// returned indices on that list unchecked.
std::vector<std::size_t> query_tree(SpatialIndex* tree, const Point& point, double tolerance,
                                    std::size_t fallback_count) {
    if (!tree) {
        return all_indices(fallback_count);
    }
    try {
        // The box is widened by a hair so that rounding in its bounds never
        // drops an item the exact test that follows would keep.
        const double pad =
            tolerance * 1e-6 + (std::fabs(point.first) + std::fabs(point.second)) * 4e-16;
        const double half = tolerance + pad;
        return tree->query(kal::geom::Bounds{point.first - half, point.second - half,
                                             point.first + half, point.second + half});
    } catch (const kal::Error&) {
        // A query that fails gives every index: the exact test that follows decides.
        return all_indices(fallback_count);
    } catch (const std::exception&) {
        // As above: every index.
        return all_indices(fallback_count);
    }
}

// Built at the first request for a type and then reused while the cache keeps it, so later changes
// to the objects do not reach the entry. All contours of a class are thus fitted to the same
// canonical vertices. If building throws, nothing is stored.
std::shared_ptr<const ContourTopologyEntry> contour_class_topology(const std::string& object_type) {
    auto& cache = export_state().export_contour_topology_cache;
    if (const auto* stored = cache.find(object_type)) {
        return *stored;
    }
    auto built = std::make_shared<const ContourTopologyEntry>(build_entry(object_type));
    cache.set(object_type, built);
    return built;
}

} // namespace kal::sketchboard::schema_writer::shared
