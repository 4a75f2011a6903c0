// Source presentations kept by the versioned differential export: those of
// a modified object, edited only where the object changed, and the reduced
// presentations of historical and deleted objects.
//
// Identifiers: a presentation kept from the source keeps its gml:id unless
// that id was already given out in the file being written (a presentation
// shared by two objects, or one that another member already carries); it
// then takes the first free variant, so the file never holds a gml:id twice.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

// Rebuilds presentation members from the source XML stored with an object, in two ways. For a
// modified object the stored tree is parsed and edited in place: labels first, then parts taken
// from a newly generated presentation, leader ends, name and object reference, and identifiers
// last. For a historical or deleted object a new, reduced element is written from a few values of
// the source. The two ways share export_used_gml_ids, and the first also relies on geom_counter to
// recognise newly drawn identifiers. Source ids, labels and leader ends must be read before the
// edits, since later steps refer to the state of the source.
int child_order(const std::string& local) {
    // Only the relation between ranks matters. The general GML children have negative ranks and so
    // sort before the register's own elements.
    static const std::pair<const char*, int> table[] = {
        {"metaDataProperty", -60},
        {"description", -50},
        {"descriptionReference", -40},
        {"identifier", -30},
        {"name", -20},
        {"boundedBy", -10},
        {"location", -5},
        {"kodObiektu", 10},
        {"geometria", 20},
        {"katObrotu", 30},
        {"odnosnik", 40},
        {"parametrPrzeskalowania", 50},
        {"etykieta", 60},
        {"obiektPrzedstawiany", 70},
    };
    for (const auto& [name, order] : table) {
        if (local == name) {
            return order;
        }
    }
    // An unlisted name ranks behind the whole table, so a listed child is inserted in front of it.
    return 100;
}

std::optional<Element> direct_child(const Element& parent, std::string_view local) {
    return direct_child_local_name(parent, local);
}

// The name of the first element inside the wrapper, such as Point within geometria; a wrapper
// without child elements gives an empty text.
std::string geometry_kind(const Element& node) {
    const auto inner = node.element_children();
    return inner.empty() ? std::string() : inner.front().local_name();
}

/// Inserts a copy of `replacement` (from the generated presentation) into
/// `target` at `index` and takes it out of the generated tree.
Element move_in(const Element& target, std::size_t index, const Element& replacement,
                const std::optional<std::string>& tail) {
    const Element placed = kal::xml::insert(target, index, replacement);
    // The insert may hand back another element than the one passed in. The original is then
    // removed, provided it still hangs in the generated tree; if both are the same element,
    // removing it would undo the insert.
    if (!(placed == replacement) && replacement.parent()) {
        kal::xml::remove(replacement);
    }
    // The tail is the text after the element, here mostly line breaks and indentation, so the
    // caller's choice keeps the layout of the target.
    placed.set_tail(tail);
    return placed;
}

