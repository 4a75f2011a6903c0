/*
 * Gives PCRE2 the behaviour of Python's re module. A Regex builds one Compiled: the pattern is
 * translated, then compiled for searching, while the anchored variants are compiled on first use.
 * Calls for a single match go through attempt(), those that walk a text through scan(); both rely
 * on exec(), which turns PCRE2's return codes into a status or an exception. Matches are copied
 * out of PCRE2's match data and share ownership of the Compiled, so they outlive both the text and
 * the Regex. Offsets count bytes, not characters.
 */
#include "common/text/re.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

// Must stand before the include: it makes the plain names such as pcre2_match() mean the 8-bit
// library, which UTF-8 text needs.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "common/core/errors.hpp"
#include "common/text/detail/internal.hpp"
#include "common/text/utf8.hpp"

namespace kal::re {
namespace {

// The deleters let unique_ptr own PCRE2's objects, so that an exception halfway through compiling
// or matching still frees them.
struct CodeDeleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const noexcept {
        pcre2_match_context_free(context);
    }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const noexcept {
        pcre2_compile_context_free(context);
    }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextDeleter>;

std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    // A negative length means that PCRE2 has no text for the code or that it did not fit, so the
    // bare number is reported.
    if (length < 0) {
        return "PCRE2 error " + std::to_string(code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// ASCII digits only, whatever the locale; digits of other scripts must not pass, because
// std::stoul() reads the result.
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

enum class Anchor { None, Start, Both };
// Limit comes back only for a pattern compiled with limits; for others exec() throws instead.
enum class Status { Matched, NoMatch, Limit };

} // namespace

namespace detail {

// What a Regex and its matches share. It is filled in by the Regex constructor and constant
// afterwards, apart from the two codes compiled on demand, which the once flags guard. The flags
// can be neither copied nor moved, so the object is built in place and passed by shared_ptr.
// `context` stays null without limits, and PCRE2 then uses its defaults.
struct Compiled {
    std::string pattern;
    detail::Translated translated;
    std::uint32_t options = 0;
    bool limited = false;
    MatchContextPtr context;
    CodePtr search_code;
    // Capturing groups only; group 0, the whole match, is not counted, so arrays over all groups
    // need groups + 1 entries.
    std::size_t groups = 0;

    // match() and fullmatch() get their own anchored compilations because the
    // JIT ignores PCRE2_ANCHORED and PCRE2_ENDANCHORED given at match time.
    mutable std::once_flag anchored_once;
    mutable CodePtr anchored_code;
    mutable std::once_flag full_once;
    mutable CodePtr full_code;

    CodePtr compile(std::uint32_t extra) const;
    const pcre2_code* code(Anchor anchor) const;
};

CodePtr Compiled::compile(std::uint32_t extra) const {
    CompileContextPtr compile_context(pcre2_compile_context_create(nullptr));
    if (!compile_context) {
        throw RuntimeError("Brak pamięci na wyrażenie regularne");
    }
    // Set here because the default newline depends on how PCRE2 was built; it decides where "$"
    // matches and what "." leaves out.
    pcre2_set_newline(compile_context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.text.data()), translated.text.size(),
                      options | extra, &error, &offset, compile_context.get());
    if (code == nullptr) {
        // PCRE2's offset points into the translated text, and `origin` leads it back to the
        // caller's pattern. An error at the very end has no entry there: for "a(" the offset is 2
        // with two entries, so the pattern's size, 2, is reported.
        const std::size_t position =
            offset < translated.origin.size() ? translated.origin[offset] : pattern.size();
        throw ValueError(pcre2_message(error) + " at position " + std::to_string(position));
    }
    CodePtr owned(code);
    // Without JIT support the interpreter runs the same pattern.
    pcre2_jit_compile(owned.get(), PCRE2_JIT_COMPLETE);
    return owned;
}

const pcre2_code* Compiled::code(Anchor anchor) const {
    switch (anchor) {
    case Anchor::None:
        return search_code.get();
    case Anchor::Start:
        // Threads that share the pattern wait here while one of them compiles. If compile()
        // throws, the flag stays unset and the next call tries again.
        std::call_once(anchored_once, [&] { anchored_code = compile(PCRE2_ANCHORED); });
        return anchored_code.get();
    case Anchor::Both:
        std::call_once(full_once, [&] { full_code = compile(PCRE2_ANCHORED | PCRE2_ENDANCHORED); });
        return full_code.get();
    }
    return search_code.get();
}

} // namespace detail

namespace {

using detail::Compiled;

// Sized from search_code but used with the anchored codes too: all of them come from the same
// translated text and so have the same groups.
MatchDataPtr make_match_data(const Compiled& compiled) {
    MatchDataPtr data(pcre2_match_data_create_from_pattern(compiled.search_code.get(), nullptr));
    if (!data) {
        throw RuntimeError("Brak pamięci na dopasowanie wyrażenia regularnego");
    }
    return data;
}

bool is_limit_error(int rc) noexcept {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

Status exec(const Compiled& compiled, Anchor anchor, std::string_view text, std::size_t offset,
            std::uint32_t options, pcre2_match_data* data) {
    const pcre2_code* code = compiled.code(anchor);
    // An empty view may hold a null pointer; PCRE2 gets a real address instead, with length 0.
    static const char kEmpty[] = "";
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.empty() ? kEmpty : text.data());
    int rc = pcre2_match(code, subject, text.size(), offset, options, data, compiled.context.get());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The JIT's stack is small; the interpreter keeps its frames on the
        // heap, bounded by the depth and heap limits.
        rc = pcre2_match(code, subject, text.size(), offset, options | PCRE2_NO_JIT, data,
                         compiled.context.get());
    }
    // 0 would mean that the offset vector is too small, which make_match_data() rules out, so it
    // needs no case of its own.
    if (rc >= 0) {
        return Status::Matched;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return Status::NoMatch;
    }
    if (is_limit_error(rc)) {
        // Callers that set limits expect to reach them and get a status. Without limits, reaching
        // PCRE2's defaults is an error, as "no match" would be a wrong answer.
        if (compiled.limited) {
            return Status::Limit;
        }
        throw RuntimeError("Wyrażenie regularne przekroczyło limit dopasowania: " +
                           compiled.pattern);
    }
    throw RuntimeError("Błąd dopasowania wyrażenia regularnego: " + pcre2_message(rc));
}

// Python's iteration: after an empty match the next one may start at the
// same place only if it is not empty.  Visits the ovector of each match;
// `limit` 0 means no limit.
template <class Visit>
void scan(const Compiled& compiled, std::string_view text, std::size_t limit, const Visit& visit) {
    const MatchDataPtr data = make_match_data(compiled);
    std::size_t pos = 0;
    bool must_advance = false;
    std::size_t found = 0;
    // pos may equal the size, so that an empty match at the end of the text is found. With "a*" on
    // "baac" the matches are 0-0, 1-3, 3-3 and 4-4: after 0-0 the search stays at 0 but must not
    // be empty there, so it goes on to "aa".
    while ((limit == 0 || found < limit) && pos <= text.size()) {
        const std::uint32_t options = must_advance ? PCRE2_NOTEMPTY_ATSTART : 0;
        // Anything but a match ends the scan, a reached limit included.
        if (exec(compiled, Anchor::None, text, pos, options, data.get()) != Status::Matched) {
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        // The match data is reused for the next match, so a visitor must copy what it needs. It
        // must not match with this data either, as the offsets are read again below.
        visit(data.get());
        ++found;
        must_advance = ovector[0] == ovector[1];
        pos = std::max<std::size_t>(ovector[1], pos);
    }
}

// A group that took no part in the match adds nothing, so it reads as an empty string in sub(),
// findall() and split(). `text` must be the whole subject, since the offsets count from its start.
void append_group(std::string& out, std::string_view text, const PCRE2_SIZE* ovector,
                  std::size_t group) {
    if (ovector[2 * group] != PCRE2_UNSET) {
        out.append(text.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]));
    }
}

// A replacement template: literal text and group references.
struct TemplateItem {
    std::string literal;
    std::size_t group = 0;
    // Tells which of the two fields counts. The number could not do so alone, because 0 is a valid
    // reference to the whole match.
    bool is_group = false;
};

// Splits a replacement into items once, before the first match, so that sub() only has to join
// them: "x\1y" becomes the text "x", group 1 and the text "y". It keeps a view and a reference, so
// both arguments must outlive it, and run() moves the items out, so it serves one call.
class TemplateParser {
public:
    TemplateParser(std::string_view text, const Compiled& compiled)
        : m_text(text), m_compiled(compiled) {}

