// The carry-forward merge of a feature version and its element helpers.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "sketchboard/legacy_transfer/detail/internal.hpp"
#include "sketchboard/legacy_transfer/legacy_transfer.hpp"

namespace kal::sketchboard::legacy_transfer {

namespace detail {

namespace {

// An absent text does not count as blank, since there is nothing to remove; an empty string does.
bool is_blank(const std::optional<std::string>& text) {
    return text && text::py_strip(*text).empty();
}

} // namespace

std::string local(const xml::Element& element) { return element.local_name(); }

std::vector<xml::Element> children(const xml::Element& element) {
    return element.element_children();
}

// The shared empty vector lets the method return a reference even for an unknown name. Other
// results live only as long as this Groups object.
const std::vector<xml::Element>& Groups::of(const std::string& name) const {
    static const std::vector<xml::Element> none;
    const auto found = members.find(name);
    return found == members.end() ? none : found->second;
}

// Grouping is by local name alone, so children that differ only in namespace fall into the same
// group.
Groups groups(const xml::Element& element) {
    Groups result;
    for (const auto& child : children(element)) {
        const std::string name = local(child);
        auto& members = result.members[name];
        // The lookup above creates an empty vector for a new name, so emptiness marks the first
        // occurrence.
        if (members.empty()) {
            result.names.push_back(name);
        }
        members.push_back(child);
    }
    return result;
}

std::string canonical(const xml::Element& element) {
    // Nodes are changed through const handles, so the cleaning has to work on a deep copy to leave
    // the compared feature untouched.
    const xml::Element copy = xml::deep_copy(element);
    for (const auto& node : copy.iter(xml::Nodes::elements)) {
        // The iteration also yields the root of the copy, whose own gml:id must survive; a changed
        // id on a direct child therefore counts as a difference.
        if (!(node == copy)) {
            node.remove_attribute(GML_ID);
        }
        if (is_blank(node.text())) {
            node.set_text(std::nullopt);
        }
        if (is_blank(node.tail())) {
            node.set_tail(std::nullopt);
        }
    }
    return xml::c14n_exclusive(copy, true);
}

// The first wersjaId in document order settles the result: when its text is blank the answer is ""
// and no later one is tried.
std::string version_id(const xml::Element& feature) {
    for (const auto& node : feature.iter(xml::Nodes::elements)) {
        if (local(node) == "wersjaId") {
            return text::py_strip(node.text_or_empty());
        }
    }
    return "";
}

} // namespace detail

namespace {

/// One child of the result before it is placed: the input child it copies,
/// whether that child is the source's, and whether a new geometry is to be
/// written in the source's number style.  The copy itself is made when the
/// result is assembled, so no input node ever enters the result.
struct OutputEntry {
    // The ordering templates insert_positions and order_like_schema read this field, so it must
    // stay the element's local name.
    std::string name;
    xml::Element element;
    bool from_source;
    std::optional<detail::NumberStyle> style;
};

void require_element(const xml::Element& element, const char* role) {
    if (!element.is_element()) {
        throw ValueError(std::string("Scalenie wersji obiektu wymaga elementu ") + role +
                         ", a otrzymano inny wezel XML");
    }
}

// The search starts at the children, so an href on the feature element itself is not listed.
SourceHrefs collect_source_hrefs(const xml::Element& source_feature) {
    SourceHrefs hrefs;
    std::set<std::string> seen;
    for (const auto& child : detail::children(source_feature)) {
        for (const auto& node : child.iter(xml::Nodes::elements)) {
            const auto href = node.get(XLINK_HREF);
            if (href && !href->empty() && seen.insert(*href).second) {
                hrefs.emplace_back(*href, *href);
            }
        }
    }
    return hrefs;
}

/// Only element, comment and PI nodes count as children, so an element that
/// holds at most text has none.
bool holds_only_text(const xml::Element& element) { return element.children().empty(); }

/// The result root: the source's name, attributes and in-scope namespaces.
xml::Element create_result(const xml::Element& source_feature) {
    const auto in_scope = source_feature.nsmap();
    xml::NsBindings bindings;
    // The source's own prefix goes first, so the result is written with it
    // even where two prefixes share the URI.
    const std::string own_prefix = source_feature.prefix();
    const auto own = in_scope.find(own_prefix);
    if (own != in_scope.end()) {
        bindings.emplace_back(own->first, own->second);
    }
    for (const auto& [prefix, uri] : in_scope) {
        if (prefix != own_prefix) {
            bindings.emplace_back(prefix, uri);
        }
    }
    const xml::Element result = xml::Document::create(source_feature.tag(), bindings).root();
    for (const auto& [name, value] : source_feature.attributes()) {
        result.set(name, value);
    }
    return result;
}

// Covers the copied child itself as well as its descendants. The callback's answer is written as
// given.
void rewrite_ids(const xml::Element& copy, const IdRewriter& id_rewriter) {
    for (const auto& node : copy.iter(xml::Nodes::elements)) {
        const auto id = node.get(GML_ID);
        if (id && !id->empty()) {
            node.set(GML_ID, id_rewriter(*id));
        }
    }
}

void resolve_hrefs(const xml::Element& copy, bool from_source, const SourceHrefs& source_hrefs,
                   const HrefResolver& href_resolver) {
    for (const auto& node : copy.iter(xml::Nodes::elements)) {
        const auto href = node.get(XLINK_HREF);
        if (!href || href->empty()) {
            continue;
        }
        const std::string answer = href_resolver(*href, from_source, source_hrefs);
        if (!answer.empty() && answer != *href) {
            node.set(XLINK_HREF, answer);
        }
    }
}

} // namespace

// The merge first settles the set of forced names, then lists output entries in source order, adds
// forced groups the source lacks, sorts the list and only then copies nodes into the result. A
// name outside the forced set is always served from the source.
xml::Element merge_new_version(const xml::Element& source_feature,
                               const xml::Element& baseline_feature,
                               const xml::Element& new_feature, const MergeOptions& options) {
    require_element(source_feature, "zrodlowego");
    require_element(baseline_feature, "bazowego");
    require_element(new_feature, "nowego");

    const detail::Groups new_groups = detail::groups(new_feature);
    const detail::Groups baseline_groups = detail::groups(baseline_feature);

    // This set grows in three steps: fixed and caller-given names here, changed groups next, and
    // schema-required additions last.
    std::set<std::string> forced(FORCED_FROM_NEW.begin(), FORCED_FROM_NEW.end());
    forced.insert(options.force_new.begin(), options.force_new.end());

    // A group that the user changed is one whose new and baseline members
    // differ, both having come from the same builder.
    std::vector<std::string> compared = new_groups.names;
    // Names found only in the baseline are groups the user deleted. They must be compared too, or
    // the source's copy would be carried forward.
    for (const auto& name : baseline_groups.names) {
        if (new_groups.members.count(name) == 0) {
            compared.push_back(name);
        }
    }
    for (const auto& name : compared) {
        if (forced.count(name) != 0) {
            continue;
        }
        const auto& new_members = new_groups.of(name);
        const auto& baseline_members = baseline_groups.of(name);
        // Unequal counts settle the matter and also keep the loop from indexing past the shorter
        // group. Members are compared by position, so swapping two differing members counts as a
        // change.
        bool differ = new_members.size() != baseline_members.size();
        for (std::size_t index = 0; !differ && index < new_members.size(); ++index) {
            differ =
                detail::canonical(new_members[index]) != detail::canonical(baseline_members[index]);
        }
        if (differ) {
            forced.insert(name);
        }
    }

    const detail::Groups source_groups = detail::groups(source_feature);
    std::set<std::string> schema_added;
    // Picks up groups that are equal in new and baseline but absent from the source. Without this
    // step they would be left out, although the schema requires them.
    for (const auto& name : detail::xsd_required_children(new_feature)) {
        if (source_groups.members.count(name) == 0 && !new_groups.of(name).empty() &&
            forced.count(name) == 0) {
            forced.insert(name);
            // Only names not forced before are recorded, so the later removal of link attributes
            // never touches a group that the user changed.
            schema_added.insert(name);
        }
    }

    const SourceHrefs source_hrefs = collect_source_hrefs(source_feature);

    std::vector<OutputEntry> output;
    std::set<std::string> placed;
    for (const auto& child : detail::children(source_feature)) {
        const std::string name = detail::local(child);
        if (forced.count(name) == 0) {
            output.push_back({name, child, true, std::nullopt});
            continue;
        }
        // With source children a, b, a and a forced, all new a members go in at the first a and
        // the second a is dropped.
        if (!placed.insert(name).second) {
            continue; // the new group stands where the source group began
        }
        std::optional<detail::NumberStyle> style;
        if (name == "geometria") {
            // The style is read from the first source geometry and given to every new member of
            // the group.
            style = detail::number_style(child);
        }
        // When the new feature has no such group, nothing is added, which is how a deletion
        // reaches the result.
        for (const auto& new_child : new_groups.of(name)) {
            output.push_back({name, new_child, false, style});
        }
    }

    std::vector<std::string> new_order;
    for (const auto& child : detail::children(new_feature)) {
        new_order.push_back(detail::local(child));
    }
    // Handles forced names that the source lacks. The list holds one entry per child, so the
    // placed set also stops a repeated name from being inserted twice.
    for (const auto& name : new_order) {
        if (forced.count(name) == 0 || !placed.insert(name).second) {
            continue;
        }
        // With new order a, b, c and output a, c, the name b gets index 1, right behind a. Groups
        // inserted earlier serve as anchors for later ones.
        auto position =
            static_cast<std::ptrdiff_t>(detail::insert_positions(output, name, new_order));
        for (const auto& new_child : new_groups.of(name)) {
            output.insert(output.begin() + position, {name, new_child, false, std::nullopt});
            // Moving on by one keeps several members of the group in document order.
            ++position;
        }
    }

    auto schema_order = detail::xsd_child_order(new_feature);
    const std::vector<std::string>& order =
        (schema_order && !schema_order->empty()) ? *schema_order : new_order;
    // With order a, b, c and entries c, z, a the result is a, c, z: the unknown z stays behind c.
    output = detail::order_like_schema(output, order);

    xml::Element result = create_result(source_feature);
    // The root took the source's gml:id along with its other attributes; it is replaced only when
    // the new feature has a non-empty one. The root's id does not pass through the id rewriter.
    const auto new_id = new_feature.get(GML_ID);
    if (new_id && !new_id->empty()) {
        result.set(GML_ID, *new_id);
    }

    for (const auto& entry : output) {
        const xml::Element copy = xml::import_copy(result, entry.element);
        // Each child is laid out by the writer of the result; the input's
        // whitespace between siblings stays behind.
        copy.set_tail(std::nullopt);
        if (entry.style) {
            detail::apply_number_style(copy, *entry.style);
        }
        if (schema_added.count(entry.name) != 0 && holds_only_text(copy)) {
            // A required child that the source lacked only fills the
            // schema's slot; a reference the builder put on it does not
            // stand for anything the register delivered.
            copy.remove_attribute(XLINK_HREF);
            copy.remove_attribute(XLINK_TYPE);
        }
        // Children from the new feature keep the ids they came with; only source copies are
        // rewritten.
        if (entry.from_source && options.id_rewriter) {
            rewrite_ids(copy, options.id_rewriter);
        }
        if (options.href_resolver) {
            resolve_hrefs(copy, entry.from_source, source_hrefs, options.href_resolver);
        }
    }

    // Has to run after the children are in place, because it searches the result. An identifier
    // group that is not forced comes from the source and can still end in the old version.
    refresh_version_identifier(result, source_feature, new_feature);
    return result;
}

bool refresh_version_identifier(const xml::Element& result, const xml::Element& source_feature,
                                const xml::Element& new_feature) {
    const std::string old_version = detail::version_id(source_feature);
    const std::string new_version = detail::version_id(new_feature);
    if (old_version.empty() || new_version.empty() || old_version == new_version) {
        return false;
    }
    for (const auto& child : detail::children(result)) {
        if (detail::local(child) != "identifier") {
            continue;
        }
        const std::string text = text::py_strip(child.text_or_empty());
        const std::string suffix = ":" + old_version;
        // The length test comes first because the subtraction is unsigned and would wrap for a
        // text shorter than the suffix.
        if (text.size() < suffix.size() ||
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return false;
        }
        // The colon is part of the match but is kept: for old version V1 and new version V2,
        // "a:b:V1" is cut to "a:b:" and becomes "a:b:V2".
        child.set_text(text.substr(0, text.size() - old_version.size()) + new_version);
        return true;
    }
    return false;
}

} // namespace kal::sketchboard::legacy_transfer
