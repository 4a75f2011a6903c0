// The boundary points that exported parcels need: the changed ones and the
// unchanged ones at the parcels' vertices, found through a grid of cells of
// the vertex tolerance.

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Serves both as the search radius and as the cell size of the grid. The search of neighbouring
// cells below relies on the two being equal.
constexpr double kVertexTolerance = 0.25;

} // namespace

// Returns the changed points first, in all_entities order, then unchanged ones in the order in
// which parcel vertices reach them. The overrides mark the latter as "supporting" without altering
// the entities' own status.
std::pair<EntityList, StatusOverrides>
collect_supporting_boundary_points(const EntityList& current_parcels,
                                   const EntityList& all_entities) {
    // Keeps two readings of the status: plain is the normalized stored one, while effective turns
    // a modification without real change into "from_gml". Such a point isn't exported as changed,
    // but may still be picked as a supporting one.
    struct Candidate {
        EntityPtr ent;
        std::string plain;
        std::string effective;
    };
    std::vector<Candidate> points;
    for (const auto& ent : all_entities) {
        if (ent && entity_is_egib_boundary_point(*ent) && !ent->points.empty()) {
            const std::string plain = normalize_entity_status(ent->gml_status);
            points.push_back(
                {ent, plain, is_noop_modified_entity(*ent) ? std::string("from_gml") : plain});
        }
    }
    EntityList taken_list;
    std::unordered_set<const Entity*> taken;
    StatusOverrides overrides;
    for (const auto& point : points) {
        if (point.effective == "new" || point.effective == "modified" ||
            point.effective == "deleted") {
            taken_list.push_back(point.ent);
            taken.insert(point.ent.get());
        }
    }
    // The points that may serve a vertex, in cells of the vertex tolerance: a
    // vertex looks at its cell and the eight around it, and the nearest point
    // (the earliest in drawing order among equals) is the one a scan of every
    // point would find.
    struct CellHash {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& cell) const noexcept {
            return std::hash<std::int64_t>()(cell.first) * 1000003u ^
                   std::hash<std::int64_t>()(cell.second);
        }
    };
    // floor, not truncation, keeps cells equally wide across zero: 0.30 falls in cell 1 and -0.10
    // in cell -1, where truncation would put -0.10 in cell 0 along with 0.10.
    const auto cell_of = [](double value) {
        return static_cast<std::int64_t>(std::floor(value / kVertexTolerance));
    };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>, CellHash>
        cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A deleted point was taken above but can't serve a vertex, so it stays out of the grid.
        if (points[i].plain == "deleted") {
            continue;
        }
        const auto& [px, py] = points[i].ent->points.front();
        // Infinite and NaN coordinates must not reach the cast to an integer, whose result would
        // be undefined.
        if (std::isfinite(px) && std::isfinite(py)) {
            cells[{cell_of(px), cell_of(py)}].push_back(i);
        }
    }
    for (const auto& parcel : current_parcels) {
        if (!parcel) {
            continue;
        }
        for (const auto& ring : parcel_boundary_rings(*parcel)) {
            for (const auto& [x, y] : ring) {
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    continue;
                }
                const Candidate* best = nullptr;
                std::size_t best_index = 0;
                double best_distance = 0.0;
                const std::int64_t cx = cell_of(x);
                const std::int64_t cy = cell_of(y);
                // Two points at most one cell width apart differ by at most one cell on each axis,
                // so these nine cells hold every candidate within the tolerance.
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    for (std::int64_t dy = -1; dy <= 1; ++dy) {
                        const auto found = cells.find({cx + dx, cy + dy});
                        if (found == cells.end()) {
                            continue;
                        }
                        for (const std::size_t index : found->second) {
                            const auto& [px, py] = points[index].ent->points.front();
                            const double distance = std::hypot(x - px, y - py);
                            // Cells are squares and reach farther than the tolerance, so the true
                            // distance still has to be checked. A point exactly at 0.25 is
                            // accepted.
                            if (distance > kVertexTolerance) {
                                continue;
                            }
                            // The cells aren't visited in drawing order, so ties need the explicit
                            // index test: of points 7 and 3, both 0.1 away, point 3 wins whichever
                            // is met first.
                            if (!best || distance < best_distance ||
                                (distance == best_distance && index < best_index)) {
                                best = &points[index];
                                best_index = index;
                                best_distance = distance;
                            }
                        }
                    }
                }
                if (!best) {
                    continue;
                }
                // Neighbouring parcels share vertices, so the same point is often found again; the
                // set lets it into the list once.
                if (taken.insert(best->ent.get()).second) {
                    taken_list.push_back(best->ent);
                }
                // Points taken as new or modified keep their status; only those that count as
                // unchanged get the override. Setting it again for a shared vertex changes
                // nothing.
                if (best->effective == "from_gml") {
                    overrides[best->ent.get()] = "supporting";
                }
            }
        }
    }
    return {std::move(taken_list), std::move(overrides)};
}

} // namespace kal::sketchboard::delta_publisher::detail
