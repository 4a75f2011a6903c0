#pragma once

// A JSON reader of a stream, block by block, that hands its events to a
// handler of nlohmann's SAX interface.  It takes the language nlohmann's
// parser takes (the standard's, a leading byte order mark allowed, no
// comments), turns numbers as that parser does (strtoull, strtoll, then
// strtod; an infinite double refused) and gives the same events in the same
// order; it keeps no text of a token but a number's.  At the first fault it
// stops with false and says nothing of it: the caller names the fault by
// nlohmann's parser, which places it.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/text/utf8.hpp"
#include "common/value/value.hpp"

namespace kal::json::detail {

/// Builds values from the events of a JSON reader (the handler interface of
/// json::detail::StreamReader) as parse() builds them: for a reader that
/// takes some parts of a document itself and hands the rest over.  After
/// the last event of a value (a scalar, or the end of its container), take()
/// hands the value over and the builder is ready for the next.
class ValueEvents {
public:
    ValueEvents();
    ~ValueEvents();
    ValueEvents(const ValueEvents&) = delete;
    ValueEvents& operator=(const ValueEvents&) = delete;

    bool null();
    bool boolean(bool value);
    bool number_integer(std::int64_t value);
    bool number_unsigned(std::uint64_t value);
    bool number_float(double value, const std::string& text);
    bool string(std::string& text);
    /// A scalar made by the caller (a text it shares, say), as its event would make it.
    bool value(Value value);
    bool start_object();
    bool key(std::string& text);
    bool end_object();
    bool start_array();
    bool end_array();
    Value take();

private:
    class Builder;
    std::unique_ptr<Builder> m_builder;
};

template <typename Sax> class StreamReader {
public:
    StreamReader(std::istream& in, Sax& sax) : m_in(in), m_sax(sax), m_block(kBlock) {}

    /// Reads the rest of the stream; false at a fault (or when the handler
    /// says false).
    bool read() {
        if (peek() == 0xEF) {
            ++m_pos;
            if (get() != 0xBB || get() != 0xBF) {
                return false;
            }
        }
        // One entry per open container: true for a list, false for an object.
        std::vector<bool> open;
        for (;;) {
            const Step step = value(open);
            if (step == Step::Fault) {
                return false;
            }
            if (step == Step::Opened) {
                continue;
            }
            // After a value: close what it ends, then the next value.
            for (;;) {
                if (open.empty()) {
                    skip_whitespace();
                    return peek() == kEnd;
                }
                skip_whitespace();
                const int c = get();
                if (c == ',') {
                    if (!open.back() && !key()) {
                        return false;
                    }
                    break;
                }
                if (c == (open.back() ? ']' : '}')) {
                    const bool list = open.back();
                    open.pop_back();
                    if (!(list ? m_sax.end_array() : m_sax.end_object())) {
                        return false;
                    }
                    continue;
                }
                return false;
            }
        }
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    static constexpr int kEnd = -1;

    bool refill() {
        m_in.read(m_block.data(), static_cast<std::streamsize>(m_block.size()));
        m_size = static_cast<std::size_t>(m_in.gcount());
        m_pos = 0;
        return m_size > 0;
    }
    int peek() {
        if (m_pos == m_size && !refill()) {
            return kEnd;
        }
        return static_cast<unsigned char>(m_block[m_pos]);
    }
    int get() {
        const int c = peek();
        if (c != kEnd) {
            ++m_pos;
        }
        return c;
    }
    void skip_whitespace() {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) {
            ++m_pos;
        }
    }

    enum class Step { Fault, Done, Opened };
    static Step done(bool passed) { return passed ? Step::Done : Step::Fault; }

    /// One value; a container that is not empty is opened (its first key
    /// read) and left open, for its first value next.
    Step value(std::vector<bool>& open) {
        skip_whitespace();
        const int c = get();
        switch (c) {
        case '{':
            if (!m_sax.start_object(static_cast<std::size_t>(-1))) {
                return Step::Fault;
            }
            skip_whitespace();
            if (peek() == '}') {
                ++m_pos;
                return done(m_sax.end_object());
            }
            open.push_back(false);
            return key_after_whitespace() ? Step::Opened : Step::Fault;
        case '[':
            if (!m_sax.start_array(static_cast<std::size_t>(-1))) {
                return Step::Fault;
            }
            skip_whitespace();
            if (peek() == ']') {
                ++m_pos;
                return done(m_sax.end_array());
            }
            open.push_back(true);
            return Step::Opened;
        case '"':
            return done(string() && m_sax.string(m_text));
        case 't':
            return done(literal("rue") && m_sax.boolean(true));
        case 'f':
            return done(literal("alse") && m_sax.boolean(false));
        case 'n':
            return done(literal("ull") && m_sax.null());
        default:
            return done((c == '-' || (c >= '0' && c <= '9')) && number(c));
        }
    }

    bool key() {
        skip_whitespace();
        return key_after_whitespace();
    }
    bool key_after_whitespace() {
        if (get() != '"' || !string() || !m_sax.key(m_text)) {
            return false;
        }
        skip_whitespace();
        return get() == ':';
    }

    bool literal(const char* rest) {
        for (; *rest != '\0'; ++rest) {
            if (get() != static_cast<unsigned char>(*rest)) {
                return false;
            }
        }
        return true;
    }

    /// The bytes a string holds as they are: printable ASCII but the quote
    /// and the backslash.
    static bool plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    /// The rest of a string after its opening quote, into m_text.
    bool string() {
        m_text.clear();
        for (;;) {
            if (m_pos == m_size && !refill()) {
                return false;
            }
            const char* data = m_block.data();
            std::size_t run = m_pos;
            while (run < m_size && plain(static_cast<unsigned char>(data[run]))) {
                ++run;
            }
            m_text.append(data + m_pos, run - m_pos);
            m_pos = run;
            if (run == m_size) {
                continue;
            }
            const auto c = static_cast<unsigned char>(data[m_pos++]);
            if (c == '"') {
                return true;
            }
            if (c == '\\') {
                if (!escape()) {
                    return false;
                }
            } else if (c < 0x20 || !multibyte(c)) {
                return false;
            }
        }
    }

    int hex4() {
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = get();
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return -1;
            }
            code = code * 16 + digit;
        }
        return code;
    }

    bool escape() {
        const int c = get();
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_text.push_back(static_cast<char>(c));
            return true;
        case 'b':
            m_text.push_back('\b');
            return true;
        case 'f':
            m_text.push_back('\f');
            return true;
        case 'n':
            m_text.push_back('\n');
            return true;
        case 'r':
            m_text.push_back('\r');
            return true;
        case 't':
            m_text.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        int code = hex4();
        if (code < 0) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (get() != '\\' || get() != 'u') {
                return false;
            }
            const int low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        utf8::append(m_text, static_cast<char32_t>(code));
        return true;
    }

    /// A character of UTF-8 from its lead byte on, by the ranges of RFC 3629
    /// (no overlong form, no surrogate, nothing past U+10FFFF).
    bool multibyte(unsigned char lead) {
        const utf8::LeadRange range = utf8::lead_range(lead);
        if (range.more == 0) {
            return false;
        }
        m_text.push_back(static_cast<char>(lead));
        for (int i = 0; i < range.more; ++i) {
            const int c = get();
            if (c < (i == 0 ? range.first_low : 0x80) || c > (i == 0 ? range.first_high : 0xBF)) {
                return false;
            }
            m_text.push_back(static_cast<char>(c));
        }
        return true;
    }

    /// The characters a number may hold.
    static bool number_char(char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    }
    static bool digit(const char* p, const char* end) { return p != end && *p >= '0' && *p <= '9'; }
    static const char* digits(const char* p, const char* end) {
        while (digit(p, end)) {
            ++p;
        }
        return p;
    }

    /// A number from its first character on.  Its characters are taken in
    /// runs and then checked: a character that may be in a number but is not
    /// in this one would be a fault after it just as well.
    bool number(int first) {
        m_number.assign(1, static_cast<char>(first));
        while (m_pos < m_size || refill()) {
            const char* data = m_block.data();
            std::size_t run = m_pos;
            while (run < m_size && number_char(data[run])) {
                ++run;
            }
            m_number.append(data + m_pos, run - m_pos);
            m_pos = run;
            if (run < m_size) {
                break;
            }
        }
        const bool negative = first == '-';
        const char* p = m_number.data() + (negative ? 1 : 0);
        const char* const stop = m_number.data() + m_number.size();
        if (!digit(p, stop)) {
            return false;
        }
        p = *p == '0' ? p + 1 : digits(p, stop);
        bool whole = true;
        if (p != stop && *p == '.') {
            whole = false;
            if (!digit(++p, stop)) {
                return false;
            }
            p = digits(p, stop);
        }
        if (p != stop && (*p == 'e' || *p == 'E')) {
            whole = false;
            if (++p != stop && (*p == '+' || *p == '-')) {
                ++p;
            }
            if (!digit(p, stop)) {
                return false;
            }
            p = digits(p, stop);
        }
        if (p != stop) {
            return false;
        }
        if (whole) {
            errno = 0;
            if (negative) {
                const long long x = std::strtoll(m_number.c_str(), nullptr, 10);
                if (errno == 0) {
                    return m_sax.number_integer(static_cast<std::int64_t>(x));
                }
            } else {
                const unsigned long long x = std::strtoull(m_number.c_str(), nullptr, 10);
                if (errno == 0) {
                    return m_sax.number_unsigned(static_cast<std::uint64_t>(x));
                }
            }
        }
        // from_chars rounds as strtod does; strtod takes what it leaves (a
        // number out of the double range, which strtod rounds to 0 or infinity).
        double x = 0.0;
        const char* begin = m_number.data();
        const char* last = begin + m_number.size();
        const auto [end, error] = std::from_chars(begin, last, x);
        if (error != std::errc() || end != last) {
            x = std::strtod(m_number.c_str(), nullptr);
        }
        return std::isfinite(x) && m_sax.number_float(x, m_number);
    }

    std::istream& m_in;
    Sax& m_sax;
    std::vector<char> m_block;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    std::string m_text;
    std::string m_number;
};

} // namespace kal::json::detail
