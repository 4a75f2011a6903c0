// Synthetic new versions of unchanged neighbouring parcels on whose edges a
// new or moved boundary point of a changed parcel's boundary lies, and the
// same split points inserted into the changed parcels themselves.  Each
// inserted vertex keeps the outline's bulges aligned: on a straight edge it
// gets bulge 0, on an arc edge the arc is split at the point's projection
// onto it and each part gets its own bulge.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// The same distance decides whether a point lies on an edge, whether two points coincide and how
// far envelopes are widened. An envelope margin below the edge tolerance would reject points that
// edge_of accepts.
constexpr double kTolerance = EGIB_BOUNDARY_SPLIT_TOLERANCE_M;
constexpr double kPi = 3.14159265358979323846;

/// A ring with the bulge of the edge leaving each vertex (0 for a straight one).
struct BulgedRing {
    PointList points;
    // Runs parallel to points: bulges[i] belongs to the edge from points[i] to the next vertex,
    // with the last edge returning to points[0]. Code that adds a point must add a bulge too.
    std::vector<double> bulges;
    // Tells whether the entity carried a bulge list at all, even one that couldn't be applied;
    // set_outline uses it to decide whether to write a list back.
    bool had_bulges = false;
};

/// The arc of one bulged edge: its centre, radius, start angle and signed sweep.
struct Arc {
    Point centre;
    double radius = 0.0;
    double start_angle = 0.0;
    // In radians, positive for a counter-clockwise arc and negative for a clockwise one.
    double sweep = 0.0;
};

// Returns nothing for a straight edge, a bulge that isn't finite, or an edge with practically no
// length, so the divisions by the chord below are well defined. Callers then treat the edge as
// straight.
std::optional<Arc> arc_of(const Point& start, const Point& end, double bulge) {
    const double dx = end.first - start.first;
    const double dy = end.second - start.second;
    const double chord = std::hypot(dx, dy);
    if (bulge == 0.0 || !std::isfinite(bulge) || chord <= 1e-12) {
        return std::nullopt;
    }
    // A bulge is the tangent of a quarter of the sweep. For the edge (0,0) to (2,0) with bulge 1
    // the sweep is pi, the radius 2 / (2 * 1) = 1, the arc's midpoint (1,-1) and the centre (1,0).
    const double sweep = 4.0 * std::atan(bulge);
    const double radius = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
    // The arc's midpoint lies the sagitta away from the chord, to the right
    // of the direction of travel for a counter-clockwise arc.
    const double nx = -dy / chord;
    const double ny = dx / chord;
    const double sagitta = bulge * chord / 2.0;
    const Point middle{(start.first + end.first) / 2.0 - nx * sagitta,
                       (start.second + end.second) / 2.0 - ny * sagitta};
    // The centre is reached from the arc's midpoint by going one radius back across the chord.
    // Starting there rather than at the chord needs no separate case for arcs longer than a half
    // circle.
    const double side = bulge > 0.0 ? 1.0 : -1.0;
    const Point centre{middle.first + nx * radius * side, middle.second + ny * radius * side};
    return Arc{centre, radius, std::atan2(start.second - centre.second, start.first - centre.first),
               sweep};
}

/// The angle swept from the arc's start to the point's projection, when the
/// point lies within the tolerance of the arc.
std::optional<double> arc_position(const Arc& arc, const Point& point, double tolerance) {
    // The distance to the circle is checked first; the angle then tells whether the point falls on
    // this part of it.
    const double distance =
        std::hypot(point.first - arc.centre.first, point.second - arc.centre.second);
    if (std::fabs(distance - arc.radius) > tolerance) {
        return std::nullopt;
    }
    double delta = std::atan2(point.second - arc.centre.second, point.first - arc.centre.first) -
                   arc.start_angle;
    // On a clockwise arc the angle falls along the way, so the sign is turned to make delta grow
    // in the direction of travel for both kinds.
    if (arc.sweep < 0.0) {
        delta = -delta;
    }
    // fmod keeps the sign of its input, hence the correction after it. With a start angle of pi
    // and a point at -pi/2, delta is -3pi/2 and becomes pi/2, halfway along a half circle.
    delta = std::fmod(delta, 2.0 * kPi);
    if (delta < 0.0) {
        delta += 2.0 * kPi;
    }
    const double span = std::fabs(arc.sweep);
    // The small allowance accepts a point at the very end despite rounding, and min caps the
    // result at the span, so the position along the edge never exceeds 1.
    return delta <= span + 1e-9 ? std::optional<double>(std::min(delta, span)) : std::nullopt;
}

