// The XML routines shared by the rules and by the other validator modules.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "common/xml/register_namespaces.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::predicate_library {

struct SharedIndexScope::Index {
    kal::xml::Element root;
    // Keys view the names held by the tree itself.
    ElementsByName by_name;
};

namespace {
thread_local const SharedIndexScope::Index* g_shared_index = nullptr;
} // namespace

SharedIndexScope::SharedIndexScope(const kal::xml::Element& root)
    : m_index(std::make_unique<Index>(Index{root, {}})), m_previous(g_shared_index) {
    root.walk([&](const kal::xml::Element& node) {
        m_index->by_name[node.local_name_view()].push_back(node);
        return true;
    });
    g_shared_index = m_index.get();
}

SharedIndexScope::SharedIndexScope(const kal::xml::Element& root, ElementsByName by_name)
    : m_index(std::make_unique<Index>(Index{root, std::move(by_name)})),
      m_previous(g_shared_index) {
    g_shared_index = m_index.get();
}

SharedIndexScope::~SharedIndexScope() { g_shared_index = m_previous; }

} // namespace kal::conformance::predicate_library

namespace kal::conformance::predicate_library::detail {

namespace {

constexpr std::string_view GML_ID = "{http://www.opengis.net/gml/3.2}id";

// (lifecycle_tags)
constexpr std::array<std::string_view, 3> LIFECYCLE_TAGS = {"koniecObiekt", "koniecWersjaObiekt",
                                                            "koniecWersjiObiektu"};

bool is_lifecycle_tag(std::string_view local) {
    for (const auto name : LIFECYCLE_TAGS) {
        if (local == name) {
            return true;
        }
    }
    return false;
}

bool equals_lower(std::string_view text, std::string_view lower_ascii) {
    if (text.size() != lower_ascii.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower_ascii[i]) {
            return false;
        }
    }
    return true;
}

// A member wrapper: "featureMember" or "member" in any case.
bool is_member_wrapper(const kal::xml::Element& element) {
    const auto local = element.local_name_view();
    return equals_lower(local, "featuremember") || equals_lower(local, "member");
}

// The plural container whose children are features without wrappers of their own.
bool is_plural_container(const kal::xml::Element& element) {
    return equals_lower(element.local_name_view(), "featuremembers");
}

// Whether this one element is a lifecycle end that holds text.
bool is_lifecycle_end(const kal::xml::Element& node) {
    if (!node.is_element() || !is_lifecycle_tag(node.local_name_view())) {
        return false;
    }
    const auto text = node.text();
    return text && !kal::text::py_strip(*text).empty();
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The closure test of one element, given a test of "this element's subtree
// holds a lifecycle end".  The walk stops at the member wrapper, or at a
// feature that stands directly in a plural container.
template <class SubtreeHasEnd>
bool closed_by(const kal::xml::Element& start, SubtreeHasEnd&& subtree_has_end) {
    std::optional<kal::xml::Element> current = start;
    while (current) {
        if (subtree_has_end(*current)) {
            return true;
        }
        if (is_member_wrapper(*current)) {
            return false;
        }
        auto parent = current->parent();
        if (parent && is_plural_container(*parent)) {
            return false;
        }
        current = std::move(parent);
    }
    return false;
}

} // namespace

const std::vector<kal::xml::Element>* indexed_by_local_name(const kal::xml::Element& root,
                                                            std::string_view local) {
    if (g_shared_index == nullptr || !(g_shared_index->root == root)) {
        return nullptr;
    }
    static const std::vector<kal::xml::Element> none;
    const auto found = g_shared_index->by_name.find(local);
    return found == g_shared_index->by_name.end() ? &none : &found->second;
}

NamespaceMap build_ns(const kal::xml::Element& root) {
    NamespaceMap ns{{"gml", NS_GML}};
    // The namespaces in scope at the root: its own declarations first, then
    // those of its ancestors whose prefix it does not redeclare.
    std::vector<std::pair<std::string, std::string>> in_scope;
    std::unordered_set<std::string> prefixes;
    for (std::optional<kal::xml::Element> node = root; node; node = node->parent()) {
        for (const auto& [prefix, uri] : node->declarations()) {
            if (prefixes.insert(prefix).second) {
                in_scope.emplace_back(prefix, uri);
            }
        }
    }
    for (const auto& [prefix, uri] : in_scope) {
        if (uri.empty()) {
            continue;
        }
        if (const kal::xml::RegisterNamespace* found = kal::xml::register_of_namespace(uri)) {
            ns[std::string(found->prefix)] = uri;
        }
    }
    return ns;
}

std::optional<std::string> find_text(const kal::xml::Element& el, std::string_view tag,
                                     std::string_view ns_uri) {
    if (const auto child = el.first_child(ns_uri, tag)) {
        return child->text();
    }
    std::optional<std::string> found;
    bool seen = false;
    el.walk([&](const kal::xml::Element& node) {
        if (node.local_name_view() == tag) {
            found = node.text();
            seen = true;
            return false;
        }
        return true;
    });
    return seen ? found : std::nullopt;
}

std::string get_gml_id(const kal::xml::Element& el) {
    auto value = el.get(GML_ID);
    return value ? std::move(*value) : std::string("unknown");
}

bool has_lifecycle_end(const kal::xml::Element& node) {
    try {
        bool found = false;
        node.walk([&](const kal::xml::Element& element) {
            found = is_lifecycle_end(element);
            return !found;
        });
        return found;
    } catch (const kal::Error&) {
        // An element that cannot be walked counts as without a lifecycle end.
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool object_is_closed(const std::optional<kal::xml::Element>& el) {
    if (!el) {
        return false;
    }
    return closed_by(*el, [](const kal::xml::Element& node) { return has_lifecycle_end(node); });
}

std::vector<kal::xml::Element> find_objects_by_class(const kal::xml::Element& root,
                                                     const std::string& klasa,
                                                     const NamespaceMap& ns) {
    std::optional<std::string> uri;
    const auto entry = [&](const char* key) -> std::optional<std::string> {
        const auto found = ns.find(key);
        return found == ns.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    if (starts_with(klasa, "OT_")) {
        uri = entry("ot");
    } else if (starts_with(klasa, "GES_")) {
        uri = entry("ges");
    } else if (starts_with(klasa, "EGB_")) {
        uri = entry("egb");
    }

    // One walk (or the shared index) gathers both searches and the lifecycle
    // ends; the ancestors of each end are then marked once, so that the
    // closure test of a candidate never walks a subtree again.
    std::vector<kal::xml::Element> qualified;
    std::vector<kal::xml::Element> by_local;
    std::vector<kal::xml::Element> ends;
    if (const auto* indexed = indexed_by_local_name(root, klasa)) {
        for (const auto& node : *indexed) {
            if (uri && node.namespace_uri_view() == *uri && !(node == root)) {
                qualified.push_back(node);
            }
        }
        if (qualified.empty()) {
            by_local = *indexed;
        }
        for (const auto name : LIFECYCLE_TAGS) {
            for (const auto& node : *indexed_by_local_name(root, name)) {
                if (is_lifecycle_end(node)) {
                    ends.push_back(node);
                }
            }
        }
    } else {
        root.walk([&](const kal::xml::Element& node) {
            const auto local = node.local_name_view();
            if (local == klasa) {
                by_local.push_back(node);
                if (uri && node.namespace_uri_view() == *uri && !(node == root)) {
                    qualified.push_back(node);
                }
            }
            // Every lifecycle-end name begins with "koniec".
            if (!local.empty() && local.front() == 'k' && is_lifecycle_end(node)) {
                ends.push_back(node);
            }
            return true;
        });
    }
    auto& candidates = !qualified.empty() ? qualified : by_local;
    if (candidates.empty()) {
        return {};
    }

    std::unordered_set<kal::xml::Element> holds_end;
    for (const auto& end : ends) {
        for (std::optional<kal::xml::Element> node = end; node; node = node->parent()) {
            if (!holds_end.insert(*node).second) {
                break;
            }
            if (*node == root) {
                break;
            }
        }
    }
    // Above `root` (a subtree handed in instead of the document root) the
    // marks say nothing; those ancestors are tested directly, once each.
    std::unordered_map<kal::xml::Element, bool> above;
    const auto root_parent = root.parent();
    const auto subtree_has_end = [&](const kal::xml::Element& node) {
        if (holds_end.count(node) > 0) {
            return true;
        }
        if (!root_parent) {
            return false;
        }
        // Only an ancestor of `root` can lie outside the walked subtree.
        bool is_ancestor = false;
        for (auto up = root.parent(); up; up = up->parent()) {
            if (*up == node) {
                is_ancestor = true;
                break;
            }
        }
        if (!is_ancestor) {
            return false;
        }
        const auto memo = above.find(node);
        if (memo != above.end()) {
            return memo->second;
        }
        const bool result = has_lifecycle_end(node);
        above.emplace(node, result);
        return result;
    };

    std::vector<kal::xml::Element> active;
    active.reserve(candidates.size());
    for (auto& candidate : candidates) {
        if (!closed_by(candidate, subtree_has_end)) {
            active.push_back(std::move(candidate));
        }
    }
    return active;
}

std::string get_obj_ns(const std::string& klasa, const NamespaceMap& ns) {
    const auto entry = [&](const char* key, const char* fallback) {
        const auto found = ns.find(key);
        return found == ns.end() ? std::string(fallback) : found->second;
    };
    if (starts_with(klasa, "OT_")) {
        return entry("ot", NS_OT);
    }
    if (starts_with(klasa, "GES_")) {
        return entry("ges", NS_GES);
    }
    if (starts_with(klasa, "EGB_")) {
        return entry("egb", NS_EGB);
    }
    return {};
}

} // namespace kal::conformance::predicate_library::detail
