// The labels already on a clipped sheet mapped to the land-use label groups
// they describe: generated labels by the key they carry, contour labels of
// land use and soil class by their text, parent and place, and other
// land-use labels by text and place.

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/trimmed_caption_overlap/trimmed_caption_overlap.hpp"
#include "sketchboard/window_cutter/landuse_generation.hpp"
#include "sketchboard/window_cutter/landuse_groups.hpp"

namespace kal::sketchboard::window_cutter {

KlasouzytekLabelGroups
map_existing_klasouzytek_labels(KlasouzytekGroupMap& groups,
                                const std::vector<EntityPtr>& kept_entities,
                                const MapExistingKlasouzytekLabelsOptions& options) {
    return detail::map_existing_klasouzytek_labels(groups, kept_entities, options,
                                                   detail::CandidateSearch::spatial_index);
}

std::string normalized_label_value(const kal::Value& value) {
    return kal::text::casefold(
        kal::text::join(kal::text::py_split(kal::py::text_or_empty(value)), ""));
}

std::string label_parent_identity(const Entity& label) {
    const kal::Value* attributes = label.gml_attributes.is_map() ? &label.gml_attributes : nullptr;
    const auto attribute = [attributes](std::string_view key) {
        if (attributes == nullptr) {
            return std::string();
        }
        const kal::Value* value = attributes->as_map().find(key);
        return value ? kal::py::text_or_empty(*value) : std::string();
    };
    std::string identity = attribute("label_parent_local_id");
    if (identity.empty()) {
        identity = label.gml_local_id;
    }
    if (identity.empty()) {
        identity = attribute("label_parent_gml_id");
    }
    return kal::text::py_strip(identity);
}

bool label_anchor_strictly_in_geometry(const Entity& label, const kal::geom::Geometry* geometry) {
    if (label.points.empty() || geometry == nullptr) {
        return false;
    }
    try {
        if (geometry->is_empty()) {
            return false;
        }
        return geometry->contains(
            kal::geom::point(label.points.front().first, label.points.front().second));
    } catch (const std::exception&) {
        // Containment not decided: the anchor counts as not strictly inside.
        return false;
    }
}

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

namespace {

using kal::geom::Geometry;

enum class LabelRule { none, landuse_contour, soil_contour, landuse };

/// The rule that a label's code and layer (both upper-cased) put it under.
LabelRule rule_of(const std::string& code, const std::string& layer) {
    if (code == "EGUG" || layer == "EGUG_OPIS") {
        return LabelRule::landuse_contour;
    }
    if (code == "EGKK" || layer == "EGKK_OPIS") {
        return LabelRule::soil_contour;
    }
    if (code == KLASOUZYTEK_LABEL_CODE || layer == KLASOUZYTKI_LAYER) {
        return LabelRule::landuse;
    }
    return LabelRule::none;
}

/// The text a soil-class contour label of the key reads.
std::string expected_soil_text(const KlasouzytekKey& key) {
    if (!key.ozu.empty() && !key.ozk.empty()) {
        return key.ozu + "-" + key.ozk;
    }
    return !key.ozu.empty() ? key.ozu : key.ozk;
}

const Geometry* visible_of(const KlasouzytekGroup& group) {
    return group.visible_geometry ? &*group.visible_geometry : nullptr;
}

/// The groups in ascending key order with what every label is compared
/// with, and (with the spatial index) a tree of their visible envelopes,
/// grown by `relation_buffer` as the footprint test grows the geometry.
class GroupsByKey {
public:
    struct Slot {
        KlasouzytekGroup* group;
        std::string text;      // the group's normalised text
        std::string ofu;       // the key's normalised land use
        std::string soil_text; // the normalised text of its soil-class label
    };

    GroupsByKey(KlasouzytekGroupMap& groups, bool indexed) {
        for (KlasouzytekGroup& group : groups) {
            m_slots.push_back(
                Slot{&group, normalized_label_value(kal::Value(group.text)),
                     normalized_label_value(kal::Value(group.key.ofu)),
                     normalized_label_value(kal::Value(expected_soil_text(group.key)))});
        }
        std::sort(m_slots.begin(), m_slots.end(),
                  [](const Slot& a, const Slot& b) { return a.group->key < b.group->key; });
        if (indexed) {
            m_tree.emplace();
            for (std::size_t i = 0; i < m_slots.size(); ++i) {
                const Geometry* visible = visible_of(*m_slots[i].group);
                if (visible == nullptr || visible->is_empty()) {
                    continue; // no test on it can hold
                }
                kal::geom::Bounds box = visible->bounds();
                const double grow = 2.0 * CLIP_TOLERANCES.relation_buffer;
                box.minx -= grow;
                box.miny -= grow;
                box.maxx += grow;
                box.maxy += grow;
                m_tree->insert(i, box);
            }
            m_tree->build();
        }
    }

