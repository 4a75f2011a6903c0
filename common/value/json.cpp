#include "common/value/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/core/errors.hpp"
#include "common/text/utf8.hpp"
#include "common/value/json_stream_reader.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"

namespace kal::json {

namespace {

using Json = nlohmann::ordered_json;

// ------------------------------------------------------------------ reading

// Python writes NaN and the infinities as bare words, which nlohmann refuses.
// Before parsing they are swapped for strings made unique by a control
// character that the text never escapes, so no genuine string can be one of
// them (JSON strings cannot hold a raw control character).
struct NonFiniteMarkers {
    std::string nan;
    std::string infinity;
    std::string negative_infinity;
};

bool contains_escape_of(std::string_view text, unsigned code) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    for (const char* hex : {kLower, kUpper}) {
        const std::string escape = std::string("\\u00") + hex[code >> 4] + hex[code & 0xF];
        if (text.find(escape) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::optional<NonFiniteMarkers> choose_markers(std::string_view text) {
    for (unsigned code = 0; code < 0x20; ++code) {
        if (!contains_escape_of(text, code)) {
            const std::string tag(1, static_cast<char>(code));
            return NonFiniteMarkers{tag + "NaN", tag + "Infinity", tag + "-Infinity"};
        }
    }
    return std::nullopt;
}

std::string escaped_marker(const std::string& marker) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto code = static_cast<unsigned char>(marker[0]);
    return std::string("\"\\u00") + kHex[code >> 4] + kHex[code & 0xF] + marker.substr(1) + "\"";
}

// The text with the bare words outside strings replaced, or nullopt when there
// were none.
std::optional<std::string> replace_nonfinite_words(std::string_view text,
                                                   const NonFiniteMarkers& markers) {
    std::string out;
    bool replaced = false;
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (in_string) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) {
                out.push_back(text[i + 1]);
                i += 2;
                continue;
            }
            if (c == '"') {
                in_string = false;
            }
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = true;
            out.push_back(c);
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        const std::string* marker = nullptr;
        std::size_t length = 0;
        if (rest.starts_with("NaN")) {
            marker = &markers.nan;
            length = 3;
        } else if (rest.starts_with("Infinity")) {
            marker = &markers.infinity;
            length = 8;
        } else if (rest.starts_with("-Infinity")) {
            marker = &markers.negative_infinity;
            length = 9;
        }
        if (marker != nullptr) {
            out += escaped_marker(*marker);
            replaced = true;
            i += length;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    if (!replaced) {
        return std::nullopt;
    }
    return out;
}

// Python's json gives up near its recursion limit too; a deeper text would
// otherwise exhaust the stack of whoever walks the value.
constexpr std::size_t kMaxDepth = 1000;

// Builds the value straight from the parser's events.  The parser hands an
// integer too long for 64 bits over as a float together with its text, which
// gives the exact int back, as Python reads it.
class ValueBuilder : public nlohmann::json_sax<Json> {
public:
    explicit ValueBuilder(const NonFiniteMarkers* markers, std::string_view list_key = {},
                          ListItemSink* sink = nullptr)
        : m_markers(markers), m_list_key(list_key), m_sink(sink) {}

    bool null() override { return put(Value()); }
    bool boolean(bool value) override { return put(Value(value)); }
    bool number_integer(number_integer_t value) override { return put(Value(std::int64_t{value})); }
    bool number_unsigned(number_unsigned_t value) override {
        return put(Value(std::uint64_t{value}));
    }
    bool number_float(number_float_t value, const string_t& text) override {
        if (text.find_first_of(".eE") == string_t::npos) {
            if (const auto whole = BigInt::from_decimal(text)) {
                return put(Value(*whole));
            }
        }
        return put(Value(double{value}));
    }
    bool string(string_t& text) override {
        if (m_markers != nullptr && !text.empty() && static_cast<unsigned char>(text[0]) < 0x20) {
            if (text == m_markers->nan) {
                return put(Value(std::numeric_limits<double>::quiet_NaN()));
            }
            if (text == m_markers->infinity) {
                return put(Value(std::numeric_limits<double>::infinity()));
            }
            if (text == m_markers->negative_infinity) {
                return put(Value(-std::numeric_limits<double>::infinity()));
            }
        }
        return put(Value(std::move(text)));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Value::map()); }
    bool key(string_t& text) override {
        if (m_skipped == 0) {
            m_frames.back().key = std::move(text);
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        // The list the sink takes: under its key in the top-level object.
        const bool streamed = m_sink != nullptr && m_frames.size() == 1 &&
                              m_frames.front().container.is_map() &&
                              m_frames.front().key == m_list_key;
        const std::size_t depth = m_frames.size();
        open(Value::list());
        if (streamed && m_frames.size() > depth) {
            m_frames.back().streamed = true;
            m_sink->begin();
        }
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        m_failed = true;
        return false;
    }

    /// A value made elsewhere, where the next scalar would go.
    bool value(Value value) { return put(std::move(value)); }
    bool failed() const { return m_failed; }
    bool too_deep() const { return m_too_deep; }
    Value take() { return std::move(m_result); }

private:
    struct Frame {
        Value container;
        std::string key;
        /// The items go to the sink instead.
        bool streamed = false;
    };

    // Past the depth limit the rest of the text is still checked, but no
    // longer built: a syntax error later on is reported as such.
    bool deep() {
        if (m_frames.size() > kMaxDepth) {
            m_too_deep = true;
        }
        return m_too_deep;
    }

    bool put(Value value) {
        if (deep()) {
            return true;
        }
        if (m_frames.empty()) {
            m_result = std::move(value);
            return true;
        }
        Frame& frame = m_frames.back();
        if (frame.streamed) {
            m_sink->item(std::move(value));
        } else if (frame.container.is_map()) {
            m_entries[m_frames.size() - 1].emplace_back(std::move(frame.key), std::move(value));
        } else {
            m_items[m_frames.size() - 1].push_back(std::move(value));
        }
        return true;
    }

    bool open(Value container) {
        if (deep()) {
            ++m_skipped;
            return true;
        }
        m_frames.push_back(Frame{std::move(container), {}, false});
        // The items of each open list wait in a list of its depth, which
        // keeps its room for the next list there.
        if (m_items.size() < m_frames.size()) {
            m_items.resize(m_frames.size());
            m_entries.resize(m_frames.size());
        }
        return true;
    }

    bool close() {
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        const std::size_t depth = m_frames.size() - 1;
        Value done = std::move(m_frames.back().container);
        m_frames.pop_back();
        // A list made at its full size once all its items are read.
        if (done.is_sequence()) {
            auto& items = m_items[depth];
            ValueList& list = done.mutable_elements();
            list.reserve(items.size());
            std::move(items.begin(), items.end(), std::back_inserter(list));
            items.clear();
        } else if (done.is_map()) {
            // Likewise a map, once all its members are read.
            auto& entries = m_entries[depth];
            ValueMap& map = done.mutable_map();
            map.reserve(entries.size());
            for (auto& [key, value] : entries) {
                // A repeated key keeps its first position and takes the later value.
                map.set(std::move(key), std::move(value));
            }
            entries.clear();
        }
        return put(std::move(done));
    }

    const NonFiniteMarkers* m_markers;
    std::string_view m_list_key;
    ListItemSink* m_sink;
    std::vector<Frame> m_frames;
    /// By depth: the items of the open list.
    std::vector<ValueList> m_items;
    /// By depth: the members of the open map.
    std::vector<std::vector<std::pair<std::string, Value>>> m_entries;
    std::size_t m_skipped = 0;
    Value m_result;
    bool m_failed = false;
    bool m_too_deep = false;
};

// Finds where the parse failed, for the message.
class ErrorPosition : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        m_position = position;
        return false;
    }
    std::size_t position() const { return m_position; }

private:
    std::size_t m_position = 0;
};

/// "wiersz L, kolumna C, znak K" of the byte at `byte`: Python's index of
/// it, in code points, with 1-based line and column.
std::string place_of(std::string_view text, std::size_t byte) {
    byte = std::min(text.size(), byte);
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t index = 0;
    std::size_t pos = 0;
    while (pos < byte) {
        const char32_t cp = utf8::next(text, pos);
        ++index;
        if (cp == U'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "wiersz " + std::to_string(line) + ", kolumna " + std::to_string(column) + ", znak " +
           std::to_string(index);
}

[[noreturn]] void decode_error(std::string_view text) {
    ErrorPosition handler;
    Json::sax_parse(text, &handler);
    // nlohmann counts the offending byte itself.
    const std::size_t byte = handler.position() > 0 ? handler.position() - 1 : 0;
    throw JsonDecodeError("Niepoprawny tekst JSON (" + place_of(text, byte) + ")");
}

// Walks a text by the strict rule and keeps the path of the member being
// read, so that a refusal can name it.
class StrictCheck : public nlohmann::json_sax<Json> {
public:
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& text) override {
        if (m_deeper == 0) {
            m_frames.back().key = text;
            m_frames.back().in_value = true;
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override {
        m_path = path();
        m_position = position;
        // nlohmann refuses a number that no double holds (1e400) by its own id.
        if (error.id == 406) {
            m_out_of_range = token;
        }
        return false;
    }

    /// The path of the member where the walk stopped ("" at the top).
    const std::string& stop_path() const { return m_path; }
    /// The text of a number beyond the double range, when that stopped it.
    const std::optional<std::string>& out_of_range() const { return m_out_of_range; }
    /// nlohmann's place of the fault: the byte after it.
    std::size_t position() const { return m_position; }

private:
    struct Frame {
        bool object = false;
        std::string key;
        std::size_t index = 0;
        /// In an object: a key was read and its value not yet.
        bool in_value = false;
    };

    // Past the depth limit of parse() the containers are only counted, so
    // that a text of a million brackets holds no million frames.
    bool open(bool object) {
        if (m_frames.size() >= kMaxDepth) {
            ++m_deeper;
        } else {
            m_frames.push_back(Frame{object, {}, 0, false});
        }
        return true;
    }
    bool scalar() {
        done();
        return true;
    }
    bool close() {
        if (m_deeper > 0) {
            --m_deeper;
            return true;
        }
        m_frames.pop_back();
        done();
        return true;
    }
    void done() {
        if (m_frames.empty() || m_deeper > 0) {
            return;
        }
        Frame& frame = m_frames.back();
        if (frame.object) {
            frame.in_value = false;
        } else {
            ++frame.index;
        }
    }

    std::string path() const {
        // A message stays readable however deep the text nests.
        constexpr std::size_t kShown = 32;
        std::string out;
        std::size_t shown = 0;
        for (const Frame& frame : m_frames) {
            if (frame.object && !frame.in_value) {
                break;
            }
            if (++shown > kShown) {
                out += "...";
                break;
            }
            if (frame.object) {
                out += (out.empty() ? "" : ".") + frame.key;
            } else {
                out += "[" + std::to_string(frame.index) + "]";
            }
        }
        if (m_deeper > 0 && shown <= kShown) {
            out += "...";
        }
        return out;
    }

    std::vector<Frame> m_frames;
    std::size_t m_deeper = 0;
    std::string m_path;
    std::optional<std::string> m_out_of_range;
    std::size_t m_position = 0;
};

/// The bare word of Python's JSON at a syntax fault and where it begins, or
/// nothing.  nlohmann stops at the first byte that no JSON token can take:
/// the N of NaN, the I of Infinity and of -Infinity.
std::optional<std::pair<std::string, std::size_t>> nonfinite_word(std::string_view text,
                                                                  std::size_t position) {
    if (position == 0 || position > text.size()) {
        return std::nullopt;
    }
    std::size_t start = position - 1;
    if (text[start] == 'I' && start > 0 && text[start - 1] == '-') {
        --start;
    }
    for (const char* word : {"NaN", "Infinity", "-Infinity"}) {
        if (text.substr(start).starts_with(word)) {
            return std::pair<std::string, std::size_t>(word, start);
        }
    }
    return std::nullopt;
}

/// Refuses `text` when the strict rule does; a fault of another kind gives
/// parse()'s message.
void check_strict_text(std::string_view text) {
    StrictCheck check;
    if (Json::sax_parse(text, &check)) {
        return;
    }
    const std::string member =
        check.stop_path().empty() ? std::string() : "; pole " + check.stop_path();
    if (const auto& number = check.out_of_range()) {
        // A number of hundreds of digits is shown by its beginning.
        constexpr std::size_t kShown = 40;
        const std::size_t start =
            check.position() >= number->size() ? check.position() - number->size() : 0;
        throw JsonDecodeError("Niepoprawny tekst JSON: liczba " + number->substr(0, kShown) +
                              (number->size() > kShown ? "..." : "") +
                              " wykracza poza zakres liczb (" + place_of(text, start) + member +
                              ")");
    }
    const auto word = nonfinite_word(text, check.position());
    if (!word) {
        decode_error(text);
    }
    throw JsonDecodeError("Niepoprawny tekst JSON: " + word->first + " nie jest liczbą JSON (" +
                          place_of(text, word->second) + member + ")");
}

// ------------------------------------------------------------------ writing

/// Whether a byte of a text goes out unescaped whatever the options.
bool plain_ascii(char c) {
    static constexpr auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (unsigned byte = 0x20; byte < 0x7F; ++byte) {
            plain[byte] = byte != '"' && byte != '\\';
        }
        return plain;
    }();
    return kPlain[static_cast<unsigned char>(c)];
}

/// The bytes of `word` that cannot go out as they are (control characters,
/// the quote, the backslash, DEL and bytes of multi-byte sequences), each
/// marked by its high bit; the lowest mark is exact, those above it may not be.
[[gnu::always_inline]] inline std::uint64_t care_marks(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto equal = [](std::uint64_t v, std::uint64_t byte) {
        const std::uint64_t x = v ^ (kOnes * byte);
        return (x - kOnes) & ~x & kHigh;
    };
    // A byte below 0x20; a byte from 0x7F up, which has the high bit or
    // gets it when 1 is added.
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHigh;
    const std::uint64_t high = ((word + kOnes) | word) & kHigh;
    return control | high | equal(word, '"') | equal(word, '\\');
}

/// The end of the stretch from `pos` that goes out unescaped: printable ASCII
/// but the quote and the backslash, and (unless `ensure_ascii`) whole valid
/// multi-byte sequences.
std::size_t plain_run_end(std::string_view text, std::size_t pos, bool ensure_ascii) {
    const std::size_t size = text.size();
    while (pos < size) {
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time; the first marked byte ends the stretch.
            while (pos + 8 <= size) {
                std::uint64_t word;
                std::memcpy(&word, text.data() + pos, sizeof word);
                if (const std::uint64_t marks = care_marks(word); marks != 0) {
                    pos += static_cast<std::size_t>(std::countr_zero(marks)) / 8;
                    break;
                }
                pos += 8;
            }
        }
        while (pos < size && plain_ascii(text[pos])) {
            ++pos;
        }
        if (pos >= size || ensure_ascii || static_cast<unsigned char>(text[pos]) < 0x80) {
            return pos;
        }
        std::size_t next = pos;
        if (utf8::next(text, next) == utf8::kReplacement && next - pos == 1) {
            return pos;
        }
        pos = next;
    }
    return pos;
}

/// The JSON escape of each ASCII byte that does not go out as it is (a
/// control character, the quote, the backslash), as Python writes it; DEL,
/// which only ensure_ascii escapes, has none here.
struct AsciiEscape {
    std::array<char, 6> text;
    std::uint8_t size;
};

constexpr std::array<AsciiEscape, 0x80> kAsciiEscapes = [] {
    constexpr char kHex[] = "0123456789abcdef";
    std::array<AsciiEscape, 0x80> escapes{};
    for (unsigned byte = 0; byte < 0x20; ++byte) {
        escapes[byte] = {{'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]}, 6};
    }
    const auto two = [&](char byte, char letter) {
        escapes[static_cast<unsigned char>(byte)] = {{'\\', letter}, 2};
    };
    two('"', '"');
    two('\\', '\\');
    two('\n', 'n');
    two('\r', 'r');
    two('\t', 't');
    two('\b', 'b');
    two('\f', 'f');
    return escapes;
}();

/// The end of the plain ASCII stretch (printable but the quote and the
/// backslash) of [from, end).
const char* plain_ascii_end(const char* from, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - from >= 8) {
            std::uint64_t word;
            std::memcpy(&word, from, sizeof word);
            if (const std::uint64_t marks = care_marks(word); marks != 0) {
                return from + std::countr_zero(marks) / 8;
            }
            from += 8;
        }
    }
    while (from < end && plain_ascii(*from)) {
        ++from;
    }
    return from;
}

/// The rest of a JSON string from `pos`, where the first byte to escape or
/// check is, to the closing quote.
[[gnu::noinline]] void append_escaped(std::string& out, std::string_view text, std::size_t pos,
                                      bool ensure_ascii) {
    out.push_back('"');
    out.append(text.data(), pos);
    // The rest is laid out in a buffer that goes to `out` when it is full,
    // so that an escape costs a few stores rather than an append.
    constexpr std::size_t kRoom = 1024;
    // The most one step below writes: a code point as two \uXXXX escapes.
    constexpr std::size_t kStep = 12;
    char buffer[kRoom];
    std::size_t used = 0;
    const auto flush = [&] {
        out.append(buffer, used);
        used = 0;
    };
    const auto put = [&](const char* from, std::size_t count) {
        if (used + count > kRoom) {
            flush();
            if (count > kRoom) {
                out.append(from, count);
                return;
            }
        }
        std::memcpy(buffer + used, from, count);
        used += count;
    };
    const auto hex4 = [&](unsigned value) {
        static constexpr char kHex[] = "0123456789abcdef";
        char* const to = buffer + used;
        to[0] = '\\';
        to[1] = 'u';
        for (int i = 0; i < 4; ++i) {
            to[2 + i] = kHex[(value >> (12 - 4 * i)) & 0xF];
        }
        used += 6;
    };
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin + pos;
    while (at < end) {
        if (used + kStep > kRoom) {
            flush();
        }
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x80 && !(byte == 0x7F && ensure_ascii)) {
            if (byte == 0x7F) {
                buffer[used++] = '\x7f';
            } else {
                const AsciiEscape& escape = kAsciiEscapes[byte];
                std::memcpy(buffer + used, escape.text.data(), escape.text.size());
                used += escape.size;
            }
            ++at;
        } else {
            std::size_t next = static_cast<std::size_t>(at - begin);
            // Invalid bytes come out as U+FFFD, so the output is always valid UTF-8.
            const char32_t cp = utf8::next(text, next);
            if (!ensure_ascii) {
                if (cp == utf8::kReplacement && next - static_cast<std::size_t>(at - begin) == 1) {
                    put("\xEF\xBF\xBD", 3);
                } else {
                    put(at, static_cast<std::size_t>(begin + next - at));
                }
            } else if (cp <= 0xFFFF) {
                hex4(cp);
            } else {
                const char32_t v = cp - 0x10000;
                hex4(0xD800 + (v >> 10));
                hex4(0xDC00 + (v & 0x3FF));
            }
            at = begin + next;
        }
        // A valid multi-byte sequence that goes out raw is copied by the
        // branch above, one at a time.
        const char* const run = plain_ascii_end(at, end);
        put(at, static_cast<std::size_t>(run - at));
        at = run;
    }
    if (used == kRoom) {
        flush();
    }
    buffer[used++] = '"';
    flush();
}

/// The JSON string of `text`, then `suffix` as it is.
void append_string(std::string& out, std::string_view text, bool ensure_ascii,
                   std::string_view suffix = {}) {
    std::size_t pos = plain_run_end(text, 0, ensure_ascii);
    if (pos == text.size()) {
        // Most texts need no escape: one copy between the quotes.
        const std::size_t at = out.size();
        out.resize(at + text.size() + 2 + suffix.size());
        char* const to = out.data() + at;
        to[0] = '"';
        if (!text.empty()) {
            std::memcpy(to + 1, text.data(), text.size());
        }
        to[text.size() + 1] = '"';
        if (!suffix.empty()) {
            std::memcpy(to + text.size() + 2, suffix.data(), suffix.size());
        }
        return;
    }
    append_escaped(out, text, pos, ensure_ascii);
    out.append(suffix);
}

/// The repr of a value that py::fewest_places finds a decimal of at most
/// nine places for, written as that decimal; false (nothing written) for any
/// other value.  The fewest places give the shortest digits.
bool append_few_places_repr(std::string& out, double value) {
    static constexpr std::array<double, 10> kScale = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                      1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr std::array<std::uint64_t, 10> kUnits = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    const std::optional<int> found = py::fewest_places(value, 9);
    if (!found) {
        return false;
    }
    const auto places = static_cast<std::size_t>(*found);
    const auto k = static_cast<std::uint64_t>(std::nearbyint(std::fabs(value) * kScale[places]));
    char text[40];
    char* o = text;
    if (value < 0) {
        *o++ = '-';
    }
    o = std::to_chars(o, text + sizeof text, k / kUnits[places]).ptr;
    *o++ = '.';
    if (places == 0) {
        *o++ = '0';
    } else {
        std::uint64_t fraction = k % kUnits[places];
        char* const last = o + places;
        for (char* q = last; q > o;) {
            *--q = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        o = last;
    }
    out.append(text, static_cast<std::size_t>(o - text));
    return true;
}

/// py_repr_float of a finite value, laid out in place: the shortest digits
/// that read back as the value, in fixed notation for decimal exponents from
/// -4 to 15 (".0" after a whole number), else as d.ddde+XX.
void append_finite_repr(std::string& out, double value) {
    if (append_few_places_repr(out, value)) {
        return;
    }
    char sci[32];
    const char* const end =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    char text[48];
    char* o = text;
    const char* p = sci;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    const char* const e = std::find(p, end, 'e');
    char digits[24];
    int n = 0;
    for (const char* q = p; q < e; ++q) {
        if (*q != '.') {
            digits[n++] = *q;
        }
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    const auto put = [&o](const char* from, int count) { o = std::copy(from, from + count, o); };
    if (exponent < -4 || exponent >= 16) {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            put(digits + 1, n - 1);
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            *o++ = '0';
        }
        o = std::to_chars(o, text + sizeof text, magnitude).ptr;
    } else if (exponent >= n - 1) {
        put(digits, n);
        o = std::fill_n(o, exponent - (n - 1), '0');
        *o++ = '.';
        *o++ = '0';
    } else if (exponent >= 0) {
        put(digits, exponent + 1);
        *o++ = '.';
        put(digits + exponent + 1, n - exponent - 1);
    } else {
        *o++ = '0';
        *o++ = '.';
        o = std::fill_n(o, -exponent - 1, '0');
        put(digits, n);
    }
    out.append(text, static_cast<std::size_t>(o - text));
}

void append_float_text(std::string& out, double f) {
    if (f == 0.0) {
        // Both zeros, which the digit search leaves to the general form.
        out += std::signbit(f) ? std::string_view("-0.0") : std::string_view("0.0");
    } else if (std::isnan(f)) {
        out += "NaN";
    } else if (std::isinf(f)) {
        out += f < 0 ? "-Infinity" : "Infinity";
    } else {
        append_finite_repr(out, f);
    }
}

// The line break and the indent of the common depths, after a comma or not.
constexpr std::size_t kBreakRoom = 256;
constexpr std::array<char, kBreakRoom + 2> kCommaBreak = [] {
    std::array<char, kBreakRoom + 2> text{};
    text.fill(' ');
    text[0] = ',';
    text[1] = '\n';
    return text;
}();

void line_break(std::string& out, std::size_t indent, bool after_comma) {
    if (indent <= kBreakRoom) {
        out.append(kCommaBreak.data() + (after_comma ? 0 : 1), indent + (after_comma ? 2 : 1));
        return;
    }
    out.append(after_comma ? ",\n" : "\n");
    out.append(indent, ' ');
}

/// Where a text laid out in pieces is joined while it is written.
std::string& joined_scratch() {
    thread_local std::string scratch;
    return scratch;
}

class Writer {
public:
    explicit Writer(const DumpOptions& options)
        : m_options(options),
          m_item_separator(options.item_separator.value_or(options.indent ? "," : ", ")),
          m_comma_break(options.indent && m_item_separator == ",") {}

    void write(std::string& out, const Value& value, int depth) const {
        switch (value.kind()) {
        case ValueKind::None:
            out += "null";
            return;
        case ValueKind::Bool:
            out += value.as_bool() ? std::string_view("true") : std::string_view("false");
            return;
        case ValueKind::Int:
            if (value.is_big_int()) {
                out += value.as_big_int().to_string();
            } else {
                char digits[24];
                const char* const last =
                    std::to_chars(digits, digits + sizeof digits, value.as_int()).ptr;
                out.append(digits, static_cast<std::size_t>(last - digits));
            }
            return;
        case ValueKind::Float:
            append_float_text(out, value.as_float());
            return;
        case ValueKind::Str:
            if (value.is_unjoined_str()) {
                // Laid out once beside the others, instead of kept joined
                // for as long as the value lives.
                std::string& joined = joined_scratch();
                joined.clear();
                value.append_str(joined);
                append_string(out, joined, m_options.ensure_ascii);
                return;
            }
            append_string(out, value.as_str(), m_options.ensure_ascii);
            return;
        case ValueKind::List:
        case ValueKind::Tuple:
            write_array(out, value.elements(), depth);
            return;
        case ValueKind::Map:
            write_object(out, value.as_map(), depth);
            return;
        case ValueKind::Set:
        case ValueKind::Date:
        case ValueKind::DateTime:
        case ValueKind::Opaque:
            if (!m_options.default_str) {
                throw TypeError("Object of type " + py::py_type_name(value) +
                                " is not JSON serializable");
            }
            append_string(out, py::py_str(value), m_options.ensure_ascii);
            return;
        }
    }

private:
    void newline(std::string& out, int depth) const {
        line_break(out,
                   static_cast<std::size_t>(std::max(0, *m_options.indent)) *
                       static_cast<std::size_t>(depth),
                   false);
    }

    void separator(std::string& out, int depth) const {
        if (m_comma_break) {
            // The comma, the line break and the indent in one copy.
            line_break(out,
                       static_cast<std::size_t>(std::max(0, *m_options.indent)) *
                           static_cast<std::size_t>(depth),
                       true);
            return;
        }
        out += m_item_separator;
        if (m_options.indent) {
            newline(out, depth);
        }
    }

    void write_array(std::string& out, const ValueList& items, int depth) const {
        if (items.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        if (m_options.indent) {
            newline(out, depth + 1);
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                separator(out, depth + 1);
            }
            write(out, items[i], depth + 1);
        }
        if (m_options.indent) {
            newline(out, depth);
        }
        out.push_back(']');
    }

    void write_object(std::string& out, const ValueMap& map, int depth) const {
        if (map.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        if (m_options.indent) {
            newline(out, depth + 1);
        }
        bool first = true;
        const auto entry = [&](const ValueMap::const_reference& item) {
            if (!first) {
                separator(out, depth + 1);
            }
            first = false;
            append_string(out, item.first, m_options.ensure_ascii, m_options.key_separator);
            write(out, item.second, depth + 1);
        };
        if (m_options.sort_keys) {
            std::vector<std::pair<const std::string*, const Value*>> entries;
            entries.reserve(map.size());
            for (const auto& [key, value] : map) {
                entries.emplace_back(&key, &value);
            }
            // Byte order of UTF-8 is code point order, which Python sorts by.
            std::sort(entries.begin(), entries.end(),
                      [](const auto& a, const auto& b) { return *a.first < *b.first; });
            for (const auto& [key, value] : entries) {
                entry(ValueMap::const_reference(*key, *value));
            }
        } else {
            for (const auto& item : map) {
                entry(item);
            }
        }
        if (m_options.indent) {
            newline(out, depth);
        }
        out.push_back('}');
    }

    const DumpOptions& m_options;
    std::string m_item_separator;
    /// Whether an item ends with a comma and a line break.
    bool m_comma_break;
};

} // namespace

namespace {

/// The value built by a parse that went through.
Value finished(ValueBuilder& builder) {
    if (builder.too_deep()) {
        throw JsonDecodeError("Niepoprawny tekst JSON: zbyt głębokie zagnieżdżenie");
    }
    return builder.take();
}

Value parse_with(std::string_view text, std::string_view list_key, ListItemSink* sink) {
    std::optional<NonFiniteMarkers> markers;
    std::optional<std::string> rewritten;
    if (text.find("NaN") != std::string_view::npos ||
        text.find("Infinity") != std::string_view::npos) {
        markers = choose_markers(text);
        if (markers) {
            rewritten = replace_nonfinite_words(text, *markers);
        }
    }
    const std::string_view input = rewritten ? std::string_view(*rewritten) : text;
    ValueBuilder builder(rewritten ? &*markers : nullptr, list_key, sink);
    if (!Json::sax_parse(input, &builder) || builder.failed()) {
        decode_error(input);
    }
    return finished(builder);
}

} // namespace

Value parse(std::string_view text) { return parse_with(text, {}, nullptr); }

Value parse_strict(std::string_view text) {
    check_strict_text(text);
    return parse_with(text, {}, nullptr);
}

namespace {

/// The rest of the stream as one text.
std::string read_rest(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Whether the rest of the stream holds a word that parse() rewrites first.
bool holds_nonfinite_words(std::istream& in) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // A word cut by the end of a block is found with the block after it.
    constexpr std::size_t kCarry = std::string_view("Infinity").size() - 1;
    std::string window;
    std::vector<char> block(kBlock);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        window.append(block.data(), static_cast<std::size_t>(in.gcount()));
        if (window.find("NaN") != std::string::npos ||
            window.find("Infinity") != std::string::npos) {
            return true;
        }
        window.erase(0, window.size() > kCarry ? window.size() - kCarry : 0);
    }
    return false;
}

/// The rest of a stream block by block, for the parser as an input
/// iterator: the parser takes each character without a call through the
/// stream buffer.  A default-made iterator is the end.
class BlockIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    struct Source {
        explicit Source(std::istream& stream) : in(stream), block(std::size_t{1} << 20) {}
        /// Reads the next block; false at the end of the stream.
        bool next() {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            size = static_cast<std::size_t>(in.gcount());
            pos = 0;
            return size > 0;
        }
        std::istream& in;
        std::vector<char> block;
        std::size_t size = 0;
        std::size_t pos = 0;
    };

    BlockIterator() = default;
    explicit BlockIterator(Source& source) : m_source(source.next() ? &source : nullptr) {}

    reference operator*() const { return m_source->block[m_source->pos]; }
    BlockIterator& operator++() {
        if (++m_source->pos == m_source->size && !m_source->next()) {
            m_source = nullptr;
        }
        return *this;
    }
    BlockIterator operator++(int) {
        BlockIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const BlockIterator& other) const { return m_source == other.m_source; }
    bool operator!=(const BlockIterator& other) const { return m_source != other.m_source; }

private:
    Source* m_source = nullptr;
};

/// After the stream reader refused the rest of `in` (rewound to where it
/// stood): the refusal named on the whole text, by the strict rule when
/// `strict`.  Should nlohmann's parser take the text, it is read once more by
/// that parser, items and all.
Value refused_stream(std::istream& in, std::string_view list_key, ListItemSink& sink, bool strict) {
    const std::istream::pos_type start = in.tellg();
    {
        const std::string text = read_rest(in);
        if (strict) {
            check_strict_text(text);
        }
        ErrorPosition probe;
        if (!Json::sax_parse(text, &probe)) {
            decode_error(text);
        }
    }
    in.clear();
    in.seekg(start);
    ValueBuilder builder(nullptr, list_key, &sink);
    BlockIterator::Source source(in);
    if (!Json::sax_parse(BlockIterator(source), BlockIterator(), &builder) || builder.failed()) {
        throw JsonDecodeError("Niepoprawny tekst JSON");
    }
    return finished(builder);
}

} // namespace

