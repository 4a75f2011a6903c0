// The count of the register elements below a document's root.

#include "common/xml/register_census.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "common/xml/register_namespaces.hpp"

namespace kal::xml {

RegisterCensus register_census(const Element& root) {
    RegisterCensus census;
    // The register of each URI declared on the root, the URI kept as written.
    std::map<std::string, std::string_view, std::less<>> uri_types;
    for (const auto& [prefix, uri] : root.declarations()) {
        (void)prefix;
        if (const RegisterNamespace* found = register_of_namespace(uri)) {
            uri_types.emplace(uri, found->register_type);
        }
    }
    if (uri_types.empty()) {
        return census;
    }
    for (const RegisterNamespace& row : register_namespaces()) {
        const std::string_view type = row.register_type;
        const bool declared =
            std::any_of(uri_types.begin(), uri_types.end(),
                        [type](const auto& entry) { return entry.second == type; });
        if (declared) {
            census.declared.push_back(type);
        }
    }
    const auto counter = [&uri_types](std::map<std::string_view, std::size_t>& counts) {
        return [&uri_types, &counts](const Element& element) {
            const auto found = uri_types.find(element.namespace_uri_view());
            if (found != uri_types.end()) {
                ++counts[found->second];
            }
            return true;
        };
    };
    const auto count_grandchild = counter(census.grandchildren);
    const auto count_child = counter(census.children);
    root.each_element_child([&](const Element& child) {
        count_child(child);
        child.each_element_child(count_grandchild);
        return true;
    });
    return census;
}

} // namespace kal::xml
