// New versions of utility objects that refer to an elevation point that got
// a new version or was deleted in this export.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

namespace hl = kal::host::height_links;

std::string text_of(const Value& value) {
    return value.is_none() ? std::string() : kal::py::py_str(value);
}

/// The (namespace, lokalnyId) key a reference names when read in the owner's
/// namespace; empty when it names nothing.
std::optional<std::pair<std::string, std::string>>
reference_key(const Value& ref, const std::string& owner_namespace) {
    // A two-item sequence is taken as a full (namespace, id) pair and keeps its own namespace; the
    // '#' and blank trimming below applies to the other forms only.
    if (ref.is_sequence() && ref.size() == 2) {
        return std::make_pair(text_of(ref.at(0)), text_of(ref.at(1)));
    }
    // Blanks go first, then leading '#' signs, so " #K1 " read by an owner in namespace "N" gives
    // ("N", "K1"). Text made of '#' signs alone leaves nothing and names no object.
    std::string text = kal::text::py_strip(text_of(ref));
    const std::size_t start = text.find_first_not_of('#');
    text = start == std::string::npos ? std::string() : text.substr(start);
    if (text.empty()) {
        return std::nullopt;
    }
    return std::make_pair(owner_namespace, std::move(text));
}

// An identity that isn't a pair comes back as two empty strings rather than as nullopt, so callers
// can use the result as a map key without a check.
std::pair<std::string, std::string> identity_key(const hl::Api& links, const Entity& ent) {
    const Value identity = links.identity(ent);
    if (!identity.is_sequence() || identity.size() != 2) {
        return {};
    }
    return {text_of(identity.at(0)), text_of(identity.at(1))};
}

// Compares by key and not by value, so a bare id, an id with '#' and a full pair match one target
// when they mean the same object. A reference without a key matches nothing.
bool same(const Value& ref, const std::pair<std::string, std::string>& target,
          const std::string& owner_namespace) {
    const auto key = reference_key(ref, owner_namespace);
    return key && *key == target;
}

// Flattens the result to a plain vector so that callers can loop over it; a result that is neither
// a sequence nor a set counts as no references.
std::vector<Value> normalized(const hl::Api& links, const std::string& space, const Value& refs) {
    const Value value = links.normalize_identity_refs(space, refs);
    return value.is_sequence() || value.is_set() ? value.elements() : std::vector<Value>{};
}

// The multiplication makes the mix depend on order, so (a, b) and (b, a) don't fall on the same
// hash by construction.
struct KeyHash {
    std::size_t operator()(const std::pair<std::string, std::string>& key) const noexcept {
        return std::hash<std::string>()(key.first) * 1000003u ^
               std::hash<std::string>()(key.second);
    }
};

/// The possible parents of elevation points among the entities, in entities
/// order, indexed by the point identities their own references name and by
/// their own identity (for the points' references to their owners).
class ParentCandidates {
public:
    // Only active entities whose code starts with "SU" in either letter case, and which aren't
    // elevation points themselves, become candidates. The references are read once, here: a
    // relation removed from an entity later is still found through this index.
    ParentCandidates(const hl::Api& links, const EntityList& entities) : m_links(links) {
        for (const auto& ent : entities) {
            if (!ent || links.is_height(*ent) || !links.active(*ent) ||
                kal::text::upper(ent->gml_code).rfind("SU", 0) != 0) {
                continue;
            }
            const std::size_t index = m_candidates.size();
            m_candidates.push_back(ent);
            const auto own = identity_key(links, *ent);
            // Several entities may share an identity, so the map holds a list of indices and not a
            // single one.
            m_by_identity[own].push_back(index);
            for (const auto& ref :
                 normalized(links, own.first, links.refs(*ent, links.FORWARD()))) {
                if (const auto key = reference_key(ref, own.first)) {
                    auto& list = m_by_reference[*key];
                    // Indices are added in rising order, so this entity can only be the last one
                    // in the list. Checking the back is enough to keep a parent that names the
                    // same point twice from being listed twice.
                    if (list.empty() || list.back() != index) {
                        list.push_back(index);
                    }
                }
            }
        }
    }

    // Joins the two directions of the relation: candidates that name the point, and candidates
    // that the point names through its REVERSE references. Either side alone is enough to make a
    // parent.
    EntityList parents_of(const Entity& height) const {
        const auto target = identity_key(m_links, height);
        std::vector<std::size_t> found;
        if (const auto hit = m_by_reference.find(target); hit != m_by_reference.end()) {
            found = hit->second;
        }
        for (const auto& ref :
             normalized(m_links, target.first, m_links.refs(height, m_links.REVERSE()))) {
            const auto key = reference_key(ref, target.first);
            if (!key) {
                continue;
            }
            if (const auto hit = m_by_identity.find(*key); hit != m_by_identity.end()) {
                found.insert(found.end(), hit->second.begin(), hit->second.end());
            }
        }
        // A parent found from both directions occurs twice in the list. Sorting the indices puts
        // the duplicates side by side for unique and also restores the entities order: {4, 1, 4}
        // becomes {1, 4}.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        EntityList parents;
        for (const std::size_t index : found) {
            // Guards against an entity being its own parent, which can matter when the caller
            // passes an entity that isn't an elevation point and so may be a candidate itself.
            if (m_candidates[index].get() != &height) {
                parents.push_back(m_candidates[index]);
            }
        }
        return parents;
    }

private:
    // Held by reference, so the module object must outlive this index; the functions below keep
    // their shared_ptr in scope for that.
    const hl::Api& m_links;
    EntityList m_candidates;
    std::unordered_map<std::pair<std::string, std::string>, std::vector<std::size_t>, KeyHash>
        m_by_reference;
    std::unordered_map<std::pair<std::string, std::string>, std::vector<std::size_t>, KeyHash>
        m_by_identity;
};

