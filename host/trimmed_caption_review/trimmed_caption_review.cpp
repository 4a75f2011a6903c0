/*
 * Compares two entity lists by local id to find the objects that lost their label. A first walk
 * over the input collects the ids that labels name; a second over the result collects which of
 * those ids are still held and which are still named. Held ids without a name form the unlabelled
 * set. The order of the walks matters, because the second filters by what the first found. Both
 * share one helper that filters entities and polls for cancellation.
 */
#include "host/trimmed_caption_review/trimmed_caption_review.hpp"

#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::trimmed_caption_review {

namespace {

using sheet_items::DxfEntity;

// Must be applied to the hidden names and to the entity layers alike: " EGDE_OPIS " and
// "egde_opis" meet only when both sides are folded.
std::string folded_layer(const std::string& layer) {
    return kal::text::lower(kal::text::py_strip(layer));
}

std::set<std::string> hidden_layer_names(const kal::Value& hidden_layers) {
    std::set<std::string> names;
    if (hidden_layers.is_sequence() || hidden_layers.is_set()) {
        for (const kal::Value& name : hidden_layers) {
            // Items of other types are passed over, so a stray number in the list does not void
            // the other names.
            if (name.is_str()) {
                names.insert(folded_layer(name.as_str()));
            }
        }
    }
    return names;
}

bool is_text(const DxfEntity& entity) {
    return entity.entity_type == "TEXT" || entity.entity_type == "MTEXT";
}

// A non-map value and a missing key both give the empty text, so callers need just one test for a
// label that names nothing.
std::string attribute_text(const kal::Value& attributes, const char* key) {
    if (!attributes.is_map()) {
        return {};
    }
    const kal::Value* value = attributes.find(key);
    return value == nullptr ? std::string() : kal::py::trimmed_text(*value);
}

/// Walks a list, asking `is_cancelled` after every 64 entities; false when it answered true.
template <class Visit>
bool walk(const EntityList& entities, const CancelCallback& is_cancelled,
          const std::set<std::string>& hidden, Visit&& visit) {
    for (std::size_t i = 0; i < entities.size(); ++i) {
        // Index 0 is left out, so a list of 64 entities or fewer is not polled at all. The poll
        // stands before the filter, so skipped entities count towards the 64 too.
        if (i > 0 && i % 64 == 0 && is_cancelled && is_cancelled()) {
            return false;
        }
        const auto& entity = entities[i];
        // The null test must come first, because the other conditions dereference the entry.
        if (entity && entity->visible && !hidden.contains(folded_layer(entity->layer))) {
            visit(*entity);
        }
    }
    return true;
}

// The set is sorted and free of duplicates, which gives the ascending id list and lets its size
// serve as the count.
kal::Value report(long long labelled, long long kept, const std::set<std::string>& unlabelled,
                  bool cancelled) {
    kal::Value ids = kal::Value::list();
    for (const auto& id : unlabelled) {
        ids.push_back(kal::Value(id));
    }
    return kal::Value::map(
        {{"labelled_objects", kal::Value(labelled)},
         {"kept_objects", kal::Value(kept)},
         {"unlabelled_objects", kal::Value(static_cast<long long>(unlabelled.size()))},
         {"unlabelled_local_ids", ids},
         {"cancelled", kal::Value(cancelled)}});
}

} // namespace

kal::Value check_clipped_labels(const EntityList& entities, const EntityList& final_entities,
                                const kal::geom::Geometry& /*extent*/,
                                const CancelCallback& is_cancelled,
                                const kal::Value& hidden_layers) {
    // Shared by the three cancellation exits, so that ids gathered before the stop do not show up
    // as partial counts.
    const kal::Value stopped = report(0, 0, {}, true);
    if (is_cancelled && is_cancelled()) {
        return stopped;
    }
    const std::set<std::string> hidden = hidden_layer_names(hidden_layers);
    // A set, so several labels naming the same object count it once.
    std::set<std::string> labelled;
    if (!walk(entities, is_cancelled, hidden, [&](const DxfEntity& e) {
            const std::string parent =
                is_text(e) ? attribute_text(e.gml_attributes, "label_parent_local_id") : "";
            if (!parent.empty()) {
                labelled.insert(parent);
            }
        })) {
        return stopped;
    }
    std::set<std::string> held;
    std::set<std::string> named;
    if (!walk(final_entities, is_cancelled, hidden, [&](const DxfEntity& e) {
            if (!is_text(e)) {
                // Trimmed like the ids read from the labels; otherwise blanks around an id would
                // prevent a match.
                const std::string id = kal::text::py_strip(e.gml_local_id);
                if (labelled.contains(id)) {
                    held.insert(id);
                }
                // An object ends here, so its own attributes cannot count as a label's reference.
                return;
            }
            // An empty text may be added here without effect: `labelled` takes no empty id, so
            // `held` has none to match it.
            named.insert(attribute_text(e.gml_attributes, "label_parent_local_id"));
            const kal::Value* key = e.gml_attributes.is_map()
                                        ? e.gml_attributes.find("_clip_klasouzytek_key")
                                        : nullptr;
            if (key != nullptr && key->is_map()) {
                named.insert(attribute_text(*key, "egug_local_id"));
                named.insert(attribute_text(*key, "egkk_local_id"));
            }
        })) {
        return stopped;
    }
    // With labels for A, B and C in the input, A and B held and only A named, B remains; C is not
    // held and so is not reported.
    std::set<std::string> unlabelled;
    for (const auto& id : held) {
        if (!named.contains(id)) {
            unlabelled.insert(id);
        }
    }
    return report(static_cast<long long>(labelled.size()), static_cast<long long>(held.size()),
                  unlabelled, false);
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::trimmed_caption_review