Value parse(std::istream& in, std::string_view list_key, ListItemSink& sink) {
    const std::istream::pos_type start = in.tellg();
    if (start == std::istream::pos_type(-1)) {
        // A stream that cannot be rewound is read whole.
        return parse_with(read_rest(in), list_key, &sink);
    }
    const auto rewind = [&]() {
        in.clear();
        in.seekg(start);
    };
    const bool words = holds_nonfinite_words(in);
    rewind();
    if (words) {
        return parse_with(read_rest(in), list_key, &sink);
    }
    ValueBuilder builder(nullptr, list_key, &sink);
    if (!detail::StreamReader<ValueBuilder>(in, builder).read()) {
        rewind();
        return refused_stream(in, list_key, sink, false);
    }
    return finished(builder);
}

Value parse_strict(std::istream& in, std::string_view list_key, ListItemSink& sink) {
    const std::istream::pos_type start = in.tellg();
    if (start == std::istream::pos_type(-1)) {
        throw kal::ValueError("Tekstu JSON nie mozna sprawdzic: strumienia nie da sie przewinac");
    }
    // Without the rewriting of Python's bare words the parser stops at them
    // as the strict rule does; the fault is then named on the whole text.
    ValueBuilder builder(nullptr, list_key, &sink);
    if (!detail::StreamReader<ValueBuilder>(in, builder).read()) {
        in.clear();
        in.seekg(start);
        return refused_stream(in, list_key, sink, true);
    }
    return finished(builder);
}

