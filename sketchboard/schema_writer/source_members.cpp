// Members written back from XML kept when the source register file was
// read: raw passthrough features of classes the exporter does not model,
// and snapshots of unchanged, supporting and historical objects.  The only
// edits are the two life-cycle end values of a historical object and the
// boundary-point references of a parcel.
//
// Stored texts travel on the objects and so come from outside: they go
// through the one hardened parser like every other XML of the system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

// The prefixes are resolved through namespace_of() and compared by URI, so the prefix a source
// file happens to use does not matter.
bool is_register_namespace(const std::string& uri) {
    for (const char* prefix : {"egb", "ot2021", "ges2021", "os"}) {
        if (namespace_of(prefix) == uri) {
            return true;
        }
    }
    return false;
}

// Removes every leading hash, not just one: "##a#b" becomes "a#b", and a text of hashes alone
// becomes empty, which callers treat as no reference.
std::string strip_leading_hashes(const std::string& text) {
    const auto first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

/// The href written for one boundary-point reference; "" when it is not set.
std::string reference_href(const kal::Value& reference) {
    if (!kal::py::truthy(reference)) {
        return "";
    }
    return strip_leading_hashes(kal::py::py_str(reference));
}

std::vector<kal::Value> reference_list(const kal::Value& value) {
    // An empty or otherwise false value means no references, which is different from the attribute
    // being absent: patch_supporting_parcel_point_refs() returns early only for the latter.
    if (!kal::py::truthy(value)) {
        return {};
    }
    if (value.is_sequence() || value.is_set()) {
        return value.elements();
    }
    // A single reference in place of the sequence is one reference, not a
    // sequence of its characters.
    return {value};
}

} // namespace

// None stays distinct from an empty string: it gives no text at all, while any other non-string
// value is converted to its string form.
std::optional<std::string> stored_text(const kal::Value& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    return value.is_str() ? value.as_str() : kal::py::py_str(value);
}

std::optional<Element> parse_stored_root(const kal::Value& value) {
    // An active store is asked first for an already parsed document. Without a store, or when it
    // has none for this value, the text is parsed here.
    if (StoredXmlStore* store = StoredXmlStore::active()) {
        if (auto document = store->take_parsed(value)) {
            return document->root();
        }
    }
    const auto text = stored_text(value);
    if (!text) {
        return std::nullopt;
    }
    auto document = parse_stored_xml(*text);
    if (!document) {
        return std::nullopt;
    }
    return document->root();
}

Element new_feature_member(const Element& feature) {
    const Element member = new_root_element("gml", "featureMember");
    // The tail is cleared on the element that append() returns, so that text which followed the
    // feature in its former place does not end up inside the new member.
    const Element placed = kal::xml::append(member, feature);
    placed.set_tail(std::nullopt);
    return member;
}

std::string gml_id_of(const Element& element) { return element.get(ns("gml", "id")).value_or(""); }

Element insert_keeping_layout(const Element& parent, std::size_t index, const Element& child) {
    // The new element takes the white space of the node it follows, so that
    // the member keeps the source's indentation.
    const auto children = parent.children();
    std::optional<std::string> layout;
    // At index 0 the preceding white space is the parent's own text; at index 2 it is the tail of
    // child 1. It has to be read before the insertion changes the neighbours.
    if (index == 0) {
        layout = parent.text();
    } else if (index <= children.size()) {
        layout = children[index - 1].tail();
    }
    const Element placed = kal::xml::insert(parent, index, child);
    // Only pure white space is copied. Real text before the insertion point would otherwise appear
    // twice in the output.
    if (layout && layout->find_first_not_of(" \t\r\n") == std::string::npos) {
        placed.set_tail(*layout);
    }
    return placed;
}

