#pragma once

// The cadastral identities of the entities and the EGiB building clusters.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- cadastral identities and building clusters
// --------------------------------------------------- (identities.cpp, building_clusters.cpp,
// building_choices.cpp, forced_context.cpp, building_adoption.cpp, cluster_augmentation.cpp; the
// neighbours' name they call in identifiers_least.cpp)

/// Texts by which an href may name an entity, or taken from an href; each text
/// once, in the order found (the order carries no meaning).
using TokenSet = std::vector<std::string>;

/// The identity triple: object type, stripped lokalnyId (or "object:" and the
/// serial when it is empty), stripped wersjaId.
struct EgibIdentity {
    std::string object_type;
    std::string local_key;
    std::string version_id;

    friend bool operator==(const EgibIdentity&, const EgibIdentity&) = default;
};

struct EgibIdentityHash {
    std::size_t operator()(const EgibIdentity& identity) const noexcept {
        const std::hash<std::string> h;
        std::size_t seed = h(identity.object_type);
        seed ^= h(identity.local_key) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= h(identity.version_id) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

using IdentitySet = std::unordered_set<EgibIdentity, EgibIdentityHash>;

/// `resolve_entity_export_przestrzen`
std::string resolve_entity_export_przestrzen(const Entity& ent,
                                             std::string_view default_przestrzen);

/// `entity_object_type` without the copy: the table's own text, or a shared empty text.
const std::string& entity_object_type_ref(const Entity& ent);

/// `effective_entity_status_for_export`
std::string effective_entity_status_for_export(const Entity& ent,
                                               const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// `strip_href`
std::string strip_href(const Value& value);
/// `egib_entity_original_gml_id`
std::string egib_entity_original_gml_id(const Entity& ent);
/// `egib_entity_ref_tokens`
TokenSet egib_entity_ref_tokens(const Entity& ent);
/// `egib_href_match_tokens`
TokenSet egib_href_match_tokens(const Value& value);
/// `egib_entity_identity`
EgibIdentity egib_entity_identity(const Entity& ent);
/// `egib_building_ref_value`
std::string egib_building_ref_value(const Entity& ent);
/// `egib_building_identifier`
std::string egib_building_identifier(const Entity& ent);

/// Neither a decoration nor a "TEXT"/"MTEXT" entity.
bool is_cluster_qualifying_entity(const Entity& ent);

/// One pair of `building_entries`.
struct BuildingEntry {
    std::string key;
    EntityPtr building;
};

/// The envelope grid over the outlines of a building list (building_clusters.cpp).
class BuildingGeometryIndex;

/// `building_entries`: the (key, building) pairs in list order.  The envelope
/// grid that the geometric fallback uses is made from the buildings' points
/// at the first lookup and kept with the list (every copy shares it); adding
/// an entry drops it.
class BuildingEntries {
public:
    BuildingEntries() = default;
    explicit BuildingEntries(std::vector<BuildingEntry> items) : m_items(std::move(items)) {}

    const std::vector<BuildingEntry>& items() const noexcept { return m_items; }
    std::size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    void push_back(BuildingEntry entry) {
        m_items.push_back(std::move(entry));
        m_index.reset();
    }
    /// The envelope grid (made on first use).
    const BuildingGeometryIndex& geometry_index() const;
    /// Whether lookups go through the grid (false for short lists, whose plain walk is as fast).
    bool uses_geometry_grid() const;

private:
    std::vector<BuildingEntry> m_items;
    mutable std::shared_ptr<const BuildingGeometryIndex> m_index;
};

/// Hashes texts and views alike, so that a token map is searched without copying the token.
struct TokenHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>()(text);
    }
};

/// Reference token -> building key.
using TokenKeyMap = std::unordered_map<std::string, std::string, TokenHash, std::equal_to<>>;

/// `BuildingClusterContext`: the map of its two entries; an entry that is
/// missing is nullopt, and a context with neither is the empty map.
struct BuildingClusterContext {
    std::optional<BuildingEntries> building_entries;
    std::optional<TokenKeyMap> building_key_by_token;

