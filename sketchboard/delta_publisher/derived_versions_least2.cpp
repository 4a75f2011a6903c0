// Derived versions that the EGiB versioned set needs: synthetic versions of
// land-use and class contours that follow moved boundary points, the
// boundary points the exported parcels need, the history copy of a changed
// object and the basis link of an EGiB version.

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Used twice below: a boundary point must move farther than this to enter the remap, and a rebuilt
// ring must differ from its source by more than this to be exported.
constexpr double kContourTolerance = EGIB_BOUNDARY_SPLIT_TOLERANCE_M;
// Both the search radius and the cell size of the grid in collect_supporting_boundary_points.
// Looking only one cell to each side is enough because the two are equal; a radius larger than the
// cell would miss points.
constexpr double kVertexTolerance = 0.25;

// Vertices of parcels, contours and boundary points are matched by exact equality of these
// quantised pairs, so every lookup and insertion has to go through this function; a raw coordinate
// could miss its entry.
Point vertex_key(const Point& point) {
    const auto& rounding = *bound().rounding;
    return {rounding.quantize_coordinate(point.first, 2), rounding.quantize_coordinate(point.second, 2)};
}

// The multiplier makes the hash depend on the order of the coordinates, so that (a, b) and (b, a)
// do not collide by construction.
struct PointHash {
    std::size_t operator()(const Point& p) const noexcept {
        const std::hash<double> h;
        return h(p.first) ^ (h(p.second) * 1000003u);
    }
};

Value attrs_or_empty(const Value& attrs) { return attrs.is_map() ? attrs : Value::map(); }

} // namespace

// Rebuilds source contours whose vertices coincide with the old position of a moved boundary
// point, so that they follow the point. Contours already in changed_entities are left out, since
// they carry their own change. The results are clones; the caller gets an empty list when no
// parcel is new or modified, even if boundary points moved.
EntityList build_synthetic_modified_kontury(const EntityList& changed_entities, const EntityList& all_entities) {
    std::vector<const Entity*> changed_parcels;
    for (const auto& ent : changed_entities) {
        if (!ent || !entity_is_egib_parcel(*ent)) {
            continue;
        }
        // An empty status is normalised to "new", so a parcel without a status counts as changed
        // here.
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status == "modified" || status == "new") {
            changed_parcels.push_back(ent.get());
        }
    }
    if (changed_parcels.empty()) {
        return {};
    }
    std::unordered_set<Point, PointHash> parcel_vertices;
    for (const Entity* parcel : changed_parcels) {
        // Both the current and the source outline are collected, so a contour touching a parcel
        // only at its former position is still recognised as adjacent.
        for (const PointList* points : {&parcel->points, &parcel->gml_original_points}) {
            for (const auto& vertex : open_ring_points(*points)) {
                parcel_vertices.insert(vertex_key(vertex));
            }
        }
    }
    // Maps the quantised source position of a boundary point to its quantised current position.
    // When two moved points share a source key, the later one in all_entities wins.
    std::unordered_map<Point, Point, PointHash> vertex_remap;
    for (const auto& ent : all_entities) {
        if (!ent || !entity_is_egib_boundary_point(*ent) || ent->points.empty() ||
            normalize_entity_status(ent->gml_status) != "modified" || ent->gml_original_points.empty()) {
            continue;
        }
        const Point& before = ent->gml_original_points.front();
        const Point& after = ent->points.front();
        if (std::hypot(after.first - before.first, after.second - before.second) > kContourTolerance) {
            vertex_remap[vertex_key(before)] = vertex_key(after);
        }
    }
    kal::console::line("[SYNTH KONTURY] parcel_vertices: " + std::to_string(parcel_vertices.size()) +
                       ", vertex_remap: " + std::to_string(vertex_remap.size()));
    // Membership is by object identity, so another copy of the same register object does not count
    // as changed.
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
        // The remap is keyed by source positions, so the source ring is preferred; the current
        // points stand in only when no source geometry was kept.
        const PointList ring =
            open_ring_points(ent->gml_original_points.empty() ? ent->points : ent->gml_original_points);
        // Fewer than three vertices enclose no area, so there is no contour to rebuild.
        if (ring.size() < 3) {
            continue;
        }
        bool adjacent = false;
        bool moved = false;
        PointList new_ring;
        new_ring.reserve(ring.size());
        for (const auto& vertex : ring) {
            const Point key = vertex_key(vertex);
            // Adjacency is only reported in the log line; whether a contour is rebuilt depends on
            // moved and the distance check.
            adjacent = adjacent || parcel_vertices.count(key) != 0;
            const auto it = vertex_remap.find(key);
            if (it != vertex_remap.end()) {
                // A moved vertex takes the quantised target, while the other vertices keep their
                // exact source coordinates. The vertex count and order stay the same, which the
                // pairwise comparison below relies on.
                new_ring.push_back(it->second);
                moved = true;
            } else {
                new_ring.push_back(vertex);
            }
        }
        if (!moved) {
            continue;
        }
        // The remap threshold measured the boundary point, but a ring vertex may differ slightly
        // from that point and still share its key. The displacement is therefore measured again on
        // the ring itself, and a contour with no vertex beyond the tolerance is dropped.
        bool all_near = true;
        for (std::size_t i = 0; i < ring.size() && all_near; ++i) {
            all_near = same_point_xy(new_ring[i], ring[i], kContourTolerance);
        }
        if (all_near) {
            continue;
        }
        // The changes go to a clone, so the contour in the drawing keeps its geometry and its
        // "from_gml" status.
        auto contour = ent->clone();
        contour->points = std::move(new_ring);
        contour->is_closed = true;
        contour->gml_status = "modified";
        // The unmoved ring becomes the source geometry, giving the "modified" contour a before and
        // an after state.
        contour->gml_original_points = ring;
        const Value& original = ent->gml_original_attributes;
        // Without a source snapshot the current attributes serve as the original ones, so both
        // sides agree and only the geometry differs.
        contour->gml_original_attributes =
            original.is_map() && !original.empty() ? original : attrs_or_empty(ent->gml_attributes);
        contour->gml_attributes = attrs_or_empty(ent->gml_attributes);
        // The points were replaced after cloning, so a box computed from the old ring must not
        // survive.
        contour->invalidate_bbox();
        kal::console::line("  [SYNTH KONTUR] " + entity_object_type_ref(*ent) + " " + ent->gml_local_id +
                           ": adjacent=" + (adjacent ? "True" : "False") + ", moved=" + (moved ? "True" : "False"));
        result.push_back(std::move(contour));
    }
    return result;
}