Element new_element_like(const Element& feature, const std::string& local) {
    // Made in the feature's own tree so that it takes the feature's prefix.
    const Element created =
        kal::xml::make_child(feature, "{" + feature.namespace_uri() + "}" + local);
    kal::xml::remove(created);
    return created;
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// The flag alone is not enough: without stored text there is nothing to write, and the object is
// not treated as passthrough.
bool is_raw_passthrough(const GMLObject& obj) {
    const kal::Value* flag = attribute(obj, "_raw_passthrough");
    if (!flag || !kal::py::truthy(*flag)) {
        return false;
    }
    const kal::Value* text = attribute(obj, "_raw_feature_xml");
    return text && kal::py::truthy(*text);
}

// Unlike build_source_snapshot_member(), which returns nothing for an unusable source, this raises
// an error for a feature outside the register's namespaces and so stops the export. A missing text
// is handed to the parser as an empty string.
Element build_raw_passthrough_member(const GMLObject& obj) {
    const kal::Value* value = attribute(obj, "_raw_feature_xml");
    const std::string text = value ? stored_text(*value).value_or("") : std::string();
    const kal::xml::Document document =
        kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
    const Element feature = document.root();
    if (!is_register_namespace(feature.namespace_uri())) {
        throw kal::ValueError("Obiekt " + egib_obj_label(obj) +
                              " przekazywany bez zmian z pliku zrodlowego nie jest obiektem "
                              "rejestru (element " +
                              feature.tag() + "); eksport zatrzymano.");
    }
    return new_feature_member(feature);
}

std::optional<Element> direct_child_local_name(const Element& elem, std::string_view name) {
    for (const auto& child : elem.element_children()) {
        if (child.local_name() == name) {
            return child;
        }
    }
    return std::nullopt;
}

void replace_source_lifecycle_value(const Element& feature, std::string_view name,
                                    std::string_view value) {
    const std::string uri = feature.namespace_uri();
    // Every existing element of this name goes first, so a repeated call leaves one value and not
    // two. An empty new value therefore means removal without replacement.
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == name) {
            kal::xml::remove(child);
        }
    }
    if (value.empty() || uri.empty()) {
        return;
    }
    // The position follows the last matching sibling. With startWersjaObiekt at index 2 and
    // koniecWersjaObiekt at 3, a new koniecObiekt goes to index 4, while a new koniecWersjaObiekt
    // goes to 3. With neither sibling present the element becomes the first child.
    const bool after_end_version = name == "koniecObiekt";
    std::size_t position = 0;
    const auto children = feature.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const std::string local = children[i].local_name();
        if (local == "startWersjaObiekt" || (after_end_version && local == "koniecWersjaObiekt")) {
            position = i + 1;
        }
    }
    const Element created = new_element_like(feature, std::string(name));
    created.set_text(value);
    insert_keeping_layout(feature, position, created);
}

void patch_supporting_parcel_point_refs(const Element& feature, const GMLObject& obj) {
    const kal::Value* refs_value = attribute(obj, "punkt_granicy_dzialki_refs");
    // An absent attribute leaves the source's references untouched. A present but empty one counts
    // as zero references, and existing ones are then removed further down.
    if (!refs_value || feature.namespace_uri().empty()) {
        return;
    }
    const std::vector<kal::Value> references = reference_list(*refs_value);
    const std::string href_name = ns("xlink", "href");

    std::vector<Element> referenced;
    // Elements without an xlink:href are left out of the count that decides between updating in
    // place and rebuilding.
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == "punktGranicyDzialki" &&
            !child.get(href_name).value_or("").empty()) {
            referenced.push_back(child);
        }
    }
    // With equal counts the references are paired by position, and only the href changes, so each
    // element keeps its place and its other attributes. Three elements and three references, the
    // second empty, leave two elements.
    if (referenced.size() == references.size()) {
        for (std::size_t i = 0; i < referenced.size(); ++i) {
            const std::string href = reference_href(references[i]);
            if (href.empty()) {
                // An empty xlink:href is no relation; the element goes.
                kal::xml::remove(referenced[i]);
            } else {
                referenced[i].set(href_name, href);
            }
        }
        return;
    }
    // With differing counts no pairing is possible, so all the elements go, including those
    // without an href, and the list is built anew.
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == "punktGranicyDzialki") {
            kal::xml::remove(child);
        }
    }
    // The position is taken after the removal, since indexes from before would have shifted. New
    // references go in front of the first lokalizacjaDzialki, or at the end when there is none.
    const auto children = feature.children();
    std::size_t position = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].local_name() == "lokalizacjaDzialki") {
            position = i;
            break;
        }
    }
    for (const auto& reference : references) {
        const std::string href = reference_href(reference);
        // A skipped reference does not advance the position. Each one written does, which keeps
        // the elements in the order of the list.
        if (href.empty()) {
            continue;
        }
        const Element created = new_element_like(feature, "punktGranicyDzialki");
        created.set(href_name, href);
        insert_keeping_layout(feature, position, created);
        ++position;
    }
}

} // namespace kal::sketchboard::schema_writer::shared

