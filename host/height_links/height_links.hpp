#pragma once

// Stand-in of the host's module `sketchboard.height_links`: the links
// between a utility conduit or device and its elevation points.  The GML
// export asks it only to bring the stored links of an owner into the
// references it resolves.
//
// Rules of this stand-in (the host owns the real ones):
// - a link held as a pair or list of two members (przestrzenNazw, lokalnyId)
//   gives that identity, both texts stripped; an empty namespace takes the
//   owner's namespace;
// - a link held as a map gives the identity of its "przestrzenNazw" (or
//   "przestrzen_nazw") and "lokalnyId" (or "lokalny_id") entries;
// - a text beginning with "#" is a gml:id reference and stays a text (the
//   "#" kept); any other non-blank text is a lokalnyId in the owner's
//   namespace;
// - blank links and links without a lokalnyId are dropped, and so are
//   repeats (first place kept).

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::height_links {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.height_links";

/// `normalize_identity_refs`: the references to resolve for the owner's
/// links, in their order: identity pairs as two-text tuples, gml:id
/// references as texts.  A links value that is neither a list, a tuple nor a
/// set counts as one link; None gives an empty list.
kal::Value normalize_identity_refs(const std::string& owner_namespace, const kal::Value& refs);

/// `FORWARD`: the attribute key under which a utility object keeps its
/// references to its elevation points (this stand-in's choice).
inline constexpr const char* FORWARD = "linked_rzedna_local_ids";
/// `REVERSE`: the key under which an elevation point keeps its references to
/// the objects it belongs to.
inline constexpr const char* REVERSE = "linked_parent_local_ids";

/// `IDENTITIES`: relation key -> the attribute key holding the same relation
/// as identity references.
const std::map<std::string, std::string>& IDENTITIES();

using EntityPtr = kal::host::sheet_items::EntityPtr;
using Entity = kal::host::sheet_items::DxfEntity;
using EntityList = std::vector<EntityPtr>;

/// `identity`: (namespace, lokalnyId) of the entity, both stripped, as a
/// two-text tuple.
kal::Value identity(const Entity& ent);
/// `is_height`: the entity is a utility elevation point (code "SURZ", or the
/// class name "GES_Rzedna" in its place).
bool is_height(const Entity& ent);
/// `active`: a visible, non-decoration entity whose status is neither
/// "deleted" nor "historical".
bool active(const Entity& ent);
/// `refs`: the value the entity keeps under the relation key (None when none).
kal::Value refs(const Entity& ent, const std::string& key);

/// One relation of an elevation point: the object it points to (none when
/// the reference names no entity of the list).
struct Relation {
    EntityPtr target;
};
/// `relations`: the point's own references to its owners (REVERSE), each
/// resolved among the utility objects of `entities`, followed by the
/// utility objects whose FORWARD references name the point and that were not
/// met yet.
std::vector<Relation> relations(const Entity& height, const EntityList& entities);

/// The relations of many elevation points among one entity list, answered
/// from an index of the list built once: for each point, what `relations`
/// gives for it and the list (the same targets in the same order).  The
/// index reads the identities and references of the list's entities when it
/// is made; a list rebuilt or an entity edited afterwards needs a new index.
class RelationIndex {
public:
    explicit RelationIndex(const EntityList& entities);
    std::vector<Relation> relations(const Entity& height) const;

private:
    using Key = std::pair<std::string, std::string>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    /// The utility objects of the list that are no elevation points, in list order.
    EntityList m_candidates;
    /// Identity -> the candidates of that identity, in list order.
    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> m_by_identity;
    /// Point identity -> the candidates whose FORWARD references name it, in list order.
    std::unordered_map<Key, std::vector<std::size_t>, KeyHash> m_by_forward;
};

/// `pending_gesut_identities`: run-time serial (as text) -> the identity of
/// every utility object as it stands.
kal::Value pending_gesut_identities(const EntityList& entities);
/// `rebind_gesut_references`: every height relation naming an identity
/// recorded in `pending` whose entity has since been given another identity
/// is turned to the new one (lokalnyId texts and identity pairs alike).
void rebind_gesut_references(const EntityList& entities, const kal::Value& pending);
/// `validate_explicit_gesut_namespace`: the stripped namespace to bind to new
/// utility objects; with none given, the one namespace of the register's own
/// utility objects (empty when they have none or several).  kal::ValueError
/// for a namespace holding blanks or "#".
std::string validate_explicit_gesut_namespace(const EntityList& entities,
                                              const std::string& namespace_text);
/// `bind_new_gesut_namespaces`: new utility objects without a namespace take
/// it (nothing happens for an empty one).
void bind_new_gesut_namespaces(const EntityList& entities, const std::string& namespace_text);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual const std::map<std::string, std::string>& IDENTITIES() const {
        return height_links::IDENTITIES();
    }
    virtual const char* FORWARD() const { return height_links::FORWARD; }
    virtual const char* REVERSE() const { return height_links::REVERSE; }
    virtual kal::Value identity(const Entity& ent) const { return height_links::identity(ent); }
    virtual bool is_height(const Entity& ent) const { return height_links::is_height(ent); }
    virtual bool active(const Entity& ent) const { return height_links::active(ent); }
    virtual kal::Value refs(const Entity& ent, const std::string& key) const {
        return height_links::refs(ent, key);
    }
    virtual std::vector<Relation> relations(const Entity& height,
                                            const EntityList& entities) const {
        return height_links::relations(height, entities);
    }
    /// The index answering `relations` for many points of one list.
    virtual std::shared_ptr<const RelationIndex> relation_index(const EntityList& entities) const {
        return std::make_shared<const RelationIndex>(entities);
    }
    virtual kal::Value pending_gesut_identities(const EntityList& entities) const {
        return height_links::pending_gesut_identities(entities);
    }
    virtual void rebind_gesut_references(const EntityList& entities,
                                         const kal::Value& pending) const {
        height_links::rebind_gesut_references(entities, pending);
    }
    virtual std::string validate_explicit_gesut_namespace(const EntityList& entities,
                                                          const std::string& namespace_text) const {
        return height_links::validate_explicit_gesut_namespace(entities, namespace_text);
    }
    virtual void bind_new_gesut_namespaces(const EntityList& entities,
                                           const std::string& namespace_text) const {
        height_links::bind_new_gesut_namespaces(entities, namespace_text);
    }
    virtual kal::Value normalize_identity_refs(const std::string& owner_namespace,
                                               const kal::Value& refs) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::height_links
