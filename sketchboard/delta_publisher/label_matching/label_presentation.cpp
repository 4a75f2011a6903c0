// When a moved, turned or re-anchored label is a change of its object: the
// comparison with the presentation stored on the object, the evidence of an
// edit, the marking of the objects, and the deleted source labels by parent.

#include <cmath>
#include <string>
#include <unordered_set>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

std::string trimmed(const Value& value) { return kal::py::trimmed_text(value); }

bool is_text_entity(const Entity& ent) {
    return ent.entity_type == "TEXT" || ent.entity_type == "MTEXT";
}

// Returns a reference either into the given value or to one static empty map, so callers can look
// up keys without checking the kind first. Because nothing is copied, the argument has to outlive
// the result. A none, a non-map and an empty map all read alike.
const Value& non_empty_map(const Value& value) {
    static const Value empty = Value::map();
    return value.is_map() && !value.empty() ? value : empty;
}

} // namespace

// Compares position, rotation and justification in that order and stops at the first difference. A
// position or rotation that is missing or unreadable on either side is skipped rather than counted
// as a difference, so an object without stored presentation values gives false.
bool label_presentation_differs_from_entity(const Entity& ent, const Entity& label_entity,
                                            double position_tolerance, double rotation_tolerance) {
    const Value& attrs = non_empty_map(ent.gml_attributes);
    const auto current = label_entity_point_ne(label_entity);
    const auto stored = normalize_label_point_ne(attrs.get_or("label_position"));
    // The distance must exceed the tolerance, not just reach it. With the default 0.02, a shift of
    // 0.01 on both axes is about 0.014 and counts as unmoved, while 0.03 on one axis counts as
    // moved.
    if (current && stored &&
        std::hypot(current->first - stored->first, current->second - stored->second) >
            position_tolerance) {
        return true;
    }
    const Value* stored_rotation = attrs.find("label_rotation");
    // A none or an empty text stands for "no rotation stored" and must not reach the comparison as
    // a number.
    if (stored_rotation != nullptr && !stored_rotation->is_none() &&
        !(stored_rotation->is_str() && stored_rotation->as_str().empty())) {
        const auto rotation = to_real(*stored_rotation);
        const auto now = label_entity_rotation_internal(label_entity);
        if (rotation && now && std::fabs(*now - *rotation) > rotation_tolerance) {
            return true;
        }
    }
    const auto justification = coerce_label_justification(attrs.get_or("label_justification"));
    if (!justification) {
        return false;
    }
    // No fallback is passed, so a label without its own justification counts as 5 when its
    // text_valign is "middle" and as 1 otherwise. A stored 5 against such a label with another
    // valign is therefore a difference.
    return label_justification_from_label_entity(label_entity) != *justification;
}

// Reads the object's change report and ignores one entry, the label presentation itself. The
// comparison is by exact text, so this literal has to stay identical to the one the report writes.
// An empty report gives false.
bool has_non_presentation_modified_change(const Entity& ent) {
    for (const auto& change : modified_entity_change_report(ent).changes) {
        if (change != "prezentacja graficzna: etykieta") {
            return true;
        }
    }
    return false;
}

// Gives false only when both snapshots can be read and differ in nothing but style-only keys and
// attributes whose names start with "_". An entry that cannot be compared counts as a change, so
// an edit is not lost for want of a snapshot.
bool history_entry_changes_label_presentation(const Value& entry) {
    if (!entry.is_map()) {
        return true;
    }
    const Value* before = entry.find("before_snapshot");
    const Value* after = entry.find("after_snapshot");
    if (before == nullptr || after == nullptr || !before->is_map() || !after->is_map()) {
        return true;
    }
    const auto& style_only = tables().LABEL_STYLE_ONLY_KEYS;
    // The names of both snapshots are joined, because a key that was added or removed appears in
    // only one of them and still has to be compared.
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Value* snapshot : {before, after}) {
        for (const auto& [name, value] : snapshot->as_map()) {
            if (seen.insert(name).second) {
                names.push_back(name);
            }
        }
    }
    for (const auto& name : names) {
        if (style_only.contains(name)) {
            continue;
        }
        const Value old_value = before->get_or(name);
        const Value new_value = after->get_or(name);
        if (old_value == new_value) {
            continue;
        }
        // A difference in another key settles the answer at once. The attribute map alone gets a
        // closer look, since it can differ merely in bookkeeping keys.
        if (name != "gml_attributes") {
            return true;
        }
        // These references point into old_value and new_value, which must stay named locals for as
        // long as the maps are read. Going from no attributes to an empty map is no change here,
        // as both read as empty.
        const Value& old_attrs = non_empty_map(old_value);
        const Value& new_attrs = non_empty_map(new_value);
        std::unordered_set<std::string> keys;
        for (const Value* attrs : {&old_attrs, &new_attrs}) {
            for (const auto& [key, value] : attrs->as_map()) {
                keys.insert(key);
            }
        }
        for (const auto& key : keys) {
            // Keys with a leading underscore do not count: if "_change_history" grew while
            // "label_rotation" stayed the same, the loop finds no change.
            if (key.starts_with("_")) {
                continue;
            }
            if (old_attrs.get_or(key) != new_attrs.get_or(key)) {
                return true;
            }
        }
    }
    return false;
}

