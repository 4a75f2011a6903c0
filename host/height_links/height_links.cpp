// Identity references of elevation-point links.

#include "host/height_links/height_links.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"

namespace kal::host::height_links {

// Built on the first call and shared afterwards. rebind_gesut_references() takes the values as
// further attribute keys whose references have to follow a changed identity.
const std::map<std::string, std::string>& IDENTITIES() {
    static const std::map<std::string, std::string> table = {
        {FORWARD, "_linked_rzedna_identities"},
        {REVERSE, "_linked_parent_identities"},
    };
    return table;
}

namespace {

// None gives an empty text and so counts as a missing part; other values go through their Python
// text form, so a numeric id 7 reads as "7".
std::string stripped_text(const kal::Value& value) {
    if (value.is_none()) {
        return "";
    }
    return kal::text::py_strip(kal::py::py_str(value));
}

/// The first present entry of the map among two spellings.
kal::Value map_entry(const kal::Value& map, const char* first, const char* second) {
    // An entry under the first spelling wins even when its value is blank; the second is consulted
    // only if the first key is absent.
    if (const kal::Value* found = map.find(first)) {
        return *found;
    }
    if (const kal::Value* found = map.find(second)) {
        return *found;
    }
    return {};
}

/// The reference a single link stands for, or None when it stands for nothing.
kal::Value reference_of(const std::string& owner_namespace, const kal::Value& link) {
    // With owner namespace "NS", the text "7", the pair ("", "7") and a map holding only
    // "lokalnyId" 7 all become ("NS", "7"). A text starting with "#" is a gml:id and stays whole,
    // to be split later by RelationIndex::relations(). A link without a local id stands for
    // nothing, even if it names a namespace.
    std::string space;
    std::string local;
    if (link.is_sequence() && link.size() == 2) {
        space = stripped_text(link.at(0));
        local = stripped_text(link.at(1));
    } else if (link.is_map()) {
        space = stripped_text(map_entry(link, "przestrzenNazw", "przestrzen_nazw"));
        local = stripped_text(map_entry(link, "lokalnyId", "lokalny_id"));
    } else if (link.is_str()) {
        const std::string text = stripped_text(link);
        if (text.empty()) {
            return {};
        }
        if (text.front() == '#') {
            return kal::Value(text);
        }
        local = text;
    } else {
        return {};
    }
    if (local.empty()) {
        return {};
    }
    if (space.empty()) {
        space = kal::text::py_strip(owner_namespace);
    }
    return kal::Value::tuple({kal::Value(space), kal::Value(local)});
}

class Standin final : public Api {
public:
    kal::Value normalize_identity_refs(const std::string& owner_namespace,
                                       const kal::Value& refs) const override {
        // The qualified name is needed: unqualified, the call would find this member again and
        // recurse without end.
        return height_links::normalize_identity_refs(owner_namespace, refs);
    }
};

} // namespace

// Brings any stored form of links to a list of unique references in the order first met, each
// either a (namespace, id) tuple or a "#" text. None gives an empty list.
kal::Value normalize_identity_refs(const std::string& owner_namespace, const kal::Value& refs) {
    kal::Value result = kal::Value::list();
    if (refs.is_none()) {
        return result;
    }
    kal::ValueList links;
    // A list is always a collection, whereas a tuple of exactly two texts is one identity: the
    // list ["NS", "7"] holds two links, the tuple ("NS", "7") only one.
    if (refs.is_list() || refs.is_set()) {
        links = refs.elements();
    } else if (refs.is_tuple() &&
               !(refs.size() == 2 && refs.at(0).is_str() && refs.at(1).is_str())) {
        links = refs.elements();
    } else {
        // A lone identity pair or text stands for one link.
        links.push_back(refs);
    }
    for (const auto& link : links) {
        kal::Value reference = reference_of(owner_namespace, link);
        // Duplicates are judged after normalisation, so "7" and ("NS", "7") under owner namespace
        // "NS" leave one reference.
        if (reference.is_none() || result.includes(reference)) {
            continue;
        }
        result.push_back(std::move(reference));
    }
    return result;
}

namespace {

// Treats "GES_Rzedna" and "SURZ" as one code, so that the table lookup and is_height() agree for
// both spellings.
std::string code_of(const Entity& ent) {
    std::string code = kal::text::py_strip(ent.gml_code);
    return code == "GES_Rzedna" ? std::string("SURZ") : code;
}

bool is_gesut_object(const Entity& ent) {
    const auto& table = kal::host::feature_code_tables::CODE_TO_BAZA();
    const auto found = table.find(code_of(ent));
    return found != table.end() && found->second == "GESUT" && !ent.is_decoration &&
           ent.entity_type != "TEXT" && ent.entity_type != "MTEXT";
}

// An empty status means new. The text is not trimmed, so the comparisons that use it need the
// exact word.
std::string status_of(const Entity& ent) {
    return ent.gml_status.empty() ? std::string("new") : ent.gml_status;
}

/// The relation value with every reference to `old_identity` turned to
/// `new_identity`; `owner_namespace` reads bare lokalnyId texts.
bool rebind_value(kal::Value& value, const std::string& owner_namespace,
                  const kal::Value& old_identity, const kal::Value& new_identity) {
    // Replaces one link if it names the old identity and tells whether it did. Pairs are compared
    // by trimmed text; texts starting with "#" are left alone.
    const auto turn = [&](kal::Value& item) {
        if (item.is_sequence() && item.size() == 2) {
            if (kal::Value::tuple({kal::Value(stripped_text(item.at(0))),
                                   kal::Value(stripped_text(item.at(1)))}) == old_identity) {
                // Keeps the stored shape: a pair held as a list stays a list, otherwise it becomes
                // a tuple.
                item = item.is_list() ? kal::Value::list(new_identity.elements()) : new_identity;
                return true;
            }
            return false;
        }
        if (item.is_str()) {
            const std::string text = stripped_text(item);
            // A bare id carries no namespace, so it matches only if the owner's namespace is the
            // old identity's.
            if (!text.empty() && text.front() != '#' && text == old_identity.at(1).as_str() &&
                kal::text::py_strip(owner_namespace) == old_identity.at(0).as_str()) {
                // The id may stay bare only while the namespace is unchanged. For an owner in A, a
                // move from (A, 7) to (A, 9) gives "9", but a move to (B, 7) needs the full pair,
                // as a bare "7" would still be read in A.
                item = new_identity.at(0).as_str() == old_identity.at(0).as_str()
                           ? new_identity.at(1)
                           : new_identity;
                return true;
            }
        }
        return false;
    };
    if (value.is_list()) {
        bool changed = false;
        kal::ValueList items = value.elements();
        for (auto& item : items) {
            // turn() stands first so that it runs for every item; the other way round, the first
            // hit would short-circuit the rest.
            changed = turn(item) || changed;
        }
        if (changed) {
            value = kal::Value::list(std::move(items));
        }
        return changed;
    }
    return turn(value);
}

} // namespace

// The trimmed (namespace, local id) pair by which objects are matched; either part may be empty.
kal::Value identity(const Entity& ent) {
    return kal::Value::tuple({kal::Value(kal::text::py_strip(ent.gml_przestrzen_nazw)),
                              kal::Value(kal::text::py_strip(ent.gml_local_id))});
}

bool is_height(const Entity& ent) { return code_of(ent) == "SURZ"; }

// New objects count as active because an empty status reads as "new"; hidden, decorative, deleted
// and historical ones do not.
bool active(const Entity& ent) {
    const std::string status = status_of(ent);
    return ent.visible && !ent.is_decoration && status != "deleted" && status != "historical";
}

// Returns the raw attribute value, or None when the attributes are no map or lack the key;
// normalize_identity_refs() accepts that None.
kal::Value refs(const Entity& ent, const std::string& key) {
    if (!ent.gml_attributes.is_map()) {
        return {};
    }
    const kal::Value* found = ent.gml_attributes.find(key);
    return found ? *found : kal::Value();
}

// Builds a whole index for a single point. To query many points of one list, make one
// RelationIndex and ask it repeatedly.
std::vector<Relation> relations(const Entity& height, const EntityList& entities) {
    return RelationIndex(entities).relations(height);
}

std::size_t RelationIndex::KeyHash::operator()(const Key& key) const noexcept {
    // Multiplying one half before the XOR makes the order of the parts matter; a plain XOR would
    // give (a, b) and (b, a) the same hash and every pair of equal parts zero.
    return std::hash<std::string>()(key.first) * 1000003u ^ std::hash<std::string>()(key.second);
}

// Makes two tables over the GESUT objects that are not heights: by their own identity, and by the
// identities their forward references name. Both store positions in m_candidates. They are a
// snapshot, so identities or references changed later are not seen until a new index is made.
RelationIndex::RelationIndex(const EntityList& entities) {
    for (const auto& ent : entities) {
        if (!ent || is_height(*ent) || !is_gesut_object(*ent)) {
            continue;
        }
        const std::size_t index = m_candidates.size();
        m_candidates.push_back(ent);
        const kal::Value owner = identity(*ent);
        const std::string& space = owner.at(0).as_str();
        m_by_identity[{space, owner.at(1).as_str()}].push_back(index);
        // References are unique per owner, so each candidate is listed once per point.
        const kal::Value forward = normalize_identity_refs(space, refs(*ent, FORWARD));
        for (const auto& reference : forward.elements()) {
            // The table is keyed by identity pairs; "#" texts, which normalisation leaves whole,
            // are not entered.
            if (reference.is_tuple()) {
                m_by_forward[{reference.at(0).as_str(), reference.at(1).as_str()}].push_back(index);
            }
        }
    }
}

// Lists first what the point's own reverse references name, in their order, then the objects whose
// forward references name the point, in entity order. A reverse reference that resolves to nothing
// still gives a Relation, with a null entity, so callers must check for it.
std::vector<Relation> RelationIndex::relations(const Entity& height) const {
    const kal::Value own = identity(height);
    const std::string space = own.at(0).as_str();
    std::vector<Relation> found;
    std::vector<const Entity*> met;
    const auto resolve = [&](const kal::Value& ref) -> EntityPtr {
        Key wanted;
        if (ref.is_str()) {
            // A gml:id reference: its lokalnyId field in the point's namespace.
            std::string text = ref.as_str();
            // Drops leading "#" signs. For a text of nothing but "#", the search returns npos, and
            // std::min turns that into the text's length; substr() would throw on npos itself.
            text = text.substr(std::min(text.find_first_not_of('#'), text.size()));
            const std::size_t first = text.find('_');
            const std::size_t last = text.rfind('_');
            // With two or more underscores, the first and the last delimit the id: "NS_7_v1" gives
            // ("NS", "7") and "NS_a_b_v1" gives ("NS", "a_b"). With fewer, as in "A_7", the whole
            // text is the id in the point's namespace.
            if (first != std::string::npos && last > first) {
                wanted = {text.substr(0, first), text.substr(first + 1, last - first - 1)};
            } else {
                wanted = {space, text};
            }
        } else {
            wanted = {ref.at(0).as_str(), ref.at(1).as_str()};
        }
        const auto hit = m_by_identity.find(wanted);
        if (hit == m_by_identity.end()) {
            return nullptr;
        }
        // Several objects may share an identity; the first in entity order wins, and the point
        // itself is passed over.
        for (const std::size_t index : hit->second) {
            if (m_candidates[index].get() != &height) {
                return m_candidates[index];
            }
        }
        return nullptr;
    };
    const kal::Value reverse = normalize_identity_refs(space, refs(height, REVERSE));
    for (const auto& ref : reverse.elements()) {
        EntityPtr target = resolve(ref);
        if (target) {
            // The address has to be noted before the move below empties `target`.
            met.push_back(target.get());
        }
        found.push_back({std::move(target)});
    }
    const auto owners = m_by_forward.find({space, own.at(1).as_str()});
    if (owners != m_by_forward.end()) {
        for (const std::size_t index : owners->second) {
            const EntityPtr& ent = m_candidates[index];
            // A link recorded on both sides is reported once: an object already reached through a
            // reverse reference is not added again by its forward one.
            if (ent.get() == &height || std::find(met.begin(), met.end(), ent.get()) != met.end()) {
                continue;
            }
            met.push_back(ent.get());
            found.push_back({ent});
        }
    }
    return found;
}

// Takes the identities before namespaces are bound, for rebind_gesut_references() to compare with
// afterwards. The serial is the key because the identity itself is what may change in between.
kal::Value pending_gesut_identities(const EntityList& entities) {
    kal::Value pending = kal::Value::map();
    for (const auto& ent : entities) {
        if (ent && is_gesut_object(*ent)) {
            pending.set(std::to_string(ent->serial()), identity(*ent));
        }
    }
    return pending;
}

// Call after the identities have changed, with the map taken before. If the object with serial 5
// went from ("", "7") to ("NS", "7"), that move is applied to the relation attributes of all
// entities, not only GESUT ones.
void rebind_gesut_references(const EntityList& entities, const kal::Value& pending) {
    if (!pending.is_map() || pending.empty()) {
        return;
    }
    std::vector<std::pair<kal::Value, kal::Value>> moves;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        const kal::Value* before = pending.find(std::to_string(ent->serial()));
        // An object needs a local id both before and now: without one, its identity could not tell
        // it from other objects lacking an id.
        if (!before || !before->is_sequence() || before->size() != 2 ||
            before->at(1).as_str().empty()) {
            continue;
        }
        kal::Value now = identity(*ent);
        // The stored pair may come as a list, so it is made a tuple before being compared with
        // identity(), which returns one.
        if (now.at(1).as_str().empty() || now == kal::Value::tuple(before->elements())) {
            continue;
        }
        moves.emplace_back(kal::Value::tuple(before->elements()), std::move(now));
    }
    if (moves.empty()) {
        return;
    }
    std::vector<std::string> keys = {FORWARD, REVERSE};
    for (const auto& [relation, key] : IDENTITIES()) {
        keys.push_back(key);
    }
    for (const auto& ent : entities) {
        if (!ent || !ent->gml_attributes.is_map()) {
            continue;
        }
        kal::Value attrs = ent->gml_attributes;
        bool changed = false;
        for (const auto& key : keys) {
            const kal::Value* found = attrs.find(key);
            if (!found) {
                continue;
            }
            kal::Value value = *found;
            bool turned = false;
            for (const auto& [old_identity, new_identity] : moves) {
                // rebind_value() comes first so that every move is tried, even after an earlier
                // one has already hit.
                turned =
                    rebind_value(value, ent->gml_przestrzen_nazw, old_identity, new_identity) ||
                    turned;
            }
            if (turned) {
                attrs.set(key, std::move(value));
                changed = true;
            }
        }
        if (changed) {
            // Assigned only after a real change, so entities without an affected reference keep
            // their attributes as they were.
            ent->gml_attributes = std::move(attrs);
        }
    }
}

