#pragma once

// Shared among the sources of common/xml only: the owner of one libxml2
// document, access to the handles' internals, and the node and namespace
// primitives the topics build on.

#if !defined(KAL_INSIDE_COMMON_XML) && !defined(KAL_INSIDE_SCHEMA_WRITER_TESTS)
#error "for kal_common_xml and its tests and the tests of kal_schema_writer only (docs/layout.md)"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "common/xml/element.hpp"

namespace kal::xml::detail {

/// Owns one xmlDoc together with the subtrees that were taken out of it.
/// libxml2 frees only what is linked into the document, so removed subtrees
/// are kept here (roots with their tails as siblings) until the document dies;
/// handles on them stay valid meanwhile.
struct DocumentData {
    explicit DocumentData(xmlDoc* document) noexcept : doc(document) {}
    ~DocumentData();
    DocumentData(const DocumentData&) = delete;
    DocumentData& operator=(const DocumentData&) = delete;
    DocumentData(DocumentData&&) = delete;
    DocumentData& operator=(DocumentData&&) = delete;

    void keep_detached(xmlNode* root);
    void forget_detached(xmlNode* node) noexcept;

    xmlDoc* doc;
    bool recovered = false;
    /// The size of the input the tree was parsed from (0 for a built tree):
    /// the tree of a large input is freed the way its size asks for.
    std::size_t parsed_bytes = 0;
    std::vector<xmlNode*> detached;
    /// The start-tag line of an element from line 65535 on, where libxml2's
    /// own 16-bit field saturates; 0 for a node without a record.
    long big_line(const xmlNode* node) const noexcept;

    /// Start-tag lines from 65535 on, sorted by node.  A sorted array rather
    /// than a hash map: a large file has millions of such elements, and one
    /// block holds them at a quarter of the memory and frees at once.
    std::vector<std::pair<const xmlNode*, long>> big_lines;
};

struct Access {
    static Element element(xmlNode* node, const std::shared_ptr<DocumentData>& document) {
        return Element(node, document);
    }
    static xmlNode* node(const Element& element) noexcept { return element.m_node; }
    static const std::shared_ptr<DocumentData>& data(const Element& element) noexcept {
        return element.m_document;
    }
    static Document document(std::shared_ptr<DocumentData> data) {
        return Document(std::move(data));
    }
    static const std::shared_ptr<DocumentData>& data(const Document& document) noexcept {
        return document.m_data;
    }
};

inline const xmlChar* xml_chars(const std::string& text) noexcept {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

inline std::string to_string(const xmlChar* text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

/// Nodes that children() yields: elements, comments and PIs.
inline bool is_child_kind(const xmlNode* node) noexcept {
    return node->type == XML_ELEMENT_NODE || node->type == XML_COMMENT_NODE ||
           node->type == XML_PI_NODE;
}

/// Character data: text and CDATA nodes.
inline bool is_text_kind(const xmlNode* node) noexcept {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

/// A Clark name split into URI ("" for none) and local part.
struct ClarkName {
    std::string uri;
    std::string local;
};

/// Splits and checks "{uri}local" or "local"; `what` names the kind in the
/// message.  Throws ValueError for a malformed name.
ClarkName split_clark(std::string_view name, std::string_view what);

/// Equality of two libxml2 strings where null equals only null; inline, and
/// without a call for the usual different first letters, since the lookups
/// and the serializer pass every declaration of a scope.
inline bool same_prefix(const xmlChar* a, const xmlChar* b) noexcept {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a == b || (a[0] == b[0] && std::strcmp(reinterpret_cast<const char*>(a),
                                                  reinterpret_cast<const char*>(b)) == 0);
}

/// The declaration that `prefix` (null: the default namespace) resolves to
/// at `node`, walking up through every ancestor; `skip` is left out.
xmlNs* resolve_prefix(const xmlNode* node, const xmlChar* prefix,
                      const xmlNs* skip = nullptr) noexcept;

/// The nearest declaration of `href` visible at `node` (its prefix not
/// rebound below it); with `prefixed_only` the default namespace is passed over.
xmlNs* find_ns_by_href(const xmlNode* node, const xmlChar* href, bool prefixed_only) noexcept;

/// Declares `href` on `element`, with `prefix` when the element does not
/// declare that prefix yet (and, for `prefixed_only`, it is not null), else
/// with the first free generated prefix "ns0", "ns1", ...
xmlNs* declare_ns(xmlNode* element, const xmlChar* href, const xmlChar* prefix, bool prefixed_only);

/// Writes xmlns="" on an element without a namespace that sits in the scope
/// of a default namespace, so that it does not read back as in that namespace.
void undeclare_default_if_needed(xmlNode* element);

/// The value of an attribute without entity expansion: entity references
/// stay written as "&name;".
std::string attribute_value(const xmlAttr* attribute);

/// Routes libxml2's error reports of this thread to `handler` while alive.
class ErrorCapture {
public:
    ErrorCapture(void* context, xmlStructuredErrorFunc handler) noexcept;
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    ErrorCapture(ErrorCapture&&) = delete;
    ErrorCapture& operator=(ErrorCapture&&) = delete;

private:
    xmlStructuredErrorFunc m_previous_handler;
    void* m_previous_context;
};

/// serialize_element() through its general steps: the in-place checks, then
/// the library's writer for a plain subtree or libxml2's writer, in place or
/// on a copy.  serialize_element() writes the usual trees in one walk instead;
/// the bytes are the same.
std::string serialize_element_in_steps(const Element& element, bool with_tail);

/// serialize_element() always through libxml2's writer on a copy of the
/// element in a document of its own.
std::string serialize_element_by_copy(const Element& element, bool with_tail);

/// An error handler that drops every report.
void ignore_error(void* context, xmlErrorPtr error) noexcept;

/// Initialises libxml2 once per process and installs the entity loader that
/// refuses every load during a guarded parse.
void ensure_initialised();

/// The deepest nesting of elements any parse takes (the root is at depth
/// 1): a document nested deeper is refused naming the limit ("Elementy
/// dokumentu XML są zagnieżdżone głębiej niż 256 poziomów, granica parsera
/// (plik F, wiersz L)", XmlSyntaxError), whatever the configuration, so that
/// no walk of a parsed tree goes deeper.  libxml2's own limit without its
/// huge option is the same.
inline constexpr int MAX_ELEMENT_DEPTH = 256;

/// libxml2 2.9 reads an input of any length through its callbacks (its
/// offsets are size_t and unsigned long), but counts the line number and
/// the column within a line in an int.  The refusal of an input whose last
/// line number passes INT_MAX, or that has a line of `line_bytes` bytes
/// where the column after its last byte would (a column counts characters,
/// at most one per byte); empty when both fit.
std::string count_refusal(std::uint64_t last_line, std::uint64_t line_bytes);

/// The lines of an input counted over the bytes the parser is served.
class LineCount {
public:
    LineCount() noexcept = default;
    /// Lines counted from `first_line` (the number of the first byte's line).
    explicit LineCount(long first_line) noexcept
        : m_line(first_line > 0 ? static_cast<std::uint64_t>(first_line) : 1) {}
    /// Counts the bytes; false once count_refusal() refuses what was served.
    bool add(const char* bytes, std::size_t size) noexcept;
    /// count_refusal() of what was served.
    std::string refusal() const { return count_refusal(m_line, m_line_bytes); }

private:
    std::uint64_t m_line = 1;
    /// The bytes since the last line break.
    std::uint64_t m_line_bytes = 0;
};

} // namespace kal::xml::detail