// Brings one part of the target in line with the generated presentation: replaces it, removes it
// when nothing was generated for it, or inserts it by rank when the target lacks it. The code and
// the geometry have exceptions that leave the target as it is.
void replace_direct_child(const Element& target, const Element& generated, std::string_view local,
                          std::string_view ns_prefix) {
    const auto current = direct_child(target, local);
    const auto replacement = direct_child(generated, local);
    // A source presentation whose code is absent or blank stays that way; a code is not introduced
    // by an edit.
    if (local == "kodObiektu" &&
        (!current || kal::text::py_strip(current->text_or_empty()).empty())) {
        return;
    }
    if (local == "geometria") {
        // In egb a presentation without its own geometry does not gain one.
        if (!current && ns_prefix == "egb") {
            return;
        }
        // Geometry of another kind is not swapped in: a source Point stays when the object now
        // generates a Polygon.
        if (current && replacement && geometry_kind(*current) != geometry_kind(*replacement)) {
            return;
        }
    }
    if (current) {
        // Place and tail must be read before the removal, which takes the element out of its
        // parent.
        const std::size_t position = current->index_in_parent().value_or(0);
        const auto tail = current->tail();
        kal::xml::remove(*current);
        // Without a replacement the removal stands. This is how katObrotu disappears when the
        // object no longer has a readable symbol rotation.
        if (replacement) {
            move_in(target, position, *replacement, tail);
        }
        return;
    }
    if (!replacement) {
        return;
    }
    const int order = child_order(std::string(local));
    const auto children = target.children();
    std::size_t position = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Stops at the first child with a higher rank. A katObrotu (30) going into kodObiektu
        // (10), geometria (20), parametrPrzeskalowania (50) lands at index 2, if no other nodes
        // lie between. Comments and the like have no rank but do count in the index.
        if (children[i].is_element() && child_order(children[i].local_name()) > order) {
            position = i;
            break;
        }
    }
    std::optional<std::string> tail;
    // Borrows the whitespace that follows the previous sibling or, at the very front, the text
    // that opens the parent.
    if (position > 0) {
        tail = children[position - 1].tail();
    } else {
        tail = target.text();
    }
    // Text with real content belongs to its old place; copying it as a tail would write it twice.
    if (tail && tail->find_first_not_of(" \t\r\n") != std::string::npos) {
        tail.reset();
    }
    move_in(target, position, *replacement, tail);
}

/// A flag of the change map: set when its value is truthy.
bool flag_set(const kal::Value& flags, std::string_view key) {
    const kal::Value* value = flags.find(key);
    return value && kal::py::truthy(*value);
}

kal::Value entry_or_none(const kal::Value& flags, std::string_view key) {
    const kal::Value* value = flags.find(key);
    return value ? *value : kal::Value();
}

/// The number behind a geometry identifier "geom_<lead>_<n>", or -1.
std::int64_t geometry_id_number(const std::string& id) {
    // "geom_4_17" gives 17, while "geom_17" gives -1 because its last underscore is the one of the
    // prefix, at index 4.
    if (id.rfind("geom_", 0) != 0) {
        return -1;
    }
    const auto underscore = id.rfind('_');
    if (underscore == std::string::npos || underscore + 1 >= id.size() || underscore < 5) {
        return -1;
    }
    const std::string digits = id.substr(underscore + 1);
    // Eighteen digits fit a signed 64-bit number, so the conversion below cannot overflow.
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoll(digits);
}

/// What changed of a modified object's presentation, from its change map.
struct PresentationChanges {
    // Holds label ids of the form source id, "/label/" and index, as apply_label_edits builds
    // them.
    kal::Value deleted;
    // Maps the same kind of label id to the new position wanted for that label.
    kal::Value positions;
    // Maps an old name, without surrounding blanks, to its replacement.
    kal::Value names;
    // Asks for the label to be taken from the generated presentation; it has no effect once
    // apply_label_edits has moved one.
    bool label_flag = false;
    bool code_flag = false;
    // Has two effects: stale derived geometry is dropped, and geometria is replaced.
    bool geometry_flag = false;
    bool rotation_flag = false;
    // Causes stale derived geometry to be dropped but does not by itself generate or replace
    // anything.
    bool derived_flag = false;
    // Comes from a field of the object, not from the change map, and is passed on to
    // replace_changed_source_label.
    std::string matched;
    /// How far the object moved as a whole (northing, easting), if it did.
    std::optional<Point> shift;
};

// Reads the change map of the object into the changes of its presentation.
PresentationChanges read_presentation_changes(const GMLObject& obj, const kal::Value& flags) {
    PresentationChanges changes;
    // Entries absent from the map become none, and absent flags count as false, so an empty map
    // describes a presentation without edits.
    changes.deleted = entry_or_none(flags, "deleted_source_label_ids");
    changes.positions = entry_or_none(flags, "source_label_positions");
    changes.names = entry_or_none(flags, "name_replacements");
    changes.label_flag = flag_set(flags, "label");
    changes.code_flag = flag_set(flags, "code");
    changes.geometry_flag = flag_set(flags, "geometry");
    changes.rotation_flag = flag_set(flags, "symbol_rotation");
    changes.derived_flag = flag_set(flags, "derived_inputs");
    if (const auto value = field_value(obj, "matched_source_label_id")) {
        changes.matched = kal::py::py_str(*value);
    }
    if (const kal::Value* shift = flags.find("object_shift")) {
        changes.shift = point_from_value(*shift);
    }
    return changes;
}

