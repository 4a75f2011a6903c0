#include <algorithm>
#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/internal.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {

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
        if (rest.size() < 9) {
            return Prolog::unfinished;
        }
        if (rest.starts_with("<?")) {
            if (!skip_to("<?", "?>")) {
                return Prolog::unfinished;
            }
        } else if (rest.starts_with("<!--")) {
            if (!skip_to("<!--", "-->")) {
                return Prolog::unfinished;
            }
        } else {
            at = pos;
            return rest.starts_with("<!DOCTYPE") ? Prolog::document_type : Prolog::none;
        }
    }
}

/// The 1-based line of a document type declaration in the prolog of the
/// file, read a block at a time; nothing when the prolog holds none or the
/// file cannot be opened (the parse then tells why).
std::optional<long> document_type_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    constexpr std::size_t BLOCK = 64 * 1024;
    std::string head;
    while (true) {
        const std::size_t had = head.size();
        head.resize(had + BLOCK);
        in.read(head.data() + had, static_cast<std::streamsize>(BLOCK));
        head.resize(had + static_cast<std::size_t>(in.gcount()));
        std::size_t at = 0;
        const Prolog prolog = scan_prolog(head, at);
        if (prolog == Prolog::document_type) {
            return 1 + static_cast<long>(std::count(
                           head.begin(), head.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        }
        if (prolog == Prolog::none || !in) {
            return std::nullopt;
        }
    }
}

} // namespace

namespace detail {

kal::xml::Document read_register_file(const std::string& path) {
    if (const auto line = document_type_line(path)) {
        throw XmlSyntaxError(DOCUMENT_TYPE_REFUSED, *line);
    }
    return kal::xml::parse_file(path, guarded_markup::safe_xml_parser());
}

} // namespace detail

kal::xml::Element parse_gml(const std::string& path) {
    // The handle keeps the parsed tree alive after the Document goes.
    const auto document = detail::read_register_file(path);
    return document.root();
}

} // namespace kal::host::schema_gate
