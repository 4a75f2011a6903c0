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

#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- derived versions called by the builder (synthetic_neighbours.cpp, synthetic_contours.cpp,
// supporting_points.cpp, historical_objects.cpp) ---

/// The changed parcels, each one that is not deleted and has a new or modified boundary point on an
/// edge replaced by a copy with the point inserted into its outline and its
/// "punkt_granicy_dzialki_refs" emptied.
EntityList augment_changed_parcels_with_boundary_split_points(const EntityList& changed_entities,
                                                              const EntityList& all_entities);
/// Modified copies of the unchanged ("from_gml") contours outside `changed_entities` whose vertices
/// sit on a moved boundary point, the vertices moved with it; contours that move by no more than
/// the split tolerance left out.
EntityList build_synthetic_modified_kontury(const EntityList& changed_entities,
                                            const EntityList& all_entities);
/// `collect_supporting_boundary_points`: the points and their status overrides.
std::pair<EntityList, StatusOverrides>
collect_supporting_boundary_points(const EntityList& current_parcels,
                                   const EntityList& all_entities);
/// The historical version of the entity: its register points (else its formal points, else its
/// points) and attributes, closed when `close_object` asks.
GMLObjectPtr build_historical_object(const EntityPtr& ent, const std::string& default_przestrzen,
                                     const std::string& export_timestamp, bool close_object);
/// Sets the "podstawa_utworzenia_wersji_obiektu_ref" of an EGB_ object: empty for a new one, the
/// register's own for a modified one; other objects are left alone.
void apply_egib_version_link(GMLObject& obj, const Entity& ent,
                             const std::string& default_przestrzen);

// --- derived versions (gesut_parent_versions.cpp, utility_height_reconcile.cpp,
// elevation_context.cpp, contour_snapping.cpp, source_vertex_precision.cpp)
// ---------------------------

/// `gesut_parents_of_height`: the utility objects of `entities` that refer to
/// the elevation point (or that it names as its owners), in entities order.
EntityList gesut_parents_of_height(const Entity& height, const EntityList& entities);
/// Removes the references to the elevation point `height` from the parent's height relation.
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
/// Gives every new or modified GES_ and OT_ object at least `coordinate_decimals` decimals (0 or
/// none changes nothing) and the vertex index of source decimals when it holds any.
void apply_source_vertex_precision(const std::vector<GMLObjectPtr>& objects,
                                   const Value& vertex_index,
                                   const std::optional<int>& coordinate_decimals = std::nullopt);
/// `reconcile_gesut_rzedna_replacements`: (entities, warnings, errors).
std::tuple<EntityList, std::vector<std::string>, std::vector<std::string>>
reconcile_gesut_rzedna_replacements(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher::detail
