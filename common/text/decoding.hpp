#pragma once

// Turning file bytes into UTF-8 text: strict and lossy UTF-8, Windows-1250
// from our own table, the UTF-8 byte order mark and universal newlines.
// Decoding errors follow Python's codecs, including the text of the
// UnicodeError a strict decode raises.

#include <optional>
#include <string>
#include <string_view>

namespace kal::text {

/// What a decoder does with bytes it cannot decode.
enum class DecodeErrors {
    /// Throw kal::UnicodeError (Python errors="strict").
    Strict,
    /// Put U+FFFD in their place (errors="replace").
    Replace,
    /// Leave them out (errors="ignore").
    Drop,
};

/// The bytes as text when they are well-formed UTF-8, else nothing.
std::optional<std::string> decode_utf8_strict(std::string_view bytes);

/// UTF-8 with faults handled by `errors`.  Like Python, each maximal ill-formed
/// subsequence counts as one fault (one U+FFFD).
/// Strict throws UnicodeError "'utf-8' codec can't decode byte 0xff in position 0:
/// invalid start byte".
std::string decode_utf8_lossy(std::string_view bytes, DecodeErrors errors = DecodeErrors::Replace);

/// Windows-1250.  The bytes 0x81, 0x83, 0x88, 0x90 and 0x98 are undefined;
/// Strict throws UnicodeError "'charmap' codec can't decode byte 0x81 in
/// position 0: character maps to <undefined>".
std::string decode_cp1250(std::string_view bytes, DecodeErrors errors = DecodeErrors::Strict);

/// Whether the bytes hold a Polish letter (ą ć ę ł ń ó ś ź ż or a capital)
/// written in UTF-8.  Windows-1250 text never holds one: its letters
/// before a continuation byte are no Polish letters (C3, C4 and C5 stand for
/// Ă, Ä and Ĺ there).
bool holds_utf8_polish_letter(std::string_view bytes) noexcept;

/// The code point a Windows-1250 byte stands for; 0 for the undefined bytes.
char32_t cp1250_code_point(unsigned char byte) noexcept;

/// Whether the bytes begin with the UTF-8 byte order mark EF BB BF.
bool has_utf8_bom(std::string_view bytes) noexcept;

/// The bytes without a leading UTF-8 byte order mark (a view into `bytes`).
std::string_view skip_utf8_bom(std::string_view bytes) noexcept;

/// Universal newlines: CRLF and lone CR become LF.
std::string normalize_newlines(std::string_view text);

} // namespace kal::text