namespace kal::sketchboard::schema_writer::detail {

// Works from the outline alone, without building a member. The conditions must stay in step with
// build_source_snapshot_member(), or an object could be judged usable here and refused there.
bool source_snapshot_is_usable(const GMLObject& obj, const kal::Value& snapshot) {
    // The refusals of build_source_snapshot_member(); its edits of the tree
    // cannot fail.
    const auto outline = stored_xml_outline(snapshot);
    if (!outline || outline->root_local_name != obj.object_type) {
        return false;
    }
    // Identifiers conflict only when both are known; an empty one on either side is accepted.
    return outline->root_id.empty() || obj.gml_id.empty() || outline->root_id == obj.gml_id;
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

std::optional<Element> build_source_snapshot_member(const GMLObject& obj) {
    const std::string& change_type = obj.change_type;
    // Other change types get no member from the snapshot, because their source text no longer
    // stands for the object.
    if (change_type != "unchanged" && change_type != "supporting" && change_type != "historical") {
        return std::nullopt;
    }
    const kal::Value* snapshot = given_attribute(obj, source_feature_xml_attr());
    if (!snapshot) {
        return std::nullopt;
    }
    // Only a snapshot written as it stands can come wrapped from the store.
    const bool edited = change_type == "historical" || obj.object_type == "EGB_DzialkaEwidencyjna";
    // Historical objects and parcels bypass the ready member, since their tree is edited below.
    // This holds for unchanged parcels as well as supporting ones.
    if (StoredXmlStore* store = StoredXmlStore::active(); store && !edited) {
        // A ready member still has to pass the same checks of element name and identifier as a
        // freshly parsed feature. On a mismatch the function gives up and does not try the parsing
        // path.
        if (auto member = store->take_member(*snapshot)) {
            const Element feature = member->element_children().front();
            if (feature.local_name() != obj.object_type) {
                return std::nullopt;
            }
            const std::string source_id = gml_id_of(feature);
            if (!source_id.empty() && !obj.gml_id.empty() && source_id != obj.gml_id) {
                return std::nullopt;
            }
            return member;
        }
    }
    const auto feature = parse_stored_root(*snapshot);
    // The element name must equal the object's type, so a snapshot of another class is never
    // written under this object.
    if (!feature || feature->local_name() != obj.object_type) {
        return std::nullopt;
    }
    const std::string source_id = gml_id_of(*feature);
    if (!source_id.empty() && !obj.gml_id.empty() && source_id != obj.gml_id) {
        return std::nullopt;
    }
    if (change_type == "historical") {
        // The version end is written first because koniecObiekt is placed behind
        // koniecWersjaObiekt when that element exists. In reverse order the version end would be
        // inserted directly after startWersjaObiekt, without regard to this step.
        replace_source_lifecycle_value(*feature, "koniecWersjaObiekt", obj.koniec_wersja_obiekt);
        replace_source_lifecycle_value(*feature, "koniecObiekt", obj.koniec_obiekt);
    } else if (obj.object_type == "EGB_DzialkaEwidencyjna") {
        patch_supporting_parcel_point_refs(*feature, obj);
    }
    return new_feature_member(*feature);
}

} // namespace kal::sketchboard::schema_writer::shared
