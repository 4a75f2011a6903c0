/*
 * Warns about BDOT500 and GESUT elements that run through the interior of an EGiB building. The
 * active base state is copied, the context features and then the records of the files are laid
 * over the copy, and buildings and elements are picked from the result. A spatial index proposes
 * the pairs, a prepared intersection and then a relation of interiors confirm them, and each
 * confirmed pair becomes a finding under a file path. A second, untouched copy of the base state
 * tells inherited collisions from new ones. Failures in the pair predicates count as no collision,
 * so one bad shape does not end the scan.
 */
#include <algorithm>
#include <exception>
#include <set>

#include "common/geom/index.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

using kal::geom::Geometry;
using kal::geom::GeometryType;

// An empty point has no coordinates, and front() on them would be undefined, so it gives no
// location.
std::optional<Location> xy(const Geometry& point) {
    const auto coords = point.coords();
    if (coords.empty()) {
        return std::nullopt;
    }
    return Location{coords.front().x, coords.front().y};
}

// An identity-keyed state in insertion order with a lookup by identity; a
// removed identity that comes back goes to the end.
class OrderedState {
public:
    explicit OrderedState(const SpatialState& initial) {
        for (const auto& [identity, record] : initial) {
            put(identity, record);
        }
    }
    // A known identity is overwritten in its slot and keeps its place. With A, B, C stored,
    // putting A again leaves the order alone; erasing A and then putting it back appends it as
    // slot 3, giving B, C, A.
    void put(const Identity& identity, const SpatialStateFeature& record) {
        const auto it = m_index.find(identity);
        if (it != m_index.end()) {
            *m_entries[it->second] = record;
            return;
        }
        m_index.emplace(identity, m_entries.size());
        m_entries.emplace_back(record);
    }
    void erase(const Identity& identity) {
        const auto it = m_index.find(identity);
        if (it != m_index.end()) {
            // The slot is emptied, not removed, because m_index holds positions and removal would
            // shift the later ones. The index entry goes as well, so m_index only ever leads to
            // filled slots, which find() relies on when it dereferences.
            m_entries[it->second].reset();
            m_index.erase(it);
        }
    }
    // Gives null for an unknown or erased identity. The pointer leads into m_entries, so a later
    // put() that grows the vector can leave it dangling.
    const SpatialStateFeature* find(const Identity& identity) const {
        const auto it = m_index.find(identity);
        return it == m_index.end() ? nullptr : &*m_entries[it->second];
    }
    // Erased identities remain here as empty optionals, so a caller must test each entry before
    // use.
    const std::vector<std::optional<SpatialStateFeature>>& entries() const { return m_entries; }

private:
    std::vector<std::optional<SpatialStateFeature>> m_entries;
    std::map<Identity, std::size_t> m_index;
};

// Files the finding under its path, the path's result made on first use.
void file_finding(ResultsByPath& results, const std::string& path, TopoError finding) {
    auto slot = std::find_if(results.begin(), results.end(),
                             [&](const auto& e) { return e.first == path; });
    if (slot == results.end()) {
        results.emplace_back(path, TopoCheckResult{BUILDING_CHECK_ID, BUILDING_CHECK_NAME});
        slot = std::prev(results.end());
    }
    slot->second.errors.push_back(std::move(finding));
}

void sort_findings(ResultsByPath& results) {
    for (auto& entry : results) {
        // Sorting is by the first id, then the second; being stable, it leaves findings with the
        // same two ids in the order they were filed.
        std::stable_sort(entry.second.errors.begin(), entry.second.errors.end(),
                         [](const auto& a, const auto& b) {
                             return std::tie(a.gml_id, a.gml_id_2) < std::tie(b.gml_id, b.gml_id_2);
                         });
    }
}

// Only identities of three parts are listed. The key leaves out the first part, so identities that
// differ only there share one list.
void add_known(KnownIdentities& known, const Identity& identity) {
    if (identity.size() == 3) {
        known[{identity[1], identity[2]}].push_back(identity);
    }
}

} // namespace

std::shared_ptr<const Geometry> building_conflict_interior(const Geometry* building) {
    try {
        if (building == nullptr || !is_polygonal(*building) || building->is_empty()) {
            return nullptr;
        }
        // The negative buffer pulls the outline inwards, so an element that touches the wall or
        // enters by less than the tolerance is no conflict. A building narrower than twice the
        // tolerance shrinks to nothing and gives null.
        Geometry shrunk = building->buffer(-BUILDING_CONFLICT_BOUNDARY_TOLERANCE);
        if (shrunk.is_empty()) {
            return nullptr;
        }
        return std::make_shared<const Geometry>(std::move(shrunk));
    } catch (const std::exception&) {
        // A building the geometry library cannot shrink has no conflict interior, so no collision.
        return nullptr;
    }
}