    std::vector<TemplateItem> run() {
        std::size_t i = 0;
        while (i < m_text.size()) {
            const char c = m_text[i];
            // Going byte by byte does not split characters: in UTF-8 a backslash byte is not part
            // of a longer sequence.
            if (c != '\\') {
                literal().push_back(c);
                ++i;
                continue;
            }
            if (i + 1 >= m_text.size()) {
                fail("bad escape (end of pattern)", i);
            }
            i = escape(i);
        }
        return std::move(m_items);
    }

private:
    [[noreturn]] void fail(const std::string& message, std::size_t position) const {
        throw ValueError(message + " at position " + std::to_string(position));
    }

    // Neighbouring characters collect in one item, and a new one starts only after a group. The
    // reference is for immediate use, as the next item added may move the vector's contents.
    std::string& literal() {
        if (m_items.empty() || m_items.back().is_group) {
            m_items.emplace_back();
        }
        return m_items.back().literal;
    }

    void add_group(std::size_t index, std::size_t position) {
        // Checked while parsing, so "\3" for a pattern with two groups fails even when the text
        // has no match.
        if (index > m_compiled.groups) {
            fail("invalid group reference " + std::to_string(index), position);
        }
        TemplateItem item;
        item.group = index;
        item.is_group = true;
        m_items.push_back(std::move(item));
    }

