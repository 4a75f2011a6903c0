#pragma once

// The cadastral identities of the entities and the EGiB building clusters.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/detail/module_base.hpp"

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

/// The entity's own namespace, else `default_przestrzen`.
std::string resolve_entity_export_przestrzen(const Entity& ent,
                                             std::string_view default_przestrzen);

/// `entity_object_type` without the copy: the table's own text, or a shared empty text.
const std::string& entity_object_type_ref(const Entity& ent);

/// The export status (`base_entity_status_for_export`), "from_gml" for a modified entity whose
/// serial is in `suppressed_parcel_ids`.
std::string effective_entity_status_for_export(const Entity& ent,
                                               const RuntimeIdSet* suppressed_parcel_ids = nullptr);
/// The stripped text of the reference without one leading '#'.
std::string strip_href(const Value& value);
/// The gml:id the entity had in the source, "<przestrzen>_<lokalnyId>_<wersjaId>" as
/// `compose_feature_gml_id` builds it; "" without a namespace, lokalnyId or version.
std::string egib_entity_original_gml_id(const Entity& ent);
/// The texts a reference to the entity may carry: its lokalnyId, its source gml:id, and its
/// "gml_id", "id_iip" and "idIIP" attributes; empty ones left out.
TokenSet egib_entity_ref_tokens(const Entity& ent);
/// The texts of a reference to look up: the stripped href and its lokalnyId; empty for an empty
/// href.
TokenSet egib_href_match_tokens(const Value& value);
/// The entity's object type, lokalnyId (else "object:" and its serial) and version.
EgibIdentity egib_entity_identity(const Entity& ent);
/// The text form of the entity's building reference, "" when it has none.
std::string egib_building_ref_value(const Entity& ent);
/// The first non-empty of "id_budynku" and "idBudynku" among the entity's own properties or GML
/// attributes, stripped; "" when neither is given.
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

/// The context over the buildings of the list that have a lokalnyId, decorations and texts left
/// out: the clusters are built from it.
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
/// The entities of the cluster types grouped by their building key, entities without a key left
/// out; a context built from the list when none (or an empty one) is given.
ClusterMap egib_building_clusters_by_key(const EntityList& all_entities,
                                         const BuildingClusterContext* context = nullptr);
/// The building key of the entity within the context; "" without a usable context or key.
std::string egib_building_cluster_key_for_entity(const Entity& ent,
                                                 const BuildingClusterContext* context = nullptr);
/// The key of the building the entity belongs to: its own for a building, the one its building
/// reference names for a building's part (else the building that holds or nears it); "" for other
/// types.
std::string egib_building_key_for_entity(const Entity& ent,
                                         const TokenKeyMap& building_key_by_token,
                                         const BuildingEntries& building_entries);
/// `infer_egib_building_key_by_geometry` (through the envelope grid).
std::string infer_egib_building_key_by_geometry(const Entity& ent,
                                                const BuildingEntries& building_entries);
/// The same answer by walking every entry (the plain form the grid must agree with).
std::string infer_egib_building_key_by_scan(const Entity& ent,
                                            const std::vector<BuildingEntry>& building_entries);
/// The least distance between a vertex of one open ring and one of the other; nothing when either
/// has no points.
std::optional<double> min_vertex_distance(const PointList& points_a, const PointList& points_b);

/// `egib_building_cluster_state_info`: a map of `status`, `detail`,
/// `default_checked`, `selectable`, `sort`.
Value egib_building_cluster_state_info(const EntityList& entities);
/// The identifier of the cluster's first building (else of its first entity), its change report
/// label when it has none, "budynek bez ID" for an empty list.
std::string egib_building_cluster_display_label(const EntityList& entities);

/// `is_entity_in_forced_egib_building_cluster`; the keys are a set, list or
/// tuple, or null for none.
bool is_entity_in_forced_egib_building_cluster(const Entity& ent,
                                               const BuildingClusterContext* context,
                                               const Value& force_building_keys);
/// The members of the clusters `force_building_keys` names that `already_included` lacks: new,
/// modified and supporting ones as they are, "from_gml" ones as supporting copies, deleted,
/// historical and status-less ones left out.
EntityList forced_egib_building_cluster_entities(const EntityList& all_entities,
                                                 const Value& force_building_keys,
                                                 const EntityList& already_included = {},
                                                 const BuildingClusterContext* context = nullptr);
/// The parcels whose export key `force_parcel_keys` names and `already_included` lacks, treated as
/// the members of a forced cluster are.
EntityList forced_egib_parcel_entities(const EntityList& all_entities,
                                       const Value& force_parcel_keys,
                                       const EntityList& already_included = {});
/// The parcels whose export key `force_parcel_keys` names, neither historical nor status-less, each
/// once in list order.
EntityList selected_egib_parcels_for_spatial_context(const EntityList& all_entities,
                                                     const Value& force_parcel_keys);
/// A copy of the entity with status "supporting", made visible.
EntityPtr clone_as_supporting(const Entity& ent);

/// `adopt_egib_existing_building_histories`: the new list and the number of
/// adopted buildings; kal::ValueError for an unconfirmed repetition.
std::pair<EntityList, std::int64_t>
adopt_egib_existing_building_histories(const EntityList& export_entities,
                                       const EntityList& all_entities);
/// A copy of the new building `ent` that modifies the register building `source`: status
/// "modified", the source's identity, start date and original points and attributes, and its own
/// non-empty attributes over the source's ("id_budynku" filled from either when missing).
EntityPtr clone_building_as_existing_modification(const Entity& ent, const Entity& source);

/// The export list with supporting copies of the other members of each changed building's cluster
/// and of the address it refers to, excluded statuses and entities already listed left out; the
/// list itself when nothing changed.
EntityList augment_egib_building_clusters(const EntityList& export_entities,
                                          const EntityList& all_entities);

} // namespace kal::sketchboard::delta_publisher::detail