// Removes the deleted labels and moves those given a new position; true when
// a label moved.
bool apply_label_edits(std::vector<Element>& labels, const std::string& source_id,
                       const PresentationChanges& changes, const GMLObject& obj) {
    const kal::Value& deleted = changes.deleted;
    const kal::Value& positions = changes.positions;
    bool moved = false;
    // Label ids start with the source id, so without one no label can be addressed and the edits
    // are skipped.
    if (!source_id.empty() && (kal::py::truthy(deleted) || kal::py::truthy(positions))) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The index is the label's place in the source, counted from 0: the second label of
            // "PG.1" is "PG.1/label/1". Removing a label leaves its entry in the vector, so the
            // numbers of later labels hold.
            const std::string label_id = source_id + "/label/" + std::to_string(i);
            // Deletion goes first; a label that is both deleted and given a position is removed.
            if (kal::py::truthy(deleted) && deleted.includes(kal::Value(label_id))) {
                kal::xml::remove(labels[i]);
                continue;
            }
            const kal::Value* wanted = positions.is_map() ? positions.find(label_id) : nullptr;
            if (!wanted) {
                continue;
            }
            std::optional<Element> pos;
            // Takes the first pos in document order. In the layout that
            // build_prezentacja_graficzna writes this is the label point, since geometria precedes
            // odnosnik.
            for (const auto& element : labels[i].iter()) {
                if (element.local_name() == "pos") {
                    pos = element;
                    break;
                }
            }
            if (!pos) {
                continue;
            }
            const auto parts = kal::text::py_split(pos->text_or_empty());
            std::optional<Point> old_point;
            // A position that does not consist of two numbers, for example one with a height, is
            // not edited.
            if (parts.size() == 2) {
                try {
                    old_point = Point{kal::py::py_float(parts[0]), kal::py::py_float(parts[1])};
                } catch (const kal::ValueError&) {
                    // A stored position that does not read: this label is left unedited.
                    old_point.reset();
                }
            }
            if (!old_point) {
                continue;
            }
            const auto new_point = normalize_label_point(*wanted);
            // Unlike an unreadable stored position, an unreadable wanted one is an error and ends
            // the edit with an exception.
            if (!new_point) {
                throw kal::ValueError("Nieprawidlowa pozycja etykiety " + label_id + ": " +
                                      kal::py::py_repr(*wanted));
            }
            // A new point within the 0.02 tolerance counts as unmoved: the stored text stays as it
            // was, and moved is not set.
            if (!within(*old_point, *new_point, 0.02)) {
                pos->set_text(policy_format_coordinate(new_point->first, 2) + " " +
                              policy_format_coordinate(new_point->second, 2));
                // One moved label sets the result for the whole presentation, and
                // replace_changed_parts then leaves the labels alone.
                moved = true;
                patch_source_label_reference(labels[i], obj);
            }
        }
    }
    return moved;
}

