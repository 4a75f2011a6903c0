// Relation elements (a child whose only content is an XLink reference), the
// collection of an object's references under its keys, and the reading of a
// relation in the object's source snapshot, on which the rule rests that a
// new version keeps a relation the register itself left empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

// Searching backwards from position 0 lets rfind match only at the very start, so a prefix found
// later in the text does not count.
bool starts_with(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

/// The root of the parsed source snapshot, or nothing when the object has
/// none or it does not parse.  The snapshot travels on the object from
/// outside, so it is read with the hardened parser.
std::optional<kal::xml::Document> parsed_snapshot(const GMLObject& obj) {
    const kal::Value* snapshot = attribute(obj, source_feature_xml_attr());
    // A missing snapshot and an empty one both end as nothing, which source_relation_state passes
    // on as a null value, kept apart from "absent".
    if (!snapshot || !kal::py::truthy(*snapshot)) {
        return std::nullopt;
    }
    return parse_stored_xml(kal::py::py_str(*snapshot));
}

} // namespace

std::string normalize_xlink_href(const kal::Value& value) {
    const std::string text = pick_first_non_empty({value});
    if (text.empty()) {
        return "";
    }
    // The comparison is case-sensitive and anything unmatched is taken for a local id: "abc_1"
    // becomes "#abc_1", while "urn:x" stays as it is.
    for (const char* absolute : {"#", "http://", "https://", "urn:"}) {
        if (starts_with(text, absolute)) {
            return text;
        }
    }
    return "#" + text;
}

Element append_xlink_relation(const Element& feature, std::string_view ns_prefix,
                              std::string_view tag, const kal::Value& href_value,
                              bool strip_fragment_prefix) {
    // The child is attached before the reference is looked at, so an empty reference still leaves
    // a bare element in the feature. keep_source_empty_relation relies on this.
    const Element relation = kal::xml::make_child(feature, ns(ns_prefix, tag));
    std::string href = normalize_xlink_href(href_value);
    if (strip_fragment_prefix && starts_with(href, "#")) {
        href.erase(0, 1);
    }
    if (!href.empty()) {
        relation.set(ns("xlink", "href"), href);
        relation.set(ns("xlink", "type"), "simple");
    }
    return relation;
}

std::vector<std::string> resolve_relation_list(const GMLObject& obj,
                                               const std::vector<std::string>& field_names) {
    namespace rf = kal::host::register_features;
    // Values of all keys are gathered in the order of field_names and resolved in one call, so a
    // reference repeated under two keys is dropped the second time.
    kal::ValueList values;
    for (const auto& name : field_names) {
        const auto value = obj.value_of(name, rf::Fallback::IfAbsentNullOrEmptyText);
        if (!value) {
            continue;
        }
        if (value->is_sequence()) {
            // An empty list is a value: it does not fall back and adds nothing.
            for (const auto& member : value->elements()) {
                values.push_back(member);
            }
        } else if (!kal::py::is_null_or_empty_text(*value)) {
            values.push_back(*value);
        }
    }
    return resolve_export_hrefs(kal::Value::list(std::move(values)));
}

std::string resolve_relation_href(const GMLObject& obj,
                                  const std::vector<std::string>& field_names) {
    // The whole list is resolved first, so a key whose values all resolve to nothing gives way to
    // the next key.
    const auto hrefs = resolve_relation_list(obj, field_names);
    return hrefs.empty() ? std::string() : hrefs.front();
}

std::string first_exported_href_for_type(const std::string& object_type) {
    const auto* ids = export_state().export_gml_ids_by_type.find(object_type);
    // The second test guards front(), which is undefined on an empty list.
    if (!ids || ids->empty()) {
        return "";
    }
    return "#" + ids->front();
}

std::vector<std::string> exported_hrefs_for_type(const std::string& object_type,
                                                 std::optional<std::int64_t> limit) {
    std::vector<std::string> hrefs;
    const auto* ids = export_state().export_gml_ids_by_type.find(object_type);
    if (!ids) {
        return hrefs;
    }
    for (const auto& id : *ids) {
        // The limit is tested before each append: with three ids a limit of 2 gives the first two,
        // and a limit of 0 gives none.
        if (limit && static_cast<std::int64_t>(hrefs.size()) >= *limit) {
            break;
        }
        hrefs.push_back("#" + id);
    }
    return hrefs;
}

void require_relation_href(const GMLObject& obj, const std::string& relation_name,
                           const std::string& target_type) {
    // There is no check here, so a caller must first establish that the relation is missing.
    throw kal::ValueError("EGIB: " + obj.object_type + " (" + egib_obj_label(obj) +
                          ") nie ma relacji " + relation_name + " do " + target_type +
                          ". Uzupelnij powiazanie budynku przed eksportem.");
}

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

// The result has four forms: null without a readable snapshot, "filled", an integer count of empty
// elements, or "absent". Callers must test the type before reading it, as
// keep_source_empty_relation does.
kal::Value source_relation_state(const GMLObject& obj, const std::string& relation_name) {
    const auto document = parsed_snapshot(obj);
    if (!document) {
        return {};
    }
    const std::string href_name = ns("xlink", "href");
    std::int64_t empty_count = 0;
    for (const auto& child : document->root().element_children()) {
        // Only direct children of the root are compared, and by local name, so the snapshot's
        // namespace prefix does not matter.
        if (child.local_name() != relation_name) {
            continue;
        }
        // A missing xlink:href and one holding only blanks both count as empty.
        const std::string href = kal::text::py_strip(child.get(href_name).value_or(""));
        if (!href.empty()) {
            // One filled element decides for the whole relation, even after empty ones were
            // counted.
            return kal::Value("filled");
        }
        ++empty_count;
    }
    if (empty_count > 0) {
        return kal::Value(empty_count);
    }
    return kal::Value("absent");
}

} // namespace kal::sketchboard::schema_writer::shared

namespace kal::sketchboard::schema_writer::detail {

bool keep_source_empty_relation(const GMLObject& obj, const Element& feature,
                                std::string_view ns_prefix, const std::string& relation_name) {
    const kal::Value state = source_relation_state(obj, relation_name);
    if (state.is_none() || (state.is_str() && state.as_str() == "filled")) {
        return false;
    }
    std::string detail_word = "nie wystepuje";
    if (state.is_int()) {
        // As many bare elements are written as the source had: a state of 2 appends two. For
        // "absent" the loop is skipped and the feature stays unchanged.
        for (std::int64_t i = 0; i < state.as_int(); ++i) {
            append_xlink_relation(feature, ns_prefix, relation_name, kal::Value(""));
        }
        detail_word = "jest pusta";
    }
    add_source_defect(obj.object_type + " " + egib_obj_label(obj) + ": w pliku z zasobu relacja " +
                      relation_name + " " + detail_word +
                      ". Nowa wersja zachowuje ja tak jak w zasobie - zglos to do PODGiK.");
    // True covers both the empty and the absent case, so it does not mean that an element was
    // appended.
    return true;
}

} // namespace kal::sketchboard::schema_writer::detail
