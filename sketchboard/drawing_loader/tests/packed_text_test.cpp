// The document's text packed block by block as the reading passes it: every
// stretch reads back as it was, wherever the packing stands and on several
// threads at once; a block is packed only once the reading has passed its
// end; the packed pages are given back (touched, they fault); and a joined
// text made before the packing reads the same after it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/threads.hpp"
#include "common/value/value.hpp"
#include "sketchboard/drawing_loader/detail/packed_text.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader {
namespace {

using detail::PackedText;

std::size_t page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

/// Text like a register file's: repeated tags, changing numbers.
std::string register_like(std::size_t size) {
    std::string text;
    std::uint64_t state = 12345;
    while (text.size() < size) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += "<gml:pos>" + std::to_string(state >> 40) + " " + std::to_string(state & 0xFFFF) +
                "</gml:pos>\n";
    }
    text.resize(size);
    return text;
}

/// Where the first block ends: one block past the first page boundary.
std::size_t first_block_end(const PackedText& text, std::size_t block) {
    const auto start = reinterpret_cast<std::uintptr_t>(text.span().data());
    return (page() - start % page()) % page() + block;
}

/// Stretches across every block boundary, whole blocks and the whole text.
std::vector<std::pair<std::size_t, std::size_t>> stretches(std::size_t size, std::size_t first,
                                                           std::size_t block) {
    std::vector<std::pair<std::size_t, std::size_t>> out{{0, size}, {0, 1}, {size - 1, 1}};
    for (std::size_t end = first; end < size; end += block) {
        out.emplace_back(end - 1, 2);
        out.emplace_back(end, std::min(block, size - end));
        out.emplace_back(end - 5, std::min(block + 10, size - end + 5));
    }
    return out;
}

TEST(packed_text, a_block_is_packed_only_once_the_reading_has_passed_its_end) {
    const std::size_t block = page();
    const testing::EveryTextPacked settings(block);
    const std::string original = register_like(6 * block + 123);
    PackedText text{std::string(original)};
    const std::size_t first = first_block_end(text, block);
    text.pack_below(first - 1);
    EXPECT_FALSE(text.packed());
    EXPECT_EQ(text.packed_bytes(), 0u);
    text.pack_below(first);
    EXPECT_TRUE(text.packed());
    const std::size_t one_block = text.packed_bytes();
    EXPECT_GT(one_block, 0u);
    EXPECT_LT(one_block, first);
    text.pack_below(first + block - 1);
    EXPECT_EQ(text.packed_bytes(), one_block);
    text.pack_below(first + block);
    EXPECT_GT(text.packed_bytes(), one_block);
    // Every stretch reads back, packed or not yet.
    for (const auto& [offset, size] : stretches(original.size(), first, block)) {
        EXPECT_EQ(text.substr(offset, size), original.substr(offset, size)) << offset;
    }
    text.pack_all();
    EXPECT_LT(text.packed_bytes(), original.size() / 2);
    for (const auto& [offset, size] : stretches(original.size(), first, block)) {
        EXPECT_EQ(text.substr(offset, size), original.substr(offset, size)) << offset;
    }
}

TEST(packed_text, blocks_of_any_size_read_back_on_several_threads_at_once) {
    for (const std::size_t block : {std::size_t{1}, 3 * page(), std::size_t{128} << 10}) {
        SCOPED_TRACE(block);
        const testing::EveryTextPacked settings(block);
        const std::string original = register_like(1 << 20);
        PackedText text{std::string(original)};
        text.pack_all();
        const std::size_t whole_block = std::max(page(), (block + page() - 1) / page() * page());
        const auto cases =
            stretches(original.size(), first_block_end(text, whole_block), whole_block);
        std::vector<int> wrong(4, 0);
        threads::parallel_for(wrong.size(), wrong.size(), [&](std::size_t t) {
            // Each thread walks the stretches in another order.
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const auto& [offset, size] = cases[(i * (t + 1)) % cases.size()];
                wrong[t] += text.substr(offset, size) != original.substr(offset, size);
            }
        });
        EXPECT_EQ(wrong, std::vector<int>(4, 0));
    }
}

TEST(packed_text, packed_pages_are_given_back_and_fault_when_touched) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t block = page();
    const testing::EveryTextPacked settings(block);
    PackedText text{register_like(8 * block)};
    const std::size_t first = first_block_end(text, block);
    text.pack_below(first + block);
    const volatile char* packed_byte = text.whole().data() + first + block / 2;
    EXPECT_DEATH(static_cast<void>(*packed_byte), "");
    // The bytes after the packing still stand where they were.
    EXPECT_EQ(text.whole()[first + 2 * block + 1], register_like(8 * block)[first + 2 * block + 1]);
}

TEST(packed_text, a_joined_text_made_before_the_packing_reads_the_same_after_it) {
    const std::size_t block = page();
    const testing::EveryTextPacked settings(block);
    const std::string original = register_like(10 * block);
    auto text = std::make_shared<PackedText>(std::string(original));
    const std::string_view span = text->span();
    const auto declarations = std::make_shared<const std::string>(" xmlns:gml=\"g\"");
    const Value joined = Value::joined_text(
        {span.substr(100, 3 * block), *declarations, span.substr(7 * block, 2 * block + 5)}, text,
        declarations);
    const std::string expected =
        original.substr(100, 3 * block) + *declarations + original.substr(7 * block, 2 * block + 5);
    text->pack_all();
    std::string appended;
    joined.append_str(appended);
    EXPECT_EQ(appended, expected);
    EXPECT_EQ(joined.as_str(), expected);
}

} // namespace
} // namespace kal::sketchboard::drawing_loader
