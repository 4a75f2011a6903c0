#pragma once

// A weak reference to a parsed tree: it does not keep the tree alive, and
// gives the tree back as a Document while some handle on it still lives.
// For a service that may be asked again about a file it has just read (a
// schema check right after the read) without holding large trees itself.

#include <memory>
#include <optional>

#include "common/xml/element.hpp"

namespace kal::xml {

class WeakTree {
public:
    WeakTree() = default;
    /// Refers to the tree that `node` belongs to.
    explicit WeakTree(const Element& node);

    /// The tree as a Document sharing it, or nothing once every handle on it
    /// (Elements and Documents) is gone.
    std::optional<Document> lock() const;

private:
    std::weak_ptr<detail::DocumentData> m_data;
};

} // namespace kal::xml