bool intersects_building_interior(const Geometry* interior, const Geometry* object) {
    try {
        if (interior == nullptr || object == nullptr || object->is_empty()) {
            return false;
        }
        // The pattern asks only that the two interiors share a point; the eight stars leave the
        // other relations open. Shapes that merely touch along their boundaries therefore do not
        // match.
        return interior->relate_pattern(*object, "T********");
    } catch (const std::exception&) {
        // A relation the geometry library cannot decide counts as no collision.
        return false;
    }
}

// Shrinks the building anew on each call. A null interior is passed on and answers false, so
// callers may give null for either geometry.
bool interior_collision(const Geometry* building, const Geometry* object) {
    const auto interior = building_conflict_interior(building);
    return intersects_building_interior(interior.get(), object);
}

// Picks a point to mark the collision: the longest part of the overlap whose mark lies inside
// `first` wins, and failing that a point of `second` is used, which may lie outside `first`.
std::optional<Location> collision_location(const Geometry& first, const Geometry& second) {
    try {
        const Geometry overlap = first.intersection(second);
        std::vector<Geometry> parts;
        const auto kind = overlap.type_id();
        const bool collection =
            kind == GeometryType::MultiPoint || kind == GeometryType::MultiLineString ||
            kind == GeometryType::MultiPolygon || kind == GeometryType::GeometryCollection;
        if (collection && overlap.num_geometries() > 0) {
            parts = overlap.parts();
        } else {
            parts.push_back(overlap.clone());
        }
        // The lengths are paired with indexes, so the parts themselves stay where they are.
        // Lengths 2, 5, 5 give the order 1, 2, 0: longest first, ties in their original order.
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            order.emplace_back(parts[i].length(), i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [length, i] : order) {
            const Geometry& part = parts[i];
            if (part.is_empty()) {
                continue;
            }
            const auto part_kind = part.type_id();
            // A line is marked at its midpoint, halfway along its length; other kinds take a point
            // the library finds on them.
            const Geometry mark =
                part_kind == GeometryType::LineString || part_kind == GeometryType::LinearRing
                    ? part.interpolate_normalized(0.5)
                    : part.point_on_surface();
            // contains() is false for a point on the boundary, so a mark that lands there, or just
            // outside through rounding, is passed over for the next part.
            if (first.contains(mark)) {
                return xy(mark);
            }
        }
    } catch (const std::exception&) {
        // Falls back to a point of the element itself.
    }
    try {
        return xy(second.point_on_surface());
    } catch (const std::exception&) {
        // A collision without a point on the surface is reported without a location.
        return std::nullopt;
    }
}

// Only a polygonal object can share an area with the building; for lines and points the result is
// null.
std::shared_ptr<const Geometry> collision_area(const Geometry& building, const Geometry& object) {
    try {
        if (!is_polygonal(object)) {
            return nullptr;
        }
        Geometry overlap = building.intersection(object);
        // Written as a negation so that a NaN area is turned away together with zero.
        if (!(overlap.area() > 0)) {
            return nullptr;
        }
        return std::make_shared<const Geometry>(std::move(overlap));
    } catch (const std::exception&) {
        // An overlap the geometry library cannot compute counts as no collision area.
        return nullptr;
    }
}

