// Synthetic new versions of unchanged land-use and class contours whose
// vertices follow moved boundary points.

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/core/console.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Used for two decisions: whether a boundary point moved enough to count, and whether the rebuilt
// contour differs enough from the old one.
constexpr double kContourTolerance = EGIB_BOUNDARY_SPLIT_TOLERANCE_M;

/// A vertex rounded to 0.01 m.
Point vertex_key(const Point& point) {
    // Map lookups need exactly equal doubles. Rounding gives a contour vertex and a boundary point
    // the same key despite tiny differences: 10.001 and 10.004 both become 10.00.
    const auto& rounding = *bound().rounding;
    return {rounding.quantize_coordinate(point.first, 2),
            rounding.quantize_coordinate(point.second, 2)};
}

struct PointHash {
    std::size_t operator()(const Point& p) const noexcept {
        const std::hash<double> h;
        return h(p.first) ^ (h(p.second) * 1000003u);
    }
};

} // namespace

// Maps the old place of each moved boundary point to its new one, then runs the rings of unchanged
// contours through that map. Contours that really change are returned as modified clones; the
// entities themselves aren't altered.
EntityList build_synthetic_modified_kontury(const EntityList& changed_entities,
                                            const EntityList& all_entities) {
    std::vector<const Entity*> changed_parcels;
    for (const auto& ent : changed_entities) {
        if (!ent || !entity_is_egib_parcel(*ent)) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status == "modified" || status == "new") {
            changed_parcels.push_back(ent.get());
        }
    }
    // Without a new or modified parcel there is nothing to follow, even if boundary points have
    // moved.
    if (changed_parcels.empty()) {
        return {};
    }
    std::unordered_set<Point, PointHash> parcel_vertices;
    for (const Entity* parcel : changed_parcels) {
        // Both the current and the original outline count, so a contour can match a parcel at a
        // vertex's old or new place.
        for (const PointList* points : {&parcel->points, &parcel->gml_original_points}) {
            for (const auto& vertex : open_ring_points(*points)) {
                parcel_vertices.insert(vertex_key(vertex));
            }
        }
    }
    std::unordered_map<Point, Point, PointHash> vertex_remap;
    for (const auto& ent : all_entities) {
        if (!ent || !entity_is_egib_boundary_point(*ent) || ent->points.empty() ||
            normalize_entity_status(ent->gml_status) != "modified" ||
            ent->gml_original_points.empty()) {
            continue;
        }
        const Point& before = ent->gml_original_points.front();
        const Point& after = ent->points.front();
        // Only a move longer than the tolerance enters the map, so small corrections of a point
        // don't give rise to new contour versions.
        if (std::hypot(after.first - before.first, after.second - before.second) >
            kContourTolerance) {
            // The target is stored rounded to 0.01 m, and that rounded place becomes the contour's
            // vertex. If two points share an old position, the later one in all_entities replaces
            // the earlier.
            vertex_remap[vertex_key(before)] = vertex_key(after);
        }
    }
    kal::console::progress(
        "[SYNTH KONTURY] parcel_vertices: " + std::to_string(parcel_vertices.size()) +
        ", vertex_remap: " + std::to_string(vertex_remap.size()));
    // Contours already among the changed entities have a version of their own, so they must not
    // get a second one here.
    std::unordered_set<const Entity*> changed;
    for (const auto& ent : changed_entities) {
        changed.insert(ent.get());
    }
    EntityList result;
    for (const auto& ent : all_entities) {
        if (!ent || changed.count(ent.get()) != 0 || !entity_is_egib_kontur(*ent) ||
            normalize_entity_status(ent->gml_status) != "from_gml") {
            continue;
        }
        // The register's geometry is preferred, since the map is keyed by the points' positions
        // before the move.
        const PointList ring = open_ring_points(
            ent->gml_original_points.empty() ? ent->points : ent->gml_original_points);
        if (ring.size() < 3) {
            continue;
        }
        bool adjacent = false;
        bool moved = false;
        PointList new_ring;
        new_ring.reserve(ring.size());
        for (const auto& vertex : ring) {
            const Point key = vertex_key(vertex);
            // This flag only appears in the progress line; whether a contour is rebuilt depends on
            // moved and on the comparison below.
            adjacent = adjacent || parcel_vertices.count(key) != 0;
            const auto it = vertex_remap.find(key);
            if (it != vertex_remap.end()) {
                new_ring.push_back(it->second);
                moved = true;
            } else {
                // A vertex that isn't in the map keeps its exact coordinates, not the rounded key.
                new_ring.push_back(vertex);
            }
        }
        if (!moved) {
            continue;
        }
        bool all_near = true;
        for (std::size_t i = 0; i < ring.size() && all_near; ++i) {
            // Compares vertex by vertex, which works because new_ring has one point for each point
            // of ring, in the same order. It catches moves that shrink to within the tolerance
            // once the target is rounded.
            all_near = same_point_xy(new_ring[i], ring[i], kContourTolerance);
        }
        if (all_near) {
            continue;
        }
        auto contour = ent->clone();
        contour->points = std::move(new_ring);
        contour->is_closed = true;
        contour->gml_status = "modified";
        // The ring before the move is kept as the original geometry; build_historical_object reads
        // these points first when it makes the history copy.
        contour->gml_original_points = ring;
        const Value& original = ent->gml_original_attributes;
        // Without original attributes the current ones stand in, so the clone has a state before
        // the change to refer to.
        contour->gml_original_attributes =
            original.is_map() && !original.empty() ? original : map_or_empty(ent->gml_attributes);
        contour->gml_attributes = map_or_empty(ent->gml_attributes);
        // The clone's points were replaced, so a bounding box computed for the old ones must not
        // be reused.
        contour->invalidate_bbox();
        kal::console::progress("  [SYNTH KONTUR] " + entity_object_type_ref(*ent) + " " +
                               ent->gml_local_id + ": adjacent=" + (adjacent ? "True" : "False") +
                               ", moved=" + (moved ? "True" : "False"));
        result.push_back(std::move(contour));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