void check_strict(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    if (start == std::istream::pos_type(-1)) {
        throw kal::ValueError("Tekstu JSON nie mozna sprawdzic: strumienia nie da sie przewinac");
    }
    const auto rewind = [&]() {
        in.clear();
        in.seekg(start);
    };
    StrictCheck check;
    const bool passed = Json::sax_parse(in, &check);
    rewind();
    if (passed) {
        return;
    }
    // The fault is named on the whole text, as parse() does.
    const std::string text = read_rest(in);
    rewind();
    check_strict_text(text);
}

namespace detail {

class ValueEvents::Builder : public ValueBuilder {
public:
    Builder() : ValueBuilder(nullptr) {}
};

ValueEvents::ValueEvents() : m_builder(std::make_unique<Builder>()) {}
ValueEvents::~ValueEvents() = default;
bool ValueEvents::null() { return m_builder->null(); }
bool ValueEvents::boolean(bool value) { return m_builder->boolean(value); }
bool ValueEvents::number_integer(std::int64_t value) { return m_builder->number_integer(value); }
bool ValueEvents::number_unsigned(std::uint64_t value) { return m_builder->number_unsigned(value); }
bool ValueEvents::number_float(double value, const std::string& text) {
    return m_builder->number_float(value, text);
}
bool ValueEvents::string(std::string& text) { return m_builder->string(text); }
bool ValueEvents::value(Value value) { return m_builder->value(std::move(value)); }
bool ValueEvents::start_object() { return m_builder->start_object(static_cast<std::size_t>(-1)); }
bool ValueEvents::key(std::string& text) { return m_builder->key(text); }
bool ValueEvents::end_object() { return m_builder->end_object(); }
bool ValueEvents::start_array() { return m_builder->start_array(static_cast<std::size_t>(-1)); }
bool ValueEvents::end_array() { return m_builder->end_array(); }
Value ValueEvents::take() { return finished(*m_builder); }

} // namespace detail

std::string dumps(const Value& value, const DumpOptions& options) {
    std::string out;
    Writer(options).write(out, value, 0);
    return out;
}

void append_dump(std::string& out, const Value& value, const DumpOptions& options, int depth) {
    Writer(options).write(out, value, depth);
}

void append_quoted(std::string& out, std::string_view text, bool ensure_ascii) {
    append_string(out, text, ensure_ascii);
}

void append_float(std::string& out, double value) { append_float_text(out, value); }

void append_line_break(std::string& out, std::size_t indent, bool after_comma) {
    line_break(out, indent, after_comma);
}

} // namespace kal::json
