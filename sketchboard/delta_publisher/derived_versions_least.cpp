// Synthetic new versions of unchanged neighbouring parcels on whose edges a
// new or moved boundary point of a changed parcel's boundary lies, as far as
// the parcel choice list uses them.

#include <algorithm>
#include <string>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Inserts new or moved boundary points as vertices into parcel outlines, using one tolerance for
// every distance test. insertions finds which points fall on which edge of a ring, and
// insert_points rebuilds the ring with them. build_synthetic_modified_neighbors applies the pair
// to unchanged parcels, limited to points on a changed parcel's boundary;
// augment_changed_parcels_with_boundary_split_points applies it to the changed parcels. Both work
// on clones and leave the input entities alone.
constexpr double kTolerance = EGIB_BOUNDARY_SPLIT_TOLERANCE_M;

// Segment i runs from ring[i] to the next vertex, wrapping at the end; t orders the points along
// that segment.
struct Insertion {
    std::size_t segment_index;
    double t;
    Point point;
};

bool near(const Point& a, const Point& b) { return same_point_xy(a, b, kTolerance); }

// Points near an existing vertex are dropped first, because they would also pass the edge test and
// create a tiny extra segment.
std::vector<Insertion> insertions(const PointList& ring, const PointList& split_points) {
    std::vector<Insertion> records;
    for (const auto& point : split_points) {
        if (std::any_of(ring.begin(), ring.end(), [&](const Point& v) { return near(v, point); })) {
            continue;
        }
        if (const auto hit = point_on_polygon_boundary(point, ring, kTolerance)) {
            records.push_back({hit->first, hit->second, point});
        }
    }
    return records;
}

// Sorting by t across all segments is enough, since each pass of the loop picks only its own
// segment's records and keeps their order. On an edge from (0, 10) to (0, 0), a point at y = 7 is
// placed before one at y = 2.
PointList insert_points(const PointList& ring, std::vector<Insertion> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Insertion& a, const Insertion& b) { return a.t < b.t; });
    PointList placed;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Ring vertices within tolerance of the previous placed one are merged, so the result can
        // have fewer points than the input ring.
        if (placed.empty() || !near(placed.back(), ring[i])) {
            placed.push_back(ring[i]);
        }
        const Point& start = ring[i];
        // The modulo makes the last segment run back to the first vertex, so the ring must be
        // passed open, without a repeated end point.
        const Point& end = ring[(i + 1) % n];
        for (const auto& record : records) {
            if (record.segment_index != i) {
                continue;
            }
            const Point& p = record.point;
            // Checking against everything placed so far also merges split points that lie close to
            // each other: the first along the edge wins.
            if (near(p, start) || near(p, end) ||
                std::any_of(placed.begin(), placed.end(),
                            [&](const Point& v) { return near(v, p); })) {
                continue;
            }
            placed.push_back(p);
        }
    }
    return placed;
}

// Compares the normalized status, so callers list only normalized names.
bool has_status(const Entity& ent, std::initializer_list<const char*> statuses) {
    const std::string status = normalize_entity_status(ent.gml_status);
    return std::any_of(statuses.begin(), statuses.end(),
                       [&](const char* s) { return status == s; });
}

} // namespace

