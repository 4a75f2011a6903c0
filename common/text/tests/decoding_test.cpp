/*
 * Checks the decoding of Windows-1250 and UTF-8 bytes into UTF-8 text, along with the helpers for
 * byte order marks, newlines and recognising Polish letters. Tests with many inputs walk a local
 * list, and SCOPED_TRACE names the row that failed. Error texts and replacement counts are
 * compared exactly, because they have to agree with Python's. The code page table is checked
 * twice, against hand-written letters and against ICU as an independent source.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "common/core/errors.hpp"
#include "common/text/decoding.hpp"
#include "common/text/utf8.hpp"

namespace kal::text {
namespace {

// Runs `call` twice, first for the exception type and then for the exact what() text, so the
// callable must throw the same way when repeated.
template <class E, class F> void expect_error(const F& call, const std::string& message) {
    EXPECT_THROW(call(), E);
    EXPECT_THAT(call, testing::ThrowsMessage<E>(testing::StrEq(message)));
}

TEST(decoding, cp1250_maps_the_polish_letters) {
    struct Case {
        unsigned char byte;
        const char* expected;
    };
    const Case cases[] = {
        {0xA5, "Ą"}, {0xB9, "ą"}, {0x8C, "Ś"}, {0x9C, "ś"}, {0x8F, "Ź"},      {0x9F, "ź"},
        {0xAF, "Ż"}, {0xBF, "ż"}, {0xCA, "Ę"}, {0xEA, "ę"}, {0xA3, "Ł"},      {0xB3, "ł"},
        {0xD1, "Ń"}, {0xF1, "ń"}, {0xC6, "Ć"}, {0xE6, "ć"}, {0xD3, "Ó"},      {0xF3, "ó"},
        {0x80, "€"}, {0x84, "„"}, {0x94, "”"}, {0x96, "–"}, {0xA0, "\u00a0"}, {0xFF, "˙"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(decode_cp1250(std::string(1, static_cast<char>(c.byte))), c.expected);
    }
    // The explicit length 3 keeps the NUL and the "z"; built from a plain literal, the string
    // would end after "a".
    EXPECT_EQ(decode_cp1250(std::string("a\0z", 3)), std::string("a\0z", 3));
}

TEST(decoding, cp1250_table_agrees_with_icu_for_every_defined_byte) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1250", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t ours = cp1250_code_point(static_cast<unsigned char>(byte));
        // A zero result marks an undefined byte, which is skipped here. Byte 0 really maps to
        // U+0000, so it is still compared.
        if (ours == 0 && byte != 0) {
            continue;
        }
        SCOPED_TRACE(byte);
        const char input = static_cast<char>(byte);
        const char* source = &input;
        // ICU functions return at once when the status already holds a failure, so it is reset for
        // each byte. `source` is also set afresh, since the call advances it.
        status = U_ZERO_ERROR;
        const UChar32 theirs = ucnv_getNextUChar(converter, &source, &input + 1, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(static_cast<UChar32>(ours), theirs);
    }
    ucnv_close(converter);
}

TEST(decoding, cp1250_undefined_bytes_follow_the_error_mode) {
    for (const unsigned char byte : {0x81, 0x83, 0x88, 0x90, 0x98}) {
        SCOPED_TRACE(static_cast<int>(byte));
        // The letters on both sides show that only the undefined byte is replaced or dropped and
        // that decoding carries on after it.
        const std::string input = std::string("a") + static_cast<char>(byte) + "b";
        EXPECT_EQ(decode_cp1250(input, DecodeErrors::Replace), "a\uFFFDb");
        EXPECT_EQ(decode_cp1250(input, DecodeErrors::Drop), "ab");
        EXPECT_THROW(decode_cp1250(input), UnicodeError);
    }
    expect_error<UnicodeError>(
        [] { decode_cp1250("a\x81"); },
        "'charmap' codec can't decode byte 0x81 in position 1: character maps to <undefined>");
}

TEST(decoding, strict_utf8_accepts_only_well_formed_text) {
    EXPECT_EQ(decode_utf8_strict("zażółć €😀"), "zażółć €😀");
    EXPECT_EQ(decode_utf8_strict(""), "");
    // In order: a lead byte without its continuation, an overlong form, a surrogate, a value above
    // U+10FFFF, a cut-off sequence, a byte that never occurs in UTF-8, and a lone continuation
    // byte.
    for (const char* bad :
         {"\xc3\x28", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\xff", "\x80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(decode_utf8_strict(bad), std::nullopt);
    }
}

TEST(decoding, lossy_utf8_counts_faults_as_python_does) {
    struct Case {
        std::string input;
        std::string replaced;
        std::string dropped;
    };
    // A cut-off but so far valid prefix counts as one fault, so E2 82 gives one U+FFFD. In ED A0
    // 80 the A0 may not follow ED, so each of the three bytes is a fault of its own. The literal
    // is split after \xff because a following "b" would be read as another hex digit.
    const Case cases[] = {
        {"a\xff"
         "b",
         "a\uFFFDb", "ab"},
        {"\xe2\x82", "\uFFFD", ""},
        {"\xe2\x82x", "\uFFFDx", "x"},
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", ""},
        {"\xf0\x9f\x98", "\uFFFD", ""},
        {"\xc0\xaf", "\uFFFD\uFFFD", ""},
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", ""},
        {"ok ł", "ok ł", "ok ł"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decode_utf8_lossy(c.input), c.replaced);
        EXPECT_EQ(decode_utf8_lossy(c.input, DecodeErrors::Drop), c.dropped);
        EXPECT_TRUE(utf8::is_valid(decode_utf8_lossy(c.input)));
    }
}

TEST(decoding, strict_utf8_errors_carry_python_messages) {
    struct Case {
        std::string input;
        std::string message;
    };
    // A single bad byte is reported as "byte 0x.. in position n", a longer cut-off sequence as
    // "bytes in position a-b" with both ends included. For E2 28 only E2 is blamed, as 28 is an
    // ordinary "(".
    const Case cases[] = {
        {"ab\xff", "'utf-8' codec can't decode byte 0xff in position 2: invalid start byte"},
        {"\xe2\x82", "'utf-8' codec can't decode bytes in position 0-1: unexpected end of data"},
        {"\xe2\x28",
         "'utf-8' codec can't decode byte 0xe2 in position 0: invalid continuation byte"},
        {"x\xf0\x9f\x98",
         "'utf-8' codec can't decode bytes in position 1-3: unexpected end of data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        expect_error<UnicodeError>([&] { decode_utf8_lossy(c.input, DecodeErrors::Strict); },
                                   c.message);
    }
}

TEST(decoding, bom_is_recognised_only_whole) {
    EXPECT_TRUE(has_utf8_bom("\xef\xbb\xbf"
                             "abc"));
    EXPECT_EQ(skip_utf8_bom("\xef\xbb\xbf"
                            "abc"),
              "abc");
    EXPECT_EQ(skip_utf8_bom("\xef\xbb\xbf"), "");
    // Two of the three mark bytes are not a mark, so they stay in the text.
    EXPECT_EQ(skip_utf8_bom("\xef\xbb"), "\xef\xbb");
    EXPECT_EQ(skip_utf8_bom("abc"), "abc");
    EXPECT_FALSE(has_utf8_bom(""));
}

TEST(decoding, universal_newlines_turn_cr_and_crlf_into_lf) {
    EXPECT_EQ(normalize_newlines("a\r\nb\rc\n\r\n"), "a\nb\nc\n\n");
    // Reads as CR, CRLF, LF and so gives three newlines; a CR takes only the LF directly after it.
    EXPECT_EQ(normalize_newlines("\r\r\n\n"), "\n\n\n");
    EXPECT_EQ(normalize_newlines("\r"), "\n");
    EXPECT_EQ(normalize_newlines("no breaks"), "no breaks");
}

TEST(decoding, a_polish_letter_in_utf8_is_told_from_windows_1250_text) {
    struct Case {
        const char* what;
        std::string bytes;
        bool holds;
    };
    // The whole byte pair decides, not the lead byte: C5 BC is ż, while C5 BD is Ž and must not
    // count. The rest of the input need not be valid UTF-8, as the stray B9 before ż shows.
    const Case cases[] = {
        {"every small letter", "ąćęłńóśźż", true},
        {"every capital", "ĄĆĘŁŃÓŚŹŻ", true},
        {"ó alone", "W\xC3\xB3lka", true},
        {"ż alone, after bytes of the code page", "\xB9\xC5\xBC", true},
        // Windows-1250: "PODRÓŻNA" is D3 AF, a valid UTF-8 pair of no Polish letter.
        {"capitals of the code page",
         "PODR\xD3\xAFNA \xA3\xF3"
         "d\x9F",
         false},
        // Ă, Ä and Ĺ of the code page before a byte that makes no Polish letter.
        {"C3 C4 C5 of the code page", "\xC3\xA9 \xC4\x80 \xC5\x85 \xC5\xBD", false},
        {"a lead byte at the end", "abc\xC5", false},
        {"another UTF-8 letter", "é ü ř", false},
        {"ASCII", "Lodz", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(holds_utf8_polish_letter(c.bytes), c.holds);
    }
}

} // namespace
} // namespace kal::text
