// The co-located elevation merge: a top-only and a bottom-only elevation point
// at one place, shown by the same parents, become one point with both heights
// and one label.  It serves the drawing only and runs on copies of the
// elevation points, so the export list never sees it.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/gesut_links.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// Makes a missing field and a field holding none look the same, so the tests below need only one
// check.
Value field_or_none(const GMLObject& obj, const std::string& name) {
    return obj.get_field(name).value_or(Value());
}

// Tests for none and not for truth, so a height of 0 still counts as a height.
bool has_height(const GMLObject& obj, const char* name) {
    return !field_or_none(obj, name).is_none();
}

// A point with both a top and a bottom height is neither top-only nor bottom-only, so it takes no
// part in a merge.
bool is_top_only(const GMLObject& obj) {
    return has_height(obj, "rzedna_gory") && !has_height(obj, "rzedna_dolu") &&
           !has_height(obj, "rzedna_dna");
}

bool is_bottom_only(const GMLObject& obj) {
    return !has_height(obj, "rzedna_gory") &&
           (has_height(obj, "rzedna_dolu") || has_height(obj, "rzedna_dna"));
}

// Becomes part of the grouping key, so points merge only when their states match, end texts
// included. An ended object takes precedence over an ended version: ends "A" and "B" give
// "deleted", "A", "B" joined by zero characters, which keep neighbouring texts from running
// together.
std::string life_cycle_state(const GMLObject& obj) {
    const std::string& end_object = obj.koniec_obiekt;
    const std::string& end_version = obj.koniec_wersja_obiekt;
    if (!end_object.empty()) {
        return std::string("deleted") + '\0' + end_object + '\0' + end_version;
    }
    if (!end_version.empty()) {
        return std::string("historical") + '\0' + end_version;
    }
    return "active";
}

// Keys are compared as a set of texts, so order and repeats do not matter. A missing list gives an
// empty set, which bottom_partner() treats as no match.
std::unordered_set<std::string> parent_key_set(const GMLObject& obj) {
    std::unordered_set<std::string> keys;
    if (const Value* list = obj.attributes.find("_presentation_parent_keys");
        list != nullptr && (list->is_sequence() || list->is_set())) {
        for (const auto& key : list->elements()) {
            keys.insert(py::py_str(key));
        }
    }
    return keys;
}

// Joins the labels of all the point's presentations into one list, in order. Entries of an
// unexpected shape are skipped, so a point without usable presentations simply has no labels.
std::vector<Value> labels_of(const GMLObject& obj) {
    std::vector<Value> labels;
    const Value presentations = field_or_none(obj, "presentations");
    if (!presentations.is_sequence()) {
        return labels;
    }
    for (const auto& presentation : presentations.elements()) {
        if (!presentation.is_map()) {
            continue;
        }
        const Value* list = presentation.find("labels");
        if (list == nullptr || !list->is_sequence()) {
            continue;
        }
        for (const auto& label : list->elements()) {
            labels.push_back(label);
        }
    }
    return labels;
}

// A "|" counts as a line break, so "12.30|11.10" has two lines and "12.30" has one. A label that
// is no map, or has no text, has no lines and fails the test.
bool has_two_lines(const Value& label) {
    Value text;
    if (label.is_map()) {
        text = label.get_or("text");
    }
    const std::string raw = text.is_none() ? std::string() : py::py_str(text);
    return text::py_splitlines(text::replace_all(raw, "|", "\n")).size() == 2;
}

bool flag(const GMLObject& obj, const char* name) { return py::truthy(field_or_none(obj, name)); }

// Points share a cell only if both rounded coordinates agree: 5.001 and 5.004 both give "5.0",
// while 5.004 and 5.006 give "5.0" and "5.01" and stay apart however close they are.
std::string placement_cell(const Point& point) {
    // Rounded to the hundredth from the exact binary value, ties to even;
    // -0.0 and 0.0 are one cell.
    const auto cell = [](double value) {
        const double rounded = py::py_round(value, 2);
        return py::py_repr_float(rounded == 0.0 ? 0.0 : rounded);
    };
    return cell(point.first) + "," + cell(point.second);
}

/// The elevation points at one placement cell in one life-cycle state, in
/// the order their cells first appear.
struct PlacementGroups {
    // The map has no defined order of its own; this list lets the merge visit the groups in file
    // order, the same way on each run.
    std::vector<std::string> group_order;
    std::unordered_map<std::string, std::vector<GMLObjectPtr>> groups;
};

/// The elevation points of the file, in file order.
std::vector<GMLObjectPtr> rzedna_points(const RORIZUImporter& importer) {
    std::vector<GMLObjectPtr> points;
    for (const auto& obj : importer.objects) {
        if (is_rzedna(*obj)) {
            points.push_back(obj);
        }
    }
    return points;
}

