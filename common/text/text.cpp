/*
 * Implements text operations with Python's semantics on UTF-8 input. Stripping, splitting on white
 * space, line splitting and the per-character mappings walk the text with utf8::next, which moves
 * a byte offset past one code point, and then copy slices between offsets. Full case mapping and
 * normalisation go to ICU instead: WellFormed repairs the input and limits its size, a byte sink
 * collects the output, and check_icu turns a failed status into an exception. Results are new
 * strings that do not refer to the input, and no mutable state is kept between calls.
 */
#include "common/text/text.hpp"

#include <algorithm>
#include <climits>
#include <optional>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include "common/core/errors.hpp"
#include "common/text/decoding.hpp"

namespace kal::text {
namespace {

// ICU wants well-formed input; a broken text is repaired (U+FFFD) first.
class WellFormed {
public:
    // Valid text is not copied: the view goes on pointing at the caller's bytes, so the object
    // must not outlive them.
    explicit WellFormed(std::string_view text) {
        if (!utf8::is_valid(text)) {
            m_repaired = decode_utf8_lossy(text, DecodeErrors::Replace);
        }
        // After a repair the view points into this object's own string, so use the object as a
        // local and do not copy or move it.
        m_view = m_repaired ? std::string_view(*m_repaired) : text;
        // The size is checked after the repair, which can lengthen the text: one bad byte may
        // become the three bytes of U+FFFD. ICU takes lengths as int32_t.
        if (m_view.size() > static_cast<std::size_t>(INT32_MAX)) {
            throw ValueError("Tekst jest za długi do przetworzenia");
        }
    }

    // The limit in the constructor means this cast loses nothing.
    icu::StringPiece icu_text() const {
        return icu::StringPiece(m_view.data(), static_cast<int32_t>(m_view.size()));
    }

private:
    std::optional<std::string> m_repaired;
    std::string_view m_view;
};

// U_FAILURE holds for errors but not for ICU's warning codes, which pass without an exception.
void check_icu(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw RuntimeError(std::string(what) + ": " + u_errorName(status));
    }
}

enum class CaseOp { Lower, Upper, Fold };

std::string map_case(std::string_view text, CaseOp op) {
    const WellFormed input(text);
    std::string out;
    // Just a first guess, as mapping can change the byte length: "İ" has two bytes and its lower
    // case "i" plus U+0307 has three. The sink lets the string grow.
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    // ICU functions return at once when handed a failed status, so it has to start out as success.
    UErrorCode status = U_ZERO_ERROR;
    // "" selects the root locale, so no Turkish or Lithuanian rules apply.
    switch (op) {
    case CaseOp::Lower:
        icu::CaseMap::utf8ToLower("", 0, input.icu_text(), sink, nullptr, status);
        break;
    case CaseOp::Upper:
        icu::CaseMap::utf8ToUpper("", 0, input.icu_text(), sink, nullptr, status);
        break;
    case CaseOp::Fold:
        // Folding takes options instead of a locale; the default option leaves out the special
        // Turkic mappings.
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, input.icu_text(), sink, nullptr, status);
        break;
    }
    // Checked before returning, since after a failure the output may be incomplete.
    check_icu(status, "case mapping");
    return out;
}

enum class Form { Nfkd, Nfc };

std::string normalize(std::string_view text, Form form) {
    const WellFormed input(text);
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns these shared instances, so they must not be deleted here.
    const icu::Normalizer2* normalizer = form == Form::Nfkd
                                             ? icu::Normalizer2::getNFKDInstance(status)
                                             : icu::Normalizer2::getNFCInstance(status);
    // Must come before the pointer is used: on failure ICU gives no normalizer.
    check_icu(status, "normalizer");
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    normalizer->normalizeUTF8(0, input.icu_text(), sink, nullptr, status);
    check_icu(status, "normalization");
    return out;
}