// A given namespace is returned trimmed, or rejected with ValueError if it contains blanks or "#".
// Without one, the namespace is derived from the GESUT objects that are not new: {A, A} gives A,
// while {A, B} or none at all gives an empty text.
std::string validate_explicit_gesut_namespace(const EntityList& entities,
                                              const std::string& namespace_text) {
    const std::string given = kal::text::py_strip(namespace_text);
    if (!given.empty()) {
        for (const char c : given) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
                throw kal::ValueError("przestrzen nazw IIP \"" + given +
                                      "\" nie moze zawierac odstepow ani znaku \"#\".");
            }
        }
        return given;
    }
    std::string found;
    for (const auto& ent : entities) {
        if (!ent || !is_gesut_object(*ent) || status_of(*ent) == "new") {
            continue;
        }
        const std::string space = kal::text::py_strip(ent->gml_przestrzen_nazw);
        if (space.empty()) {
            continue;
        }
        if (!found.empty() && found != space) {
            // Two different namespaces leave no single answer, so the caller gets the same empty
            // text as when none was found.
            return "";
        }
        found = space;
    }
    return found;
}

// Only new objects without a namespace receive it. To keep references to them intact,
// pending_gesut_identities() has to run before this and rebind_gesut_references() after it.
void bind_new_gesut_namespaces(const EntityList& entities, const std::string& namespace_text) {
    const std::string space = kal::text::py_strip(namespace_text);
    if (space.empty()) {
        return;
    }
    for (const auto& ent : entities) {
        if (ent && is_gesut_object(*ent) && status_of(*ent) == "new" &&
            kal::text::py_strip(ent->gml_przestrzen_nazw).empty()) {
            ent->gml_przestrzen_nazw = space;
        }
    }
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::height_links
