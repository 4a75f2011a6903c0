/*
 * Merges a newly drawn elevation point into the register point it replaces and turns the
 * references to it. The entities are first sorted into points and possible parents, then each
 * parent is reconciled in drawing order against one shared record of replacements, and last the
 * references are redirected and the merged points dropped. The sorted candidates are not updated
 * on a merge, so later lookups skip the points in the record's removed set. Entities are changed
 * in place and only the returned list is new. Raw pointers serve as keys, which holds because the
 * input list keeps the entities alive during the call.
 */
#include "host/utility_height_merge/utility_height_merge.hpp"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"

namespace kal::host::utility_height_merge {

namespace {

using sheet_items::DxfEntity;
using sheet_items::EntityPtr;

constexpr double kSamePointTolerance = 0.02;

// An entity without a status counts as new, so it can be the point that is merged away but never
// the register point that receives it.
std::string status_of(const DxfEntity& ent) {
    return ent.gml_status.empty() ? std::string("new") : ent.gml_status;
}

// Folds the two long spellings into SURZ, so the sorting below needs to test one code only.
std::string code_of(const DxfEntity& ent) {
    const std::string code = kal::text::py_strip(ent.gml_code);
    return code == "GES_Rzedna" || code == "GES_Rzedna_OPIS" ? std::string("SURZ") : code;
}

// Captions can carry the same code as the points they describe; without this test they would be
// gathered as elevation points.
bool is_text_entity(const DxfEntity& ent) {
    return ent.entity_type == "TEXT" || ent.entity_type == "MTEXT";
}

bool closed_status(const std::string& status) {
    return status == "deleted" || status == "historical";
}

/// Distinct non-blank stripped texts of an id list value, first place kept.
std::vector<std::string> clean_ids(const kal::Value& value) {
    std::vector<std::string> ids;
    // None and an empty string both mean that there are no links. Any other single value is
    // treated below as a list of one.
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return ids;
    }
    kal::ValueList items;
    if (value.is_list() || value.is_tuple() || value.is_set()) {
        items = value.elements();
    } else {
        items.push_back(value);
    }
    std::unordered_set<std::string> seen;
    for (const auto& item : items) {
        // None is blanked before the conversion, since as text it would become the id "None". For
        // example [" N1", "N1", None, 7] gives "N1" and "7".
        std::string text =
            item.is_none() ? std::string() : kal::text::py_strip(kal::py::py_str(item));
        if (!text.empty() && seen.insert(text).second) {
            ids.push_back(std::move(text));
        }
    }
    return ids;
}

// A missing key and attributes that are not a map give the same empty value, so callers need no
// separate check.
kal::Value attr(const DxfEntity& ent, const char* key) {
    if (!ent.gml_attributes.is_map()) {
        return {};
    }
    const kal::Value* found = ent.gml_attributes.find(key);
    return found ? *found : kal::Value();
}

// As a set, the ids compare without regard to order or repeats: a list of "P1" and "P1 " equals
// the sole parent P1.
std::set<std::string> parent_ids(const DxfEntity& ent) {
    const auto ids = clean_ids(attr(ent, "linked_parent_local_ids"));
    return {ids.begin(), ids.end()};
}

// Compares the first vertices only. An entity without points matches nothing, which the caller
// reports as an ambiguous replacement.
bool same_point(const DxfEntity& first, const DxfEntity& second) {
    if (first.points.empty() || second.points.empty()) {
        return false;
    }
    const auto& [ax, ay] = first.points.front();
    const auto& [bx, by] = second.points.front();
    return std::hypot(ax - bx, ay - by) <= kSamePointTolerance;
}

// Stripped like the ids from clean_ids, so that both sides of a link compare equal.
std::string local_id_of(const DxfEntity& ent) { return kal::text::py_strip(ent.gml_local_id); }

kal::Value text_list(const std::vector<std::string>& texts) {
    kal::ValueList items;
    for (const auto& text : texts) {
        items.emplace_back(text);
    }
    return kal::Value::list(std::move(items));
}

} // namespace