EntityList build_synthetic_modified_neighbors(const EntityList& changed_entities,
                                              const EntityList& all_entities) {
    std::vector<PointList> changed_rings;
    for (const auto& ent : changed_entities) {
        if (!ent || !entity_is_egib_parcel(*ent) ||
            !has_status(*ent, {"new", "modified", "deleted"})) {
            continue;
        }
        const bool deleted = normalize_entity_status(ent->gml_status) == "deleted";
        // A deleted parcel is represented by its original outline, others by the current one; the
        // other outline serves only when the preferred one is empty.
        const PointList& first = deleted ? ent->gml_original_points : ent->points;
        const PointList& second = deleted ? ent->points : ent->gml_original_points;
        PointList ring = open_ring_points(first.empty() ? second : first);
        if (ring.size() >= 3) {
            changed_rings.push_back(std::move(ring));
        }
    }
    if (changed_rings.empty()) {
        return {};
    }
    PointList split_points;
    for (const auto& ent : all_entities) {
        if (!ent || !entity_is_egib_boundary_point(*ent) || ent->points.empty() ||
            !has_status(*ent, {"new", "modified"})) {
            continue;
        }
        const Point point = ent->points.front();
        // Without this filter, a new point unrelated to any changed parcel would also give
        // unchanged parcels a new version.
        if (std::any_of(changed_rings.begin(), changed_rings.end(), [&](const PointList& ring) {
                return point_on_polygon_boundary(point, ring, kTolerance).has_value();
            })) {
            split_points.push_back(point);
        }
    }
    if (split_points.empty()) {
        return {};
    }
    EntityList result;
    for (const auto& ent : all_entities) {
        // The raw status must be exactly "from_gml", which also keeps parcels with status new,
        // modified or deleted from being versioned a second time.
        if (!ent || !entity_is_egib_parcel(*ent) || ent->gml_status != "from_gml") {
            continue;
        }
        // The register outline takes precedence over the current points, and it is also what the
        // clone later stores as its original geometry.
        const PointList ring = open_ring_points(
            ent->gml_original_points.empty() ? ent->points : ent->gml_original_points);
        if (ring.size() < 3) {
            continue;
        }
        auto records = insertions(ring, split_points);
        if (records.empty()) {
            continue;
        }
        PointList new_ring = insert_points(ring, std::move(records));
        // Merging close vertices can cancel an insertion: four vertices with two merged and one
        // added give four again. Only a ring that grew produces a version.
        if (new_ring.size() <= ring.size()) {
            continue;
        }
        auto neighbour = ent->clone();
        neighbour->points = std::move(new_ring);
        neighbour->is_closed = true;
        neighbour->gml_status = "modified";
        neighbour->gml_original_points = ring;
        const Value& original = ent->gml_original_attributes;
        // Existing original attributes are kept if there are any; otherwise the current ones,
        // before the changes below, become the original.
        neighbour->gml_original_attributes =
            original.is_map() && !original.empty()
                ? original
                : (ent->gml_attributes.is_map() ? ent->gml_attributes : Value::map());
        Value attrs = ent->gml_attributes.is_map() ? ent->gml_attributes : Value::map();
        // The reference list belonged to the old set of vertices, so it is emptied rather than
        // carried over to the new outline.
        attrs.set("punkt_granicy_dzialki_refs", Value::list());
        attrs.set("_synthetic_boundary_neighbor", Value(true));
        neighbour->gml_attributes = std::move(attrs);
        // Has to follow the replacement of the points, since a box kept from the old outline would
        // no longer match.
        neighbour->invalidate_bbox();
        result.push_back(std::move(neighbour));
    }
    return result;
}

EntityList augment_changed_parcels_with_boundary_split_points(const EntityList& changed_entities,
                                                              const EntityList& all_entities) {
    // No check against the changed rings is needed here: each parcel is matched with the points on
    // its own ring below.
    PointList split_points;
    for (const auto& ent : all_entities) {
        if (ent && entity_is_egib_boundary_point(*ent) && !ent->points.empty() &&
            has_status(*ent, {"new", "modified"})) {
            split_points.push_back(ent->points.front());
        }
    }
    if (split_points.empty()) {
        return changed_entities;
    }
    EntityList result;
    // Each input entry yields exactly one output entry at the same position, null entries
    // included, so callers can pair the two lists by index.
    result.reserve(changed_entities.size());
    for (const auto& ent : changed_entities) {
        if (!ent || !entity_is_egib_parcel(*ent) || normalize_entity_status(ent->gml_status) == "deleted") {
            result.push_back(ent);
            continue;
        }
        // Uses the current outline, unlike the neighbour case, because the split must go into the
        // parcel's edited shape.
        const PointList ring = open_ring_points(ent->points);
        if (ring.size() < 3) {
            result.push_back(ent);
            continue;
        }
        auto records = insertions(ring, split_points);
        if (records.empty()) {
            result.push_back(ent);
            continue;
        }
        PointList new_ring = insert_points(ring, std::move(records));
        if (new_ring.size() <= ring.size()) {
            result.push_back(ent);
            continue;
        }
        // Status and original geometry come from the clone unchanged; only the outline, the closed
        // flag and the reference list are replaced.
        auto augmented = ent->clone();
        augmented->points = std::move(new_ring);
        augmented->is_closed = true;
        Value attrs = ent->gml_attributes.is_map() ? ent->gml_attributes : Value::map();
        attrs.set("punkt_granicy_dzialki_refs", Value::list());
        augmented->gml_attributes = std::move(attrs);
        augmented->invalidate_bbox();
        result.push_back(std::move(augmented));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
