/*
 * Gives the audit its basic reads on an XML tree: local names, stripped text, values looked up by
 * a table of names, feature elements and their gml:id. The lookups take names from
 * node_local_name() and values from text_of(), so they treat nameless nodes and blank text alike.
 * A missing or blank value comes back as an empty string, and callers cannot tell the two apart.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"

namespace kal::conformance::lineage_audit::detail {

std::string local_name(std::string_view tag) {
    return kal::xml::local_name_after_brace_and_colon(tag);
}

std::string node_local_name(const kal::xml::Element& node) {
    // Comments and processing instructions have no name; they must never
    // match a name of any table.
    return node.is_element() ? local_name(node.tag()) : std::string();
}

std::string text(std::string_view value) {
    return value.empty() ? std::string() : kal::text::py_strip(value);
}

std::string text_of(const std::optional<std::string>& value) {
    return value ? text(std::string_view(*value)) : std::string();
}

bool name_in(std::string_view name, NameSpan names) {
    // An empty name is refused before the search, so a nameless node could not match even if the
    // table held an empty entry.
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

std::string first_descendant_text(const kal::xml::Element& element, NameSpan names) {
    for (const auto& node : element.iter()) {
        if (!name_in(node_local_name(node), names)) {
            continue;
        }
        // An empty occurrence is passed over: a later one may still hold text.
        auto value = text_of(node.text());
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

std::string direct_child_text(const kal::xml::Element& element, NameSpan names) {
    for (const auto& child : element.element_children()) {
        if (name_in(node_local_name(child), names)) {
            // The first matching child decides, also when it is empty.
            return text_of(child.text());
        }
    }
    return {};
}

std::vector<kal::xml::Element> feature_members(const kal::xml::Element& root) {
    std::vector<kal::xml::Element> features;
    if (!root.is_element()) {
        return features;
    }
    for (const auto& node : root.iter()) {
        const auto name = node_local_name(node);
        bool container = name == "featureMember";
        // The name "member" alone is not enough: under a parent other than these two it adds
        // nothing.
        if (!container && name == "member") {
            const auto parent = node.parent();
            if (parent) {
                const auto parent_name = node_local_name(*parent);
                container = parent_name == "FeatureCollection" || parent_name == "featureMembers";
            }
        }
        if (container) {
            const auto children = node.element_children();
            // Adds the children and leaves the wrapper out; one wrapper may hold several features.
            features.insert(features.end(), children.begin(), children.end());
        }
    }
    return features;
}

std::string gml_id(const kal::xml::Element& feature) {
    if (!feature.is_element()) {
        return {};
    }
    // Names are tried in table order, and a blank attribute does not end the search.
    for (const auto name : GML_ID_NAMES) {
        auto value = text_of(feature.get(name));
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

} // namespace kal::conformance::lineage_audit::detail
