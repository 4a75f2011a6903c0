#pragma once

// Regular expressions with Python's `re` semantics over PCRE2.  Patterns are
// written in Python syntax; the wrapper settles the few places where PCRE2
// differs (\s also covers U+001C–U+001F, \Z is the absolute end, {,n}).
// PCRE2 runs in UTF mode with Unicode properties, so \d, \w and \b are
// Unicode-aware as in Python; only "\n" is a newline and `$` also matches
// before a final "\n".  Invalid bytes in a subject never match anything.
//
// Offsets are byte offsets into the UTF-8 subject (Python counts code points).
// A compiled Regex is immutable and may be shared between threads; keep
// fixed patterns in function-local `static const` objects.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kal::re {

enum class Flags : unsigned {
    None = 0,
    IgnoreCase = 1u << 0,
    DotAll = 1u << 1,
    /// `^` and `$` at every "\n"; the Python code rarely asks for it.
    Multiline = 1u << 2,
    Verbose = 1u << 3,
};

constexpr Flags operator|(Flags a, Flags b) noexcept {
    return static_cast<Flags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr bool has_flag(Flags set, Flags flag) noexcept {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

/// Bounds for patterns that come from users (templates): a runaway pattern
/// stops with "no match" instead of running for minutes.
struct Limits {
    /// Backtracking steps (PCRE2 match limit).
    std::uint32_t match_limit = 1'000'000;
    /// Nesting of backtracking (PCRE2 depth limit; the JIT uses its own small stack).
    std::uint32_t depth_limit = 10'000;
    /// Heap for the interpreter's backtracking frames, in KiB.
    std::uint32_t heap_limit_kib = 64 * 1024;
};

namespace detail {
struct Compiled;
struct MatchAccess;
} // namespace detail

/// One successful match.  It keeps a copy of the matched text, so it
/// stays valid after the subject is gone.
class Match {
public:
    /// The text of a group (0 = the whole match); nothing when the group did
    /// not take part.  Throws IndexError "no such group" for an unknown group.
    std::optional<std::string> group(std::size_t index = 0) const;
    std::optional<std::string> group(std::string_view name) const;

    /// Whether the group took part in the match.
    bool has_group(std::size_t index) const;
    bool has_group(std::string_view name) const;

    /// Byte offsets of a group in the subject; -1 when it did not take part.
    std::ptrdiff_t start(std::size_t index = 0) const;
    std::ptrdiff_t end(std::size_t index = 0) const;
    std::pair<std::ptrdiff_t, std::ptrdiff_t> span(std::size_t index = 0) const;

    /// Number of capture groups of the pattern (group 0 not counted).
    std::size_t group_count() const noexcept { return m_offsets.size() / 2 - 1; }

    /// Groups 1..n (Python m.groups()).
    std::vector<std::optional<std::string>> groups() const;

private:
    friend struct detail::MatchAccess;
    Match() = default;
    std::size_t checked_index(std::size_t index) const;
    std::size_t index_of(std::string_view name) const;

    std::shared_ptr<const detail::Compiled> m_compiled;
    std::vector<std::ptrdiff_t> m_offsets; // start, end per group; -1 unset
    std::string m_text;                    // subject bytes from m_base on
    std::size_t m_base = 0;
};

/// A match attempt of a pattern with limits.
struct Outcome {
    std::optional<Match> match;
    /// The attempt stopped at a limit; `match` is empty then.
    bool limit_exceeded = false;
};

class Regex {
public:
    /// Compiles a Python-syntax pattern.  Throws ValueError with PCRE2's
    /// message and the position for an invalid pattern.
    explicit Regex(std::string_view pattern, Flags flags = Flags::None);

    /// As the constructor, but every match runs under `limits`: exceeding one
    /// yields no match (and Outcome::limit_exceeded from the try_ calls).
    static Regex compile_limited(std::string_view pattern, Flags flags = Flags::None,
                                 const Limits& limits = Limits{});

    /// Python pattern.match: anchored at the start of the text.
    std::optional<Match> match(std::string_view text) const;
    /// Python pattern.search: first match anywhere.
    std::optional<Match> search(std::string_view text) const;
    /// Python pattern.fullmatch: the match must span the whole text.
    std::optional<Match> fullmatch(std::string_view text) const;

    Outcome try_match(std::string_view text) const;
    Outcome try_search(std::string_view text) const;
    Outcome try_fullmatch(std::string_view text) const;

    /// Non-overlapping matches left to right, empty ones included as Python
    /// does (an empty match may not follow another at the same position).
    std::vector<Match> finditer(std::string_view text) const;

    /// Python pattern.findall for patterns with at most one group: the whole
    /// matches, or group 1 ("" where it did not take part).  Throws ValueError
    /// for patterns with more groups (use finditer).
    std::vector<std::string> findall(std::string_view text) const;

    /// Python pattern.sub with a replacement template (\1, \g<1>, \g<name>,
    /// \n, \\ ...).  `count` 0 replaces every match.  Throws ValueError for a
    /// malformed template, IndexError for an unknown group name.
    std::string sub(std::string_view text, std::string_view replacement,
                    std::size_t count = 0) const;
    /// Python pattern.sub with a function of the match.
    std::string sub(std::string_view text, const std::function<std::string(const Match&)>& replace,
                    std::size_t count = 0) const;

    /// Python pattern.split: the texts between matches with the groups of
    /// each match in between; a group that did not take part gives "".
    /// `maxsplit` 0 splits at every match.
    std::vector<std::string> split(std::string_view text, std::size_t maxsplit = 0) const;

    /// Number of capture groups.
    std::size_t group_count() const noexcept;

    /// The pattern as written (Python syntax).
    const std::string& pattern() const noexcept;

private:
    Regex(std::string_view pattern, Flags flags, const Limits* limits);

    std::shared_ptr<const detail::Compiled> m_compiled;
};

} // namespace kal::re
