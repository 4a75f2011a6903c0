// The labels of the drawing by register, and copied labels whose parent is
// gone given to the one new object of their code they stand in or beside.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Sorts the visible texts of the drawing into one list per baza, then repairs labels whose
// recorded parent is no longer drawn. The repair first gathers the ids of the coded objects, then
// the ids that already have a label, and only then walks the labels, since each decision needs
// both sets complete. Entities are shared through pointers, so a repaired label is a fresh copy in
// a new map, and the input map stays as it was.
std::string trimmed(const Value& value) { return kal::py::trimmed_text(value); }

bool is_text_entity(const Entity& ent) {
    return ent.entity_type == "TEXT" || ent.entity_type == "MTEXT";
}

// The result refers either to the argument or to a static empty map, so it lives no longer than
// the argument does.
const Value& non_empty_map(const Value& value) {
    static const Value empty = Value::map();
    return value.is_map() && !value.empty() ? value : empty;
}

} // namespace

// Gives one entry for each distinct name in bazy, in that order, even when no label falls to it.
// Texts whose baza was not asked for are dropped.
LabelMap collect_label_entities_by_baza(const EntityList& entities,
                                        const std::vector<std::string>& bazy) {
    LabelMap result;
    // Holds positions rather than pointers, since result may reallocate while it grows. For bazy
    // A, B, A the slots are A=0 and B=1, and the second A adds nothing.
    std::unordered_map<std::string, std::size_t> slot;
    for (const auto& baza : bazy) {
        if (slot.try_emplace(baza, result.size()).second) {
            result.emplace_back(baza, EntityList{});
        }
    }
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || !ent->visible || !is_text_entity(*ent)) {
            continue;
        }
        const std::string code = label_candidate_code(*ent);
        if (code.empty()) {
            continue;
        }
        if (const auto it = slot.find(code_baza(code)); it != slot.end()) {
            result[it->second].second.push_back(ent);
        }
    }
    return result;
}

// Hands back the very pointer it was given when the drawing has no new object to link to, so a
// caller may get its own map or a new one.
LabelMapPtr relink_orphan_copied_labels(const EntityList& entities,
                                        const LabelMapPtr& label_entities_by_baza) {
    std::unordered_set<std::string> known;
    // New objects by code, in entity order.
    std::unordered_map<std::string, EntityList> new_by_code;
    bool any_new = false;
    for (const auto& ent : entities) {
        if (!ent || is_text_entity(*ent) || ent->is_decoration || ent->gml_code.empty()) {
            continue;
        }
        const std::string local_id = strip(ent->gml_local_id);
        if (local_id.empty()) {
            continue;
        }
        // Objects of any status count here, so a parent that is drawn but marked deleted still
        // keeps its label from being an orphan.
        known.insert(local_id);
        if (normalize_entity_status(ent->gml_status) == "new" && ent->points.size() >= 2) {
            new_by_code[ent->gml_code].push_back(ent);
            any_new = true;
        }
    }
    if (!any_new || !label_entities_by_baza) {
        return label_entities_by_baza;
    }
    std::unordered_set<std::string> labelled;
    for (const auto& [baza, list] : *label_entities_by_baza) {
        for (const auto& lbl : list) {
            if (!lbl) {
                continue;
            }
            // A label speaks for its recorded parent, and for its own id only when no parent is
            // recorded. An orphan adds its lost parent's id too, which blocks no new object
            // because that id is not in known.
            std::string parent =
                trimmed(non_empty_map(lbl->gml_attributes).get_or("label_parent_local_id"));
            labelled.insert(parent.empty() ? strip(lbl->gml_local_id) : std::move(parent));
        }
    }
    // The match info of a candidate object, built at most once.
    std::unordered_map<const Entity*, std::optional<LabelMatchInfo>> infos;
    // An empty result is stored as well, so an object that cannot be prepared is not tried again.
    // The returned reference survives later insertions, as unordered_map does not move its
    // elements.
    const auto info_of = [&infos](const EntityPtr& ent) -> const std::optional<LabelMatchInfo>& {
        auto it = infos.find(ent.get());
        if (it == infos.end()) {
            it = infos.emplace(ent.get(), prepare_label_match_info(ent)).first;
        }
        return it->second;
    };

    auto result = std::make_shared<LabelMap>();
    for (const auto& [baza, list] : *label_entities_by_baza) {
        EntityList relinked;
        relinked.reserve(list.size());
        for (const auto& lbl : list) {
            if (!lbl) {
                relinked.push_back(lbl);
                continue;
            }
            const Value& attrs = non_empty_map(lbl->gml_attributes);
            const std::string parent = trimmed(attrs.get_or("label_parent_local_id"));
            const std::string own = strip(lbl->gml_local_id);
            const bool orphan = !parent.empty() && !known.contains(parent) &&
                                !known.contains(own) && !lbl->points.empty() &&
                                trimmed(attrs.get_or("label_parent_gml_id")).empty() &&
                                normalize_entity_status(lbl->gml_status) != "deleted";
            if (!orphan) {
                relinked.push_back(lbl);
                continue;
            }
            const std::string code = label_candidate_code(*lbl);
            const auto [x, y] = lbl->points.front();
            EntityPtr chosen;
            std::size_t count = 0;
            if (const auto it = new_by_code.find(code); it != new_by_code.end()) {
                for (const auto& candidate : it->second) {
                    if (labelled.contains(strip(candidate->gml_local_id))) {
                        continue;
                    }
                    const bool holds =
                        candidate->is_closed && candidate->points.size() >= 3
                            ? point_in_polygon_simple(x, y, candidate->points)
                            : point_to_path_distance_sq({x, y}, candidate->points, false) <=
                                  SPLIT_LABEL_LINE_TOLERANCE_M * SPLIT_LABEL_LINE_TOLERANCE_M;
                    if (!holds) {
                        continue;
                    }
                    const auto& info = info_of(candidate);
                    if (!info) {
                        continue;
                    }
                    // An object without an expected text is accepted on position alone.
                    if (!strip(info->expected_label_text).empty() &&
                        !label_text_matches_expected(info->text_probe(), *lbl)) {
                        continue;
                    }
                    chosen = candidate;
                    // A second fitting object already makes the choice ambiguous, and the label
                    // then stays unchanged.
                    if (++count > 1) {
                        break;
                    }
                }
            }
            if (count != 1) {
                relinked.push_back(lbl);
                continue;
            }
            const std::string target = strip(chosen->gml_local_id);
            auto copy = std::make_shared<Entity>(*lbl);
            Value new_attrs = attrs;
            new_attrs.set("label_parent_local_id", Value(target));
            new_attrs.erase("label_parent_version_id");
            new_attrs.erase("_source_label_id");
            copy->gml_attributes = std::move(new_attrs);
            copy->gml_local_id = target;
            // Takes the object out of the running for later labels: of two orphans inside one new
            // polygon, the first gets it and the second keeps its old link.
            labelled.insert(target);
            relinked.push_back(std::move(copy));
        }
        result->emplace_back(baza, std::move(relinked));
    }
    return result;
}

} // namespace kal::sketchboard::delta_publisher::detail
