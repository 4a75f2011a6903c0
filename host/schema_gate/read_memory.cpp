// The stand-in's memory of the file its parse_gml read last.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/xml/tree_ref.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {

// One remembered read: the path as given, the file's stamp and a weak handle on the tree, so
// recall has to allow for a tree that is gone.
struct ReadMemory::Entry {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    kal::xml::WeakTree tree;
};

namespace {

/// The size and modification time of a file; nothing when it cannot be read.
std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>>
stamp(const std::string& path) {
    // With an error code these calls report a file that cannot be examined instead of throwing.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    return std::make_pair(size, modified);
}

} // namespace

void ReadMemory::remember(const std::string& path, const kal::xml::Element& root) {
    const auto now = stamp(path);
    // Stays null when the file has no stamp, and storing it then drops the previous entry too.
    std::shared_ptr<const Entry> entry;
    if (now) {
        entry = std::make_shared<const Entry>(
            Entry{path, now->first, now->second, kal::xml::WeakTree(root)});
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_entry = std::move(entry);
}

std::optional<kal::xml::Document> ReadMemory::recall(const std::string& path) const {
    std::shared_ptr<const Entry> entry;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The entry is never changed once built, so a copied pointer is enough and the file system
        // is queried outside the lock.
        entry = m_entry;
    }
    // Paths are compared as text, so another spelling of the same file is not recognised.
    if (!entry || entry->path != path) {
        return std::nullopt;
    }
    const auto now = stamp(path);
    // A changed size or modification time means the remembered tree may no longer match the file.
    if (!now || now->first != entry->size || now->second != entry->modified) {
        return std::nullopt;
    }
    return entry->tree.lock();
}

} // namespace kal::host::schema_gate