std::string redirect_gml_id_text(const std::string& text, const std::string& new_id,
                                 const std::string& source_id) {
    // Needed because a text such as "NS__v" has an empty field in the middle, which an empty id
    // would match.
    if (new_id.empty()) {
        return text;
    }
    // The leading "#" signs are skipped for the search but stay in the result as part of the
    // prefix.
    const std::size_t start = text.find_first_not_of('#');
    if (start == std::string::npos) {
        return text;
    }
    // "namespace_lokalnyId_version", "namespace_lokalnyId" or a bare lokalnyId.
    std::size_t local_begin = start;
    // Until an underscore is found, the whole text after the "#" signs is taken as a bare
    // lokalnyId.
    std::size_t local_end = text.size();
    const std::size_t first = text.find('_', start);
    if (first != std::string::npos) {
        local_begin = first + 1;
        // The field runs from the first underscore to the last, so an id with an underscore of its
        // own stays whole: "NS_A_1_v" gives "A_1". When both are the same underscore there is no
        // version and the field reaches the end of the text.
        const std::size_t last = text.rfind('_');
        if (last > first) {
            local_end = last;
        }
    }
    if (text.compare(local_begin, local_end - local_begin, new_id) != 0 ||
        local_end - local_begin != new_id.size()) {
        return text;
    }
    // For "#PL.NS_N1_2024" the field is at 7 to 9, so turning N1 to R7 keeps "#PL.NS_" and "_2024"
    // and gives "#PL.NS_R7_2024".
    return text.substr(0, local_begin) + source_id + text.substr(local_end);
}

