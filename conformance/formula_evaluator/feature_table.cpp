// The children of the features of one class, read once for many evaluations.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conformance/formula_evaluator/formula_evaluator.hpp"

namespace kal::conformance::formula_evaluator {

FeatureTable::FeatureTable(std::vector<kal::xml::Element> features, NsMap ns)
    : m_features(std::move(features)), m_ns(std::move(ns)) {
    const auto register_ns = m_ns.find("obj");
    const bool has_register = register_ns != m_ns.end();
    const std::string_view register_uri = has_register ? std::string_view(register_ns->second) : std::string_view();
    m_starts.reserve(m_features.size() + 1);
    for (const auto& feature : m_features) {
        m_starts.push_back(m_children.size());
        feature.each_element_child([&](const kal::xml::Element& child) {
            m_children.push_back(
                Child{child.local_name_view(), child, has_register && child.namespace_uri_view() == register_uri});
            return true;
        });
    }
    m_starts.push_back(m_children.size());
}

std::optional<kal::xml::Element> FeatureTable::property(std::size_t index, std::string_view name) const {
    const Child* by_local_name = nullptr;
    for (std::size_t i = m_starts.at(index); i < m_starts[index + 1]; ++i) {
        const Child& child = m_children[i];
        if (child.local_name != name) {
            continue;
        }
        if (child.in_register) {
            return child.element;
        }
        if (by_local_name == nullptr) {
            by_local_name = &child;
        }
    }
    if (by_local_name != nullptr) {
        return by_local_name->element;
    }
    return std::nullopt;
}

} // namespace kal::conformance::formula_evaluator
