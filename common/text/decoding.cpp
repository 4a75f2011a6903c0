/*
 * Checks and converts bytes from front to back. Both UTF-8 decoders rest on check_sequence(),
 * which either measures a well-formed sequence or reports how many faulty bytes to step over; the
 * Windows-1250 decoder looks each byte up and writes it as UTF-8. The lossy UTF-8 decoder and the
 * Windows-1250 one share a policy for faults: throw, put in a replacement character or leave the
 * bytes out. The functions keep no state between calls.
 */
#include "common/text/decoding.hpp"

#include <array>
#include <cstdio>

#include "common/core/errors.hpp"
#include "common/text/utf8.hpp"

namespace kal::text {
namespace {

// 0x80–0xFF of Windows-1250; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 128> kCp1250High = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// A length above 0 is the number of bytes the fault covers, which is also how far
// decode_utf8_lossy() moves on. `reason` points at string literals, so it needs no owner.
struct Utf8Fault {
    std::size_t length = 0; // 0 when the sequence at the position is well-formed
    const char* reason = "";
};

// Measures the sequence at `pos` by the Unicode rule of maximal ill-formed
// subsequences, which is also how Python counts replacement characters.
Utf8Fault check_sequence(std::string_view bytes, std::size_t pos, std::size_t& length) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char b0 = at(pos);
    if (b0 < 0x80) {
        length = 1;
        return {};
    }
    const utf8::LeadRange range = utf8::lead_range(b0);
    if (range.more == 0) {
        return {1, "invalid start byte"};
    }
    const std::size_t need = static_cast<std::size_t>(range.more) + 1;
    const unsigned char low = range.first_low;
    const unsigned char high = range.first_high;
    // A fault covers the bytes that fitted so far, not the one that broke the sequence: E2 82 41
    // fails at i = 2, so two bytes are faulty and 41 is read again as the letter A.
    for (std::size_t i = 1; i < need; ++i) {
        if (pos + i >= bytes.size()) {
            return {i, "unexpected end of data"};
        }
        const unsigned char b = at(pos + i);
        // The lead byte narrows the range of the second byte only, as the UTF-8 standard has it:
        // after E0, for one, the second byte must be A0 to BF, which rules out overlong forms.
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) {
            return {i, "invalid continuation byte"};
        }
    }
    length = need;
    return {};
}

// The range in the message is inclusive: a fault of 2 bytes at position 5 reads "5-6". A single
// byte is shown by its value instead.
[[noreturn]] void throw_utf8_error(std::string_view bytes, std::size_t pos,
                                   const Utf8Fault& fault) {
    char buffer[160];
    if (fault.length == 1) {
        std::snprintf(
            buffer, sizeof buffer, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
            static_cast<unsigned>(static_cast<unsigned char>(bytes[pos])), pos, fault.reason);
    } else {
        std::snprintf(buffer, sizeof buffer,
                      "'utf-8' codec can't decode bytes in position %zu-%zu: %s", pos,
                      pos + fault.length - 1, fault.reason);
    }
    throw UnicodeError(buffer);
}

} // namespace

std::optional<std::string> decode_utf8_strict(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t length = 0;
        if (check_sequence(bytes, pos, length).length != 0) {
            return std::nullopt;
        }
        // `length` is at least 1 whenever no fault comes back, so the loop moves on.
        pos += length;
    }
    return std::string(bytes);
}

std::string decode_utf8_lossy(std::string_view bytes, DecodeErrors errors) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t length = 0;
        const Utf8Fault fault = check_sequence(bytes, pos, length);
        if (fault.length == 0) {
            out.append(bytes.substr(pos, length));
            pos += length;
            continue;
        }
        if (errors == DecodeErrors::Strict) {
            throw_utf8_error(bytes, pos, fault);
        }
        if (errors == DecodeErrors::Replace) {
            utf8::append(out, utf8::kReplacement);
        }
        // The whole fault is passed in one step, so it yields at most one U+FFFD: "a", FF, "b"
        // gives three characters with Replace and "ab" with Drop.
        pos += fault.length;
    }
    return out;
}

bool holds_utf8_polish_letter(std::string_view bytes) noexcept {
    // The second bytes of the letters after each of the lead bytes C3, C4, C5.
    constexpr std::string_view kAfterC3 = "\x93\xB3";                 // Ó ó
    constexpr std::string_view kAfterC4 = "\x84\x85\x86\x87\x98\x99"; // Ą ą Ć ć Ę ę
    constexpr std::string_view kAfterC5 =
        "\x81\x82\x83\x84\x9A\x9B\xB9\xBA\xBB\xBC"; // Ł ł Ń ń Ś ś Ź ź Ż ż
    // The search resumes one byte on, not two, because the byte after a lead may be a lead itself:
    // in C3 C5 82 the pair C5 82 (ł) is still found.
    for (std::size_t pos = bytes.find_first_of("\xC3\xC4\xC5"); pos != std::string_view::npos;
         pos = bytes.find_first_of("\xC3\xC4\xC5", pos + 1)) {
        if (pos + 1 >= bytes.size()) {
            return false;
        }
        const char lead = bytes[pos];
        const std::string_view seconds =
            lead == '\xC3' ? kAfterC3 : (lead == '\xC4' ? kAfterC4 : kAfterC5);
        if (seconds.find(bytes[pos + 1]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

char32_t cp1250_code_point(unsigned char byte) noexcept {
    if (byte < 0x80) {
        return byte;
    }
    return kCp1250High[byte - 0x80];
}

std::string decode_cp1250(std::string_view bytes, DecodeErrors errors) {
    std::string out;
    // A first guess at the size: characters above 0x7F take two or three bytes in UTF-8 (the euro
    // sign, 0x80 here, takes three), and the string grows if needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        const char32_t cp = cp1250_code_point(byte);
        // A code point of 0 does not mark a fault by itself: the byte 0 is a valid NUL and maps to
        // 0 as well.
        if (cp != 0 || byte == 0) {
            utf8::append(out, cp);
            continue;
        }
        if (errors == DecodeErrors::Strict) {
            char buffer[128];
            std::snprintf(buffer, sizeof buffer,
                          "'charmap' codec can't decode byte 0x%02x in position %zu: character "
                          "maps to <undefined>",
                          static_cast<unsigned>(byte), pos);
            throw UnicodeError(buffer);
        }
        if (errors == DecodeErrors::Replace) {
            utf8::append(out, utf8::kReplacement);
        }
    }
    return out;
}

// substr() stops at the end, so input shorter than three bytes compares unequal instead of
// throwing.
bool has_utf8_bom(std::string_view bytes) noexcept { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

std::string_view skip_utf8_bom(std::string_view bytes) noexcept {
    return has_utf8_bom(bytes) ? bytes.substr(3) : bytes;
}

std::string normalize_newlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            // The LF of a CRLF pair is skipped so that the pair gives one newline: CR LF CR
            // becomes two newlines, not three.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace kal::text