// Returns the boundary points to export with the parcels, each once, and the status overrides for
// some of them. Changed points come first, whether or not a parcel uses them; then the nearest
// point within tolerance of each parcel vertex is added.
std::pair<EntityList, StatusOverrides> collect_supporting_boundary_points(const EntityList& current_parcels,
                                                                          const EntityList& all_entities) {
    // plain is the normalised status and decides whether a point may serve a vertex; effective
    // treats a modification without real change as "from_gml" and decides how the point is
    // exported.
    struct Candidate {
        EntityPtr ent;
        std::string plain;
        std::string effective;
    };
    std::vector<Candidate> points;
    for (const auto& ent : all_entities) {
        if (ent && entity_is_egib_boundary_point(*ent) && !ent->points.empty()) {
            const std::string plain = normalize_entity_status(ent->gml_status);
            points.push_back({ent, plain, is_noop_modified_entity(*ent) ? std::string("from_gml") : plain});
        }
    }
    EntityList taken_list;
    std::unordered_set<const Entity*> taken;
    StatusOverrides overrides;
    for (const auto& point : points) {
        if (point.effective == "new" || point.effective == "modified" || point.effective == "deleted") {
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
            return std::hash<std::int64_t>()(cell.first) * 1000003u ^ std::hash<std::int64_t>()(cell.second);
        }
    };
    // floor keeps cells equally wide across zero: -0.1 / 0.25 = -0.4 gives cell -1, whereas a
    // plain cast would give 0 and merge it with the cell of 0.1.
    const auto cell_of = [](double value) { return static_cast<std::int64_t>(std::floor(value / kVertexTolerance)); };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>, CellHash> cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A deleted point is exported by the pass above but must not be chosen as the support of a
        // current parcel vertex.
        if (points[i].plain == "deleted") {
            continue;
        }
        const auto& [px, py] = points[i].ent->points.front();
        // Converting a non-finite value to an integer is undefined, so such points stay out of the
        // grid; parcel vertices are filtered likewise.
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
                // For x = 10.30 the cell is 41 (10.30 / 0.25 = 41.2); points in reach lie between
                // 10.05 and 10.55, which are cells 40 and 42.
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    for (std::int64_t dy = -1; dy <= 1; ++dy) {
                        const auto found = cells.find({cx + dx, cy + dy});
                        if (found == cells.end()) {
                            continue;
                        }
                        for (const std::size_t index : found->second) {
                            const auto& [px, py] = points[index].ent->points.front();
                            const double distance = std::hypot(x - px, y - py);
                            // The neighbouring cells also hold points beyond the radius, so the
                            // true distance decides; exactly 0.25 is still accepted.
                            if (distance > kVertexTolerance) {
                                continue;
                            }
                            // Cells are visited by coordinate, not in drawing order, so equal
                            // distances need the explicit index comparison to give a stable
                            // choice.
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
                // Neighbouring parcels share vertices; insert reports true only the first time,
                // which keeps the list free of duplicates.
                if (taken.insert(best->ent.get()).second) {
                    taken_list.push_back(best->ent);
                }
                // Only points without a real change become "supporting", including those marked
                // modified with no effect; new and modified points keep their own status.
                if (best->effective == "from_gml") {
                    overrides[best->ent.get()] = "supporting";
                }
            }
        }
    }
    return {std::move(taken_list), std::move(overrides)};
}

