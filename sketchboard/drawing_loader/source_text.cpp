// Cleaning the bytes and the decoded text of a register file before the
// parse: control bytes, the Windows-1250 fall-back, numeric character
// references, the letter case of the application namespaces and the test for
// the one known unsupported schema.  The scanners here run over whole files
// (up to hundreds of megabytes), so they copy the text only when they change it.

#include "sketchboard/drawing_loader/detail/source_text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/decoding.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

bool is_hex_digit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c - 'A' + 10;
}

// The code points the XML 1.0 Char production admits.  A reference to any
// other code point makes libxml2 refuse the whole document, so such a
// reference is dropped like the control references are.
bool is_xml_char(std::uint64_t cp) noexcept {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Beyond this every value is outside Unicode; saturating keeps long digit
// runs from overflowing.
constexpr std::uint64_t kSaturated = 0x7FFFFFFF;

/// The next '&' or 0xEF byte from `from` on (npos: none), found with memchr
/// for each byte apart: both are rare in register files, and a scan for the
/// pair byte by byte costs several times as much on a large file.
class AmpersandOrEfScanner {
public:
    explicit AmpersandOrEfScanner(std::string_view text) noexcept : m_text(text) {}

    /// `from` never decreases from call to call.
    std::size_t next(std::size_t from) noexcept {
        refresh(m_amp, from, '&');
        refresh(m_ef, from, '\xEF');
        m_started = true;
        return std::min(m_amp, m_ef);
    }

private:
    // A position found before stays the next one while it is not behind `from`.
    void refresh(std::size_t& found, std::size_t from, char c) const noexcept {
        if (!m_started || (found != std::string_view::npos && found < from)) {
            found = find(from, c);
        }
    }

    std::size_t find(std::size_t from, char c) const noexcept {
        if (from >= m_text.size()) {
            return std::string_view::npos;
        }
        const void* found = std::memchr(m_text.data() + from, c, m_text.size() - from);
        return found == nullptr
                   ? std::string_view::npos
                   : static_cast<std::size_t>(static_cast<const char*>(found) - m_text.data());
    }

    std::string_view m_text;
    bool m_started = false;
    std::size_t m_amp = std::string_view::npos;
    std::size_t m_ef = std::string_view::npos;
};

} // namespace

const std::array<bool, 256>& XML_INVALID_CONTROL_BYTES() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 32; ++b) {
            t[static_cast<std::size_t>(b)] = !(b == 9 || b == 10 || b == 13);
        }
        return t;
    }();
    return table;
}

namespace {

/// Sixteen bytes of a text, compared all at once (the compiler's vector
/// extension: one instruction per comparison where the machine has them).
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Block);

Block load_block(const char* bytes) noexcept {
    Block block;
    std::memcpy(&block, bytes, kBlock);
    return block;
}

/// Whether any byte of a comparison's result is set.
template <class Mask> bool any_set(const Mask& mask) noexcept {
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof mask);
    std::memcpy(halves, &mask, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

/// The first byte of `bytes` that `is_invalid` holds (only control bytes
/// other than tab, line feed and carriage return can be), skipping the
/// blocks without such a byte.
template <class Invalid>
std::size_t first_control_byte(std::string_view bytes, const Invalid& is_invalid) noexcept {
    // Tab and carriage return are the two bytes that give 13 with 4 or-ed in.
    const auto forbidden = [](const Block& block) {
        return (block < 0x20) & ((block | 4) != 13) & (block != '\n');
    };
    std::size_t pos = 0;
    while (pos + 2 * kBlock <= bytes.size()) {
        const Block first = load_block(bytes.data() + pos);
        const Block second = load_block(bytes.data() + pos + kBlock);
        if (any_set(forbidden(first) | forbidden(second))) {
            for (std::size_t i = 0; i < 2 * kBlock; ++i) {
                if (is_invalid(bytes[pos + i])) {
                    return pos + i;
                }
            }
        }
        pos += 2 * kBlock;
    }
    for (; pos < bytes.size(); ++pos) {
        if (is_invalid(bytes[pos])) {
            return pos;
        }
    }
    return bytes.size();
}

/// The first ":1.0" of `text` from `from` on (npos: none), as std::search
/// finds it: the blocks are tested for a ':' before a '1', and each such
/// place for the rest.
std::size_t find_version_mark(std::string_view text, std::size_t from) noexcept {
    const std::size_t size = text.size();
    const char* data = text.data();
    const auto whole_mark = [data](std::size_t at) {
        return data[at] == ':' && data[at + 1] == '1' && data[at + 2] == '.' && data[at + 3] == '0';
    };
    std::size_t pos = from;
    // Each block is read with the one after it shifted by a byte, so a mark
    // may start at any of its sixteen places; the mark ends within the text.
    while (pos + kBlock + 3 <= size) {
        const Block colons = load_block(data + pos);
        const Block ones = load_block(data + pos + 1);
        if (any_set((colons == ':') & (ones == '1'))) {
            for (std::size_t i = 0; i < kBlock; ++i) {
                if (whole_mark(pos + i)) {
                    return pos + i;
                }
            }
        }
        pos += kBlock;
    }
    for (; pos + 4 <= size; ++pos) {
        if (whole_mark(pos)) {
            return pos;
        }
    }
    return std::string_view::npos;
}

} // namespace

