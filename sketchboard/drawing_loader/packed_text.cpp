// The document's text packed a block at a time (zstd) once the reading has
// passed it, its pages given back to the system as each block is packed.

#include "sketchboard/drawing_loader/detail/packed_text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <zstd.h>

#include "common/core/errors.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

std::size_t page_bytes() noexcept {
    static const std::size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
    }();
    return bytes;
}

std::uint64_t next_id() noexcept {
    static std::atomic<std::uint64_t> ids{0};
    return ids.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct CompressDeleter {
    void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
};
struct DecompressDeleter {
    void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
};

/// The blocks a thread unpacked last, of whichever texts; a reading in
/// document order finds its block here nearly always.
struct UnpackedBlocks {
    struct Entry {
        std::uint64_t text = 0;
        std::size_t index = 0;
        std::string bytes;
    };
    std::array<Entry, 4> entries;
    std::size_t next = 0;
    std::unique_ptr<ZSTD_DCtx, DecompressDeleter> context;
};

/// What a thread packs with, let go once a text is wholly packed.
struct Packer {
    std::unique_ptr<ZSTD_CCtx, CompressDeleter> context;
    std::string scratch;
};

Packer& packer() {
    thread_local Packer packer;
    return packer;
}

UnpackedBlocks& unpacked_blocks() {
    thread_local UnpackedBlocks blocks;
    return blocks;
}

// Level 1: packing costs a few percent of the reading, and the text of a
// register file still comes to a tenth or less.
constexpr int kLevel = 1;

} // namespace

std::size_t& PackedText::threshold() noexcept {
    // Smaller files take little memory as they are, and their reading is
    // spared the packing.
    static std::size_t bytes = std::size_t{16} << 20;
    return bytes;
}

std::size_t& PackedText::block_bytes() noexcept {
    // A feature read out of order unpacks one block: small enough that
    // this costs little, large enough to pack well.
    static std::size_t bytes = std::size_t{128} << 10;
    return bytes;
}

PackedText::PackedText(std::string text) : m_text(std::move(text)), m_id(next_id()) {
    const std::size_t page = page_bytes();
    m_block = std::max(page, (block_bytes() + page - 1) / page * page);
    m_packs = m_text.size() >= threshold();
    const auto start = reinterpret_cast<std::uintptr_t>(m_text.data());
    m_first_end = (page - start % page) % page + m_block;
}

PackedText::~PackedText() {
    if (m_released_end > m_released_begin) {
        // The pages come back (empty) before the text's memory is freed.
        if (mprotect(m_text.data() + m_released_begin, m_released_end - m_released_begin,
                     PROT_READ | PROT_WRITE) != 0) {
            // Memory the allocator could not touch is never handed back to it.
            static_cast<void>(new std::string(std::move(m_text)));
        }
    }
}

std::size_t PackedText::block_begin(std::size_t index) const noexcept {
    return index == 0 ? 0 : block_end(index - 1);
}

std::size_t PackedText::block_end(std::size_t index) const noexcept {
    return std::min(m_text.size(), m_first_end + index * m_block);
}

std::size_t PackedText::block_of(std::size_t offset) const noexcept {
    return offset < m_first_end ? 0 : (offset - m_first_end) / m_block + 1;
}

void PackedText::pack_below(std::size_t offset) {
    offset = std::min(offset, m_text.size());
    while (m_packs && !m_stopped && m_packed_end < m_text.size() &&
           block_end(m_blocks.size()) <= offset) {
        pack_block();
    }
}

void PackedText::pack_all() {
    pack_below(m_text.size());
    packer() = Packer();
}

void PackedText::pack_block() {
    const std::size_t begin = m_packed_end;
    const std::size_t end = block_end(m_blocks.size());
    auto& [context, scratch] = packer();
    if (!context) {
        context.reset(ZSTD_createCCtx());
    }
    // A block that cannot be packed leaves the rest as it is: reading it
    // costs memory, not bytes.
    if (!context) {
        m_stopped = true;
        return;
    }
    scratch.resize(ZSTD_compressBound(end - begin));
    const std::size_t made = ZSTD_compressCCtx(context.get(), scratch.data(), scratch.size(),
                                               m_text.data() + begin, end - begin, kLevel);
    if (ZSTD_isError(made) != 0) {
        m_stopped = true;
        return;
    }
    m_blocks.emplace_back(scratch.data(), made);
    m_packed_bytes += made;
    m_packed_end = end;
    // The block's whole pages go back to the system; touched again they
    // fault instead of reading zeros.
    const std::size_t page = page_bytes();
    const auto base = reinterpret_cast<std::uintptr_t>(m_text.data());
    const std::size_t from = (base + begin + page - 1) / page * page - base;
    const std::size_t to = (base + end) / page * page - base;
    if (to <= from || madvise(m_text.data() + from, to - from, MADV_DONTNEED) != 0) {
        return;
    }
    static_cast<void>(mprotect(m_text.data() + from, to - from, PROT_NONE));
    if (m_released_end == m_released_begin) {
        m_released_begin = from;
    }
    m_released_end = to;
}

const std::string& PackedText::unpacked(std::size_t index) const {
    UnpackedBlocks& blocks = unpacked_blocks();
    for (const UnpackedBlocks::Entry& entry : blocks.entries) {
        if (entry.text == m_id && entry.index == index) {
            return entry.bytes;
        }
    }
    if (!blocks.context) {
        blocks.context.reset(ZSTD_createDCtx());
        if (!blocks.context) {
            throw std::bad_alloc();
        }
    }
    UnpackedBlocks::Entry& entry = blocks.entries[blocks.next];
    blocks.next = (blocks.next + 1) % blocks.entries.size();
    const std::size_t begin = block_begin(index);
    entry.text = 0;
    entry.bytes.resize(block_end(index) - begin);
    const std::string& packed = m_blocks[index];
    const std::size_t made = ZSTD_decompressDCtx(blocks.context.get(), entry.bytes.data(),
                                                 entry.bytes.size(), packed.data(), packed.size());
    if (ZSTD_isError(made) != 0 || made != entry.bytes.size()) {
        throw RuntimeError(std::string("Nie można odczytać spakowanego tekstu dokumentu: ") +
                           ZSTD_getErrorName(made));
    }
    entry.text = m_id;
    entry.index = index;
    return entry.bytes;
}

void PackedText::append(std::string& out, std::size_t offset, std::size_t size) const {
    while (size > 0) {
        if (offset >= m_packed_end) {
            out.append(m_text, offset, size);
            return;
        }
        const std::size_t index = block_of(offset);
        const std::size_t take = std::min(size, block_end(index) - offset);
        out.append(unpacked(index), offset - block_begin(index), take);
        offset += take;
        size -= take;
    }
}

std::string PackedText::substr(std::size_t offset, std::size_t size) const {
    std::string out;
    out.reserve(size);
    append(out, offset, size);
    return out;
}

} // namespace kal::sketchboard::drawing_loader::detail
