#pragma once

// The derived versions the export adds to the edited objects: synthetic
// neighbours and contours, supporting boundary points, historical objects,
// utility parents of elevation points, contour snapping and source vertex
// precision.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- derived versions called by the builder (synthetic_neighbours.cpp, synthetic_contours.cpp,
// supporting_points.cpp, historical_objects.cpp) ---

/// `augment_changed_parcels_with_boundary_split_points`
EntityList augment_changed_parcels_with_boundary_split_points(const EntityList& changed_entities,
                                                              const EntityList& all_entities);
/// `build_synthetic_modified_kontury`
EntityList build_synthetic_modified_kontury(const EntityList& changed_entities,
                                            const EntityList& all_entities);
/// `collect_supporting_boundary_points`: the points and their status overrides.
std::pair<EntityList, StatusOverrides>
collect_supporting_boundary_points(const EntityList& current_parcels,
                                   const EntityList& all_entities);
/// `build_historical_object`
GMLObjectPtr build_historical_object(const EntityPtr& ent, const std::string& default_przestrzen,
                                     const std::string& export_timestamp, bool close_object);
/// `apply_egib_version_link`
void apply_egib_version_link(GMLObject& obj, const Entity& ent,
                             const std::string& default_przestrzen);

// --- derived versions (gesut_parent_versions.cpp, utility_height_reconcile.cpp,
// elevation_context.cpp, contour_snapping.cpp, source_vertex_precision.cpp)
// ---------------------------

/// `gesut_parents_of_height`: the utility objects of `entities` that refer to
/// the elevation point (or that it names as its owners), in entities order.
EntityList gesut_parents_of_height(const Entity& height, const EntityList& entities);
/// `drop_height_from_parent_relations`
void drop_height_from_parent_relations(Entity& parent, const Entity& height);
/// `derive_gesut_parent_versions`: `export_gesut` is extended in place; the
/// parents that became derived versions, in the order added.
EntityList derive_gesut_parent_versions(EntityList& export_gesut, const EntityList& entities);
/// `build_existing_rzedna_context`: the pair (`by_parent`, `by_local_id`),
/// the latter split into its identity keys and its bare lokalnyId keys.
struct RzednaContext {
    /// parent identity -> identities of its active elevation points, each once, in the order met
    std::map<RzednaKey, std::vector<RzednaKey>> by_parent;
    /// identity of every active elevation point -> its entity
    std::map<RzednaKey, EntityPtr> by_identity;
    /// lokalnyId held by exactly one active elevation point -> its entity
    std::map<std::string, EntityPtr> by_local_id;
};
/// kal::ValueError "GES_RZEDNA_DUPLICATE_ACTIVE_IDENTITY: ..." for two active
/// points of one identity.
RzednaContext build_existing_rzedna_context(const EntityList& entities);
/// `snap_egib_contour_nodes_to_registry`: the number of contour vertices moved.
int snap_egib_contour_nodes_to_registry(const std::vector<GMLObjectPtr>& objects,
                                        const EntityList& egib_entities);
/// `changed_domain_vertices`: (x, y) of new and modified BDOT500 and GESUT
/// geometry, interior rings and slope-top ends included.
std::set<Point> changed_domain_vertices(const EntityList& entities);
/// `source_vertex_points`: the register's own vertices, in entity order.
PointList source_vertex_points(const EntityList& entities);
/// `apply_source_vertex_precision`
void apply_source_vertex_precision(const std::vector<GMLObjectPtr>& objects,
                                   const Value& vertex_index,
                                   const std::optional<int>& coordinate_decimals = std::nullopt);
/// `reconcile_gesut_rzedna_replacements`: (entities, warnings, errors).
std::tuple<EntityList, std::vector<std::string>, std::vector<std::string>>
reconcile_gesut_rzedna_replacements(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher::detail