// Looks for evidence that the label itself was edited, cheapest first: its status, then the flag
// "_presentation_label_changed", then its history. An absent or empty history is no evidence, and
// one harmless entry does not hide a later one that matters.
bool label_entity_has_explicit_change(const Entity& label_entity) {
    const std::string status = kal::text::lower(strip(label_entity.gml_status));
    if (status == "new" || status == "modified" || status == "deleted") {
        return true;
    }
    const Value& attrs = non_empty_map(label_entity.gml_attributes);
    if (kal::py::truthy(attrs.get_or("_presentation_label_changed"))) {
        return true;
    }
    const Value history = attrs.get_or("_change_history");
    if (!kal::py::truthy(history)) {
        return false;
    }
    if (!history.is_sequence()) {
        // Anything but a list of entries cannot be read entry by entry.
        return true;
    }
    for (const auto& entry : history.elements()) {
        if (history_entry_changes_label_presentation(entry)) {
            return true;
        }
    }
    return false;
}

// Decides whether a label that already differs makes its object count as changed. If the object
// has another reported change, the difference is enough; otherwise the label must carry its own
// sign of an edit, so a mere mismatch with the stored values does not mark the object.
bool should_promote_presentation_label_change(const Entity& ent, const Entity& label_entity) {
    if (has_non_presentation_modified_change(ent)) {
        return true;
    }
    return label_entity_has_explicit_change(label_entity);
}

DeletedSourceLabelIds deleted_source_label_ids_by_parent(const EntityList& entities) {
    DeletedSourceLabelIds result;
    for (const auto& ent : entities) {
        if (!ent || !is_text_entity(*ent) ||
            normalize_entity_status(ent->gml_status) != "deleted") {
            continue;
        }
        const Value& attrs = non_empty_map(ent->gml_attributes);
        const std::string parent = trimmed(attrs.get_or("label_parent_local_id"));
        const std::string source_id = trimmed(attrs.get_or("_source_label_id"));
        // The label's code is first turned into its object's code, so a deleted "GES_Rzedna_OPIS"
        // text is filed under the register of "GES_Rzedna".
        const std::string baza = code_baza(label_candidate_code(*ent));
        // Parent and register form the key and the source id is the entry, so a label lacking one
        // of the three cannot be filed.
        if (parent.empty() || source_id.empty() || baza.empty()) {
            continue;
        }
        result[{baza, parent}].insert(source_id);
    }
    return result;
}

// Pools the labels of all registers, assigns them to the modified objects in one batch, and flags
// each object whose label differs and shows enough evidence. The entities are changed in place;
// the returned list holds the same pointers, not copies.
EntityList apply_presentation_label_changes_for_export(const EntityList& entities,
                                                       const std::set<std::string>& selected_bazy,
                                                       const LabelMap& label_entities_by_baza) {
    EntityList labels;
    for (const auto& [baza, list] : label_entities_by_baza) {
        labels.insert(labels.end(), list.begin(), list.end());
    }
    EntityList marked;
    if (labels.empty()) {
        return marked;
    }
    std::vector<LabelMatchItem> items;
    for (const auto& ent : entities) {
        if (!ent || ent->gml_code.empty() || ent->is_decoration || is_text_entity(*ent)) {
            continue;
        }
        // Objects whose base status is not "modified" are left out before matching, so they
        // neither compete for a label nor get the flag.
        if (!selected_bazy.contains(code_baza(ent->gml_code)) ||
            base_entity_status_for_export(*ent) != "modified") {
            continue;
        }
        items.push_back(LabelMatchItem{ent, std::nullopt, std::nullopt});
    }
    const LabelAssignment assigned = preassign_current_label_entities(items, labels);
    for (const auto& item : items) {
        // The assignment is keyed by the entity's address, so the lookup works only with the very
        // entities that were put into the items.
        const auto it = assigned.find(item.ent.get());
        if (it == assigned.end()) {
            continue;
        }
        Entity& ent = *item.ent;
        Entity& label = *it->second;
        // The link is written before the two tests, so an assigned label is tied to its object
        // even when the object ends up unmarked.
        ensure_label_parent_link(ent, label);
        if (!label_presentation_differs_from_entity(ent, label)) {
            continue;
        }
        if (!should_promote_presentation_label_change(ent, label)) {
            continue;
        }
        // A new map: the old one may be shared with other holders.
        Value attrs = non_empty_map(ent.gml_attributes);
        attrs.set("_presentation_label_changed", Value(true));
        ent.gml_attributes = std::move(attrs);
        marked.push_back(item.ent);
    }
    return marked;
}

} // namespace kal::sketchboard::delta_publisher::detail
