#pragma once

// Private to drawing_loader (its sources and tests): the source text packed
// block by block once read (packed_text.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// The text of a document being read, packed a block at a time once the
/// reading has passed it.  The features' texts stand in it as pieces of its
/// span(); a packed block's bytes are let go, and append() reads them from
/// the packed copy from then on.  Packing changes the text, so it is done
/// while no other thread reads it (the reading thread, or after the threads
/// of a reading in stretches have ended); reading is safe on several
/// threads once the packing is over.
class PackedText final : public TextSource {
public:
    explicit PackedText(std::string text);
    ~PackedText() override;

    std::string_view span() const noexcept override { return m_text; }
    void append(std::string& out, std::size_t offset, std::size_t size) const override;
    std::size_t size() const noexcept { return m_text.size(); }
    /// The bytes [offset, offset + size), wherever they are.
    std::string substr(std::size_t offset, std::size_t size) const;
    /// The text as it stands while nothing of it is packed.
    const std::string& whole() const noexcept { return m_text; }
    bool packed() const noexcept { return m_packed_end > 0; }

    /// Packs every whole block that ends at or before `offset`, when the
    /// text is at least threshold() long (as it was at construction).
    void pack_below(std::size_t offset);
    /// Packs the rest of the text, likewise.
    void pack_all();
    /// The bytes the packed blocks take.
    std::size_t packed_bytes() const noexcept { return m_packed_bytes; }

    /// Texts at least this long are packed (shorter ones stay as they are,
    /// which costs nothing to read).
    static std::size_t& threshold() noexcept;
    /// The bytes of a block (a whole number of pages; read at construction).
    static std::size_t& block_bytes() noexcept;

private:
    std::string m_text;
    std::size_t m_block;
    bool m_packs;
    /// Where in the text the first page boundary after its start lies: the
    /// first block ends one block after it, the others are whole pages.
    std::size_t m_first_end;
    std::vector<std::string> m_blocks;
    /// Everything below it is packed.
    std::size_t m_packed_end = 0;
    std::size_t m_packed_bytes = 0;
    /// Set when a block could not be packed: the rest stays as it is.
    bool m_stopped = false;
    /// The pages given back so far, from m_released_begin on.
    std::size_t m_released_begin = 0;
    std::size_t m_released_end = 0;
    std::uint64_t m_id;

    std::size_t block_begin(std::size_t index) const noexcept;
    std::size_t block_end(std::size_t index) const noexcept;
    std::size_t block_of(std::size_t offset) const noexcept;
    void pack_block();
    const std::string& unpacked(std::size_t index) const;
};

} // namespace kal::sketchboard::drawing_loader::detail