    static bool is_octal(char c) noexcept { return c >= '0' && c <= '7'; }

    bool next_is(std::size_t i, bool (*test)(char)) const {
        return i < m_text.size() && test(m_text[i]);
    }

    // `i` is at a backslash with at least one character after it.
    std::size_t escape(std::size_t i) {
        const char c = m_text[i + 1];
        if (c == 'g') {
            return named_group(i);
        }
        // A leading zero means octal, with at most two more digits: "\012" is a newline (10) and
        // "\0123" a newline followed by "3". The whole match is therefore written "\g<0>", not
        // "\0".
        if (c == '0') {
            std::size_t end = i + 2;
            while (end < i + 4 && next_is(end, [](char d) { return is_octal(d); })) {
                ++end;
            }
            const auto value =
                std::stoul(std::string(m_text.substr(i + 1, end - i - 1)), nullptr, 8);
            utf8::append(literal(), static_cast<char32_t>(value & 0xFF));
            return end;
        }
        // One or two digits name a group, while three octal digits name a character: "\12" is
        // group 12, "\101" is "A" (65), and "\189" is group 18 followed by "9". "\400" is 256 and
        // is refused.
        if (is_digit(c)) {
            std::size_t end = i + 2;
            if (next_is(end, [](char d) { return is_digit(d); })) {
                ++end;
                if (is_octal(c) && is_octal(m_text[i + 2]) &&
                    next_is(end, [](char d) { return is_octal(d); })) {
                    ++end;
                    const auto value = std::stoul(std::string(m_text.substr(i + 1, 3)), nullptr, 8);
                    if (value > 0377) {
                        fail("octal escape value \\" + std::string(m_text.substr(i + 1, 3)) +
                                 " outside of range 0-0o377",
                             i);
                    }
                    // The value is a code point, not a raw byte: "\351" is 233, the letter é, and
                    // goes in as two UTF-8 bytes.
                    utf8::append(literal(), static_cast<char32_t>(value));
                    return end;
                }
            }
            // At most two digits get here, so the conversion cannot overflow.
            add_group(std::stoul(std::string(m_text.substr(i + 1, end - i - 1))), i + 1);
            return end;
        }
        const char* simple = nullptr;
        switch (c) {
        case 'a':
            simple = "\a";
            break;
        // In a replacement this is a backspace, not the word boundary it is in a pattern.
        case 'b':
            simple = "\b";
            break;
        case 'f':
            simple = "\f";
            break;
        case 'n':
            simple = "\n";
            break;
        case 'r':
            simple = "\r";
            break;
        case 't':
            simple = "\t";
            break;
        case 'v':
            simple = "\v";
            break;
        case '\\':
            simple = "\\";
            break;
        default:
            break;
        }
        if (simple != nullptr) {
            literal().append(simple);
            return i + 2;
        }
        // An unknown ASCII letter is an error rather than text, as in Python.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            fail("bad escape \\" + std::string(1, c), i);
        }
        // Other escapes stay as written, backslash included (Python keeps "\&").
        literal().push_back('\\');
        // Only the backslash is used up. run() takes the next character as ordinary text, so one
        // of several bytes is copied whole.
        return i + 1;
    }

