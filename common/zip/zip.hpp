#pragma once

// Zip packages held in memory, over libzip: reading entries, replacing or
// adding some, and writing the package back to bytes.  Entries that were not
// replaced are carried over as they stand in the source (their compressed
// bytes are copied, never recompressed), so a package keeps every part the
// caller did not touch byte for byte.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kal::zip {

/// How far a part may inflate: at most `max_bytes`, and past `ratio_from`
/// bytes at most `max_ratio` times its compressed size.  A part beyond
/// either, by its declared size or by what it actually gives, is refused
/// before it fills the memory.  A package may hold at most `max_entries`
/// parts.
struct ReadLimits {
    std::uint64_t max_bytes = 64ULL << 20;
    std::uint64_t ratio_from = 1ULL << 20;
    std::uint64_t max_ratio = 200;
    std::uint64_t max_entries = 10000;
};

class Archive {
public:
    /// An empty package.
    Archive() = default;

    /// A package read from its bytes.  `name` only names it in messages.
    /// Throws ValueError ("Plik NAME nie jest poprawnym archiwum ZIP (…)")
    /// when the bytes are not a zip archive, and when the package holds more
    /// parts than `limits` allow or any part, read or not, cannot be read or
    /// inflates past them (every part is inflated once, into nothing, so
    /// that no part the caller never reads is carried into a saved package
    /// unchecked).
    static Archive from_bytes(std::string bytes, const std::string& name = {},
                              const ReadLimits& limits = {});

    /// The entry names in package order, added entries last.
    std::vector<std::string> names() const;
    /// Whether `name` is one of names().
    bool contains(std::string_view name) const;

    /// The entry's uncompressed bytes (a replaced entry gives its new bytes).
    /// Throws KeyError for a name the package lacks, ValueError when the
    /// entry cannot be read (damaged or encrypted) or inflates past `limits`
    /// (the message names the package, the part and the limit; nothing more
    /// is read).
    std::string read(std::string_view name, const ReadLimits& limits = {}) const;

    /// Replaces the entry, or adds it at the end when the package lacks it.
    void put(const std::string& name, std::string bytes);

    /// The whole package as bytes.  Unchanged entries keep their compressed
    /// bytes; a replaced entry keeps its modification time.  Throws ValueError
    /// when libzip cannot write the package.
    std::string save() const;

private:
    std::string m_source; // the bytes the package was read from; empty for a new package
    std::string m_name;
    std::vector<std::string> m_source_names;
    std::map<std::string, std::string, std::less<>> m_replaced;
    std::vector<std::string> m_added; // names not in the source, in the order of put()
};

} // namespace kal::zip
