/*
 * Turns a weak reference to a tree's data back into a Document.
 */
#include "common/xml/tree_ref.hpp"

#include "common/xml/detail/internal.hpp"

namespace kal::xml {

WeakTree::WeakTree(const Element& node) : m_data(detail::Access::data(node)) {}

std::optional<Document> WeakTree::lock() const {
    // Holding the locked pointer keeps the data alive through the checks below.
    auto data = m_data.lock();
    if (!data || data->doc == nullptr) {
        return std::nullopt;
    }
    return detail::Access::document(std::move(data));
}

} // namespace kal::xml
