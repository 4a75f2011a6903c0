#include <algorithm>

#include "common/text/detail/internal.hpp"

namespace kal::re::detail {
namespace {

// Python's whitespace (str.isspace) as the body of a character class.  PCRE2's
// own \s lacks U+001C–U+001F and U+0085.
constexpr std::string_view kSpaceBody =
    "\\t-\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
    "\\x{202f}\\x{205f}\\x{3000}";

bool is_hex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

class Translator {
public:
    Translator(std::string_view source, bool verbose) : m_src(source), m_verbose(verbose) {}

    Translated run() {
        std::size_t i = 0;
        while (i < m_src.size()) {
            const char c = m_src[i];
            if (c == '\\' && i + 1 < m_src.size()) {
                i += escape(i, false, m_out);
            } else if (c == '[') {
                i = character_class(i);
            } else if (c == '{') {
                i = brace(i);
            } else if (c == '(' && m_src.substr(i, 3) == "(?#") {
                i = copy_through(i, ')');
            } else if (c == '#' && m_verbose) {
                i = copy_through(i, '\n');
            } else {
                m_out.emit(m_src.substr(i, 1), i);
                ++i;
            }
        }
        return std::move(m_out);
    }

private:
    // Copies up to and including `stop` (or to the end); comments need no
    // translation and may hold brackets.
    std::size_t copy_through(std::size_t i, char stop) {
        const std::size_t found = m_src.find(stop, i);
        const std::size_t end = found == std::string_view::npos ? m_src.size() : found + 1;
        for (std::size_t k = i; k < end; ++k) {
            m_out.emit(m_src.substr(k, 1), k);
        }
        return end;
    }

    // Translates the escape at `i` (a backslash followed by something) and
    // returns the number of source bytes used.  \S inside a class is the
    // caller's business.
    std::size_t escape(std::size_t i, bool in_class, Translated& out) const {
        const char e = m_src[i + 1];
        switch (e) {
        case 's':
            if (in_class) {
                out.emit(kSpaceBody, i);
            } else {
                out.emit("[", i);
                out.emit(kSpaceBody, i);
                out.emit("]", i);
            }
            return 2;
        case 'S':
            out.emit("[^", i);
            out.emit(kSpaceBody, i);
            out.emit("]", i);
            return 2;
        case 'Z':
            // Python's \Z is the very end; PCRE2's would also accept a final "\n".
            out.emit(in_class ? "Z" : "\\z", i);
            return 2;
        case 'u':
        case 'U': {
            const std::size_t digits = e == 'u' ? 4 : 8;
            if (i + 2 + digits <= m_src.size() &&
                std::all_of(m_src.begin() + static_cast<std::ptrdiff_t>(i + 2),
                            m_src.begin() + static_cast<std::ptrdiff_t>(i + 2 + digits), is_hex)) {
                out.emit("\\x{", i);
                out.emit(m_src.substr(i + 2, digits), i);
                out.emit("}", i);
                return 2 + digits;
            }
            break;
        }
        default:
            break;
        }
        out.emit(m_src.substr(i, 2), i);
        return 2;
    }

    // Python: `[` inside a class is an ordinary character (no POSIX classes),
    // `]` first is literal, and \S may appear among other items.
    std::size_t character_class(std::size_t i) {
        std::size_t j = i + 1;
        bool negated = false;
        if (j < m_src.size() && m_src[j] == '^') {
            negated = true;
            ++j;
        }
        Translated body;
        bool non_space = false;
        bool first = true;
        while (j < m_src.size()) {
            const char c = m_src[j];
            if (c == ']' && !first) {
                break;
            }
            first = false;
            if (c == '\\' && j + 1 < m_src.size()) {
                if (m_src[j + 1] == 'S') {
                    non_space = true;
                    j += 2;
                } else {
                    j += escape(j, true, body);
                }
            } else if (c == '[' || c == ']' || c == '^') {
                body.emit("\\", j);
                body.emit(m_src.substr(j, 1), j);
                ++j;
            } else {
                body.emit(m_src.substr(j, 1), j);
                ++j;
            }
        }
        if (j >= m_src.size()) {
            // Unterminated: hand it over unchanged so that PCRE2 reports it.
            for (std::size_t k = i; k < m_src.size(); ++k) {
                m_out.emit(m_src.substr(k, 1), k);
            }
            return m_src.size();
        }
        if (!non_space) {
            m_out.emit(negated ? "[^" : "[", i);
            m_out.emit(body);
            m_out.emit("]", j);
        } else if (!negated) {
            // [x\S] = x or a non-space
            if (!body.text.empty()) {
                m_out.emit("(?:[", i);
                m_out.emit(body);
                m_out.emit("]|", j);
            }
            m_out.emit("[^", j);
            m_out.emit(kSpaceBody, j);
            m_out.emit(body.text.empty() ? "]" : "])", j);
        } else {
            // [^x\S] = a space that is not x
            if (!body.text.empty()) {
                m_out.emit("(?:(?![", i);
                m_out.emit(body);
                m_out.emit("])", j);
            }
            m_out.emit("[", j);
            m_out.emit(kSpaceBody, j);
            m_out.emit(body.text.empty() ? "]" : "])", j);
        }
        return j + 1;
    }

    // Python reads {,n} and {,} as {0,n} and {0,}; PCRE2 would take them literally.
    std::size_t brace(std::size_t i) {
        if (i + 1 < m_src.size() && m_src[i + 1] == ',') {
            std::size_t k = i + 2;
            while (k < m_src.size() && is_digit(m_src[k])) {
                ++k;
            }
            if (k < m_src.size() && m_src[k] == '}') {
                m_out.emit("{0,", i);
                m_out.emit(m_src.substr(i + 2, k - i - 2), i + 2);
                m_out.emit("}", k);
                return k + 1;
            }
        }
        m_out.emit("{", i);
        return i + 1;
    }

    std::string_view m_src;
    bool m_verbose;
    Translated m_out;
};

} // namespace

Translated translate_pattern(std::string_view pattern, bool verbose) {
    return Translator(pattern, verbose).run();
}

// Python allows the global flags only at the very start: "(?x)", "(?ix)".
bool starts_with_verbose_flag(std::string_view pattern) {
    if (pattern.substr(0, 2) != "(?") {
        return false;
    }
    bool verbose = false;
    for (std::size_t i = 2; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == ')') {
            return verbose;
        }
        if (c == 'x') {
            verbose = true;
        } else if (std::string_view("aiLmsu").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return false;
}

} // namespace kal::re::detail