    // Reads "\g<name>" or "\g<2>" with `i` at the backslash, and returns the index after ">". The
    // bracketed form lets a digit follow a reference: "\g<1>0" is group 1 and then "0", where
    // "\10" would be group 10.
    std::size_t named_group(std::size_t i) {
        const std::size_t open = i + 2;
        if (open >= m_text.size() || m_text[open] != '<') {
            fail("missing <", open);
        }
        const std::size_t close = m_text.find('>', open + 1);
        // An empty name must be refused before the digit test below, which is true for an empty
        // string and would pass it to std::stoul().
        if (close == open + 1) {
            fail("missing group name", open + 1);
        }
        if (close == std::string_view::npos) {
            fail(open + 1 >= m_text.size() ? "missing group name" : "missing >, unterminated name",
                 open + 1);
        }
        const std::string name(m_text.substr(open + 1, close - open - 1));
        if (std::all_of(name.begin(), name.end(), is_digit)) {
            // Nine digits fit an unsigned long of 32 bits, so std::stoul() cannot overflow; longer
            // numbers get the same kind of error as a group that does not exist.
            if (name.size() > 9) {
                fail("invalid group reference " + name, open + 1);
            }
            add_group(std::stoul(name), open + 1);
            return close + 1;
        }
        const int number = pcre2_substring_number_from_name(
            m_compiled.search_code.get(), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        if (number < 0) {
            throw IndexError("unknown group name '" + name + "'");
        }
        add_group(static_cast<std::size_t>(number), open + 1);
        return close + 1;
    }

    std::string_view m_text;
    const Compiled& m_compiled;
    std::vector<TemplateItem> m_items;
};

} // namespace

// ---- Match ----------------------------------------------------------------

std::size_t Match::checked_index(std::size_t index) const {
    // Index 0 is the whole match, so group_count() itself is still valid. The accessors read
    // m_offsets at twice the index and the place after it, and rely on this check to stay inside.
    if (index > group_count()) {
        throw IndexError("no such group");
    }
    return index;
}

std::size_t Match::index_of(std::string_view name) const {
    // PCRE2 wants a zero-terminated name, which a view does not promise.
    const std::string key(name);
    const int number = pcre2_substring_number_from_name(m_compiled->search_code.get(),
                                                        reinterpret_cast<PCRE2_SPTR>(key.c_str()));
    if (number < 0) {
        throw IndexError("no such group");
    }
    return static_cast<std::size_t>(number);
}

std::optional<std::string> Match::group(std::size_t index) const {
    const std::size_t i = checked_index(index);
    const std::ptrdiff_t begin = m_offsets[2 * i];
    // -1 marks a group that took no part. A group that matched nothing has equal offsets instead
    // and gives an empty string.
    if (begin < 0) {
        return std::nullopt;
    }
    // Offsets count from the start of the searched text, but m_text keeps only the part from
    // m_base on. For "42" found in "key=42", begin is 4 and m_base is 4, so the copy starts at 0
    // with length 2.
    const auto from = static_cast<std::size_t>(begin) - m_base;
    const auto length = static_cast<std::size_t>(m_offsets[2 * i + 1] - begin);
    return m_text.substr(from, length);
}

std::optional<std::string> Match::group(std::string_view name) const {
    return group(index_of(name));
}

bool Match::has_group(std::size_t index) const { return m_offsets[2 * checked_index(index)] >= 0; }

bool Match::has_group(std::string_view name) const { return has_group(index_of(name)); }

// A byte offset, or -1 for a group that took no part: in "żx" the x starts at 2, because ż takes
// two bytes.
std::ptrdiff_t Match::start(std::size_t index) const { return m_offsets[2 * checked_index(index)]; }