template <class Stripped>
std::string strip_with(std::string_view text, bool left, bool right, const Stripped& stripped) {
    std::size_t begin = 0;
    if (left) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            // next moves pos past the code point it reads, so the start is kept in order to step
            // back to the first one that stays.
            const std::size_t here = pos;
            if (!stripped(utf8::next(text, pos))) {
                pos = here;
                break;
            }
        }
        // If all of the text was stripped, this equals its size and the result is empty.
        begin = pos;
    }
    std::size_t end = text.size();
    // The end moves up after each code point that stays, so stripped ones count as trailing until
    // another kept one follows. For "a b " it becomes 1, remains there over the blank, becomes 3
    // after b and stays, giving "a b". Starting at begin makes the result empty when nothing is
    // kept.
    if (right) {
        // Scanning forwards keeps multi-byte sequences intact without guessing
        // where a code point starts when walking backwards over broken bytes.
        end = begin;
        std::size_t pos = begin;
        while (pos < text.size()) {
            if (!stripped(utf8::next(text, pos))) {
                end = pos;
            }
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        out.push_back(utf8::next(text, pos));
    }
    return out;
}

std::string strip_chars(std::string_view text, std::string_view chars, bool left, bool right) {
    // Decoded once up front, so that whole code points are compared and not bytes. Duplicates do
    // no harm, and an empty set matches nothing.
    const std::vector<char32_t> set = code_points(chars);
    return strip_with(text, left, right, [&](char32_t cp) {
        return std::find(set.begin(), set.end(), cp) != set.end();
    });
}

// Narrower than white space: blank, tab and U+001F are not line breaks.
constexpr bool is_line_break(char32_t cp) noexcept {
    return cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x1C || cp == 0x1D ||
           cp == 0x1E || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

/// An ASCII byte that Python's str.isspace() does not hold.
constexpr bool is_plain_ascii(char c) noexcept {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && !(byte >= 0x09 && byte <= 0x0D) && !(byte >= 0x1C && byte <= 0x20);
}

} // namespace

std::string py_strip(std::string_view text) {
    // An ASCII byte is always a character of its own: a text that begins and
    // ends with one that is not white space has nothing to strip, and needs
    // no walk over its code points.
    if (!text.empty() && is_plain_ascii(text.front()) && is_plain_ascii(text.back())) {
        return std::string(text);
    }
    return strip_with(text, true, true, utf8::py_isspace);
}

std::string py_strip(std::string_view text, std::string_view chars) {
    return strip_chars(text, chars, true, true);
}

std::string py_lstrip(std::string_view text) {
    return strip_with(text, true, false, utf8::py_isspace);
}

std::string py_lstrip(std::string_view text, std::string_view chars) {
    return strip_chars(text, chars, true, false);
}

// Even with just the trailing end to strip, the text is read from its start.
std::string py_rstrip(std::string_view text) {
    return strip_with(text, false, true, utf8::py_isspace);
}

std::string py_rstrip(std::string_view text, std::string_view chars) {
    return strip_chars(text, chars, false, true);
}

std::vector<std::string> py_split(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Holds the offset of the current word, and is empty between words; this is why runs of white
    // space yield no empty strings.
    std::optional<std::size_t> word_start;
    while (pos < text.size()) {
        const std::size_t here = pos;
        const bool space = utf8::py_isspace(utf8::next(text, pos));
        if (space && word_start) {
            // The slice stops at here, before the white space, while pos is already behind it.
            out.emplace_back(text.substr(*word_start, here - *word_start));
            word_start.reset();
        } else if (!space && !word_start) {
            word_start = here;
        }
    }
    // A word that runs up to the end of the text has no white space after it to close it.
    if (word_start) {
        out.emplace_back(text.substr(*word_start));
    }
    return out;
}