// Puts the changed code, geometry, rotation and label of a presentation
// generated now in place of the kept ones; gives the identifiers it drew.
std::unordered_set<std::string>
replace_changed_parts(const Element& feature, std::vector<Element>& labels,
                      const std::string& source_id, const PresentationChanges& changes, bool moved,
                      const GMLObject& obj, std::string_view ns_prefix, std::string_view srs_name) {
    ExportState& state = export_state();
    // Identifiers drawn for the generated presentation are already
    // recorded and unique; they are told apart from kept ones by number.
    std::unordered_set<std::string> generated_ids;
    // Must be read before the presentation is generated, because building its geometry advances
    // the counter.
    const std::int64_t counter_before = state.geom_counter;
    // With none of these flags set nothing is generated, so no numbers are used up.
    if (changes.code_flag || changes.geometry_flag || changes.rotation_flag || changes.label_flag) {
        const Element generated_member = build_prezentacja_graficzna(obj, ns_prefix, srs_name);
        const Element generated = generated_member.element_children().front();
        // The ids are collected while the generated tree is whole; the replacements below move
        // parts out of it.
        for (const auto& element : generated.iter_descendants()) {
            const std::string id = gml_id_of(element);
            const std::int64_t number = geometry_id_number(id);
            // If the counter goes from 40 to 43 here, ids ending in 41, 42 and 43 count as drawn
            // now, and a source id ending in 12 does not.
            if (number > counter_before && number <= state.geom_counter) {
                generated_ids.insert(id);
            }
        }
        // Binds the register prefix, so that replace_changed_source_label can use the same
        // replacement rules without knowing it.
        const ReplaceDirectChild replace = [ns_prefix](const Element& target, const Element& source,
                                                       std::string_view local) {
            replace_direct_child(target, source, local, ns_prefix);
        };
        if (changes.code_flag) {
            replace(feature, generated, "kodObiektu");
        }
        if (changes.geometry_flag) {
            replace(feature, generated, "geometria");
        }
        if (changes.rotation_flag) {
            replace(feature, generated, "katObrotu");
        }
        // A moved label already carries its new position in the source element; replacing it now
        // would discard that edit.
        if (changes.label_flag && !moved) {
            replace_changed_source_label(
                feature, generated, labels, source_id, changes.matched,
                changes.positions.is_map() ? changes.positions : kal::Value::map(), replace);
        }
    }
    return generated_ids;
}

// Gives the presentation's name its replacement, where one is named.
void apply_name_replacement(const Element& feature, const kal::Value& names) {
    if (const auto name = direct_child(feature, "name"); name && names.is_map()) {
        // Looked up without surrounding blanks, so a name stored as " abc " matches the key "abc".
        // A name with no entry, or one mapped to none, is left unchanged.
        const kal::Value* renamed = names.find(kal::text::py_strip(name->text_or_empty()));
        if (renamed && !renamed->is_none()) {
            name->set_text(kal::py::py_str(*renamed));
        }
    }
}

// Points the presentation's references at the object; false when it has none.
bool point_at_object(const Element& feature, const GMLObject& obj) {
    const std::string href_name = ns("xlink", "href");
    std::vector<Element> references;
    // Searches at any depth, and every reference found is rewritten, not just the first.
    for (const auto& element : feature.iter()) {
        if (element.local_name() == "obiektPrzedstawiany") {
            references.push_back(element);
        }
    }
    if (references.empty()) {
        return false;
    }
    for (const auto& reference : references) {
        reference.set(href_name, obj.gml_id);
    }
    return true;
}

// Makes the identifiers of the presentation unique in the file and records them.
void settle_presentation_ids(const Element& feature,
                             const std::unordered_set<Element>& kept_elements,
                             const std::unordered_set<std::string>& generated_ids,
                             const GMLObject& obj, std::size_t member_count) {
    const std::string id_name = ns("gml", "id");
    ExportState& state = export_state();
    const std::string own_id = kal::text::py_strip(gml_id_of(feature));
    if (own_id.empty()) {
        std::string candidate = "PrezentacjaGraficzna." + obj.gml_id;
        // member_count is the number of members already kept for this object, so the first has no
        // suffix and the second gets ".2".
        if (member_count != 0) {
            candidate += "." + std::to_string(member_count + 1);
        }
        // Set here but recorded in the loop below, which visits the presentation element too.
        feature.set(id_name, make_unique_gml_id(candidate));
    } else if (state.export_used_gml_ids.count(gml_id_of(feature)) != 0) {
        feature.set(id_name, make_unique_gml_id(gml_id_of(feature)));
    }
    for (const auto& element : feature.iter()) {
        std::string id = gml_id_of(element);
        if (id.empty()) {
            continue;
        }
        // Needs both tests: the element was not in the source, and its id was drawn a moment ago.
        // A source element that happens to carry the same id text fails the first test and is
        // renamed.
        const bool drawn_here = kept_elements.count(element) == 0 && generated_ids.count(id) != 0;
        // The presentation's own id was settled above, and ids drawn here are already recorded;
        // checking either again would rename it without need.
        if (!(element == feature) && !drawn_here && state.export_used_gml_ids.count(id) != 0) {
            id = make_unique_gml_id(id);
            element.set(id_name, id);
        }
        // Recording inside the loop also catches an id that occurs twice within the same
        // presentation.
        state.export_used_gml_ids.insert(id);
    }
}