void delete_invalid_control_bytes(std::string& bytes) {
    const auto& table = XML_INVALID_CONTROL_BYTES();
    const auto is_invalid = [&table](char c) { return table[static_cast<unsigned char>(c)]; };
    const std::size_t first = first_control_byte(bytes, is_invalid);
    if (first == bytes.size()) {
        return;
    }
    bytes.erase(
        std::remove_if(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), is_invalid),
        bytes.end());
}

std::optional<std::size_t> match_char_ref(std::string_view text, std::size_t pos) noexcept {
    // The expression "&#[xX]?[0-9a-fA-F]+;" at `pos`.  An x is never a hex
    // digit, so the optional x needs no backtracking.
    if (pos + 1 >= text.size() || text[pos] != '&' || text[pos + 1] != '#') {
        return std::nullopt;
    }
    std::size_t i = pos + 2;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        ++i;
    }
    const std::size_t digits = i;
    while (i < text.size() && is_hex_digit(text[i])) {
        ++i;
    }
    if (i == digits || i >= text.size() || text[i] != ';') {
        return std::nullopt;
    }
    return i + 1 - pos;
}

bool char_ref_is_kept(std::string_view reference) noexcept {
    // `reference` is a whole match of the expression, "&#" ... ";".
    const bool hex = reference.size() > 2 && (reference[2] == 'x' || reference[2] == 'X');
    const std::string_view digits =
        reference.substr(hex ? 3 : 2, reference.size() - (hex ? 3 : 2) - 1);
    std::uint64_t cp = 0;
    for (const char c : digits) {
        int digit = 0;
        if (hex) {
            digit = hex_value(c);
        } else if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else {
            return false; // a decimal reference holding a letter is no number
        }
        cp = std::min<std::uint64_t>(cp * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit),
                                     kSaturated);
    }
    return is_xml_char(cp);
}

namespace {

// U+FFFE and U+FFFF in UTF-8: EF BF BE and EF BF BF.  XML admits neither,
// written raw or as a reference.
bool is_raw_noncharacter(std::string_view text, std::size_t pos) noexcept {
    return pos + 2 < text.size() && text[pos] == '\xEF' && text[pos + 1] == '\xBF' &&
           (text[pos + 2] == '\xBE' || text[pos + 2] == '\xBF');
}

} // namespace

