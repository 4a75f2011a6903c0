#pragma once

// Unicode text helpers with Python's str semantics: stripping and splitting on
// Python's whitespace set, line splitting, case mapping (root locale),
// normalisation.  All texts are UTF-8; invalid bytes in an input are treated
// as U+FFFD by the ICU-backed functions and never crash.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/utf8.hpp"

namespace kal::text {

/// Python str.strip(): removes leading and trailing Python whitespace.
std::string py_strip(std::string_view text);
/// Python str.strip(chars): removes leading and trailing code points found in `chars`.
std::string py_strip(std::string_view text, std::string_view chars);
/// Python str.lstrip() and str.lstrip(chars): the leading end only.
std::string py_lstrip(std::string_view text);
std::string py_lstrip(std::string_view text, std::string_view chars);
/// Python str.rstrip() and str.rstrip(chars): the trailing end only.
std::string py_rstrip(std::string_view text);
std::string py_rstrip(std::string_view text, std::string_view chars);

/// Python str.split(): splits on runs of Python whitespace; no empty strings.
std::vector<std::string> py_split(std::string_view text);

/// Python str.split(sep, maxsplit): at most `maxsplit` splits when it is >= 0.
/// Throws ValueError "empty separator" when `sep` is empty.
std::vector<std::string> py_split(std::string_view text, std::string_view sep, int maxsplit = -1);

/// Python str.splitlines(keepends): breaks at LF, CR, CRLF, VT, FF, U+001C–U+001E,
/// U+0085, U+2028 and U+2029.  A final line break does not open an empty line.
std::vector<std::string> py_splitlines(std::string_view text, bool keepends = false);

/// Runs of Python whitespace become one space; the ends are stripped
/// (Python's " ".join(text.split())).
std::string collapse_ws(std::string_view text);

/// Full lower-case mapping in the root locale (Python str.lower()).
std::string lower(std::string_view text);
/// Full upper-case mapping in the root locale ("ß" → "SS", Python str.upper()).
std::string upper(std::string_view text);
/// Full default case folding (Python str.casefold()).
std::string casefold(std::string_view text);
/// Per-code-point simple lower-case mapping (never changes the length in code points).
std::string simple_lower(std::string_view text);
/// Lower-cases A–Z only; every other byte is kept.
std::string ascii_lower(std::string_view text);
/// Upper-cases a–z only; every other byte is kept.
std::string ascii_upper(std::string_view text);

/// The first code point as UTF-8 text ("Ściek" → "Ś"); "" for an empty text.
std::string first_code_point(std::string_view text);

/// Number of code points (Python len()).
inline std::size_t code_point_len(std::string_view text) noexcept {
    return utf8::code_point_len(text);
}

/// Compatibility decomposition (NFKD).
std::string nfkd(std::string_view text);
/// Canonical composition (NFC).
std::string nfc(std::string_view text);
/// Drops every code point whose canonical combining class is not 0.
std::string strip_combining(std::string_view text);

/// Python str.replace(from, to): every non-overlapping occurrence, left to right.
/// An empty `from` inserts `to` before every code point and at the end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// Python sep.join(items).
template <class Range> std::string join(const Range& items, std::string_view sep) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            out.append(sep);
        }
        first = false;
        out.append(std::string_view(item));
    }
    return out;
}

/// The items `at - around` to `at + around` of `items` joined by blanks,
/// with "... " before and " ..." after where items are left out: where a
/// value stands in a long list, for a message.
std::string excerpt_around(const std::vector<std::string>& items, std::size_t at,
                           std::size_t around);

} // namespace kal::text