namespace {

/// The records of each file grouped by identity, and every identity the
/// files and the base file know, by (namespace, local id).
struct FileRecords {
    std::vector<std::pair<std::string, SpatialGrouping>> files;
    KnownIdentities known;
};

/// The active buildings and BDOT500/GESUT elements of the combined state.
struct CollisionCandidates {
    // Both lists point into the combined state, which must neither change nor go away while they
    // are in use.
    std::vector<const SpatialStateFeature*> buildings;
    std::vector<const SpatialStateFeature*> elements;
};

/// What every building-element pair is checked against.
struct CollisionScan {
    const RootsByPath& roots_by_path;
    const OrderedState& base;
    const std::set<Identity>& seen;
    const std::vector<const SpatialStateFeature*>& elements;
    kal::geom::STRtree& tree;
    // The pairs already taken up, building first; it grows across all buildings of one scan.
    std::set<std::pair<Identity, Identity>> examined;
};

/// Groups the records of each file and collects the known identities, each
/// once.
FileRecords read_file_records(const RootsByPath& roots_by_path, const SpatialState& base_records) {
    FileRecords read;
    for (const auto& [path, root] : roots_by_path) {
        read.files.emplace_back(path, group_spatial_records(spatial_records(root, path)));
        for (const auto& group : read.files.back().second) {
            add_known(read.known, group.first);
        }
    }
    for (const auto& entry : base_records) {
        add_known(read.known, entry.first);
    }
    // The same identity can come from several files and from the base file. The first occurrence
    // is kept, so the order stays that of the files, then the base.
    for (auto& [key, list] : read.known) {
        std::vector<Identity> distinct;
        for (auto& identity : list) {
            if (std::find(distinct.begin(), distinct.end(), identity) == distinct.end()) {
                distinct.push_back(std::move(identity));
            }
        }
        list = std::move(distinct);
    }
    return read;
}

/// Lays the context features over the base state.
void apply_context_features(OrderedState& combined,
                            const std::vector<ContextFeature>& context_features,
                            const KnownIdentities& known) {
    for (const auto& raw : context_spatial_records(context_features)) {
        // The identity is aligned with the known ones before it serves as a key, so the put and
        // the erase below must use the aligned record and not the raw one.
        const SpatialStateFeature record = align_context_identity(raw, known);
        // A record that is neither active nor deleted leaves the state as it was.
        if (record.active) {
            combined.put(record.identity, record);
        } else if (record.deleted) {
            combined.erase(record.identity);
        }
    }
}

/// Lays the last active (or a deleted) record of each identity of the files
/// over the state; the identities the files hold.
std::set<Identity>
apply_file_records(OrderedState& combined,
                   const std::vector<std::pair<std::string, SpatialGrouping>>& files) {
    std::set<Identity> seen;
    for (const auto& [path, grouping] : files) {
        for (const auto& [identity, records] : grouping) {
            // Each identity in the files is noted, even if its records only delete it or change
            // nothing.
            seen.insert(identity);
            // The search runs from the back. For the records active 1, active 2, deleted it finds
            // active 2, so a deletion counts only when the group has no active record. Files are
            // taken in order, so a later file overrides an earlier one.
            const auto last = std::find_if(records.rbegin(), records.rend(),
                                           [](const auto& r) { return r.active; });
            if (last != records.rend()) {
                combined.put(identity, *last);
            } else if (std::any_of(records.begin(), records.end(),
                                   [](const auto& r) { return r.deleted; })) {
                combined.erase(identity);
            }
        }
    }
    return seen;
}

/// Names a feature whose coordinates could not be read, left out of the check.
void note_unreadable(ResultsByPath& results, const SpatialStateFeature& record,
                     const std::string& path) {
    if (record.geometry_error.empty()) {
        return;
    }
    file_finding(
        results, path,
        {BUILDING_CHECK_ID, record.gml_id,
         "Obiekt " + record.gml_id + " (" + record.feature_type + ")" +
             (record.source_path.empty() ? " pliku bazowego" : "") +
             " pominiety w sprawdzeniu kolizji z budynkami: nie mozna odczytac jego geometrii (" +
             record.geometry_error + ")",
         "warning"});
}

/// Names the unreadable features of the base file, then of each file.
void note_unreadable_features(ResultsByPath& results, const RootsByPath& roots_by_path,
                              const SpatialState& base_records,
                              const std::vector<std::pair<std::string, SpatialGrouping>>& files) {
    // Base features are filed under the first path, as the results are keyed by the checked files.
    // The caller has made sure that there is at least one.
    for (const auto& entry : base_records) {
        note_unreadable(results, entry.second, roots_by_path.front().first);
    }
    for (const auto& [path, grouping] : files) {
        for (const auto& group : grouping) {
            // Each record is looked at, not just the one that wins in the combined state, so one
            // feature may be named more than once.
            for (const auto& record : group.second) {
                note_unreadable(results, record, path);
            }
        }
    }
}

/// The buildings and the BDOT500/GESUT elements with a geometry, in state order.
CollisionCandidates collision_candidates(const OrderedState& combined) {
    CollisionCandidates candidates;
    for (const auto& entry : combined.entries()) {
        // Skips the slots of erased identities and the records without a geometry; later steps
        // dereference the geometry without asking again.
        if (!entry || !entry->geometry) {
            continue;
        }
        const SpatialStateFeature& record = *entry;
        if (record.feature_type == "EGB_Budynek") {
            candidates.buildings.push_back(&record);
        } else {
            const std::string model = feature_model(record.feature_type);
            if (model == "BDOT500" || model == "GESUT") {
                candidates.elements.push_back(&record);
            }
        }
    }
    return candidates;
}

/// Puts the elements in the tree, by their place in the list.
void index_elements(kal::geom::STRtree& tree,
                    const std::vector<const SpatialStateFeature*>& elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The tree stores the position in the list, so a query result leads straight back to its
        // element. The list must keep its order until the scan ends.
        tree.insert(i, *elements[i]->geometry);
    }
    tree.build();
}

