// Source ownership and shared-text tagging of the entities of one import:
// the keys of the store records that own an entity, the group identity of a
// merged elevation point, and the text profile of register texts.

#include "sketchboard/feature_bridge/detail/source_tagging.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

// Marks entities with the store records they come from and with the text profile. The constructor
// builds the map from gml:id to record key once, and tag_owners looks up the owners of an object
// there, writes their keys into the entity and adds a group identity when two or more are known.
// tag_shared_text works without that map. Both taggers write into the entity's own attribute map
// and descend into its children.
constexpr const char* kTextProfile = "liberation-sans-2.1.5-regular";

std::vector<std::string> texts_of(const kal::Value& list) {
    std::vector<std::string> texts;
    for (const kal::Value& item : list.elements()) {
        if (item.is_str()) {
            texts.push_back(item.as_str());
        }
    }
    return texts;
}

// The key a/b/c gives c, and a key without a slash is returned whole.
std::string last_part(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

kal::Value text_list(const std::vector<std::string>& texts) {
    kal::ValueList items;
    items.reserve(texts.size());
    for (const std::string& text : texts) {
        items.emplace_back(text);
    }
    return kal::Value::list(std::move(items));
}

} // namespace

// The reference points into the entity, so what a caller sets through it is stored at once.
// Attributes that are no map are replaced by an empty one, as setting a key needs a map.
kal::Value& fresh_attributes(kal::host::sheet_items::DxfEntity& entity) {
    // A copy of a Value shares its payload until the first write, so the
    // entity's own map already behaves as the fresh copy the import asks for.
    if (!entity.gml_attributes.is_map()) {
        entity.gml_attributes = kal::Value::map();
    }
    return entity.gml_attributes;
}

// Without a store the key map stays empty; owners then resolve to nothing, the key list is written
// empty and no group is formed.
SourceTagging::SourceTagging(std::shared_ptr<const ImportSourceStore> store)
    : m_store(std::move(store)) {
    if (!m_store) {
        return;
    }
    const kal::Value records = m_store->records();
    for (const kal::Value& record : records.elements()) {
        const kal::Value& identity = record["identity"];
        const kal::Value& gml_id = identity["gmlId"];
        if (gml_id.is_none() || (gml_id.is_str() && gml_id.as_str().empty())) {
            continue;
        }
        // Conflicting records are passed over before the assignment, so an earlier record of the
        // same id without a conflict keeps its place.
        if (record["version"]["state"] == kal::Value("conflict")) {
            continue;
        }
        // A later record of the same gml:id replaces the earlier one.
        m_source_keys[gml_id.as_str()] = identity["key"].as_str();
    }
}

void SourceTagging::tag_owners(kal::host::sheet_items::DxfEntity& entity,
                               const kal::host::register_features::GMLObject& obj) const {
    const kal::Value& attributes = obj.attributes;
    std::vector<std::string> owner_ids;
    // A list of presentation owners replaces the object's own id completely, even when it is
    // empty.
    if (const kal::Value* owners = attributes.as_map().find("presentation_owner_gml_ids")) {
        owner_ids = texts_of(*owners);
    } else {
        owner_ids = {obj.gml_id};
    }
    kal::Value& attrs = fresh_attributes(entity);

    // These keys are gathered before the owners are narrowed below, because the group covers all
    // points merged into the label. With owners A and B and a shown height supplied by A alone,
    // source_owner_keys holds only A's key while the group still holds both.
    std::vector<std::string> group_keys;
    for (const std::string& id : owner_ids) {
        if (const auto it = m_source_keys.find(id); it != m_source_keys.end()) {
            group_keys.push_back(it->second);
        }
    }
    // An elevation label that shows one height belongs to the points that supply it.
    if (const kal::Value* kind = attrs.find("_ges_rzedna_value_kind");
        kind != nullptr && kind->is_str()) {
        if (const kal::Value* value_owners =
                attributes.as_map().find("presentation_value_owner_gml_ids");
            value_owners != nullptr && value_owners->is_map()) {
            // A kind that the map does not list leaves the owners as they were.
            if (const kal::Value* ids = value_owners->find(kind->as_str())) {
                owner_ids = texts_of(*ids);
            }
        }
    }
    std::vector<std::string> owner_keys;
    for (const std::string& id : owner_ids) {
        if (const auto it = m_source_keys.find(id); it != m_source_keys.end()) {
            owner_keys.push_back(it->second);
        }
    }
    attrs.set("source_owner_keys", text_list(owner_keys));

    // Ids without a known key do not count, so a merged point with only one resolved owner gets no
    // group identity.
    if (group_keys.size() >= 2) {
        std::vector<std::string> parts;
        parts.reserve(group_keys.size());
        for (const std::string& key : group_keys) {
            parts.push_back(last_part(key));
        }
        // Sorting makes the identity independent of the owners' order: the keys s/b and s/a in
        // document d give d/height-group/a-b either way. The key list stored below keeps its
        // original order.
        std::sort(parts.begin(), parts.end());
        std::string suffix;
        for (const std::string& part : parts) {
            suffix += suffix.empty() ? part : "-" + part;
        }
        // The store cannot be null here, since group keys exist only if the constructor read
        // records from one.
        const std::optional<std::string> document_id = m_store->document_id();
        if (!document_id) {
            throw kal::AttributeError("'source_store' object has no attribute 'document_id'");
        }
        attrs.set("source_presentation_group_id",
                  kal::Value(*document_id + "/height-group/" + suffix));
        attrs.set("source_group_owner_keys", text_list(group_keys));
    }
    for (const auto& child : entity.children) {
        if (child) {
            // A child is tagged from the same object but with its own value kind, so its owners
            // can be narrower than its parent's.
            tag_owners(*child, obj);
        }
    }
}

void SourceTagging::tag_shared_text(kal::host::sheet_items::DxfEntity& entity) {
    // Only text entities carry the profile, but the descent goes on through every type, as texts
    // can sit inside other entities.
    if (entity.entity_type == "TEXT" || entity.entity_type == "MTEXT") {
        fresh_attributes(entity).set("_cad_text_profile", kal::Value(kTextProfile));
    }
    for (const auto& child : entity.children) {
        if (child) {
            tag_shared_text(*child);
        }
    }
}

} // namespace kal::sketchboard::feature_bridge::detail