/// Groups the points with a position by placement cell and life-cycle state.
PlacementGroups group_by_placement(const std::vector<GMLObjectPtr>& points) {
    PlacementGroups placement;
    for (const auto& point : points) {
        // A point without coordinates has no cell, so it joins no group and stays in the file
        // unmerged.
        if (point->coordinates.empty()) {
            continue;
        }
        std::string key =
            placement_cell(point->coordinates.front()) + '\x01' + life_cycle_state(*point);
        // A new key is noted in group_order only on its first insertion, so each group is visited
        // once.
        auto [it, inserted] = placement.groups.try_emplace(key);
        if (inserted) {
            placement.group_order.push_back(key);
        }
        it->second.push_back(point);
    }
    return placement;
}

/// The bottom point not taken yet with the same parents as the top point
/// `t`, when no other top or bottom of the group shares those parents.
GMLObjectPtr bottom_partner(std::size_t t,
                            const std::vector<std::unordered_set<std::string>>& top_keys,
                            const std::vector<std::unordered_set<std::string>>& bottom_keys,
                            const std::vector<GMLObjectPtr>& bottoms,
                            const std::unordered_set<const GMLObject*>& used) {
    const auto& keys = top_keys[t];
    // Two points without known parents would have equal empty sets; stopping here keeps them from
    // being paired on that ground.
    if (keys.empty()) {
        return nullptr;
    }
    // The count includes the point itself, so 1 means that no other top has these parents. With
    // two tops and one bottom all under parent A, the count is 2 and nothing merges, since it
    // would be unclear which top the bottom belongs to.
    std::size_t same_tops = 0;
    for (const auto& other : top_keys) {
        same_tops += other == keys ? 1 : 0;
    }
    std::size_t same_bottoms = 0;
    for (const auto& other : bottom_keys) {
        same_bottoms += other == keys ? 1 : 0;
    }
    if (same_tops != 1 || same_bottoms != 1) {
        return nullptr;
    }
    GMLObjectPtr partner_ptr;
    for (std::size_t b = 0; b < bottoms.size(); ++b) {
        if (used.count(bottoms[b].get()) == 0 && bottom_keys[b] == keys) {
            partner_ptr = bottoms[b];
            break;
        }
    }
    return partner_ptr;
}

/// Whether at most one of the two carries labels, each of them of two lines.
bool labels_allow_merge(const std::vector<Value>& top_labels,
                        const std::vector<Value>& partner_labels) {
    if (!top_labels.empty() && !partner_labels.empty()) {
        return false;
    }
    // When neither point has labels the loop does not run and the merge is allowed.
    const auto& labelled = top_labels.empty() ? partner_labels : top_labels;
    bool lines_ok = true;
    for (const auto& label : labelled) {
        lines_ok = lines_ok && has_two_lines(label);
    }
    return lines_ok;
}

/// The top point takes the partner's bottom height, its label where it has
/// none, and the label placement fields it lacks.
void take_partner_height_and_label(GMLObject& top, const GMLObject& partner,
                                   const std::vector<Value>& top_labels,
                                   const std::vector<Value>& partner_labels) {
    // The partner passed is_bottom_only(), so at least one of the two heights is present.
    // rzedna_dolu wins when both are, and the chosen value is written to both fields of the top
    // point: a partner with only rzedna_dna 10.5 leaves the top with 10.5 in each.
    Value bottom = field_or_none(partner, "rzedna_dolu");
    if (bottom.is_none()) {
        bottom = field_or_none(partner, "rzedna_dna");
    }
    top.set_field("rzedna_dolu", bottom);
    // The merged point stands for two source records. These attributes keep both gml:ids, top
    // first, and tell which record each height came from.
    top.attributes.set("presentation_owner_gml_ids",
                       Value::list({Value(top.gml_id), Value(partner.gml_id)}));
    top.attributes.set("presentation_value_owner_gml_ids",
                       Value::map({{"top", Value::list({Value(top.gml_id)})},
                                   {"bottom", Value::list({Value(partner.gml_id)})}}));
    top.set_field("rzedna_dna", bottom);
    // Uses the label lists gathered before the merge began. The partner's presentations replace
    // the top's as a whole, and its first label is then applied to the top.
    if (top_labels.empty() && !partner_labels.empty()) {
        top.set_field("presentations", field_or_none(partner, "presentations"));
        apply_label(top, partner_labels.front());
    }
    // Runs after apply_label(), so a placement value the top holds by then is kept and only empty
    // ones are filled from the partner.
    for (const char* name : {"label_position", "label_reference_position", "label_justification"}) {
        const Value own = field_or_none(top, name);
        const Value theirs = field_or_none(partner, name);
        if (!py::truthy(own) && py::truthy(theirs)) {
            top.set_field(name, theirs);
        }
    }
    top.set_field("source_pg_has_etykieta", Value(flag(top, "source_pg_has_etykieta") ||
                                                  flag(partner, "source_pg_has_etykieta")));
}

