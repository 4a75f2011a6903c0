// The importer's lists of register objects and their generations.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

// Stamps lists of register objects with numbers from one process-wide atomic counter, so that a
// cache can compare a stored generation with the current one and notice a change. Construction and
// each completed change of the list take a fresh number, and copies do not inherit their source's.
// Changing an object through its pointer leaves the stamp as it was.
std::uint64_t next_generation() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

GmlObjectList::GmlObjectList() : m_generation(next_generation()) {}

GmlObjectList::GmlObjectList(std::vector<GMLObjectPtr> items)
    : m_items(std::move(items)), m_generation(next_generation()) {}

GmlObjectList::GmlObjectList(const GmlObjectList& other)
    : m_items(other.m_items), m_generation(next_generation()) {}

GmlObjectList::GmlObjectList(GmlObjectList&& other) noexcept
    : m_items(std::move(other.m_items)), m_generation(next_generation()) {
    // Leaves the source definitely empty and restamped, so a cache built on its former content no
    // longer matches.
    other.clear();
}

GmlObjectList& GmlObjectList::operator=(const GmlObjectList& other) {
    // Self-assignment changes nothing, so the generation stays and caches remain valid.
    if (this != &other) {
        m_items = other.m_items;
        m_generation = next_generation();
    }
    return *this;
}

GmlObjectList& GmlObjectList::operator=(GmlObjectList&& other) noexcept {
    if (this != &other) {
        m_items = std::move(other.m_items);
        m_generation = next_generation();
        other.clear();
    }
    return *this;
}

GmlObjectList& GmlObjectList::operator=(std::vector<GMLObjectPtr> items) {
    m_items = std::move(items);
    m_generation = next_generation();
    return *this;
}

GmlObjectList& GmlObjectList::operator=(std::initializer_list<GMLObjectPtr> items) {
    m_items.assign(items.begin(), items.end());
    m_generation = next_generation();
    return *this;
}

void GmlObjectList::push_back(GMLObjectPtr object) {
    m_items.push_back(std::move(object));
    m_generation = next_generation();
}

void GmlObjectList::set(size_type index, GMLObjectPtr object) {
    // Checked before any change, so a rejected index leaves items and generation alone; with 3
    // items, index 3 is refused.
    if (index >= m_items.size()) {
        throw kal::IndexError("indeks poza lista obiektow rejestru: " + std::to_string(index));
    }
    m_items[index] = std::move(object);
    m_generation = next_generation();
}

void GmlObjectList::clear() noexcept {
    m_items.clear();
    m_generation = next_generation();
}

} // namespace kal::sketchboard::feature_bridge