// One stored source presentation edited where the object changed, as a
// member; none when it is no presentation or presents nothing.
std::optional<Element> preserved_presentation_member(const kal::Value& text, const GMLObject& obj,
                                                     const PresentationChanges& changes,
                                                     std::size_t member_count,
                                                     std::string_view ns_prefix,
                                                     std::string_view srs_name) {
    const auto presentation = parse_stored_root(text);
    if (!presentation || presentation->local_name() != "PrezentacjaGraficzna") {
        return std::nullopt;
    }
    const Element& feature = *presentation;
    // Kept separately because label ids are built from the source's own id, while the element's id
    // may change at the end.
    const std::string source_id = kal::text::py_strip(gml_id_of(feature));
    // Taken before any edit, so that elements moved in later can be told from those of the source.
    std::unordered_set<Element> kept_elements;
    for (const auto& element : feature.iter()) {
        kept_elements.insert(element);
    }

    std::vector<Element> labels;
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == "etykieta") {
            labels.push_back(child);
        }
    }
    // Read from the untouched source, since the label edits and replacements below may change the
    // leaders that the shift has to find.
    const std::vector<Point> source_leader_ends = label_leader_ends(feature);
    const bool moved = apply_label_edits(labels, source_id, changes, obj);
    // Runs ahead of the replacement, so it works on the stored content and not on parts that were
    // just moved in.
    if (changes.geometry_flag || changes.derived_flag) {
        drop_stale_derived_presentation_geometry(feature, obj);
    }
    const auto generated_ids =
        replace_changed_parts(feature, labels, source_id, changes, moved, obj, ns_prefix, srs_name);
    // A leader ends at its object: where the object moved, the leader end
    // goes with it, whether or not its label moved too.
    if (changes.shift) {
        shift_source_leader_ends(feature, source_leader_ends, *changes.shift);
    }
    apply_name_replacement(feature, changes.names);
    // Leaves before the ids are settled, so a presentation that is not written does not claim its
    // source ids.
    if (!point_at_object(feature, obj)) {
        return std::nullopt;
    }
    // Comes last, when the tree has its final content; an element added afterwards would escape
    // the uniqueness check.
    settle_presentation_ids(feature, kept_elements, generated_ids, obj, member_count);
    return new_feature_member(feature);
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Returns the members in the order of the stored texts, or nothing when the object is not
// modified. Stored texts without a change map are still kept, with their references and ids
// brought up to date.
std::vector<Element> build_preserved_current_presentation_members(const GMLObject& obj,
                                                                  std::string_view ns_prefix,
                                                                  std::string_view srs_name) {
    std::vector<Element> members;
    if (obj.change_type != "modified") {
        return members;
    }
    const std::vector<kal::Value> texts = stored_xml_texts(obj, source_presentation_xmls_attr());
    kal::Value flags = kal::Value::map();
    if (const auto given = field_value(obj, "source_presentation_changes")) {
        // A change map of the wrong type stops the export of the object instead of being taken as
        // no changes.
        if (!given->is_map()) {
            throw kal::TypeError("source_presentation_changes obiektu " + egib_obj_label(obj) +
                                 " nie jest slownikiem: " + kal::py::py_repr(*given));
        }
        flags = *given;
    } else if (texts.empty()) {
        return members;
    }
    const PresentationChanges changes = read_presentation_changes(obj, flags);
    for (const auto& text : texts) {
        // The size passed here counts kept members, so a stored text that was skipped does not
        // raise the number used in a made-up id.
        if (auto member = preserved_presentation_member(text, obj, changes, members.size(),
                                                        ns_prefix, srs_name)) {
            members.push_back(std::move(*member));
        }
    }
    return members;
}