// Builds the object from the state before the change. Geometry falls back from the source points
// to the formal points of a compound symbol and then to the current points; attributes fall back
// from the source snapshot to the current map and then to an empty one.
GMLObjectPtr build_historical_object(const EntityPtr& ent, const std::string& default_przestrzen,
                                     const std::string& export_timestamp, bool close_object) {
    EntityToGmlOptions options;
    PointList source_points = ent->gml_original_points;
    if (source_points.empty()) {
        namespace mm = kal::host::multipart_marks;
        source_points = kal::plugin::require_module<mm::Api>(mm::MODULE_NAME)->compound_symbol_formal_points(*ent);
    }
    if (source_points.empty()) {
        source_points = ent->points;
    }
    options.source_points = std::move(source_points);
    const Value& original = ent->gml_original_attributes;
    if (original.is_map() && !original.empty()) {
        options.source_attrs = original;
    } else if (ent->gml_attributes.is_map() && !ent->gml_attributes.empty()) {
        options.source_attrs = ent->gml_attributes;
    } else {
        options.source_attrs = Value::map();
    }
    options.status_override = "historical";
    options.historical_close_object = close_object;
    // The conversion takes a label list; the history copy is given an empty one.
    EntityList no_labels;
    return entity_to_gml_object(ent, no_labels, default_przestrzen, export_timestamp, options);
}

// Resets the basis link of a new or modified EGB_ object, then restores it for a modified one from
// the source attributes. Objects of other types are left untouched.
void apply_egib_version_link(GMLObject& obj, const Entity& ent, const std::string& /*default_przestrzen*/) {
    if (obj.object_type.rfind("EGB_", 0) != 0) {
        return;
    }
    Value attrs = attrs_or_empty(obj.attributes);
    const std::string status = normalize_entity_status(ent.gml_status);
    if (status == "new" || status == "modified") {
        // Both spellings are removed and the field blanked before the source is consulted, so a
        // new object, or a modified one without a source basis, ends up with no inherited link.
        attrs.erase("podstawa_utworzenia_wersji_obiektu_ref");
        attrs.erase("podstawaUtworzeniaWersjiObiektu");
        obj.set_field("podstawa_utworzenia_wersji_obiektu_ref", Value(""));
    }
    if (status == "modified") {
        const Value& original = map_or_empty(ent.gml_original_attributes);
        Value basis = original.get_or("podstawa_utworzenia_wersji_obiektu_ref");
        // The "_ref" spelling takes precedence; the other is read only when it is null or empty.
        if (kal::py::is_null_or_empty_text(basis)) {
            basis = original.get_or("podstawaUtworzeniaWersjiObiektu");
        }
        // A basis of blanks alone strips to empty and leaves the link cleared.
        const std::string text = basis.is_none() ? std::string() : strip(kal::py::py_str(basis));
        if (!text.empty()) {
            attrs.set("podstawa_utworzenia_wersji_obiektu_ref", Value(text));
            obj.set_field("podstawa_utworzenia_wersji_obiektu_ref", Value(text));
        }
    }
    obj.attributes = std::move(attrs);
}

} // namespace kal::sketchboard::delta_publisher::detail
