// Which registers a document holds, and which templates exist.

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/xml/register_namespaces.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"

namespace kal::conformance::conformance_runner {

std::vector<std::string> ConformanceRunner::detect_all_types(const kal::xml::Element& root) {
    std::map<std::string, std::string> uri_types;
    for (const auto& [prefix, uri] : root.declarations()) {
        (void)prefix;
        if (const kal::xml::RegisterNamespace* found = kal::xml::register_of_namespace(uri)) {
            uri_types.emplace(uri, std::string(found->register_type));
        }
    }
    if (uri_types.empty()) {
        return {};
    }
    std::map<std::string, std::size_t> counts;
    const auto count = [&](const kal::xml::Element& element) {
        const auto found = uri_types.find(std::string(element.namespace_uri_view()));
        if (found != uri_types.end()) {
            ++counts[found->second];
        }
        return true;
    };
    root.each_element_child([&](const kal::xml::Element& child) {
        child.each_element_child(count);
        return true;
    });
    std::vector<std::string> types;
    if (!counts.empty()) {
        for (const auto& [type, number] : counts) {
            (void)number;
            types.push_back(type);
        }
        return types;
    }
    for (const auto& [uri, type] : uri_types) {
        (void)uri;
        if (std::find(types.begin(), types.end(), type) == types.end()) {
            types.push_back(type);
        }
    }
    std::sort(types.begin(), types.end());
    return types;
}

std::optional<ControlTemplate> ConformanceRunner::get_template(const std::string& gml_path) const {
    try {
        const auto bound = detail::bindings();
        const auto root = bound->parse_gml(gml_path);
        const std::string type = bound->detect_gml_type(root);
        if (type.empty()) {
            return std::nullopt;
        }
        const std::string path = bound->get_template_path(type);
        if (path.empty()) {
            return std::nullopt;
        }
        return bound->parse_template(path);
    } catch (const kal::Error&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::pair<std::string, ControlTemplate>> ConformanceRunner::list_templates() {
    ensure_loaded();
    const auto bound = detail::bindings();
    std::vector<std::pair<std::string, ControlTemplate>> templates;
    for (const char* type : {"BDOT500", "GESUT", "EGIB"}) {
        const std::string path = bound->get_template_path(type);
        if (path.empty()) {
            continue;
        }
        try {
            templates.emplace_back(type, bound->parse_template(path));
        } catch (const kal::Error&) {
            continue;
        } catch (const std::exception&) {
            continue;
        }
    }
    return templates;
}

} // namespace kal::conformance::conformance_runner
