// The children of features, read once for many evaluations.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conformance/formula_evaluator/formula_evaluator.hpp"

namespace kal::conformance::formula_evaluator {

// Keeps the children of many features in one flat list and finds a feature's part of it through a
// hash table with linear probing. Adding a feature looks up its slot, reads the children on first
// sight and records their index range; a table then keeps one range per feature and scans it for a
// property. The slot array must be grown before a lookup, because the probe relies on a non-empty
// array with a free slot to stop at.
FeatureChildren::Slot& FeatureChildren::slot(const kal::xml::Element& feature) noexcept {
    const std::size_t mask = m_slots.size() - 1;
    // Node addresses differ in their upper bits; mix them into the lower.
    const std::size_t key = feature.hash();
    std::size_t at = (key ^ (key >> 17) ^ (key >> 31)) & mask;
    while (m_slots[at].feature && !(*m_slots[at].feature == feature)) {
        at = (at + 1) & mask;
    }
    return m_slots[at];
}

std::pair<std::size_t, std::size_t> FeatureChildren::add(const kal::xml::Element& feature) {
    // Grows before the lookup, so the reference taken below stays valid. The first add makes 64
    // slots; the 33rd feature gives 66 > 64 and doubles them to 128.
    if (2 * (m_used + 1) > m_slots.size()) {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * m_slots.size()));
        old.swap(m_slots);
        for (Slot& entry : old) {
            if (entry.feature) {
                const kal::xml::Element key = *entry.feature;
                // Positions depend on the array size, so each entry is placed anew.
                slot(key) = std::move(entry);
            }
        }
    }
    Slot& entry = slot(feature);
    if (entry.feature) {
        return {entry.first, entry.last};
    }
    // Ranges are indices, not pointers, since the list may move in memory as it grows.
    const std::size_t first = m_children.size();
    feature.each_element_child([&](const kal::xml::Element& child) {
        m_children.push_back(Child{child.local_name_view(), child.namespace_uri_view(), child});
        return true;
    });
    entry = Slot{feature, first, m_children.size()};
    ++m_used;
    return {first, m_children.size()};
}

FeatureTable::FeatureTable(std::vector<kal::xml::Element> features, NsMap ns,
                           std::shared_ptr<FeatureChildren> store)
    : m_features(std::move(features)), m_ns(std::move(ns)),
      m_store(store ? std::move(store) : std::make_shared<FeatureChildren>()) {
    const auto register_ns = m_ns.find("obj");
    if (register_ns != m_ns.end()) {
        m_register_uri = register_ns->second;
    }
    m_ranges.reserve(m_features.size());
    // Ranges are stored in feature order, so one index serves both vectors.
    for (const auto& feature : m_features) {
        m_ranges.push_back(m_store->add(feature));
    }
}

std::optional<kal::xml::Element> FeatureTable::property(std::size_t index,
                                                        std::string_view name) const {
    const auto [first, last] = m_ranges.at(index);
    const auto& children = m_store->children();
    const FeatureChildren::Child* by_local_name = nullptr;
    for (std::size_t i = first; i < last; ++i) {
        const auto& child = children[i];
        if (child.local_name != name) {
            continue;
        }
        // A register match ends the scan at once, even when a fallback was seen earlier.
        if (m_register_uri && child.namespace_uri == *m_register_uri) {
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