std::vector<std::string> py_split(std::string_view text, std::string_view sep, int maxsplit) {
    if (sep.empty()) {
        throw ValueError("empty separator");
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    int splits = 0;
    // A negative maxsplit means no limit; 0 skips the loop and leaves the text whole.
    while (maxsplit < 0 || splits < maxsplit) {
        // A byte search is enough: in well-formed UTF-8 a separator cannot match from the middle
        // of another character.
        const std::size_t found = text.find(sep, start);
        if (found == std::string_view::npos) {
            break;
        }
        out.emplace_back(text.substr(start, found - start));
        start = found + sep.size();
        ++splits;
    }
    // The remainder is added even when empty, so n splits give n + 1 items: "," becomes two empty
    // strings and "" becomes one.
    out.emplace_back(text.substr(start));
    return out;
}

std::vector<std::string> py_splitlines(std::string_view text, bool keepends) {
    std::vector<std::string> out;
    std::size_t line_start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t here = pos;
        const char32_t cp = utf8::next(text, pos);
        if (!is_line_break(cp)) {
            continue;
        }
        // Takes the LF of a CR LF pair together with its CR, which would otherwise produce an
        // extra empty line. Looking at one byte is enough as LF is ASCII.
        if (cp == '\r' && pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
        // here lies before the break and pos behind it, with both bytes of CR LF included.
        const std::size_t line_end = keepends ? pos : here;
        out.emplace_back(text.substr(line_start, line_end - line_start));
        line_start = pos;
    }
    // Holds when the text does not end in a break: "a\nb" still has "b" left, "a\n" has nothing.
    if (line_start < text.size()) {
        out.emplace_back(text.substr(line_start));
    }
    return out;
}

std::string collapse_ws(std::string_view text) { return join(py_split(text), " "); }

std::string lower(std::string_view text) { return map_case(text, CaseOp::Lower); }

std::string upper(std::string_view text) { return map_case(text, CaseOp::Upper); }

std::string casefold(std::string_view text) { return map_case(text, CaseOp::Fold); }

// Uses ICU's mapping for single characters, so neither context nor locale plays a part, and the
// text does not pass through WellFormed.
std::string simple_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t here = pos;
        const char32_t cp = utf8::next(text, pos);
        const auto mapped = static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
        if (mapped == cp) {
            // A code point that does not change is copied as its original bytes, not encoded
            // again.
            out.append(text.substr(here, pos - here));
        } else {
            utf8::append(out, mapped);
        }
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte characters lie outside this range, whether char is signed or not, so
        // they pass through unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string first_code_point(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    std::size_t pos = 0;
    // Called for its effect on pos, which then gives the byte length of the first character.
    utf8::next(text, pos);
    return std::string(text.substr(0, pos));
}

std::string nfkd(std::string_view text) { return normalize(text, Form::Nfkd); }

std::string nfc(std::string_view text) { return normalize(text, Form::Nfc); }

std::string strip_combining(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t here = pos;
        const char32_t cp = utf8::next(text, pos);
        // A precomposed letter such as "ą" has class 0 and is kept with its mark; run nfkd first
        // to split the mark off.
        if (u_getCombiningClass(static_cast<UChar32>(cp)) == 0) {
            out.append(text.substr(here, pos - here));
        }
    }
    return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    // Needs its own branch: find matches an empty string at once and start would not advance, so
    // the loop below would not end. For "ab" and "-" this gives "-", "-a-", then "-a-b-".
    if (from.empty()) {
        std::size_t pos = 0;
        out.append(to);
        while (pos < text.size()) {
            const std::size_t here = pos;
            utf8::next(text, pos);
            out.append(text.substr(here, pos - here));
            out.append(to);
        }
        return out;
    }
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(from, start);
        if (found == std::string_view::npos) {
            break;
        }
        out.append(text.substr(start, found - start));
        out.append(to);
        // The search goes on behind the match in the original text, so inserted text is not
        // searched again.
        start = found + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string excerpt_around(const std::vector<std::string>& items, std::size_t at,
                           std::size_t around) {
    // Compared before subtracting because the type is unsigned: 0 - 2 would wrap to a huge index.
    const std::size_t first = at > around ? at - around : 0;
    // One past the last item shown. With six items, at 3 and around 2, the range is 1 to 6: items
    // 1 to 5 appear, with dots in front only.
    const std::size_t last = std::min(items.size(), at + around + 1);
    std::string excerpt = first > 0 ? "... " : "";
    for (std::size_t j = first; j < last; ++j) {
        // The blank goes between items; the dots bring their own.
        excerpt += items[j] + (j + 1 < last ? " " : "");
    }
    if (last < items.size()) {
        excerpt += " ...";
    }
    return excerpt;
}

} // namespace kal::text