    const std::vector<Slot>& slots() const noexcept { return m_slots; }

    /// The positions (ascending key order) of the groups that may hold the
    /// label: every group without the index, else those whose envelope
    /// meets the label's anchor or footprint.
    std::vector<std::size_t> candidates(const Entity& label) {
        if (!m_tree) {
            std::vector<std::size_t> all(m_slots.size());
            std::iota(all.begin(), all.end(), std::size_t{0});
            return all;
        }
        const double x = label.points.front().first;
        const double y = label.points.front().second;
        kal::geom::Bounds box{x, y, x, y};
        try {
            const kal::geom::Bounds footprint =
                label_footprint(x, y, label.text_content, label.text_height, {label.text_rotation})
                    .bounds();
            box.minx = std::min(box.minx, footprint.minx);
            box.miny = std::min(box.miny, footprint.miny);
            box.maxx = std::max(box.maxx, footprint.maxx);
            box.maxy = std::max(box.maxy, footprint.maxy);
        } catch (const std::exception&) {
            // no footprint: only the anchor can place the label
        }
        return m_tree->query(box);
    }

private:
    std::vector<Slot> m_slots;
    std::optional<kal::geom::STRtree> m_tree;
};

} // namespace

KlasouzytekLabelGroups map_existing_klasouzytek_labels(
    KlasouzytekGroupMap& groups, const std::vector<EntityPtr>& kept_entities,
    const MapExistingKlasouzytekLabelsOptions& options, CandidateSearch search) {
    namespace tco = kal::host::trimmed_caption_overlap;
    std::function<bool(const Entity&, const Geometry*)> footprint_test =
        label_footprint_in_geometry;
    if (options.allow_partial) {
        const auto overlap = kal::plugin::require_module<tco::Api>(tco::MODULE_NAME);
        kal::plugin::require_function(overlap->intersects, "intersects", tco::MODULE_NAME);
        footprint_test = overlap->intersects;
    }
    KlasouzytekLabelGroups result;
    if (kept_entities.empty() || groups.empty()) {
        return result;
    }
    // The host's overlap test is its own: in partial mode every group is tried.
    GroupsByKey by_key(groups, search == CandidateSearch::spatial_index && !options.allow_partial);

    for (const EntityPtr& entity : kept_entities) {
        if (!entity || (entity->entity_type != "TEXT" && entity->entity_type != "MTEXT") ||
            entity->points.empty()) {
            continue;
        }
        if (!is_active_for_cartography(entity.get())) {
            continue;
        }
        const Entity& label = *entity;
        const std::string layer = kal::text::upper(label.layer);
        const std::string code = kal::text::upper(label.gml_code);
        const std::string text = normalized_label_value(kal::Value(label.text_content));
        std::optional<KlasouzytekKey> metadata_key;
        if (label.gml_attributes.is_map()) {
            if (const kal::Value* stored =
                    label.gml_attributes.as_map().find("_clip_klasouzytek_key")) {
                metadata_key = key_from_metadata(*stored);
            }
        }
        if (metadata_key) {
            KlasouzytekGroup* group = groups.find(*metadata_key);
            if (group != nullptr && text == normalized_label_value(kal::Value(group->text)) &&
                footprint_test(label, visible_of(*group))) {
                group->egkl_labels.push_back(entity);
                result[entity.get()].insert(*metadata_key);
                continue;
            }
            if (options.allow_partial) {
                continue;
            }
        }
        const LabelRule rule = rule_of(code, layer);
        if (rule == LabelRule::none) {
            continue;
        }
        const std::string parent = label_parent_identity(label);
        for (const std::size_t position : by_key.candidates(label)) {
            const GroupsByKey::Slot& slot = by_key.slots()[position];
            KlasouzytekGroup& group = *slot.group;
            const Geometry* visible = visible_of(group);
            if (rule == LabelRule::landuse) {
                if (text == slot.text && footprint_test(label, visible)) {
                    group.egkl_labels.push_back(entity);
                    result[entity.get()].insert(group.key);
                    break;
                }
                continue;
            }
            const bool landuse_contour = rule == LabelRule::landuse_contour;
            const std::string& expected = landuse_contour ? slot.ofu : slot.soil_text;
            const std::string& contour_id =
                landuse_contour ? group.key.egug_local_id : group.key.egkk_local_id;
            if (text != expected || (!parent.empty() && parent != contour_id)) {
                continue;
            }
            if (!footprint_test(label, visible) &&
                !label_anchor_strictly_in_geometry(label, visible)) {
                continue;
            }
            (landuse_contour ? group.egug_labels : group.egkk_labels).push_back(entity);
            result[entity.get()].insert(group.key);
        }
    }
    return result;
}

} // namespace kal::sketchboard::window_cutter::detail