std::string remove_invalid_char_refs(std::string&& text) {
    // Copies on the first change only: most files need none.
    std::string out;
    bool changed = false;
    std::size_t copied = 0; // text[0, copied) is already in `out` (when changed)
    const auto replace = [&](std::size_t pos, std::size_t length, std::string_view with) {
        if (!changed) {
            out.reserve(text.size());
            changed = true;
        }
        out.append(text, copied, pos - copied);
        out.append(with);
        copied = pos + length;
    };
    const std::string_view view(text);
    AmpersandOrEfScanner scanner(view);
    std::size_t pos = scanner.next(0);
    while (pos != std::string::npos) {
        if (view[pos] == '\xEF') {
            if (is_raw_noncharacter(view, pos)) {
                replace(pos, 3, {});
                pos = scanner.next(pos + 3);
            } else {
                pos = scanner.next(pos + 1);
            }
            continue;
        }
        const auto length = match_char_ref(view, pos);
        if (!length) {
            pos = scanner.next(pos + 1);
            continue;
        }
        const std::string_view reference = view.substr(pos, *length);
        if (!char_ref_is_kept(reference)) {
            replace(pos, *length, {});
        } else if (reference[2] == 'X') {
            // XML writes the hexadecimal mark in lower case only.
            replace(pos, 3, "&#x");
        }
        pos = scanner.next(pos + *length);
    }
    if (!changed) {
        return std::move(text);
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string normalize_application_namespace_case(std::string&& text) {
    static const re::Regex pattern = [] {
        std::string expression;
        for (const auto& canonical : CASE_NORMALIZED_NAMESPACES) {
            if (!expression.empty()) {
                expression += "|";
            }
            std::string escaped;
            for (const char c : canonical) {
                if (c == '.') {
                    escaped += "\\.";
                } else {
                    escaped += c;
                }
            }
            expression += "(" + escaped + ")";
        }
        return re::Regex(expression, re::Flags::IgnoreCase);
    }();
    // Every spelling of the namespaces ends in their version, ":1.0", and
    // holds it nowhere else; a letter matches at most a three-byte character
    // without regard to case.  So the pattern is run only on the stretch just
    // before each ":1.0": a match found there is the one a search of the
    // whole text finds, and the file is scanned once for a short literal.
    static constexpr std::string_view kVersion = ":1.0";
    static const std::size_t kStretch = [] {
        std::size_t longest = 0;
        for (const auto& canonical : CASE_NORMALIZED_NAMESPACES) {
            longest = std::max(longest, canonical.size());
        }
        return 3 * longest + 8;
    }();
    struct Found {
        std::size_t start;
        std::size_t end;
        std::size_t group; // 0-based into CASE_NORMALIZED_NAMESPACES
    };
    std::vector<Found> found;
    bool differs = false;
    const std::string_view view(text);
    std::size_t searched = 0; // view[0, searched) is done
    // find() would stop at every ':' of the text, and there is one in every
    // tag; find_version_mark() tests sixteen places at once.
    const auto find_version = [&](std::size_t from) { return find_version_mark(view, from); };
    for (std::size_t version = find_version(0); version != std::string_view::npos;
         version = find_version(version + 1)) {
        const std::size_t end = version + kVersion.size();
        std::size_t begin = std::max(searched, end > kStretch ? end - kStretch : std::size_t{0});
        // Starts on a character, not inside one.
        while (begin < version && (static_cast<unsigned char>(view[begin]) & 0xC0U) == 0x80U) {
            ++begin;
        }
        for (const auto& match : pattern.finditer(view.substr(begin, end - begin))) {
            for (std::size_t g = 1; g <= CASE_NORMALIZED_NAMESPACES.size(); ++g) {
                if (!match.has_group(g)) {
                    continue;
                }
                if (*match.group(g) != CASE_NORMALIZED_NAMESPACES[g - 1]) {
                    differs = true;
                }
                found.push_back({begin + static_cast<std::size_t>(match.start()),
                                 begin + static_cast<std::size_t>(match.end()), g - 1});
                break;
            }
        }
        searched = end;
    }
    // Register files spell the namespaces out only in a few declarations, so
    // the text is copied only when a spelling actually differs.
    if (!differs) {
        return std::move(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const Found& match : found) {
        out.append(text, copied, match.start - copied);
        out.append(CASE_NORMALIZED_NAMESPACES[match.group]);
        copied = match.end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string detect_unsupported_schema(std::string_view text) {
    constexpr std::size_t kSampleCodePoints = 200000;
    std::size_t pos = 0;
    for (std::size_t count = 0; count < kSampleCodePoints && pos < text.size(); ++count) {
        utf8::next(text, pos);
    }
    const std::string sample = text::lower(text.substr(0, pos));
    for (const auto& [key, message] : UNSUPPORTED_SCHEMA_NAMESPACES) {
        if (sample.find(key) != std::string::npos) {
            return std::string(message);
        }
    }
    return {};
}

} // namespace kal::sketchboard::drawing_loader::detail
