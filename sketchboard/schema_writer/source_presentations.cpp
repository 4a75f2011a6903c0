// The graphic presentations (PrezentacjaGraficzna) that stood for an object
// in the source file: written back unchanged behind an unchanged or
// supporting object, and the three in-place edits that a kept presentation
// of a modified object undergoes (label reference point, changed label,
// stale derived geometry of slopes and stairs).
//
// Every element test compares local names only: a gml:pos and a pos of any
// other namespace match alike.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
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

// Removes the whole leading run of '#', so a reference of "#PG.1" and an id of "PG.1" compare
// equal. Empty text and text of hashes alone give an empty string: the search then yields npos,
// which substr would answer with an exception.
std::string strip_leading_hashes(const std::string& text) {
    const auto first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

/// The first element of that local name in the subtree, `root` included.
std::optional<Element> first_in_subtree(const Element& root, std::string_view local) {
    for (const auto& element : root.iter()) {
        if (element.local_name() == local) {
            return element;
        }
    }
    return std::nullopt;
}

/// The point of a pos text: exactly two parts that read as numbers.
std::optional<Point> read_point_text(const Element& pos) {
    // A position with three coordinates, such as "1.0 2.0 3.0", has three parts and so gives no
    // point, and neither does empty text.
    const auto parts = kal::text::py_split(pos.text_or_empty());
    if (parts.size() != 2) {
        return std::nullopt;
    }
    try {
        return Point{kal::py::py_float(parts[0]), kal::py::py_float(parts[1])};
    } catch (const kal::ValueError&) {
        // A position that does not read gives no point.
        return std::nullopt;
    }
}

// Looks at the first pos anywhere below the label. When that one does not read, later ones are not
// tried and the label counts as having no position.
std::optional<Point> label_position(const Element& label) {
    const auto pos = first_in_subtree(label, "pos");
    return pos ? read_point_text(*pos) : std::nullopt;
}

// The field is asked before the attribute. A field that is present but does not normalise to a
// point does not end the search; the attribute of the same name still gets its turn.
std::optional<Point> label_reference_point(const GMLObject& obj) {
    if (const auto field = field_value(obj, "label_reference_position")) {
        if (auto point = normalize_label_point(*field)) {
            return point;
        }
    }
    if (const kal::Value* attr = attribute(obj, "label_reference_position")) {
        return normalize_label_point(*attr);
    }
    return std::nullopt;
}

// Tells whether a label from a list collected earlier still stands directly under the feature. An
// element without a parent gives false, and so does one nested deeper.
bool is_child_of(const Element& child, const Element& parent) {
    const auto up = child.parent();
    return up && *up == parent;
}

/// Moves `replacement` out of its own tree into the place of `old_child`,
/// which leaves the tree; the new child keeps the old one's white space.
void put_in_place_of(const Element& old_child, const Element& replacement) {
    // Read before the swap, while the old child is still in place, and set on the new child last,
    // so that the white space the replacement had in its own tree does not come along.
    const auto tail = old_child.tail();
    const Element placed = kal::xml::replace(old_child, replacement);
    // When the placed element is the replacement itself, it was moved and there is nothing left to
    // remove. Otherwise a copy was placed and the original is still in its own tree. A replacement
    // without a parent has nothing to be taken out of.
    if (!(placed == replacement) && replacement.parent()) {
        kal::xml::remove(replacement); // copied from another tree: take it out there
    }
    placed.set_tail(tail);
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// Turns the attribute into a list the callers can simply loop over. A missing or falsy value gives
// an empty list, a sequence or set gives its elements, and a single value becomes a list of one.
std::vector<kal::Value> stored_xml_texts(const GMLObject& obj, const std::string& key) {
    const kal::Value* value = attribute(obj, key);
    if (!value || !kal::py::truthy(*value)) {
        return {};
    }
    if (value->is_sequence() || value->is_set()) {
        return value->elements();
    }
    return {*value};
}

std::vector<Element> build_source_presentation_members(const GMLObject& obj) {
    std::vector<Element> members;
    if (obj.change_type != "unchanged" && obj.change_type != "supporting") {
        return members;
    }
    // Hashes are stripped here and from the href below, so it does not matter which side carries
    // them.
    const std::string target = strip_leading_hashes(obj.gml_id);
    const std::string href_name = ns("xlink", "href");
    const auto points_here = [&](const Element& presentation) {
        // Without an id there is nothing to compare, so every stored presentation is taken to
        // belong to the object.
        if (target.empty()) {
            return true;
        }
        // One matching reference is enough, even if the presentation also refers to other objects.
        // A missing href becomes an empty string, which cannot equal the target because that is
        // not empty here.
        for (const auto& element : presentation.iter()) {
            if (element.local_name() == "obiektPrzedstawiany" &&
                strip_leading_hashes(element.get(href_name).value_or("")) == target) {
                return true;
            }
        }
        return false;
    };
    // The store is optional. Without an active one, or for a text it has no member for, the text
    // is parsed further down.
    StoredXmlStore* store = StoredXmlStore::active();
    for (const auto& text : stored_xml_texts(obj, source_presentation_xmls_attr())) {
        if (store) {
            // What the store hands out is already the wrapping member, with the presentation as
            // its first child element, so it is added as it is and not wrapped again.
            if (auto member = store->take_member(text)) {
                const Element presentation = member->element_children().front();
                if (presentation.local_name() == "PrezentacjaGraficzna" &&
                    points_here(presentation)) {
                    members.push_back(std::move(*member));
                }
                // Reached for a rejected member too: once the store has answered for a text, that
                // text is not parsed as well.
                continue;
            }
        }
        // A text that does not parse, or whose root is some other element, is passed over without
        // an error.
        const auto presentation = parse_stored_root(text);
        if (!presentation || presentation->local_name() != "PrezentacjaGraficzna") {
            continue;
        }
        if (points_here(*presentation)) {
            members.push_back(new_feature_member(*presentation));
        }
    }
    return members;
}

// Reads the same stored texts as build_source_presentation_members, but filters neither by change
// type nor by the object a presentation points at. Equal ids collapse into one.
std::unordered_set<std::string> source_presentation_gml_ids(const GMLObject& obj) {
    std::unordered_set<std::string> ids;
    for (const auto& text : stored_xml_texts(obj, source_presentation_xmls_attr())) {
        const auto presentation = parse_stored_root(text);
        if (!presentation || presentation->local_name() != "PrezentacjaGraficzna") {
            continue;
        }
        // Stripped first, so that an id made of blanks alone becomes empty and is left out.
        std::string id = kal::text::py_strip(gml_id_of(*presentation));
        if (!id.empty()) {
            ids.insert(std::move(id));
        }
    }
    return ids;
}

// Returns true only when the text of the position was rewritten. No reference point, no odnosnik,
// no pos below it, or a pos that does not read all give false and leave the label as it was.
bool patch_source_label_reference(const Element& label_child, const GMLObject& obj) {
    const auto reference = label_reference_point(obj);
    if (!reference) {
        return false;
    }
    const auto odnosnik = first_in_subtree(label_child, "odnosnik");
    if (!odnosnik) {
        return false;
    }
    const auto pos = first_in_subtree(*odnosnik, "pos");
    if (!pos) {
        return false;
    }
    const auto current = read_point_text(*pos);
    // The tolerance keeps the source text when the point has hardly moved: 100.00 against a
    // reference of 100.01 stays, 100.05 against 100.00 is rewritten.
    if (!current || within(*current, *reference, 0.02)) {
        return false;
    }
    // The coordinates are written in the order read_point_text reads them, so no axes are swapped.
    // Setting the text changes the tree that label_child belongs to, since pos was found inside
    // it.
    pos->set_text(policy_format_coordinate(reference->first, 2) + " " +
                  policy_format_coordinate(reference->second, 2));
    return true;
}

namespace {

/// The pos of the first odnosnik of each label of the presentation.
std::vector<Element> leader_end_positions(const Element& feature) {
    std::vector<Element> positions;
    for (const auto& label : feature.element_children()) {
        if (label.local_name() != "etykieta") {
            continue;
        }
        const auto odnosnik = first_in_subtree(label, "odnosnik");
        // A label without an odnosnik, or with one that holds no pos, adds nothing, so the list
        // can be shorter than the number of labels.
        if (const auto pos = odnosnik ? first_in_subtree(*odnosnik, "pos") : std::nullopt) {
            positions.push_back(*pos);
        }
    }
    return positions;
}

} // namespace

// Ends that do not read are left out, so an index in the result does not identify a label. The
// points can serve as the source_ends of shift_source_leader_ends.
std::vector<Point> label_leader_ends(const Element& feature) {
    std::vector<Point> ends;
    for (const auto& pos : leader_end_positions(feature)) {
        if (const auto point = read_point_text(pos)) {
            ends.push_back(*point);
        }
    }
    return ends;
}

// Moves the leader ends that still lie where the source had them and leaves the others alone. With
// a source end at (10, 20) and a shift of (1.5, -0.5), an end at (10, 20) goes to (11.5, 19.5),
// while one at (10.3, 20) stays. An empty source_ends moves nothing.
void shift_source_leader_ends(const Element& feature, const std::vector<Point>& source_ends,
                              const Point& shift) {
    for (const auto& pos : leader_end_positions(feature)) {
        // The position is tested once, on its text before the shift, so an end that lands on
        // another source end is not moved again within this call.
        const auto point = read_point_text(pos);
        if (!point || std::none_of(source_ends.begin(), source_ends.end(),
                                   [&](const Point& end) { return within(*point, end, 0.005); })) {
            continue;
        }
        pos.set_text(policy_format_coordinate(point->first + shift.first, 2) + " " +
                     policy_format_coordinate(point->second + shift.second, 2));
    }
}

// Finds the source label to swap for the generated one in three steps: by the number in the
// matched label id, then by the smallest distance when several labels remain, and last through
// replace_first when at most one is left. A step that recognises the situation but cannot decide
// returns without touching the feature.
void replace_changed_source_label(const Element& feature, const Element& generated,
                                  const std::vector<Element>& source_labels,
                                  std::string_view source_pg_id, std::string_view matched_label_id,
                                  const kal::Value& source_label_positions,
                                  const ReplaceDirectChild& replace_first) {
    // Stays empty when the generated feature has no etykieta; the first two ways of replacing then
    // change nothing.
    std::optional<Element> replacement;
    for (const auto& child : generated.element_children()) {
        if (child.local_name() == "etykieta") {
            replacement = child;
            break;
        }
    }
    // A source_pg_id of "PG1" gives "PG1/label/", and a matched id of "PG1/label/2" then selects
    // source_labels[2], counted from zero. The prefix stays empty without an id, and the test
    // below rejects it, because an empty prefix would match any text.
    const std::string prefix =
        source_pg_id.empty() ? std::string() : std::string(source_pg_id) + "/label/";

    if (!prefix.empty() && matched_label_id.substr(0, prefix.size()) == prefix) {
        const std::string_view rest = matched_label_id.substr(prefix.size());
        const bool digits =
            !rest.empty() && rest.find_first_not_of("0123456789") == std::string_view::npos;
        // The largest value stands for "no index": it fails the size test below whenever the
        // suffix is empty, not purely digits or too long.
        std::size_t index = std::numeric_limits<std::size_t>::max();
        // At most nine digits, so no more than 999999999, which fits even a 32-bit unsigned long;
        // std::stoul therefore cannot throw here.
        if (digits && rest.size() < 10) {
            index = static_cast<std::size_t>(std::stoul(std::string(rest)));
        }
        // The index counts in the list as passed in, not among the labels still present, so an
        // earlier replacement does not shift it. A label that has left the feature is not replaced
        // again.
        if (index < source_labels.size() && is_child_of(source_labels[index], feature) &&
            replacement) {
            put_in_place_of(source_labels[index], *replacement);
        }
        // Returns even when nothing was replaced, because the id names this presentation and
        // falling back to distance could hit a different label.
        return;
    }
    // An id that does not start with this presentation's prefix gives no ground for changing a
    // label here.
    if (!matched_label_id.empty()) {
        return;
    }

    std::vector<Element> remaining;
    for (const auto& label : source_labels) {
        if (is_child_of(label, feature)) {
            remaining.push_back(label);
        }
    }
    // Several labels remain, none was matched, and the map has positions under this presentation's
    // prefix: the label is then left alone instead of guessed by distance. The rfind call with
    // position 0 tests whether the key starts with the prefix.
    if (remaining.size() > 1 && !prefix.empty() && source_label_positions.is_map()) {
        for (const auto& key : source_label_positions.keys()) {
            if (key.rfind(prefix, 0) == 0) {
                return;
            }
        }
    }
    if (remaining.size() >= 2) {
        const auto wanted = replacement ? label_position(*replacement) : std::nullopt;
        if (!wanted) {
            return;
        }
        std::optional<Element> chosen;
        double best = 0.0;
        for (const auto& label : remaining) {
            const auto position = label_position(label);
            if (!position) {
                continue;
            }
            const double distance =
                std::hypot(position->first - wanted->first, position->second - wanted->second);
            // The strict comparison keeps the earlier label on a tie. For a wanted point (0, 0),
            // labels at (3, 4) and (6, 8) lie 5 and 10 away, and the first is chosen.
            if (!chosen || distance < best) {
                chosen = label;
                best = distance;
            }
        }
        // Empty when none of the remaining labels has a position that reads; the feature then
        // stays as it is.
        if (chosen) {
            put_in_place_of(*chosen, *replacement);
        }
        return;
    }
    // With one label or none there is nothing to choose between, so the caller's function gets
    // both features and the element name.
    replace_first(feature, generated, "etykieta");
}

// Reduces the geometria children to one for the listed codes. The first whose content is of an
// area kind is kept, or simply the first when there is none. A feature with fewer than two is not
// touched.
void drop_stale_derived_presentation_geometry(const Element& feature, const GMLObject& obj) {
    std::string code = obj.gml_code;
    // Cuts the code at its first parenthesis and then strips it, so "X (2)" is looked up as "X".
    if (const auto paren = code.find('('); paren != std::string::npos) {
        code = code.substr(0, paren);
    }
    code = kal::text::py_strip(code);
    if (DERIVED_PRESENTATION_GEOMETRY_CODES().count(code) == 0) {
        return;
    }
    // Collected before any removal, so the child list is not changed while it is being walked and
    // the indexes used below stay valid.
    std::vector<Element> geometries;
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == "geometria") {
            geometries.push_back(child);
        }
    }
    if (geometries.size() < 2) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        // The kind is the name of the first element inside geometria; an empty geometria gets an
        // empty kind.
        const auto inner = geometries[i].element_children();
        const std::string kind = inner.empty() ? std::string() : inner.front().local_name();
        if (AREA_GEOMETRY_KINDS().count(kind) != 0) {
            kept = i;
            break;
        }
    }
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        if (i != kept) {
            kal::xml::remove(geometries[i]);
        }
    }
}

} // namespace kal::sketchboard::schema_writer::shared