// bulges_apply must be true only if source is the outline that the entity's bulges were made for;
// otherwise the edges are taken as straight, since the bulges would land on the wrong ones.
BulgedRing bulged_ring(const Entity& ent, const PointList& source, bool bulges_apply) {
    BulgedRing ring;
    ring.points = open_ring_points(source);
    ring.bulges.assign(ring.points.size(), 0.0);
    ring.had_bulges = !ent.bulges.empty();
    const std::size_t n = ring.points.size();
    // A list may have one entry more than the open ring, and the extra one is dropped. With any
    // other length the bulges can't be matched to vertices and stay 0.
    if (bulges_apply && (ent.bulges.size() == n || ent.bulges.size() == n + 1)) {
        std::copy(ent.bulges.begin(), ent.bulges.begin() + static_cast<std::ptrdiff_t>(n),
                  ring.bulges.begin());
    }
    return ring;
}

/// The envelope of the ring, arcs included, widened by the tolerance.
struct Envelope {
    // Starting from reversed infinities, the first add sets the limits, and a box that got no
    // point contains nothing.
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    void add(double x, double y, double margin) {
        min_x = std::min(min_x, x - margin);
        min_y = std::min(min_y, y - margin);
        max_x = std::max(max_x, x + margin);
        max_y = std::max(max_y, y + margin);
    }
    bool contains(const Point& p) const {
        return p.first >= min_x && p.first <= max_x && p.second >= min_y && p.second <= max_y;
    }
};

Envelope envelope_of(const BulgedRing& ring) {
    Envelope box;
    const std::size_t n = ring.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        box.add(ring.points[i].first, ring.points[i].second, kTolerance);
        if (const auto arc = arc_of(ring.points[i], ring.points[(i + 1) % n], ring.bulges[i])) {
            // Adds the box of the whole circle, not of the arc alone. That may be larger than
            // needed but never cuts the arc off; edge_of makes the exact decision afterwards.
            box.add(arc->centre.first, arc->centre.second, arc->radius + kTolerance);
        }
    }
    return box;
}

/// A split point on one edge: the edge, its position along it (t in [0, 1])
/// and, on an arc, the angle swept from the edge's start.
struct Insertion {
    std::size_t segment_index = 0;
    // Orders several points on the same edge; insert sorts by it.
    double t = 0.0;
    double angle = 0.0;
    // The split point as given, not its projection, so the new vertex matches the boundary point
    // exactly even when that lies slightly off the edge.
    Point point;
};

/// The first edge (lowest index) carrying the point: its chord for a
/// straight edge, its arc for a bulged one.
std::optional<Insertion> edge_of(const BulgedRing& ring, const Point& point) {
    const std::size_t n = ring.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& start = ring.points[i];
        const Point& end = ring.points[(i + 1) % n];
        // A bulged edge is tested by its arc alone. A point on its chord but away from the arc
        // isn't accepted.
        if (const auto arc = arc_of(start, end, ring.bulges[i])) {
            if (const auto angle = arc_position(*arc, point, kTolerance)) {
                return Insertion{i, *angle / std::fabs(arc->sweep), *angle, point};
            }
        } else if (const auto t = point_on_segment_with_t(point, start, end, kTolerance)) {
            return Insertion{i, *t, 0.0, point};
        }
    }
    return std::nullopt;
}

bool near(const Point& a, const Point& b) { return same_point_xy(a, b, kTolerance); }

// Finds the edge for each split point that isn't already a vertex. Rings with fewer than three
// points yield nothing. Two split points at the same place both get a record; insert drops the
// second.
std::vector<Insertion> insertions(const BulgedRing& ring, const PointList& split_points) {
    std::vector<Insertion> records;
    if (ring.points.size() < 3) {
        return records;
    }
    const Envelope box = envelope_of(ring);
    for (const auto& point : split_points) {
        // The cheap box test comes first, as most of the work for a distant point lies in the
        // vertex and edge loops behind it.
        if (!box.contains(point) || std::any_of(ring.points.begin(), ring.points.end(),
                                                [&](const Point& v) { return near(v, point); })) {
            continue;
        }
        if (auto record = edge_of(ring, point)) {
            records.push_back(*record);
        }
    }
    return records;
}

