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

#include <map>
#include <memory>
#include <string>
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

using EntityList = std::vector<kal::host::sheet_items::EntityPtr>;

// The GESUT identities around the binding of namespaces to new objects.
// This stand-in keeps a link as the lokalnyId of its target (or an identity
// pair whose empty namespace is the owner's), so binding a namespace moves
// no link: the pending identities are recorded only to be handed back.

/// `pending_gesut_identities`: lokalnyId -> namespace (possibly empty) of
/// every GESUT object of the drawing that has a lokalnyId.
kal::Value pending_gesut_identities(const EntityList& entities);
/// `rebind_gesut_references`: repoints the links to the identities that the
/// binding gave; nothing to repoint in this stand-in.
void rebind_gesut_references(const EntityList& entities, const kal::Value& pending);
/// `validate_explicit_gesut_namespace`: the namespace to bind to new GESUT
/// objects: the given one stripped; kal::ValueError when it holds white
/// space or differs from the one namespace every GESUT object of the
/// register carries.
std::string validate_explicit_gesut_namespace(const EntityList& entities, const std::string& przestrzen_nazw);
/// `bind_new_gesut_namespaces`: a non-empty namespace goes to every new
/// GESUT object without one (labels and decorations excepted).
void bind_new_gesut_namespaces(const EntityList& entities, const std::string& przestrzen_nazw);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual const std::map<std::string, std::string>& IDENTITIES() const { return height_links::IDENTITIES(); }
    virtual kal::Value normalize_identity_refs(const std::string& owner_namespace,
                                               const kal::Value& refs) const = 0;
    virtual kal::Value pending_gesut_identities(const EntityList& entities) const {
        return height_links::pending_gesut_identities(entities);
    }
    virtual void rebind_gesut_references(const EntityList& entities, const kal::Value& pending) const {
        height_links::rebind_gesut_references(entities, pending);
    }
    virtual std::string validate_explicit_gesut_namespace(const EntityList& entities,
                                                          const std::string& przestrzen_nazw) const {
        return height_links::validate_explicit_gesut_namespace(entities, przestrzen_nazw);
    }
    virtual void bind_new_gesut_namespaces(const EntityList& entities, const std::string& przestrzen_nazw) const {
        height_links::bind_new_gesut_namespaces(entities, przestrzen_nazw);
    }
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::height_links