std::ptrdiff_t Match::end(std::size_t index) const {
    return m_offsets[2 * checked_index(index) + 1];
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> Match::span(std::size_t index) const {
    return {start(index), end(index)};
}

std::vector<std::optional<std::string>> Match::groups() const {
    std::vector<std::optional<std::string>> out;
    out.reserve(group_count());
    // Starts at 1, as Python's groups() leaves out the whole match.
    for (std::size_t i = 1; i <= group_count(); ++i) {
        out.push_back(group(i));
    }
    return out;
}

// ---- Regex ----------------------------------------------------------------

namespace detail {

// Turns PCRE2's offsets into a Match that stands alone: the offsets and the text they cover are
// copied, because scan() reuses the match data and the caller's text may go away.
struct MatchAccess {
    static Match make(const std::shared_ptr<const Compiled>& compiled, std::string_view text,
                      pcre2_match_data* data) {
        Match match;
        match.m_compiled = compiled;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        const std::size_t pairs = compiled->groups + 1;
        match.m_offsets.assign(2 * pairs, -1);
        std::size_t low = std::numeric_limits<std::size_t>::max();
        std::size_t high = 0;
        for (std::size_t i = 0; i < pairs; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET) {
                continue;
            }
            const std::size_t begin = ovector[2 * i];
            // No end may lie before its start, since group() uses the difference as an unsigned
            // length.
            const std::size_t finish = std::max(ovector[2 * i + 1], ovector[2 * i]);
            match.m_offsets[2 * i] = static_cast<std::ptrdiff_t>(begin);
            match.m_offsets[2 * i + 1] = static_cast<std::ptrdiff_t>(finish);
            // The kept text must cover every group, not just group 0, because a lookaround can
            // capture outside the match: "a(?=(b))" on "ab" has the match at 0-1 and group 1 at
            // 1-2, so "ab" is kept.
            low = std::min(low, begin);
            high = std::max(high, finish);
        }
        if (low <= high) {
            match.m_base = low;
            match.m_text = std::string(text.substr(low, high - low));
        }
        return match;
    }
};

} // namespace detail

namespace {

using detail::MatchAccess;

// The shared_ptr is passed on, not just the object, because the Match keeps it to look up group
// names later.
Outcome attempt(const std::shared_ptr<const Compiled>& compiled, Anchor anchor,
                std::string_view text) {
    const MatchDataPtr data = make_match_data(*compiled);
    Outcome outcome;
    switch (exec(*compiled, anchor, text, 0, 0, data.get())) {
    case Status::Matched:
        outcome.match = MatchAccess::make(compiled, text, data.get());
        break;
    case Status::Limit:
        outcome.limit_exceeded = true;
        break;
    case Status::NoMatch:
        break;
    }
    return outcome;
}

} // namespace

// Null limits mean that no match context is made and that reaching PCRE2's defaults throws.
Regex::Regex(std::string_view pattern, Flags flags) : Regex(pattern, flags, nullptr) {}

Regex Regex::compile_limited(std::string_view pattern, Flags flags, const Limits& limits) {
    return Regex(pattern, flags, &limits);
}

