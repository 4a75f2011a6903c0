// A feature's text as the tree writes it, laid out in the bytes it was read
// from.  The writing changes a start tag only: it puts in the namespace
// declarations of the element's scope after its name, writes one space
// before each attribute and none before `>` or `/>`.  Most features of a
// register file are otherwise their own bytes, so their texts can stand in
// the source text the reader holds anyway, with the declarations, which the
// features of one scope share, in between.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sketchboard/drawing_loader/detail/source_features.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

/// The one space a piece may be.
constexpr std::string_view kSpace = " ";
/// The end of an empty-element tag, a piece of its own.
constexpr std::string_view kEmptyElementEnd = "/>";

bool continues_code_point(char byte) noexcept {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// How many bytes `a` and `b` begin with alike.
std::size_t common_prefix(std::string_view a, std::string_view b) noexcept {
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t same = 0;
    while (same + 8 <= most) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + same, 8);
        std::memcpy(&y, b.data() + same, 8);
        if (x != y) {
            break;
        }
        same += 8;
    }
    while (same < most && a[same] == b[same]) {
        ++same;
    }
    return same;
}

/// The length of the namespace declarations `text` begins with, each
/// ` xmlns="..."` or ` xmlns:prefix="..."` as the writing puts them; the
/// first may come without its space when `spaced` says the byte before is
/// one, and the run then takes the space after the last, if there is one.
std::size_t declarations_length(std::string_view text, bool spaced) noexcept {
    std::size_t at = 0;
    std::size_t length = 0;
    bool first = true;
    while (true) {
        std::size_t next = at;
        if (next < text.size() && text[next] == ' ') {
            ++next;
        } else if (!(first && spaced)) {
            break;
        }
        const std::string_view rest = text.substr(next);
        if (!rest.starts_with("xmlns")) {
            break;
        }
        std::size_t end = 5;
        if (end < rest.size() && rest[end] == ':') {
            end = rest.find('=', end);
            if (end == std::string_view::npos) {
                break;
            }
        }
        if (!rest.substr(end).starts_with("=\"")) {
            break;
        }
        const std::size_t close = rest.find('"', end + 2);
        if (close == std::string_view::npos) {
            break;
        }
        at = next + close + 1;
        length = at;
        first = false;
    }
    if (length > 0 && spaced && text[0] != ' ' && length < text.size() && text[length] == ' ') {
        ++length;
    }
    return length;
}

} // namespace

std::optional<TextPieces> written_text_pieces(std::string_view written, std::string_view source,
                                              std::shared_ptr<const std::string>& declarations) {
    // More pieces than this cost more than the text.
    const std::size_t most_pieces = 8 + written.size() / 64;
    TextPieces out;
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t stretch = 0;
    bool declared = false;
    const auto close_stretch = [&] {
        if (j > stretch) {
            out.pieces.push_back(source.substr(stretch, j - stretch));
        }
    };
    while (true) {
        const std::size_t same = common_prefix(written.substr(i), source.substr(j));
        i += same;
        j += same;
        if (i == written.size()) {
            close_stretch();
            if (out.pieces.size() > most_pieces) {
                return std::nullopt;
            }
            out.source_used = j;
            out.pieces.shrink_to_fit();
            return out;
        }
        if (continues_code_point(written[i]) ||
            (j < source.size() && continues_code_point(source[j]))) {
            return std::nullopt;
        }
        close_stretch();
        if (out.pieces.size() >= most_pieces) {
            return std::nullopt;
        }
        // Where the source goes on after white space at the mismatch.
        std::size_t k = j;
        while (k < source.size() && is_xml_space(source[k])) {
            ++k;
        }
        if (k > j) {
            if (k < source.size()) {
                if (written[i] == source[k]) {
                    // No space before the end of the tag, or one where the
                    // source has more.
                    j = stretch = k;
                    continue;
                }
                if (written[i] == ' ' && i + 1 < written.size() && written[i + 1] == source[k]) {
                    out.pieces.push_back(kSpace);
                    ++i;
                    j = stretch = k;
                    continue;
                }
            }
        }
        if (written.substr(i).starts_with("/>") && source.substr(k).starts_with("></")) {
            // An element without content is written as an empty-element tag;
            // the end tag after its start tag can only be its own.
            const std::size_t close = source.find('>', k + 3);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            out.pieces.push_back(kEmptyElementEnd);
            i += kEmptyElementEnd.size();
            j = stretch = close + 1;
            continue;
        }
        if (declared) {
            // The pieces keep one text of declarations alive.
            return std::nullopt;
        }
        declared = true;
        const std::string_view rest = written.substr(i);
        if (declarations && !declarations->empty()) {
            const std::string_view known(*declarations);
            if (rest.starts_with(known)) {
                out.pieces.emplace_back(known);
                i += known.size();
                stretch = j;
                continue;
            }
            // The features of one scope come with one space after the name
            // or with more, so the same declarations are found with the space
            // before them or after them.  They are taken in the form kept:
            // one text stays alive for the scope, not one for every feature.
            if (known.front() == ' ' && j > stretch && source[j - 1] == ' ' &&
                rest.starts_with(known.substr(1))) {
                // The space before them is the last byte of the stretch just
                // closed, which gives it back.
                std::string_view& last = out.pieces.back();
                last.remove_suffix(1);
                if (last.empty()) {
                    out.pieces.pop_back();
                }
                --j;
                out.pieces.emplace_back(known);
                i += known.size() - 1;
                stretch = j;
                continue;
            }
            if (known.back() == ' ' && rest.front() == ' ' && rest.substr(1).starts_with(known)) {
                // The space after them stands for the source's white space
                // before the next attribute, which is then left out.
                out.pieces.push_back(kSpace);
                out.pieces.emplace_back(known);
                i += 1 + known.size();
                stretch = j;
                continue;
            }
        }
        const std::size_t length = declarations_length(rest, i > 0 && written[i - 1] == ' ');
        if (length == 0) {
            return std::nullopt;
        }
        declarations = std::make_shared<const std::string>(rest.substr(0, length));
        out.pieces.emplace_back(*declarations);
        i += length;
        stretch = j;
    }
}

} // namespace kal::sketchboard::drawing_loader::detail
