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

#include "common/value/value.hpp"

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

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual const std::map<std::string, std::string>& IDENTITIES() const { return height_links::IDENTITIES(); }
    virtual kal::Value normalize_identity_refs(const std::string& owner_namespace,
                                               const kal::Value& refs) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::height_links