/// The top point takes the partner's parent local ids and network codes it
/// lacks.
void take_partner_links(GMLObject& top, const GMLObject& partner) {
    // Builds a union with the top's own ids first: [1, 2] and [2, 3] become [1, 2, 3]. If the top
    // has no list, an empty one is started, and the field is set even when the partner adds
    // nothing.
    Value ids = field_or_none(top, "linked_parent_local_ids");
    if (!ids.is_list()) {
        ids = Value::list();
    }
    const Value partner_ids = field_or_none(partner, "linked_parent_local_ids");
    if (partner_ids.is_sequence()) {
        for (const auto& id : partner_ids.elements()) {
            if (!ids.includes(id)) {
                ids.push_back(id);
            }
        }
    }
    top.set_field("linked_parent_local_ids", ids);

    const Value partner_codes = field_or_none(partner, "linked_parent_network_codes");
    // Unlike the ids, the codes are touched only when the partner has some, and the result goes to
    // both the field and the attribute so that the two agree.
    if (partner_codes.is_sequence() && !partner_codes.empty()) {
        Value codes = field_or_none(top, "linked_parent_network_codes");
        if (!codes.is_list()) {
            codes = Value::list();
        }
        for (const auto& code : partner_codes.elements()) {
            if (!codes.includes(code)) {
                codes.push_back(code);
            }
        }
        top.set_field("linked_parent_network_codes", codes);
        top.attributes.set("linked_parent_network_codes", codes);
    }
}

/// Merges each top-only point of the group into its one bottom-only partner
/// and marks the partners merged.
void merge_group(const std::vector<GMLObjectPtr>& members,
                 std::unordered_set<const GMLObject*>& merged) {
    std::vector<GMLObjectPtr> tops;
    std::vector<GMLObjectPtr> bottoms;
    for (const auto& member : members) {
        if (is_top_only(*member)) {
            tops.push_back(member);
        } else if (is_bottom_only(*member)) {
            bottoms.push_back(member);
        }
    }
    if (tops.empty() || bottoms.empty()) {
        return;
    }
    // These lists run parallel to tops and bottoms: entry t belongs to tops[t]. bottom_partner()
    // depends on that, so nothing may be filtered out of one list alone.
    std::vector<std::unordered_set<std::string>> top_keys;
    std::vector<std::unordered_set<std::string>> bottom_keys;
    for (const auto& top : tops) {
        top_keys.push_back(parent_key_set(*top));
    }
    for (const auto& bottom : bottoms) {
        bottom_keys.push_back(parent_key_set(*bottom));
    }
    std::unordered_set<const GMLObject*> used;
    for (std::size_t t = 0; t < tops.size(); ++t) {
        GMLObject& top = *tops[t];
        const GMLObjectPtr partner_ptr = bottom_partner(t, top_keys, bottom_keys, bottoms, used);
        if (!partner_ptr) {
            continue;
        }
        GMLObject& partner = *partner_ptr;
        // The flag can be set on a point whose presentations hold no labels, so it is tested apart
        // from the label lists. Two flagged points both stay in the file as they are.
        if (flag(top, "source_pg_has_etykieta") && flag(partner, "source_pg_has_etykieta")) {
            continue;
        }
        // Both label lists are taken before the top is changed, because the next steps may replace
        // its presentations.
        const auto top_labels = labels_of(top);
        const auto partner_labels = labels_of(partner);
        if (!labels_allow_merge(top_labels, partner_labels)) {
            continue;
        }

        // used covers this group only, while merged gathers the absorbed points of all groups for
        // drop_merged().
        used.insert(&partner);
        take_partner_height_and_label(top, partner, top_labels, partner_labels);
        take_partner_links(top, partner);
        merged.insert(&partner);
    }
}

/// Drops the merged points from the file's objects.
void drop_merged(RORIZUImporter& importer, const std::unordered_set<const GMLObject*>& merged) {
    ObjectList kept;
    // The subtraction cannot fall below zero, as merged holds only points that came from this same
    // list, each once.
    kept.reserve(importer.objects.size() - merged.size());
    // Copies the remaining records in their old order, comparing by address and not by gml:id, so
    // another record with the same id is not dropped.
    for (const auto& obj : importer.objects) {
        if (merged.count(obj.get()) == 0) {
            kept.push_back(obj);
        }
    }
    importer.objects = std::move(kept);
}

} // namespace

// Picks out the elevation points, groups them by place and state, merges pairs within each group
// and removes the absorbed bottoms at the end. The top points are changed in place, so a caller
// that needs the original heights must pass copies. Removal waits until all groups are done, which
// keeps the object list unchanged while merging.
void merge_colocated_gesut_rzedne(RORIZUImporter& importer) {
    const std::vector<GMLObjectPtr> points = rzedna_points(importer);
    if (points.size() < 2) {
        return;
    }
    PlacementGroups placement = group_by_placement(points);
    std::unordered_set<const GMLObject*> merged;
    for (const auto& key : placement.group_order) {
        // Each key in group_order was inserted along with its group, so this lookup finds an
        // existing entry and adds none.
        const auto& members = placement.groups[key];
        if (members.size() < 2) {
            continue;
        }
        merge_group(members, merged);
    }
    // Without a merge the object list is left as it is and not rebuilt.
    if (merged.empty()) {
        return;
    }
    drop_merged(importer, merged);
}

} // namespace kal::sketchboard::drawing_loader::detail