/// The ring with the records inserted (the vertices as the ring insertion of
/// the module places them) and the bulge of every edge of the new ring.
BulgedRing insert(const BulgedRing& ring, const std::vector<Insertion>& records) {
    const std::size_t n = ring.points.size();
    // Holds pointers into records, which therefore must stay alive and unchanged until the walk is
    // over.
    std::vector<std::vector<const Insertion*>> by_segment(n);
    for (const auto& record : records) {
        const std::size_t i = record.segment_index;
        if (!near(record.point, ring.points[i]) && !near(record.point, ring.points[(i + 1) % n])) {
            by_segment[i].push_back(&record);
        }
    }
    BulgedRing placed;
    placed.had_bulges = ring.had_bulges;
    for (std::size_t i = 0; i < n; ++i) {
        const bool vertex_kept =
            placed.points.empty() || !near(ring.points[i], placed.points.back());
        if (vertex_kept) {
            placed.points.push_back(ring.points[i]);
            placed.bulges.push_back(ring.bulges[i]);
        }
        auto& pending = by_segment[i];
        // The order along the edge decides the shape: points placed out of order would make the
        // outline run back and forth. Records with equal t keep the order of the split points.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const Insertion* a, const Insertion* b) { return a->t < b->t; });
        const Point& next = ring.points[(i + 1) % n];
        const auto arc = arc_of(ring.points[i], next, ring.bulges[i]);
        double previous_angle = 0.0;
        bool inserted_any = false;
        // The largest index stands for "no start vertex placed for this edge", so that no bulge is
        // written to a vertex belonging to the edge before.
        std::size_t previous_index =
            vertex_kept ? placed.points.size() - 1 : std::numeric_limits<std::size_t>::max();
        for (const Insertion* record : pending) {
            // Looks at the points placed so far, not just the last one, so that a repeated split
            // point isn't inserted twice.
            const bool known =
                std::any_of(placed.points.begin(), placed.points.end(),
                            [&](const Point& kept) { return near(record->point, kept); });
            if (known || near(record->point, next)) {
                continue;
            }
            if (arc && previous_index != std::numeric_limits<std::size_t>::max()) {
                // Closes the part that ends at this record. On a half circle with bulge 1 split in
                // the middle, the angle is pi/2 and the part gets tan(pi/8), about 0.414. Angles
                // are counted as positive along the travel, so the sign comes from the sweep.
                placed.bulges[previous_index] =
                    std::copysign(std::tan((record->angle - previous_angle) / 4.0), arc->sweep);
            }
            placed.points.push_back(record->point);
            // Right for a straight edge; on an arc it is a placeholder until the next record or
            // the closing step below sets the bulge of this part.
            placed.bulges.push_back(0.0);
            previous_index = placed.points.size() - 1;
            previous_angle = record->angle;
            inserted_any = true;
        }
        // The last part runs from the last inserted point to the edge's end; in the half circle
        // example it also gets 0.414. If nothing was inserted, the edge keeps its original bulge
        // exactly.
        if (arc && inserted_any && previous_index != std::numeric_limits<std::size_t>::max()) {
            placed.bulges[previous_index] =
                std::copysign(std::tan((std::fabs(arc->sweep) - previous_angle) / 4.0), arc->sweep);
        }
    }
    return placed;
}

bool has_status(const Entity& ent, std::initializer_list<const char*> statuses) {
    const std::string status = normalize_entity_status(ent.gml_status);
    return std::any_of(statuses.begin(), statuses.end(),
                       [&](const char* s) { return status == s; });
}

// A boundary point's position is its first point. New and modified points are both taken, whether
// or not a modified one has moved.
PointList split_points_of(const EntityList& all_entities) {
    PointList points;
    for (const auto& ent : all_entities) {
        if (ent && entity_is_egib_boundary_point(*ent) && !ent->points.empty() &&
            has_status(*ent, {"new", "modified"})) {
            points.push_back(ent->points.front());
        }
    }
    return points;
}

/// The outline of a clone: points, closing flag and, where the entity keeps
/// bulges (or the new outline has an arc), the aligned bulges.
void set_outline(Entity& ent, BulgedRing ring) {
    // Has to be worked out before the bulges are moved away below.
    const bool any_arc =
        std::any_of(ring.bulges.begin(), ring.bulges.end(), [](double b) { return b != 0.0; });
    ent.points = std::move(ring.points);
    ent.is_closed = true;
    // If the entity had a list, it is replaced even when the new bulges are all 0, because the old
    // list no longer matches the number of vertices. If neither condition holds, no list is added.
    if (ring.had_bulges || any_arc) {
        ent.bulges = std::move(ring.bulges);
    }
    ent.invalidate_bbox();
}

// Compares coordinates exactly, without tolerance: the bulges are reused for the original outline
// only if it is the very outline they belong to.
bool same_ring(const PointList& a, const PointList& b) {
    return open_ring_points(a) == open_ring_points(b);
}

} // namespace

