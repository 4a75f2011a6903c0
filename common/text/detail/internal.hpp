#pragma once

// Shared by the sources of common/text only: the rewriting of Python-syntax
// patterns into PCRE2's dialect.

#if !defined(KAL_INSIDE_COMMON_TEXT)
#error "for kal_common_text and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kal::re::detail {

/// The pattern in PCRE2's dialect, with the source offset of every byte so
/// that compile errors point into the pattern the caller wrote.
struct Translated {
    std::string text;
    std::vector<std::size_t> origin;

    void emit(std::string_view fragment, std::size_t from) {
        text.append(fragment);
        origin.insert(origin.end(), fragment.size(), from);
    }
    void emit(const Translated& other) {
        text.append(other.text);
        origin.insert(origin.end(), other.origin.begin(), other.origin.end());
    }
};

/// Rewrites what Python and PCRE2 read differently: \s and \S (Python's
/// whitespace), \Z, {,n}, \uXXXX and \UXXXXXXXX, and brackets inside classes.
/// `verbose` makes "#" start a comment outside classes.
Translated translate_pattern(std::string_view pattern, bool verbose);

/// Whether the pattern opens with global flags that include "x", as "(?ix)".
bool starts_with_verbose_flag(std::string_view pattern);

} // namespace kal::re::detail