std::shared_ptr<const hl::Api> height_links_module() {
    return kal::plugin::require_module<hl::Api>(hl::MODULE_NAME);
}

// Removes the point from the parent's FORWARD references and, where IDENTITIES names a companion
// attribute for them, from that one too, so that the two don't disagree. It works on a copy of the
// attributes and stores it back at the end.
void drop_height(const hl::Api& links, Entity& parent, const Entity& height) {
    Value attrs = map_or_empty(parent.gml_attributes);
    const auto target = identity_key(links, height);
    const std::string owner = identity_key(links, parent).first;
    std::vector<std::string> keys = {links.FORWARD()};
    if (const auto found = links.IDENTITIES().find(links.FORWARD());
        found != links.IDENTITIES().end()) {
        keys.push_back(found->second);
    }
    for (const auto& key : keys) {
        const Value* value = attrs.find(key);
        if (!value || value->is_none()) {
            continue;
        }
        std::vector<Value> refs;
        // Tells one reference from a collection. A string, or a two-item tuple whose first item
        // isn't a sequence, is a single reference: ("N", "K1") stays whole, while the list ["K1",
        // "K2"] is split in two. Without this test the pair would be compared as two separate ids.
        if (value->is_str() ||
            (value->is_tuple() && value->size() == 2 && !value->at(0).is_sequence())) {
            refs.push_back(*value);
        } else if (value->is_sequence() || value->is_set()) {
            refs = value->elements();
        } else {
            refs.push_back(*value);
        }
        ValueList kept;
        for (auto& ref : refs) {
            if (!same(ref, target, owner)) {
                kept.push_back(std::move(ref));
            }
        }
        // The attribute is written back as a list even if it held a single value, and as an empty
        // list when its last reference went; the key itself stays.
        attrs.set(key, Value::list(std::move(kept)));
    }
    parent.gml_attributes = std::move(attrs);
}

} // namespace

// Builds the whole index for one lookup. For many points, build ParentCandidates once and ask it
// repeatedly, as derive_gesut_parent_versions does.
EntityList gesut_parents_of_height(const Entity& height, const EntityList& entities) {
    const auto links = height_links_module();
    return ParentCandidates(*links, entities).parents_of(height);
}

void drop_height_from_parent_relations(Entity& parent, const Entity& height) {
    drop_height(*height_links_module(), parent, height);
}

// Takes each modified or deleted elevation point of the export, finds its parents among the
// entities, and adds those not yet exported to export_gesut as modified. The parents are changed
// in place, not cloned, so the same objects in entities change too. The return value holds just
// the added parents.
EntityList derive_gesut_parent_versions(EntityList& export_gesut, const EntityList& entities) {
    const auto links = height_links_module();
    // Membership is tested by object address, so export_gesut and entities must share the same
    // entity objects for a parent to be recognised as exported.
    std::unordered_set<const Entity*> in_export;
    for (const auto& ent : export_gesut) {
        in_export.insert(ent.get());
    }
    const ParentCandidates candidates(*links, entities);
    // A copy of the list, because export_gesut grows inside the loop and push_back could
    // invalidate the iterators of a loop over it.
    const EntityList heights(export_gesut.begin(), export_gesut.end());
    EntityList derived;
    for (const auto& height : heights) {
        if (!height || !links->is_height(*height)) {
            continue;
        }
        const std::string status = normalize_entity_status(height->gml_status);
        if (status != "modified" && status != "deleted") {
            continue;
        }
        for (const auto& parent : candidates.parents_of(*height)) {
            const std::string parent_status = normalize_entity_status(parent->gml_status);
            if (parent_status == "deleted" || parent_status == "historical") {
                continue;
            }
            // Comes before the export check on purpose: a parent that is already exported, or is
            // new, must also lose its reference to a deleted point.
            if (status == "deleted") {
                drop_height(*links, *parent, *height);
            }
            // A parent is added once, by the first point that reaches it. If one point is modified
            // and a later one deleted, the parent keeps the "nowa wersja rzednej" mark from the
            // first, while the second still removes its reference above.
            if (in_export.count(parent.get()) != 0 ||
                (parent_status != "from_gml" && parent_status != "modified" &&
                 parent_status != "supporting")) {
                continue;
            }
            parent->gml_status = "modified";
            Value attrs = map_or_empty(parent->gml_attributes);
            attrs.set("_derived_reference_update",
                      Value(status == "deleted" ? "usuniecie rzednej" : "nowa wersja rzednej"));
            parent->gml_attributes = std::move(attrs);
            in_export.insert(parent.get());
            export_gesut.push_back(parent);
            derived.push_back(parent);
        }
    }
    return derived;
}

} // namespace kal::sketchboard::delta_publisher::detail
