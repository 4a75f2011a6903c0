#pragma once

// Shared among ledger_schema_outline's own sources only: the scan of a base
// GML file for the registers it holds, fed in bounded blocks, the reading
// of a file in blocks (replaceable in tests) and the register cache.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sys/fs.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"

namespace kal::operat::ledger_schema_outline::detail {

/// The size of the blocks base GML files are read in.
inline constexpr std::size_t SCAN_BLOCK_BYTES = std::size_t{1} << 20;

/// The registers of the opening tags matching
/// "<[A-Za-z0-9]+:(EGB|OT|GES)_[A-Za-z]" in a byte stream fed block by
/// block: a tag cut by the end of a block is carried (shortened to what the
/// pattern still needs) and tested against the pattern with the next block,
/// so the result is that of one scan of the whole stream.
class RegisterScan {
public:
    void feed(std::string_view block);
    /// Every register found: the rest of the stream cannot change the result.
    bool complete() const noexcept { return m_found == 7u; }
    /// The registers met, in canonical order.
    std::vector<std::string> registers() const;

private:
    std::string m_carry;
    unsigned m_found = 0;
};

/// Reads the file at `path` in blocks of at most SCAN_BLOCK_BYTES, in order;
/// stops when `consume` returns false.  Throws kal::OsError and its kinds.
using BlockReader = std::function<void(const std::string& path,
                                       const std::function<bool(std::string_view)>& consume)>;
void read_blocks(const std::string& path, const std::function<bool(std::string_view)>& consume);
/// Replaces the reader (tests: a read failing midway); an empty one restores it.
void set_block_reader_for_tests(BlockReader reader);

/// The cache key of a file version: its path key in the normal form of the
/// Windows rules, its size and its modification time.
BazyCacheKey bazy_cache_key(const std::string& path, const kal::fs::FileStat& stat);
/// A copy of the registers remembered under the key, if any.
std::optional<std::vector<std::string>> cached_bazy(const BazyCacheKey& key);
/// Remembers the registers of a file version; an entry stored is never changed.
void store_bazy(const BazyCacheKey& key, const std::vector<std::string>& registers);

} // namespace kal::operat::ledger_schema_outline::detail