/// The finding of an element crossing the interior of a building, told as
/// inherited when the base state already had it.
void report_collision(ResultsByPath& results, const CollisionScan& scan,
                      const SpatialStateFeature& building, const SpatialStateFeature& element,
                      const Geometry& interior) {
    const SpatialStateFeature* base_building = scan.base.find(building.identity);
    const SpatialStateFeature* base_element = scan.base.find(element.identity);
    // Both features must exist in the base state and collide there with their base geometries. A
    // building moved over an old element is thus a new collision, even though both were known
    // before.
    const bool inherited =
        base_building != nullptr && base_element != nullptr &&
        interior_collision(base_building->geometry.get(), base_element->geometry.get());
    // The finding goes to the file of the element, else to that of the building; when neither
    // record names a source, the first path takes it.
    const std::string& path = !element.source_path.empty()    ? element.source_path
                              : !building.source_path.empty() ? building.source_path
                                                              : scan.roots_by_path.front().first;
    const std::string label = element.object_code.empty()
                                  ? element.feature_type
                                  : element.object_code + " / " + element.feature_type;
    // The location is sought in the shrunk interior, so that the mark falls clear of the wall,
    // while the area is cut from the full outline of the building.
    TopoError finding{BUILDING_CHECK_ID,
                      element.gml_id,
                      "Aktywny element " + feature_model(element.feature_type) + " (" + label +
                          ") przecina wnetrze konturu aktywnego budynku EGiB. " +
                          (inherited ? "Kolizja istniala juz w aktywnym stanie pliku bazowego."
                                     : "Kolizja wystepuje w aktywnym stanie po eksporcie."),
                      "warning",
                      building.gml_id,
                      collision_location(interior, *element.geometry),
                      collision_area(*building.geometry, *element.geometry),
                      AREA_KIND_OVERLAP};
    file_finding(results, path, std::move(finding));
}

/// Reports the elements crossing the interior of the building, each pair
/// once and only where the files hold one of the two.
void check_building(ResultsByPath& results, CollisionScan& scan,
                    const SpatialStateFeature& building) {
    const auto interior = building_conflict_interior(building.geometry.get());
    if (!interior) {
        return;
    }
    // Prepared once per building, since the same interior is asked about many elements.
    const kal::geom::Prepared prepared(*interior);
    // The query compares bounding boxes only, so its answers are candidates that still need the
    // exact tests below.
    for (const std::size_t i : scan.tree.query(*interior)) {
        if (i >= scan.elements.size()) {
            continue;
        }
        const SpatialStateFeature* element = scan.elements[i];
        // A pair known only from the base or the context is not reported: at least one side must
        // occur in the checked files.
        if (!scan.seen.contains(building.identity) && !scan.seen.contains(element->identity)) {
            continue;
        }
        if (!scan.examined.insert({building.identity, element->identity}).second) {
            continue;
        }
        bool meets = false;
        try {
            meets = prepared.intersects(*element->geometry);
        } catch (const std::exception&) {
            // A pair the geometry library cannot intersect counts as not meeting.
            meets = false;
        }
        // The prepared test sorts out most bounding-box hits cheaply, but it also accepts mere
        // contact; the relation then demands that the interiors meet.
        if (!meets || !intersects_building_interior(interior.get(), element->geometry.get())) {
            continue;
        }
        report_collision(results, scan, building, *element, *interior);
    }
}

} // namespace

ResultsByPath
check_bdot500_gesut_under_buildings(const RootsByPath& roots_by_path,
                                    const std::optional<kal::xml::Element>& base_root,
                                    const std::vector<ContextFeature>& context_features) {
    ResultsByPath results;
    // Beyond this point there is at least one path, which the later uses of front() depend on.
    if (!has_shapely() || roots_by_path.empty()) {
        return results;
    }
    const SpatialState base_records = base_root ? active_spatial_state(*base_root) : SpatialState{};
    // This copy is never changed; it answers whether a collision was already there.
    const OrderedState base(base_records);
    OrderedState combined(base_records);

    // The order matters: the known identities are needed to align the context, and the files come
    // last so that their records override both the context and the base.
    const FileRecords read = read_file_records(roots_by_path, base_records);
    apply_context_features(combined, context_features, read.known);
    const std::set<Identity> seen = apply_file_records(combined, read.files);
    // Done before the early return below, so unreadable features are named even when there is
    // nothing to collide.
    note_unreadable_features(results, roots_by_path, base_records, read.files);

    // Taken only after the last change to the combined state, because the candidates are pointers
    // into it.
    const CollisionCandidates candidates = collision_candidates(combined);
    if (candidates.buildings.empty() || candidates.elements.empty()) {
        sort_findings(results);
        return results;
    }
    kal::geom::STRtree tree;
    index_elements(tree, candidates.elements);

    CollisionScan scan{roots_by_path, base, seen, candidates.elements, tree, {}};
    for (const SpatialStateFeature* building : candidates.buildings) {
        check_building(results, scan, *building);
    }
    sort_findings(results);
    return results;
}

} // namespace kal::conformance::adjacency_audit