// Writes a new element with id, code, object reference and, outside egb, the name. Geometry,
// rotation and labels of the source are not carried over. An object with neither end date set
// gives no members.
std::vector<Element> build_preserved_closed_presentation_members(
    const GMLObject& obj, std::string_view ns_prefix,
    const std::unordered_set<std::string>& excluded_source_ids) {
    std::vector<Element> members;
    if (obj.change_type != "historical" && obj.change_type != "deleted") {
        return members;
    }
    // An ended object takes precedence over an ended version, which decides the form of the
    // identifier outside egb.
    const bool end_of_object = !obj.koniec_obiekt.empty();
    if (!end_of_object && obj.koniec_wersja_obiekt.empty()) {
        return members;
    }
    const bool egib = ns_prefix == "egb";
    const std::string id_name = ns("gml", "id");
    const std::string& gml_uri = namespace_of("gml");
    auto& used = export_state().export_used_gml_ids;
    // Counts the members as the register's numbering sees them, the excluded
    // ones included, so that leaving one out renumbers nothing.
    std::size_t numbered = 0;

    for (const auto& text : stored_xml_texts(obj, source_presentation_xmls_attr())) {
        const auto source = parse_stored_root(text);
        if (!source || source->local_name() != "PrezentacjaGraficzna") {
            continue;
        }
        const std::string source_id = kal::text::py_strip(gml_id_of(*source));
        // The exclusion applies to egb and to sources that have an id; in other registers the set
        // is not consulted.
        if (egib && !source_id.empty() && excluded_source_ids.count(source_id) != 0) {
            ++numbered;
            continue;
        }
        const Element member = new_root_element("gml", "featureMember", {ns_prefix, "xlink"});
        const Element presentation =
            kal::xml::make_child(member, ns(ns_prefix, "PrezentacjaGraficzna"));

        std::string chosen;
        if (egib) {
            // In egb the source id is reused. Without one, the object's id is taken, and with one
            // presentation counted before it the suffix is ".2".
            chosen = source_id;
            if (chosen.empty()) {
                chosen = "PrezentacjaGraficzna." + obj.gml_id;
                if (numbered > 0) {
                    chosen += "." + std::to_string(numbered + 1);
                }
            }
            chosen = make_unique_gml_id(chosen);
        } else if (end_of_object && !source_id.empty()) {
            // Outside egb an object that has ended keeps its source id.
            chosen = make_unique_gml_id(source_id);
        } else {
            const std::string base =
                source_id.empty() ? "PrezentacjaGraficzna." + obj.gml_id : source_id;
            // Where just the version ended, or the source had no id, the suffix sets the closed
            // presentation apart: "PG.5" becomes "PG.5.history".
            chosen = make_unique_gml_id(base + ".history");
        }
        presentation.set(id_name, chosen);
        // Recorded at once, so that the next stored presentation with the same id gets another
        // one.
        used.insert(chosen);

        if (!egib) {
            for (const auto& child : source->element_children()) {
                // The namespace is compared as well, so a name element of another vocabulary is
                // not taken; the first match ends the search.
                if (child.namespace_uri() == gml_uri && child.local_name() == "name") {
                    append_child(presentation, "gml", "name").set_text(child.text());
                    break;
                }
            }
        }
        if (const auto code = direct_child(*source, "kodObiektu")) {
            const std::string trimmed = kal::text::py_strip(code->text_or_empty());
            // The element is written even if the source code is blank, and then stays empty; a
            // source without kodObiektu gets none.
            const Element written = append_child(presentation, ns_prefix, "kodObiektu");
            if (!trimmed.empty()) {
                written.set_text(trimmed);
            }
        }
        append_child(presentation, ns_prefix, "obiektPrzedstawiany")
            .set(ns("xlink", "href"), obj.gml_id);
        members.push_back(member);
        // Raised after the id is chosen, so numbered is the count of earlier presentations while
        // the id is built.
        ++numbered;
    }
    return members;
}

} // namespace kal::sketchboard::schema_writer::shared
