// What a register reader looks at before its parse: a document type
// declaration in the prolog (refused, so that nothing it declares is ever
// read), and bytes of two encodings mixed in one file.

#include "common/xml/prolog.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/text/decoding.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {

namespace {

/// What the prolog of a text shows so far.
enum class Prolog { document_type, none, unfinished };

/// Walks the prolog (byte order mark, blanks, the XML declaration and other
/// processing instructions, comments) up to the first markup of another
/// kind; `at` is left on that markup.
Prolog scan_prolog(std::string_view text, std::size_t& at) {
    std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (true) {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
            ++pos;
        }
        if (pos >= text.size()) {
            return Prolog::unfinished;
        }
        if (text[pos] != '<') {
            return Prolog::none; // not a prolog: the parser refuses the text itself
        }
        const std::string_view rest = text.substr(pos);
        const auto skip_to = [&](std::string_view open, std::string_view close) {
            const auto end = text.find(close, pos + open.size());
            if (end == std::string_view::npos) {
                return false;
            }
            pos = end + close.size();
            return true;
        };
        if (rest.starts_with("<?")) {
            if (!skip_to("<?", "?>")) {
                return Prolog::unfinished;
            }
        } else if (rest.starts_with("<!--")) {
            if (!skip_to("<!--", "-->")) {
                return Prolog::unfinished;
            }
        } else if (rest.size() < 9 && std::string_view("<!DOCTYPE").starts_with(rest)) {
            return Prolog::unfinished;
        } else {
            at = pos;
            return rest.starts_with("<!DOCTYPE") ? Prolog::document_type : Prolog::none;
        }
    }
}

/// utf8::is_valid() of a whole file, with the ASCII runs skipped a word at
/// a time.  An ASCII byte is a character of its own and never part of a
/// valid sequence, so the text is valid exactly when every run of the other
/// bytes between them is.
bool is_valid_utf8(std::string_view text) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Four words at a time, then the words of the last four.
        while (pos + 4 * sizeof(std::uint64_t) <= size) {
            std::uint64_t words[4];
            std::memcpy(words, text.data() + pos, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) {
                break;
            }
            pos += sizeof words;
        }
        while (pos + sizeof(std::uint64_t) <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & kHighBits) != 0) {
                break;
            }
            pos += sizeof word;
        }
        while (pos < size && static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
        }
        std::size_t end = pos;
        while (end < size && static_cast<unsigned char>(text[end]) >= 0x80) {
            ++end;
        }
        if (end > pos && !utf8::is_valid(text.substr(pos, end - pos))) {
            return false;
        }
        pos = end;
    }
    return true;
}

long line_at(std::string_view text, std::size_t at) {
    return 1 + static_cast<long>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

} // namespace

std::optional<long> document_type_line(std::string_view text) {
    std::size_t at = 0;
    if (scan_prolog(text, at) != Prolog::document_type) {
        return std::nullopt;
    }
    return line_at(text, at);
}

std::optional<long> file_document_type_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    constexpr std::size_t kBlock = 64 * 1024;
    std::string head;
    while (true) {
        const std::size_t had = head.size();
        head.resize(had + kBlock);
        in.read(head.data() + had, static_cast<std::streamsize>(kBlock));
        head.resize(had + static_cast<std::size_t>(in.gcount()));
        std::size_t at = 0;
        const Prolog prolog = scan_prolog(head, at);
        if (prolog == Prolog::document_type) {
            return line_at(head, at);
        }
        if (prolog == Prolog::none || !in) {
            return std::nullopt;
        }
    }
}

void refuse_mixed_encodings(std::string_view bytes, const std::string& url) {
    if (!text::holds_utf8_polish_letter(bytes) || utf8::is_valid(bytes)) {
        return;
    }
    // The first byte that is not UTF-8, its line and column counted as the
    // parser counts them (a character a column; CR LF, CR and LF end a
    // line), and the bytes from it on as the parser names them.
    long line = 1;
    long column = 1;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(bytes, pos);
        if (cp == utf8::kReplacement && pos - start != 3) {
            pos = start;
            break;
        }
        if (cp == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
        if (cp == '\n' || cp == '\r') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    std::string shown;
    const std::size_t count = bytes.size() - pos >= 4 ? 4 : 1;
    for (std::size_t i = 0; i < count; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(bytes[pos + i])));
        shown += (i == 0 ? "" : " ") + std::string(hex);
    }
    throw XmlSyntaxError("Dokument nie jest poprawnym tekstem UTF-8 (bajty " + shown + ") (" +
                             (url.empty() ? std::string() : "plik " + url + ", ") + "wiersz " +
                             std::to_string(line) + ", kolumna " + std::to_string(column) + ")",
                         line, column);
}

std::string declared_encoding(std::string_view bytes) {
    bytes = text::skip_utf8_bom(bytes);
    if (bytes.substr(0, 5) != "<?xml") {
        return {};
    }
    const std::size_t end = bytes.find("?>");
    const std::string_view declaration = bytes.substr(0, end);
    std::size_t pos = declaration.find("encoding");
    if (pos == std::string_view::npos) {
        return {};
    }
    pos += 8;
    const auto skip_blanks = [&declaration, &pos] {
        while (pos < declaration.size() && (declaration[pos] == ' ' || declaration[pos] == '\t' ||
                                            declaration[pos] == '\r' || declaration[pos] == '\n')) {
            ++pos;
        }
    };
    skip_blanks();
    if (pos >= declaration.size() || declaration[pos] != '=') {
        return {};
    }
    ++pos;
    skip_blanks();
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
        return {};
    }
    const char quote = declaration[pos++];
    const std::size_t close = declaration.find(quote, pos);
    if (close == std::string_view::npos) {
        return {};
    }
    return text::ascii_lower(declaration.substr(pos, close - pos));
}

std::string decode_register_bytes(std::string bytes, const std::string& url) {
    if (is_valid_utf8(bytes)) {
        return bytes;
    }
    refuse_mixed_encodings(bytes, url);
    return text::decode_cp1250(bytes, text::DecodeErrors::Replace);
}

} // namespace kal::xml