namespace {

/// The visible open elevation points (also by lokalnyId) and the open GESUT
/// objects that may be their parents, in drawing order.
struct HeightCandidates {
    std::vector<EntityPtr> rzedne;
    // Points that share a lokalnyId are all kept under it, so that a duplicate can be noticed and
    // not resolved by chance. Points without one are in rzedne only.
    std::unordered_map<std::string, std::vector<EntityPtr>> by_local_id;
    std::vector<EntityPtr> parents;
};

/// What the reconciliation has found so far: its messages, the new points
/// merged away, and new lokalnyId -> register lokalnyId and new entity ->
/// register entity, turned in one pass at the end.
struct Replacements {
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    // Keyed by entity and not by lokalnyId, because an id can be blank or shared by several
    // entities.
    std::unordered_set<const DxfEntity*> removed;
    // Parents and labels refer to a point by text and decorations by pointer, hence one map for
    // each kind of reference.
    std::unordered_map<std::string, std::string> id_moves;
    std::unordered_map<const DxfEntity*, EntityPtr> entity_moves;
};

/// Sorts the open entities into elevation points and GESUT parents.
HeightCandidates gather_candidates(const std::vector<EntityPtr>& entities) {
    const auto& baza = kal::host::feature_code_tables::CODE_TO_BAZA();
    HeightCandidates candidates;
    for (const auto& ent : entities) {
        // The null check must come first, as the other tests dereference the entity.
        if (!ent || ent->is_decoration || is_text_entity(*ent) || closed_status(status_of(*ent))) {
            continue;
        }
        const std::string code = code_of(*ent);
        if (code == "SURZ") {
            // Only points are tested for visibility; a hidden parent is still reconciled.
            if (!ent->visible) {
                continue;
            }
            candidates.rzedne.push_back(ent);
            const std::string local = local_id_of(*ent);
            // A blank id is not indexed, or unrelated points without an id would count as
            // duplicates of one another.
            if (!local.empty()) {
                candidates.by_local_id[local].push_back(ent);
            }
        } else if (const auto found = baza.find(code);
                   found != baza.end() && found->second == "GESUT") {
            candidates.parents.push_back(ent);
        }
    }
    return candidates;
}

/// The one point not merged away with the parent's one linked lokalnyId,
/// when it is new; nothing otherwise.
EntityPtr current_rzedna(const std::string& current_id, const HeightCandidates& candidates,
                         const std::unordered_set<const DxfEntity*>& removed) {
    EntityPtr current;
    std::size_t matches = 0;
    if (const auto found = candidates.by_local_id.find(current_id);
        found != candidates.by_local_id.end()) {
        for (const auto& ent : found->second) {
            if (removed.count(ent.get()) == 0) {
                current = ent;
                ++matches;
            }
        }
    }
    // The count is tested first because current is null when nothing matched. With two matches it
    // is unclear which point the parent means, so none is returned.
    if (matches != 1 || status_of(*current) != "new") {
        return nullptr;
    }
    return current;
}

/// The register points other than the current one that still name the parent.
std::vector<EntityPtr> stale_rzedne(const std::string& parent_local_id, const EntityPtr& current,
                                    const HeightCandidates& candidates,
                                    const std::unordered_set<const DxfEntity*>& removed) {
    std::vector<EntityPtr> stale;
    for (const auto& ent : candidates.rzedne) {
        // Distance plays no part here: a register point of this parent that lies far away is still
        // collected, and the caller then reports an error instead of passing over it.
        if (removed.count(ent.get()) != 0 || ent == current ||
            parent_ids(*ent).count(parent_local_id) == 0) {
            continue;
        }
        const std::string status = status_of(*ent);
        // Another new point of the same parent is not collected, so it does not stand in the way
        // of a merge.
        if (status == "from_gml" || status == "modified" || status == "supporting") {
            stale.push_back(ent);
        }
    }
    return stale;
}

/// The error of a replacement that is not one new point over one register
/// point of the same sole parent.
std::string ambiguity_error(const std::string& parent_local_id, const std::string& current_id,
                            const std::vector<EntityPtr>& stale) {
    std::string ids;
    for (const auto& ent : stale) {
        const std::string local = local_id_of(*ent);
        // A blank id is printed as <brak>, so ids is non-empty after the first entry and the
        // separator comes out right: "R1" and a blank give "R1, <brak>".
        ids += (ids.empty() ? "" : ", ") + (local.empty() ? std::string("<brak>") : local);
    }
    return "GESUT: niejednoznaczne zastapienie GES_Rzedna dla rodzica lokalnyId=" +
           parent_local_id + "; nowa=" + current_id + "; stare=" + ids + ".";
}

/// The register point takes the new point's attributes, position and
/// geometry and becomes its modified version.
void merge_into_register_point(DxfEntity& source, const DxfEntity& current,
                               const std::string& parent_local_id) {
    // Works on a separate value and starts from an empty map when the register point has no
    // attribute map to extend.
    kal::Value source_attrs =
        source.gml_attributes.is_map() ? source.gml_attributes : kal::Value::map();
    if (current.gml_attributes.is_map()) {
        for (const auto& [key, value] : current.gml_attributes.as_map()) {
            // The new point wins where both have a key, and keys known only to the register point
            // stay: rzedna 101.0 becomes 101.5 while a zrodlo found only there is kept.
            source_attrs.set(key, value);
        }
    }
    // Set after the overlay, which may have brought in the new point's own list, so the result
    // names this one parent in clean form.
    source_attrs.set("linked_parent_local_ids", kal::Value::list({kal::Value(parent_local_id)}));
    source.gml_attributes = std::move(source_attrs);
    if (!current.points.empty()) {
        source.points = current.points;
    }
    // The new geometry kind wins, then the register point's own, and "point" is used only when
    // both are empty.
    if (!current.gml_geometry.empty()) {
        source.gml_geometry = current.gml_geometry;
    } else if (source.gml_geometry.empty()) {
        source.gml_geometry = "point";
    }
    // The lokalnyId is left as it was: it is the identity that the redirected references will
    // point to.
    source.gml_status = "modified";
    source.visible = true;
}

/// Merges the parent's new point into the register point it replaces, or
/// reports the replacement as ambiguous.
void reconcile_parent(const DxfEntity& parent, const HeightCandidates& candidates,
                      Replacements& found) {
    const std::string parent_local_id = local_id_of(parent);
    // Points cannot name a parent with a blank id, since clean_ids drops blanks, so there is
    // nothing to look up.
    if (parent_local_id.empty()) {
        return;
    }
    const auto explicit_ids = clean_ids(attr(parent, "linked_rzedna_local_ids"));
    if (explicit_ids.size() != 1) {
        return;
    }
    const std::string& current_id = explicit_ids.front();
    const EntityPtr current = current_rzedna(current_id, candidates, found.removed);
    if (!current) {
        return;
    }
    const std::vector<EntityPtr> stale =
        stale_rzedne(parent_local_id, current, candidates, found.removed);
    // With no register point to replace, the new point is simply an additional one and stays as it
    // is.
    if (stale.empty()) {
        return;
    }
    const std::set<std::string> only_parent = {parent_local_id};
    // Both points must name this parent and no other, because the merge writes a single parent id
    // and would cut the link to a second one. A failure here changes no entity.
    if (stale.size() != 1 || parent_ids(*current) != only_parent ||
        parent_ids(*stale.front()) != only_parent || !same_point(*stale.front(), *current)) {
        found.errors.push_back(ambiguity_error(parent_local_id, current_id, stale));
        return;
    }
    const EntityPtr& source = stale.front();
    const std::string source_id = local_id_of(*source);
    // Without a lokalnyId on the register point the references would have nothing to turn to. The
    // check stands before the merge, so the pair is left untouched.
    if (source_id.empty() || source_id == current_id) {
        return;
    }
    merge_into_register_point(*source, *current, parent_local_id);
    found.id_moves.emplace(current_id, source_id);
    found.entity_moves.emplace(current.get(), source);
    // From here on a later parent that lists the same id no longer finds this point, so it cannot
    // be merged twice.
    found.removed.insert(current.get());
    found.warnings.push_back("GESUT: scalono nowa GES_Rzedna lokalnyId=" + current_id +
                             " z obiektem zasobowym lokalnyId=" + source_id +
                             " dla rodzica lokalnyId=" + parent_local_id + ".");
}

/// Turns the entity's references to merged points (linked ids, label parent
/// ids, decoration owner) to their register points.
void redirect_references(DxfEntity& ent, const Replacements& found) {
    const auto& id_moves = found.id_moves;
    // Changes are collected in this value and written back only if a reference was turned, so
    // entities without one keep their attributes exactly.
    kal::Value attrs = ent.gml_attributes.is_map() ? ent.gml_attributes : kal::Value::map();
    bool changed = false;
    auto linked = clean_ids(attr(ent, "linked_rzedna_local_ids"));
    bool turned = false;
    for (auto& id : linked) {
        if (const auto move = id_moves.find(id); move != id_moves.end()) {
            id = move->second;
            turned = true;
        }
    }
    if (turned) {
        // Cleaned a second time because turning can create repeats: with N1 moved to R7, the list
        // N1, R7 becomes R7, R7 and then a single R7.
        attrs.set("linked_rzedna_local_ids", text_list(clean_ids(text_list(linked))));
        changed = true;
    }
    const kal::Value label_local = attr(ent, "label_parent_local_id");
    if (!label_local.is_none()) {
        const auto move = id_moves.find(kal::text::py_strip(kal::py::py_str(label_local)));
        if (move != id_moves.end()) {
            attrs.set("label_parent_local_id", kal::Value(move->second));
            changed = true;
        }
    }
    const kal::Value label_gml_id = attr(ent, "label_parent_gml_id");
    if (!label_gml_id.is_none()) {
        const std::string text = kal::py::py_str(label_gml_id);
        // The map has no fixed order, but that does not matter: the field of the text equals at
        // most one key. Stopping there also keeps a turned text from being turned again.
        for (const auto& [new_id, source_id] : id_moves) {
            const std::string turned_text = redirect_gml_id_text(text, new_id, source_id);
            if (turned_text != text) {
                attrs.set("label_parent_gml_id", kal::Value(turned_text));
                changed = true;
                break;
            }
        }
    }
    if (changed) {
        ent.gml_attributes = std::move(attrs);
    }
    // An entity that is no decoration, or whose owner no longer exists, gives null here and is
    // passed over.
    if (const auto owner = ent.decoration_of.lock()) {
        if (const auto move = found.entity_moves.find(owner.get());
            move != found.entity_moves.end()) {
            ent.decoration_of = move->second;
        }
    }
}

/// The entities without the merged points, in their order.
std::vector<EntityPtr> without_removed(const std::vector<EntityPtr>& entities,
                                       const std::unordered_set<const DxfEntity*>& removed) {
    std::vector<EntityPtr> kept;
    // The subtraction cannot wrap below zero, since the removed set holds distinct entities taken
    // from this same list.
    kept.reserve(entities.size() - removed.size());
    for (const auto& ent : entities) {
        // Null entries are never in the removed set, so they stay in the list.
        if (removed.count(ent.get()) == 0) {
            kept.push_back(ent);
        }
    }
    return kept;
}

} // namespace

Reconciled
reconcile_gesut_rzedna_replacements(const std::vector<sheet_items::EntityPtr>& entities) {
    const HeightCandidates candidates = gather_candidates(entities);
    Replacements found;
    for (const auto& parent : candidates.parents) {
        reconcile_parent(*parent, candidates, found);
    }
    // Without a merge there are no references to turn, so the input list goes back as it came,
    // together with the errors found.
    if (found.removed.empty()) {
        return {entities, std::move(found.warnings), std::move(found.errors)};
    }
    // Runs over the whole input, so labels, decorations and the hidden or closed entities left out
    // of the candidates are redirected too. It follows the loop over the parents so that each is
    // judged by its linked ids as they were given.
    for (const auto& ent : entities) {
        if (ent) {
            redirect_references(*ent, found);
        }
    }
    return {without_removed(entities, found.removed), std::move(found.warnings),
            std::move(found.errors)};
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::utility_height_merge