    bool empty() const noexcept { return !building_entries && !building_key_by_token; }
};

/// Building key -> members in list order; keys in the order of their first members.
using ClusterMap = std::vector<std::pair<std::string, EntityList>>;

/// `egib_building_cluster_context`
BuildingClusterContext egib_building_cluster_context(const EntityList& all_entities);
/// The context over every building with a lokalnyId, decorations and texts
/// included (the building index of the cluster augmentation).
BuildingClusterContext egib_building_index(const EntityList& all_entities);
/// egib_building_index, keeping the reference tokens of each entry, in entry
/// order, and the object type of each entity, in list order.
BuildingClusterContext egib_building_index(const EntityList& all_entities,
                                           std::vector<TokenSet>& entry_tokens,
                                           std::vector<const std::string*>& types);
/// The building key of each entry of a context from its tokens, in entry order.
std::vector<std::string> entry_building_keys(const BuildingClusterContext& context,
                                             const std::vector<TokenSet>& entry_tokens);
/// `egib_building_clusters_by_key`
ClusterMap egib_building_clusters_by_key(const EntityList& all_entities,
                                         const BuildingClusterContext* context = nullptr);
/// `egib_building_cluster_key_for_entity`
std::string egib_building_cluster_key_for_entity(const Entity& ent,
                                                 const BuildingClusterContext* context = nullptr);
/// `egib_building_key_for_entity`
std::string egib_building_key_for_entity(const Entity& ent,
                                         const TokenKeyMap& building_key_by_token,
                                         const BuildingEntries& building_entries);
/// `infer_egib_building_key_by_geometry` (through the envelope grid).
std::string infer_egib_building_key_by_geometry(const Entity& ent,
                                                const BuildingEntries& building_entries);
/// The same answer by walking every entry (the plain form the grid must agree with).
std::string infer_egib_building_key_by_scan(const Entity& ent,
                                            const std::vector<BuildingEntry>& building_entries);
/// `min_vertex_distance`
std::optional<double> min_vertex_distance(const PointList& points_a, const PointList& points_b);

/// `egib_building_cluster_state_info`: a map of `status`, `detail`,
/// `default_checked`, `selectable`, `sort`.
Value egib_building_cluster_state_info(const EntityList& entities);
/// `egib_building_cluster_display_label`
std::string egib_building_cluster_display_label(const EntityList& entities);

/// `is_entity_in_forced_egib_building_cluster`; the keys are a set, list or
/// tuple, or null for none.
bool is_entity_in_forced_egib_building_cluster(const Entity& ent,
                                               const BuildingClusterContext* context,
                                               const Value& force_building_keys);
/// `forced_egib_building_cluster_entities`
EntityList forced_egib_building_cluster_entities(const EntityList& all_entities,
                                                 const Value& force_building_keys,
                                                 const EntityList& already_included = {},
                                                 const BuildingClusterContext* context = nullptr);
/// `forced_egib_parcel_entities`
EntityList forced_egib_parcel_entities(const EntityList& all_entities,
                                       const Value& force_parcel_keys,
                                       const EntityList& already_included = {});
/// `selected_egib_parcels_for_spatial_context`
EntityList selected_egib_parcels_for_spatial_context(const EntityList& all_entities,
                                                     const Value& force_parcel_keys);
/// `clone_as_supporting`
EntityPtr clone_as_supporting(const Entity& ent);

/// `adopt_egib_existing_building_histories`: the new list and the number of
/// adopted buildings; kal::ValueError for an unconfirmed repetition.
std::pair<EntityList, std::int64_t>
adopt_egib_existing_building_histories(const EntityList& export_entities,
                                       const EntityList& all_entities);
/// `clone_building_as_existing_modification`
EntityPtr clone_building_as_existing_modification(const Entity& ent, const Entity& source);

/// `augment_egib_building_clusters`
EntityList augment_egib_building_clusters(const EntityList& export_entities,
                                          const EntityList& all_entities);

} // namespace kal::sketchboard::delta_publisher::detail