// The order matters: the translation and every option must be in place before the first compile(),
// and the group count is read from its result. Later anchored compilations reuse the same text and
// options, so neither may change afterwards.
Regex::Regex(std::string_view pattern, Flags flags, const Limits* limits) {
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    // The translator has to know beforehand whether "#" starts a comment, so a flag written inside
    // the pattern is looked for here as well.
    const bool verbose =
        has_flag(flags, Flags::Verbose) || detail::starts_with_verbose_flag(pattern);
    compiled->translated = detail::translate_pattern(pattern, verbose);
    // With MATCH_INVALID_UTF, invalid bytes in a subject only fail to match
    // instead of making the call an error, and no validity scan runs per call.
    compiled->options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (has_flag(flags, Flags::IgnoreCase)) {
        compiled->options |= PCRE2_CASELESS;
    }
    if (has_flag(flags, Flags::DotAll)) {
        compiled->options |= PCRE2_DOTALL;
    }
    if (has_flag(flags, Flags::Multiline)) {
        compiled->options |= PCRE2_MULTILINE;
    }
    // Only the caller's flag sets the option; one written as "(?x)" is still in the pattern, where
    // PCRE2 reads it itself.
    if (has_flag(flags, Flags::Verbose)) {
        compiled->options |= PCRE2_EXTENDED;
    }
    if (limits != nullptr) {
        compiled->limited = true;
        compiled->context.reset(pcre2_match_context_create(nullptr));
        if (!compiled->context) {
            throw RuntimeError("Brak pamięci na wyrażenie regularne");
        }
        pcre2_set_match_limit(compiled->context.get(), limits->match_limit);
        pcre2_set_depth_limit(compiled->context.get(), limits->depth_limit);
        pcre2_set_heap_limit(compiled->context.get(), limits->heap_limit_kib);
    }
    // A faulty pattern throws here, in the constructor, and not at the first match.
    compiled->search_code = compiled->compile(0);
    std::uint32_t captures = 0;
    pcre2_pattern_info(compiled->search_code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    compiled->groups = captures;
    m_compiled = std::move(compiled);
}

// Only the match is handed on, so a limit reached reads as no match; try_match() tells the two
// apart. The same goes for search() and fullmatch().
std::optional<Match> Regex::match(std::string_view text) const {
    return attempt(m_compiled, Anchor::Start, text).match;
}

std::optional<Match> Regex::search(std::string_view text) const {
    return attempt(m_compiled, Anchor::None, text).match;
}

std::optional<Match> Regex::fullmatch(std::string_view text) const {
    return attempt(m_compiled, Anchor::Both, text).match;
}

Outcome Regex::try_match(std::string_view text) const {
    return attempt(m_compiled, Anchor::Start, text);
}

Outcome Regex::try_search(std::string_view text) const {
    return attempt(m_compiled, Anchor::None, text);
}

Outcome Regex::try_fullmatch(std::string_view text) const {
    return attempt(m_compiled, Anchor::Both, text);
}

std::vector<Match> Regex::finditer(std::string_view text) const {
    std::vector<Match> out;
    scan(*m_compiled, text, 0,
         [&](pcre2_match_data* data) { out.push_back(MatchAccess::make(m_compiled, text, data)); });
    return out;
}

std::vector<std::string> Regex::findall(std::string_view text) const {
    if (m_compiled->groups > 1) {
        throw ValueError("findall: wzorzec ma więcej niż jedną grupę, użyj finditer");
    }
    // Without groups this is 0, the whole match, and with one it is 1, as in Python: on "1x2x" the
    // pattern "\dx" gives "1x" and "2x", while "(\d)x" gives "1" and "2".
    const std::size_t group = m_compiled->groups;
    std::vector<std::string> out;
    scan(*m_compiled, text, 0, [&](pcre2_match_data* data) {
        std::string item;
        append_group(item, text, pcre2_get_ovector_pointer(data), group);
        out.push_back(std::move(item));
    });
    return out;
}

std::string Regex::sub(std::string_view text, std::string_view replacement,
                       std::size_t count) const {
    // Parsed before the scan, so a bad template throws even when nothing matches.
    const std::vector<TemplateItem> items = TemplateParser(replacement, *m_compiled).run();
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    scan(*m_compiled, text, count, [&](pcre2_match_data* data) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        // Copies the text between the previous match and this one. Replacing "a+" by "-" in "baac"
        // adds "b" and "-", sets `last` to 3, and the tail after the scan adds "c": "b-c".
        out.append(text.substr(last, ovector[0] - last));
        for (const TemplateItem& item : items) {
            if (item.is_group) {
                append_group(out, text, ovector, item.group);
            } else {
                out.append(item.literal);
            }
        }
        last = ovector[1];
    });
    out.append(text.substr(last));
    return out;
}

std::string Regex::sub(std::string_view text,
                       const std::function<std::string(const Match&)>& replace,
                       std::size_t count) const {
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    scan(*m_compiled, text, count, [&](pcre2_match_data* data) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        out.append(text.substr(last, ovector[0] - last));
        // The returned string goes in as it is; backslashes in it are not read as a template.
        out.append(replace(MatchAccess::make(m_compiled, text, data)));
        last = ovector[1];
    });
    out.append(text.substr(last));
    return out;
}

std::vector<std::string> Regex::split(std::string_view text, std::size_t maxsplit) const {
    std::vector<std::string> out;
    std::size_t last = 0;
    scan(*m_compiled, text, maxsplit, [&](pcre2_match_data* data) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        out.emplace_back(text.substr(last, ovector[0] - last));
        // Groups go between the pieces, as in Python: "(,)" splits "a,b" into "a", "," and "b".
        // With n splits the result has n * (groups + 1) + 1 entries.
        for (std::size_t group = 1; group <= m_compiled->groups; ++group) {
            std::string item;
            append_group(item, text, ovector, group);
            out.push_back(std::move(item));
        }
        last = ovector[1];
    });
    // The rest is added even when empty, so the result has at least one entry: an empty text
    // without a match gives one empty string.
    out.emplace_back(text.substr(last));
    return out;
}

std::size_t Regex::group_count() const noexcept { return m_compiled->groups; }

const std::string& Regex::pattern() const noexcept { return m_compiled->pattern; }

} // namespace kal::re