// Collects the rings of changed parcels, keeps the split points lying on them, and inserts those
// into unchanged parcels that have them on an edge. If a changed parcel gets a point at (4,0), a
// neighbour with the edge (0,0) to (10,0) gets that vertex in between. The results are clones;
// all_entities isn't altered.
EntityList build_synthetic_modified_neighbors(const EntityList& changed_entities,
                                              const EntityList& all_entities) {
    std::vector<BulgedRing> changed_rings;
    for (const auto& ent : changed_entities) {
        if (!ent || !entity_is_egib_parcel(*ent) ||
            !has_status(*ent, {"new", "modified", "deleted"})) {
            continue;
        }
        const bool deleted = normalize_entity_status(ent->gml_status) == "deleted";
        // A deleted parcel is judged by its original outline, the others by their current one, and
        // the other list serves when the first is empty.
        const PointList& first = deleted ? ent->gml_original_points : ent->points;
        const PointList& second = deleted ? ent->points : ent->gml_original_points;
        // True exactly when the ring comes from ent->points, the outline the bulges belong to. For
        // a deleted parcel that happens only through the fallback.
        const bool from_points = first.empty() ? deleted : !deleted;
        BulgedRing ring = bulged_ring(*ent, first.empty() ? second : first, from_points);
        if (ring.points.size() >= 3) {
            changed_rings.push_back(std::move(ring));
        }
    }
    if (changed_rings.empty()) {
        return {};
    }
    std::vector<Envelope> changed_boxes;
    for (const auto& ring : changed_rings) {
        changed_boxes.push_back(envelope_of(ring));
    }
    PointList split_points;
    for (const auto& point : split_points_of(all_entities)) {
        for (std::size_t r = 0; r < changed_rings.size(); ++r) {
            if (changed_boxes[r].contains(point) && edge_of(changed_rings[r], point)) {
                split_points.push_back(point);
                // One matching ring is enough; going on would add a point on the border of two
                // changed parcels twice.
                break;
            }
        }
    }
    if (split_points.empty()) {
        return {};
    }
    EntityList result;
    for (const auto& ent : all_entities) {
        if (!ent || !entity_is_egib_parcel(*ent) || ent->gml_status != "from_gml") {
            continue;
        }
        const bool from_original = !ent->gml_original_points.empty();
        const PointList& source = from_original ? ent->gml_original_points : ent->points;
        const BulgedRing ring =
            bulged_ring(*ent, source, !from_original || same_ring(source, ent->points));
        const auto records = insertions(ring, split_points);
        if (records.empty()) {
            continue;
        }
        BulgedRing new_ring = insert(ring, records);
        // insert may drop coinciding points, so records alone don't prove a change. Without an
        // added vertex the neighbour needs no new version.
        if (new_ring.points.size() <= ring.points.size()) {
            continue;
        }
        auto neighbour = ent->clone();
        set_outline(*neighbour, std::move(new_ring));
        neighbour->gml_status = "modified";
        // The outline before the split becomes the original geometry, so the clone holds both
        // states.
        neighbour->gml_original_points = ring.points;
        const Value& original = ent->gml_original_attributes;
        neighbour->gml_original_attributes =
            original.is_map() && !original.empty() ? original : map_or_empty(ent->gml_attributes);
        Value attrs = map_or_empty(ent->gml_attributes);
        // The copy starts with an empty list of point references, because the outline now has more
        // vertices than the one the list was stored with.
        attrs.set("punkt_granicy_dzialki_refs", Value::list());
        // Marks the parcel as changed only through its neighbour's boundary, not by an edit of its
        // own.
        attrs.set("_synthetic_boundary_neighbor", Value(true));
        neighbour->gml_attributes = std::move(attrs);
        result.push_back(std::move(neighbour));
    }
    return result;
}

// Returns a list of the same length and order, with clones in place of the parcels that gained
// vertices. Callers must go on with the returned list, since the parcels passed in stay as they
// were. Unlike the neighbours above, a clone keeps its status and original geometry.
EntityList augment_changed_parcels_with_boundary_split_points(const EntityList& changed_entities,
                                                              const EntityList& all_entities) {
    const PointList split_points = split_points_of(all_entities);
    if (split_points.empty()) {
        return changed_entities;
    }
    EntityList result;
    result.reserve(changed_entities.size());
    for (const auto& ent : changed_entities) {
        // Null entries, other objects and deleted parcels pass through unchanged, so positions in
        // the two lists still correspond.
        if (!ent || !entity_is_egib_parcel(*ent) ||
            normalize_entity_status(ent->gml_status) == "deleted") {
            result.push_back(ent);
            continue;
        }
        const BulgedRing ring = bulged_ring(*ent, ent->points, true);
        const auto records = insertions(ring, split_points);
        // Without records the new ring stays empty, so the size test below also covers the case
        // where nothing is inserted.
        BulgedRing new_ring = records.empty() ? BulgedRing{} : insert(ring, records);
        if (new_ring.points.size() <= ring.points.size()) {
            result.push_back(ent);
            continue;
        }
        auto augmented = ent->clone();
        set_outline(*augmented, std::move(new_ring));
        Value attrs = map_or_empty(ent->gml_attributes);
        attrs.set("punkt_granicy_dzialki_refs", Value::list());
        augmented->gml_attributes = std::move(attrs);
        result.push_back(std::move(augmented));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
