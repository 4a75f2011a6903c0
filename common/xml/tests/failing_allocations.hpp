#pragma once

// A test hook of lack of memory that runs under the sanitizers too (which
// cannot run under an address-space limit): libxml2's allocations of a size
// on fail while it is alive, as they fail when memory runs out.

#include <cstddef>
#include <cstdlib>

#include <libxml/xmlmemory.h>

namespace kal::xml::testing {

/// libxml2's allocations fail from a size on while alive.
class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t from) {
        xmlMemGet(&m_free, &m_malloc, &m_realloc, &m_strdup);
        s_from = from;
        xmlMemSetup(m_free, bounded_malloc, bounded_realloc, m_strdup);
    }
    ~FailingAllocations() { xmlMemSetup(m_free, m_malloc, m_realloc, m_strdup); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    FailingAllocations(FailingAllocations&&) = delete;
    FailingAllocations& operator=(FailingAllocations&&) = delete;

private:
    static void* bounded_malloc(std::size_t size) {
        return size >= s_from ? nullptr : std::malloc(size);
    }
    static void* bounded_realloc(void* block, std::size_t size) {
        return size >= s_from ? nullptr : std::realloc(block, size);
    }
    static inline std::size_t s_from = 0;
    xmlFreeFunc m_free = nullptr;
    xmlMallocFunc m_malloc = nullptr;
    xmlReallocFunc m_realloc = nullptr;
    xmlStrdupFunc m_strdup = nullptr;
};

} // namespace kal::xml::testing
