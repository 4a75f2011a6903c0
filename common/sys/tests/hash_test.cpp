/*
 * Tests digests, random values and block-wise file reading. sha256_hex is held to fixed digests
 * first and then serves as the reference for the file, streamed and resumed digests, so when it
 * fails the later failures say little. The stream tests cut one text in many places, because the
 * result must not depend on how the bytes arrive. A stream's state can be saved as text and
 * resumed from it, and malformed states must be refused with ValueError.
 */
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"

namespace kal::hash {
namespace {

// An empty text passes as well, so the length has to be checked separately, as the uuid test does.
bool is_lower_hex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(hash, digests_match_the_published_vectors) {
    struct Case {
        // A function pointer lets one table run all three digests over the same loop.
        std::string (*digest)(std::string_view);
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {sha256_hex, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {sha256_hex, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {sha1_hex, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {sha1_hex, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {md5_hex, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {md5_hex, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {sha256_hex, "zażółć", "7eefe5e3046c86cec19ce1215e0a04724124d948468005a1ebc4adf2643bea13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.expected);
        EXPECT_EQ(c.digest(c.input), c.expected);
    }
}

TEST(hash, file_digest_spans_several_chunks) {
    const fs::TempDir dir =
        fs::make_temp_dir_beside(std::filesystem::temp_directory_path() / "x", "kal-hash-");
    const std::filesystem::path file = dir.path() / "big.bin";
    // Three MiB and 5 bytes: the size is no multiple of a power-of-two chunk, so reading in such
    // chunks ends with a partial one that must be counted at its real length.
    const std::string content(3 * 1024 * 1024 + 5, 'a');
    fs::write_file_bytes(file, content);
    EXPECT_EQ(sha256_file_hex(file),
              "aff2c7498aae939dfb2fb1dc6c0c83fa3708b069428e51338801af7f5dc2bf0f");
    // The fixed digest above would catch a mistake shared by both functions, which this comparison
    // alone would miss.
    EXPECT_EQ(sha256_file_hex(file), sha256_hex(content));

    const std::filesystem::path missing = dir.path() / "brak.gml";
    EXPECT_THROW(sha256_file_hex(missing), FileNotFoundError);
    EXPECT_THAT([&] { sha256_file_hex(missing); },
                testing::ThrowsMessage<FileNotFoundError>(
                    testing::StrEq("Nie znaleziono pliku: " + missing.string())));
}

TEST(hash, streamed_digest_of_pieces_equals_the_digest_of_the_whole) {
    const std::string whole = "<egb:EGB_DzialkaEwidencyjna>zażółć</egb:EGB_DzialkaEwidencyjna>";
    // The text is 67 bytes, one 64-byte SHA-256 block and 3 more. Pieces of 1 fill the block byte
    // by byte, pieces of 3 straddle its edge, since 64 is no multiple of 3, 64 hits it exactly,
    // and the last passes everything at once.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, whole.size()}) {
        SCOPED_TRACE(piece);
        Sha256Stream stream;
        for (std::size_t at = 0; at < whole.size(); at += piece) {
            // substr shortens the last piece by itself when fewer bytes are left.
            stream.update(std::string_view(whole).substr(at, piece));
        }
        EXPECT_EQ(stream.hex(), sha256_hex(whole));
    }
    Sha256Stream empty;
    EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(hash, a_saved_state_goes_on_to_the_digest_of_the_whole) {
    // Cut before, at and after the 64-byte blocks, and at the end.
    std::string whole;
    for (int i = 0; i < 40; ++i) {
        whole += "<egb:idDzialki>061304_5.0012.80" + std::to_string(i) + "/1</egb:idDzialki>ż";
    }
    // At 64 the block is complete and nothing is open, at 65 one byte is, and 1000 = 15 * 64 + 40
    // leaves 40 open. The text is longer than 2000 bytes, so each fixed cut falls inside it.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                  std::size_t{65}, std::size_t{1000}, whole.size()}) {
        SCOPED_TRACE(cut);
        Sha256Stream first;
        first.update(std::string_view(whole).substr(0, cut));
        const std::string state = first.saved_state();
        // Saving leaves the stream as it was.
        first.update(std::string_view(whole).substr(cut));
        EXPECT_EQ(first.hex(), sha256_hex(whole));
        Sha256Stream resumed = Sha256Stream::resumed(state);
        // Resuming and saving again without an update must give the same text, so no part of the
        // state is lost on the way.
        EXPECT_EQ(resumed.saved_state(), state);
        resumed.update(std::string_view(whole).substr(cut));
        EXPECT_EQ(resumed.hex(), sha256_hex(whole));
    }
}

TEST(hash, a_text_that_is_no_saved_state_is_refused) {
    Sha256Stream stream;
    stream.update("abc");
    // The state is sha256:, 64 hex digits, the byte count and the open block in hex; for abc it
    // ends in :3:616263. The open block must hold the count modulo 64, two digits a byte: 67
    // leaves 3 bytes, and 2^61 - 1 leaves 63, hence 126 digits.
    const std::string good = stream.saved_state();
    ASSERT_EQ(good.substr(0, 7), "sha256:");
    const std::string chaining = good.substr(7, 64);
    // The last count leaves 3 bytes open, so it agrees with its open block. It is refused for its
    // size alone: in bits it is 2^64 + 24, more than 64 bits can hold.
    const std::string cases[] = {
        "",
        "sha1:" + good.substr(7),
        "sha256:" + chaining.substr(1) + ":3:616263", // a word short
        "sha256:" + chaining + ":3:6162",             // the open block shorter than the count
        "sha256:" + chaining + ":4:616263",           // 4 bytes leave 4 open
        "sha256:" + chaining + ":3:61626G",           // no hex digit
        "sha256:" + chaining + ":3:616263:",          // a separator too many
        "sha256:" + chaining + "::616263",            // no count
        "sha256:" + chaining + ":-3:616263",          // no count
        "sha256:" + chaining + ":2305843009213693955:616263", // 2^61 + 3 bytes
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(static_cast<void>(Sha256Stream::resumed(text)), ValueError);
    }
    // 67 bytes leave 3 open, as 3 do.
    EXPECT_NO_THROW(static_cast<void>(Sha256Stream::resumed("sha256:" + chaining + ":67:616263")));
    // A count of 2^61 - 1 bytes is the last that is counted in bits.
    EXPECT_NO_THROW(static_cast<void>(Sha256Stream::resumed(
        "sha256:" + chaining + ":2305843009213693951:" + std::string(2 * 63, '0'))));
}

TEST(hash, file_blocks_come_in_order_with_the_size_asked_and_can_stop_early) {
    const fs::TempDir dir =
        fs::make_temp_dir_beside(std::filesystem::temp_directory_path() / "x", "kal-blocks-");
    const std::filesystem::path file = dir.path() / "plik.gml";
    fs::write_file_bytes(file, "0123456789abcdefghij");
    std::vector<std::string> blocks;
    fs::read_file_blocks(file, 8, [&](std::string_view block) {
        // The block is copied into a string, since a string_view does not own the bytes it shows.
        blocks.emplace_back(block);
        return true;
    });
    EXPECT_EQ(blocks, (std::vector<std::string>{"01234567", "89abcdef", "ghij"}));
    blocks.clear();
    fs::read_file_blocks(file, 8, [&](std::string_view block) {
        blocks.emplace_back(block);
        // Returning false stops the reading after the block just handed over, so one block is
        // still seen.
        return false;
    });
    EXPECT_EQ(blocks, (std::vector<std::string>{"01234567"}));
    blocks.clear();
    // 20 bytes are exactly two blocks of 10, and no empty block may follow the last full one.
    fs::read_file_blocks(file, 10, [&](std::string_view block) {
        blocks.emplace_back(block);
        return true;
    });
    EXPECT_EQ(blocks, (std::vector<std::string>{"0123456789", "abcdefghij"}));
    const fs::FileStat stat = fs::file_stat(file);
    EXPECT_EQ(stat.size, 20u);
    EXPECT_TRUE(stat.regular);
    EXPECT_EQ(stat.mtime_ns, fs::mtime_ns(file));
    // A folder gives a result too, not an error; the regular flag tells it apart.
    EXPECT_FALSE(fs::file_stat(dir.path()).regular);
    EXPECT_THROW(
        fs::read_file_blocks(dir.path() / "brak.gml", 8, [](std::string_view) { return true; }),
        FileNotFoundError);
    EXPECT_THROW(fs::file_stat(dir.path() / "brak.gml"), FileNotFoundError);
}

TEST(hash, uuid4_has_the_version_and_variant_bits) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string hex = uuid4_hex();
        SCOPED_TRACE(hex);
        // An ASSERT, so that a short text ends the test before the characters at 12 and 16 are
        // read.
        ASSERT_EQ(hex.size(), 32u);
        EXPECT_TRUE(is_lower_hex(hex));
        EXPECT_EQ(hex[12], '4');
        // The variant's top two bits are 10, which leaves 8, 9, a or b for this digit. In the text
        // form the dashes move it from index 16 to 19 and the version digit from 12 to 14.
        EXPECT_NE(std::string("89ab").find(hex[16]), std::string::npos);
        seen.insert(hex);
    }
    EXPECT_EQ(seen.size(), 50u);

    const std::string text = uuid4_text();
    EXPECT_THAT(text, testing::MatchesRegex(
                          "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

TEST(hash, random_bytes_has_the_asked_length) {
    EXPECT_EQ(random_bytes(0), "");
    EXPECT_EQ(random_bytes(33).size(), 33u);
    // Two equal draws of 16 random bytes have a chance of 1 in 2^128, so this does not fail by
    // accident.
    EXPECT_NE(random_bytes(16), random_bytes(16));
}

} // namespace
} // namespace kal::hash
