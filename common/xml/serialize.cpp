#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libxml/c14n.h>
#include <libxml/globals.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {

namespace {

using detail::Access;
using detail::is_text_kind;

struct DocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};

struct BufferDeleter {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

struct XmlFreeDeleter {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};

using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

/// A fresh document holding a copy of `node` (without its tail).  The copy
/// declares on itself every namespace it uses from outside.
std::pair<DocPtr, xmlNode*> holder_copy(const xmlNode* node) {
    DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc) {
        throw std::bad_alloc();
    }
    // The serialiser writes non-ASCII attribute text as character
    // references unless the document names an encoding.
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(node), doc.get(), 1);
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    xmlAddChild(reinterpret_cast<xmlNode*>(doc.get()), copy);
    return {std::move(doc), copy};
}

/// Puts the copy's declarations in the order of the original's scope: its
/// own declarations, then each ancestor's from the nearest one, a prefix
/// written once.  Declarations the copy already holds are kept as objects,
/// since the copied names point at them.
void order_declarations(const xmlNode* original, xmlNode* copy) {
    std::vector<const xmlNs*> wanted;
    const auto add = [&wanted](const xmlNs* ns) {
        if (ns->prefix != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml")) {
            return;
        }
        for (const xmlNs* seen : wanted) {
            if (detail::same_prefix(seen->prefix, ns->prefix)) {
                return;
            }
        }
        wanted.push_back(ns);
    };
    for (const xmlNode* node = original; node != nullptr && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            add(ns);
        }
    }

    xmlNs* remaining = copy->nsDef;
    copy->nsDef = nullptr;
    xmlNs* last = nullptr;
    const auto link = [&](xmlNs* ns) {
        ns->next = nullptr;
        if (last == nullptr) {
            copy->nsDef = ns;
        } else {
            last->next = ns;
        }
        last = ns;
    };
    const auto link_remaining = [&] {
        while (remaining != nullptr) {
            xmlNs* next = remaining->next;
            link(remaining);
            remaining = next;
        }
    };
    for (const xmlNs* binding : wanted) {
        xmlNs* previous = nullptr;
        xmlNs* found = remaining;
        for (; found != nullptr; previous = found, found = found->next) {
            if (detail::same_prefix(found->prefix, binding->prefix)) {
                break;
            }
        }
        if (found != nullptr) {
            (previous == nullptr ? remaining : previous->next) = found->next;
            link(found);
            continue;
        }
        xmlNs* created = xmlNewNs(nullptr, binding->href, binding->prefix);
        if (created == nullptr) {
            link_remaining();
            throw std::bad_alloc();
        }
        link(created);
    }
    link_remaining();
}

std::string dump(xmlNode* node, int options) {
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    if (!buffer) {
        throw std::bad_alloc();
    }
    const detail::ErrorCapture capture(nullptr, detail::ignore_error);
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", options);
    if (save == nullptr) {
        throw std::bad_alloc();
    }
    const long written = node->type == XML_DOCUMENT_NODE
                             ? xmlSaveDoc(save, reinterpret_cast<xmlDoc*>(node))
                             : xmlSaveTree(save, node);
    const int closed = xmlSaveClose(save);
    if (written < 0 || closed < 0) {
        throw ValueError("Nie można zapisać dokumentu XML");
    }
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

bool is_xml_prefix(const xmlChar* prefix) noexcept {
    return prefix != nullptr && xmlStrEqual(prefix, BAD_CAST "xml") != 0;
}

/// The node after `node` in document order once its children are done,
/// within the subtree of `element`; null past its end.
const xmlNode* next_after(const xmlNode* node, const xmlNode* element) noexcept {
    while (node != element && node->next == nullptr) {
        node = node->parent;
    }
    return node == element ? nullptr : node->next;
}

/// The verdicts of the namespace checks in writes_in_place() by the node's
/// parent and the namespace object.  For a node that declares nothing itself
/// both lookups of a prefix (libxml2's and the plain one through the
/// declarations) read only its ancestors, so the verdict is the same for
/// every such child of one parent with one namespace object.
class NamespaceVerdicts {
public:
    /// The cached verdict, or null when there is none yet.
    const bool* find(const xmlNode* parent, const xmlNs* ns) const noexcept {
        for (const Entry& entry : m_entries) {
            if (entry.ns == ns && entry.parent == parent && entry.ns != nullptr) {
                return &entry.verdict;
            }
        }
        return nullptr;
    }
    void add(const xmlNode* parent, const xmlNs* ns, bool verdict) noexcept {
        m_entries[m_next] = {parent, ns, verdict};
        m_next = (m_next + 1) % m_entries.size();
    }

private:
    struct Entry {
        const xmlNode* parent = nullptr;
        const xmlNs* ns = nullptr;
        bool verdict = false;
    };
    std::array<Entry, 8> m_entries{};
    std::size_t m_next = 0;
};

/// Whether the element's own name resolves where it stands as the copy
/// would resolve it.
bool element_name_in_place(xmlDoc* doc, xmlNode* node) {
    return !is_xml_prefix(node->ns->prefix) &&
           xmlSearchNs(doc, node, node->ns->prefix) == node->ns &&
           detail::resolve_prefix(node, node->ns->prefix) == node->ns;
}

/// Whether the namespaced attribute name resolves where it stands to its URI.
bool attribute_name_in_place(xmlDoc* doc, xmlNode* node, const xmlNs* ns) {
    if (ns->prefix == nullptr || ns->href == nullptr) {
        return false;
    }
    if (is_xml_prefix(ns->prefix)) {
        return xmlStrEqual(ns->href, XML_XML_NAMESPACE) != 0;
    }
    const xmlNs* found = xmlSearchNs(doc, node, ns->prefix);
    const xmlNs* declared = detail::resolve_prefix(node, ns->prefix);
    return found != nullptr && found->href != nullptr && declared != nullptr &&
           declared->href != nullptr && xmlStrEqual(found->href, ns->href) != 0 &&
           xmlStrEqual(declared->href, ns->href) != 0;
}

/// A check of a name of `node` through `verdicts` when the node declares
/// nothing itself (see NamespaceVerdicts), else directly.
template <class Check>
bool checked(NamespaceVerdicts& verdicts, const xmlNode* node, const xmlNs* ns, Check&& check) {
    if (node->nsDef != nullptr) {
        return check();
    }
    if (const bool* known = verdicts.find(node->parent, ns)) {
        return *known;
    }
    const bool verdict = check();
    verdicts.add(node->parent, ns, verdict);
    return verdict;
}

/// The check of an element's own name in writes_in_place().  Below a parent
/// that declares nothing, whose name passed with a namespace of the same
/// prefix, both lookups of a node that declares nothing either give the
/// parent's namespace; other nodes go through `verdicts`.
bool element_in_place(NamespaceVerdicts& verdicts, xmlDoc* doc, const xmlNode* element,
                      xmlNode* node) {
    const xmlNode* parent = node->parent;
    if (node != element && node->nsDef == nullptr && parent->nsDef == nullptr &&
        parent->ns != nullptr && detail::same_prefix(parent->ns->prefix, node->ns->prefix)) {
        return node->ns == parent->ns;
    }
    return checked(verdicts, node, node->ns, [&] { return element_name_in_place(doc, node); });
}

/// Whether the element's own declarations let writes_in_place() hold: no
/// document type, no "xml" and no prefix twice.
bool start_writes_in_place(const xmlNode* element) {
    // A document type may make libxml2 write XHTML rules; leave those to the copy.
    if (element->doc == nullptr || xmlGetIntSubset(element->doc) != nullptr) {
        return false;
    }
    for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
        if (is_xml_prefix(ns->prefix)) {
            return false;
        }
        for (const xmlNs* later = ns->next; later != nullptr; later = later->next) {
            if (detail::same_prefix(ns->prefix, later->prefix)) {
                return false;
            }
        }
    }
    return true;
}

/// Whether writing `element` where it stands, with the declarations of its
/// scope put on its start tag, gives the very text that holder_copy() and
/// order_declarations() give.  That holds when every name of the subtree
/// resolves by its prefix to the namespace it carries (always so for a parsed
/// tree), so the copy finds the same declarations, and the element declares
/// no prefix twice and not "xml" (the copy would move those to the end).
bool writes_in_place(const xmlNode* element) {
    if (!start_writes_in_place(element)) {
        return false;
    }
    xmlDoc* doc = element->doc;
    NamespaceVerdicts element_verdicts;
    NamespaceVerdicts attribute_verdicts;
    for (const xmlNode* node = element; node != nullptr;) {
        if (node->type == XML_ELEMENT_NODE) {
            auto* current = const_cast<xmlNode*>(node);
            // Both lookups: libxml2's (which the copy runs) and the plain one
            // through the declarations (which orders the start tag).
            if (node->ns != nullptr && !element_in_place(element_verdicts, doc, element, current)) {
                return false;
            }
            for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                 attribute = attribute->next) {
                const xmlNs* ns = attribute->ns;
                if (ns != nullptr && !checked(attribute_verdicts, node, ns, [&] {
                        return attribute_name_in_place(doc, current, ns);
                    })) {
                    return false;
                }
            }
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        node = next_after(node, element);
    }
    return true;
}

/// Puts the declarations of the element's scope on its start tag for one
/// write, as order_declarations() orders them on a copy, and takes them
/// off again; the tree is left as it was.  The entries are shallow copies:
/// the writer reads only their prefix and URI.
class ScopeDeclarations {
public:
    explicit ScopeDeclarations(xmlNode* element)
        : m_element(element), m_saved_declarations(element->nsDef),
          m_saved_encoding(element->doc->encoding) {
        for (const xmlNode* node = element; node != nullptr && node->type == XML_ELEMENT_NODE;
             node = node->parent) {
            for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
                add(*ns);
            }
        }
        for (std::size_t i = 0; i < m_declarations.size(); ++i) {
            m_declarations[i].next =
                i + 1 < m_declarations.size() ? &m_declarations[i + 1] : nullptr;
        }
        element->nsDef = m_declarations.empty() ? nullptr : m_declarations.data();
        // Without a named encoding the writer turns non-ASCII attribute text
        // into character references; the copy names UTF-8.
        if (element->doc->encoding == nullptr) {
            element->doc->encoding = BAD_CAST "UTF-8";
        }
    }
    ~ScopeDeclarations() {
        m_element->nsDef = m_saved_declarations;
        m_element->doc->encoding = m_saved_encoding;
    }
    ScopeDeclarations(const ScopeDeclarations&) = delete;
    ScopeDeclarations& operator=(const ScopeDeclarations&) = delete;
    ScopeDeclarations(ScopeDeclarations&&) = delete;
    ScopeDeclarations& operator=(ScopeDeclarations&&) = delete;

private:
    void add(const xmlNs& ns) {
        if (is_xml_prefix(ns.prefix)) {
            return;
        }
        for (const xmlNs& seen : m_declarations) {
            if (detail::same_prefix(seen.prefix, ns.prefix)) {
                return;
            }
        }
        m_declarations.push_back(ns);
    }

    xmlNode* m_element;
    xmlNs* m_saved_declarations;
    const xmlChar* m_saved_encoding;
    std::vector<xmlNs> m_declarations;
};

struct OutputDeleter {
    void operator()(xmlOutputBuffer* output) const noexcept { xmlOutputBufferClose(output); }
};

/// The element written where it stands, as dump() writes it (no declaration,
/// no indentation, UTF-8), without allocating a save context and an encoder:
/// the tree's text is UTF-8 already and goes out unconverted.
std::string dump_in_place(xmlNode* element) {
    std::unique_ptr<xmlOutputBuffer, OutputDeleter> output(xmlAllocOutputBuffer(nullptr));
    if (!output) {
        throw std::bad_alloc();
    }
    {
        const detail::ErrorCapture capture(nullptr, detail::ignore_error);
        xmlNodeDumpOutput(output.get(), element->doc, element, 0, 0, "UTF-8");
    }
    if (output->error != 0) {
        throw ValueError("Nie można zapisać dokumentu XML");
    }
    const xmlChar* content = xmlOutputBufferGetContent(output.get());
    const std::size_t size = xmlOutputBufferGetSize(output.get());
    return content == nullptr ? std::string()
                              : std::string(reinterpret_cast<const char*>(content), size);
}

/// For each byte, the entity that stands for it, or null.
using EntityTable = std::array<const char*, 256>;

constexpr EntityTable entity_table(std::initializer_list<std::pair<char, const char*>> entries) {
    EntityTable table{};
    for (const auto& [c, entity] : entries) {
        table[static_cast<unsigned char>(c)] = entity;
    }
    return table;
}

/// libxml2's escapes of text content, and of attribute text in a document
/// that names an encoding (non-ASCII text goes out as it is in both).
constexpr EntityTable kTextEntities =
    entity_table({{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'\r', "&#13;"}});
constexpr EntityTable kAttributeEntities = entity_table({{'\n', "&#10;"},
                                                         {'\r', "&#13;"},
                                                         {'\t', "&#9;"},
                                                         {'"', "&quot;"},
                                                         {'<', "&lt;"},
                                                         {'>', "&gt;"},
                                                         {'&', "&amp;"}});

/// The bytes each table names, for strcspn().
constexpr const char* kTextSpecials = "<>&\r";
constexpr const char* kAttributeSpecials = "\n\r\t\"<>&";

/// Appends `text` to `out` (a string, or an Output) with each byte the table
/// names (the bytes of `specials`) written as its entity; the runs between
/// them are found with strcspn().
template <class Out>
void append_with_entities(Out& out, const xmlChar* text, const EntityTable& entities,
                          const char* specials) {
    if (text == nullptr) {
        return;
    }
    const char* run = reinterpret_cast<const char*>(text);
    while (true) {
        const std::size_t length = std::strcspn(run, specials);
        out.append(run, length);
        run += length;
        if (*run == '\0') {
            return;
        }
        out.append(entities[static_cast<unsigned char>(*run)]);
        ++run;
    }
}

/// Character data escaped as libxml2 escapes text content.
void append_escaped(std::string& out, const xmlChar* text) {
    append_with_entities(out, text, kTextEntities, kTextSpecials);
}

void append_chars(std::string& out, const xmlChar* text) {
    if (text != nullptr) {
        out.append(reinterpret_cast<const char*>(text));
    }
}

void append_qualified(std::string& out, const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr) {
        append_chars(out, ns->prefix);
        out += ':';
    }
    append_chars(out, name);
}

/// A declaration as libxml2 writes it: the URI in double quotes, in single
/// ones when it holds a double quote only, else with the double quotes escaped.
void append_declaration(std::string& out, const xmlNs* ns) {
    if (ns->type != XML_LOCAL_NAMESPACE || ns->href == nullptr || is_xml_prefix(ns->prefix)) {
        return;
    }
    if (ns->prefix != nullptr) {
        out += " xmlns:";
        append_chars(out, ns->prefix);
    } else {
        out += " xmlns";
    }
    out += '=';
    const std::string_view href(reinterpret_cast<const char*>(ns->href));
    if (href.find('"') == std::string_view::npos) {
        out.append("\"").append(href).append("\"");
    } else if (href.find('\'') == std::string_view::npos) {
        out.append("'").append(href).append("'");
    } else {
        out += '"';
        for (const char c : href) {
            if (c == '"') {
                out += "&quot;";
            } else {
                out += c;
            }
        }
        out += '"';
    }
}

/// Whether the subtree holds only what write_plain() writes: elements
/// whose attributes hold text alone, text (not marked for raw output) and
/// comments.
bool is_plain(const xmlNode* element) {
    for (const xmlNode* node = element; node != nullptr;) {
        switch (node->type) {
        case XML_ELEMENT_NODE:
            for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                 attribute = attribute->next) {
                if (attribute->type != XML_ATTRIBUTE_NODE) {
                    return false;
                }
                for (const xmlNode* part = attribute->children; part != nullptr;
                     part = part->next) {
                    if (part->type != XML_TEXT_NODE) {
                        return false;
                    }
                }
            }
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
            break;
        case XML_TEXT_NODE:
            if (node->name == xmlStringTextNoenc) {
                return false;
            }
            break;
        case XML_COMMENT_NODE:
            break;
        default:
            return false;
        }
        node = next_after(node, element);
    }
    return true;
}

/// The element written as xmlNodeDumpOutput() writes a plain subtree (see
/// is_plain()) without indentation, in a document that names an encoding.
void write_plain(std::string& out, const xmlNode* element) {
    for (const xmlNode* node = element; node != nullptr;) {
        bool descend = false;
        switch (node->type) {
        case XML_ELEMENT_NODE:
            out += '<';
            append_qualified(out, node->ns, node->name);
            for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
                append_declaration(out, ns);
            }
            for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                 attribute = attribute->next) {
                out += ' ';
                append_qualified(out, attribute->ns, attribute->name);
                out += "=\"";
                for (const xmlNode* part = attribute->children; part != nullptr;
                     part = part->next) {
                    append_with_entities(out, part->content, kAttributeEntities,
                                         kAttributeSpecials);
                }
                out += '"';
            }
            if (node->children == nullptr) {
                out += "/>";
            } else {
                out += '>';
                descend = true;
            }
            break;
        case XML_TEXT_NODE:
            append_escaped(out, node->content);
            break;
        case XML_COMMENT_NODE:
            if (node->content != nullptr) {
                out += "<!--";
                append_chars(out, node->content);
                out += "-->";
            }
            break;
        default:
            break;
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Closes the elements that end here.
        while (node != element && node->next == nullptr) {
            node = node->parent;
            out += "</";
            append_qualified(out, node->ns, node->name);
            out += '>';
        }
        if (node == element) {
            break;
        }
        node = node->next;
    }
}

/// The per-thread text write_plain_with_tail() writes into, out of line so
/// that the writer gets a plain reference instead of looking the per-thread
/// text up again at each append.
[[gnu::noinline]] std::string& scratch_text() {
    thread_local std::string text;
    return text;
}

/// write_plain() with the element's tail, in a text of its own size: the
/// reader keeps these texts for the life of the records.
std::string write_plain_with_tail(const xmlNode* node, bool with_tail) {
    std::string& scratch = scratch_text();
    scratch.clear();
    write_plain(scratch, node);
    if (with_tail) {
        for (const xmlNode* next = node->next; next != nullptr && is_text_kind(next);
             next = next->next) {
            append_escaped(scratch, next->content);
        }
    }
    std::string text(scratch);
    if (scratch.capacity() > (std::size_t{1} << 20)) {
        scratch = std::string();
    }
    return text;
}

/// A text written through a raw cursor into the per-thread scratch text:
/// one capacity check per piece instead of a string append per piece.
class Output {
public:
    explicit Output(std::string& store) : m_store(store) {
        if (m_store.size() < kInitial) {
            m_store.resize(kInitial);
        }
        m_begin = m_store.data();
        m_pos = m_begin;
        m_end = m_begin + m_store.size();
    }
    void put(char c) {
        if (m_pos == m_end) {
            grow(1);
        }
        *m_pos++ = c;
    }
    void put(const char* bytes, std::size_t size) {
        if (static_cast<std::size_t>(m_end - m_pos) < size) {
            grow(size);
        }
        std::memcpy(m_pos, bytes, size);
        m_pos += size;
    }
    template <std::size_t N> void put_literal(const char (&text)[N]) { put(text, N - 1); }
    /// As a string appends, for append_with_entities().
    void append(const char* bytes, std::size_t size) { put(bytes, size); }
    void append(const char* text) { put(text, std::strlen(text)); }
    /// Writes again `size` bytes written before from `offset` on.
    void put_again(std::size_t offset, std::size_t size) {
        if (static_cast<std::size_t>(m_end - m_pos) < size) {
            grow(size);
        }
        std::memcpy(m_pos, m_begin + offset, size);
        m_pos += size;
    }
    std::size_t size() const noexcept { return static_cast<std::size_t>(m_pos - m_begin); }
    void put_chars(const xmlChar* text) {
        if (text != nullptr) {
            const char* chars = reinterpret_cast<const char*>(text);
            put(chars, std::strlen(chars));
        }
    }
    std::string text() const {
        return std::string(m_begin, static_cast<std::size_t>(m_pos - m_begin));
    }

private:
    static constexpr std::size_t kInitial = 4096;
    void grow(std::size_t more) {
        const std::size_t used = static_cast<std::size_t>(m_pos - m_begin);
        m_store.resize(std::max(m_store.size() * 2, used + more));
        m_begin = m_store.data();
        m_pos = m_begin + used;
        m_end = m_begin + m_store.size();
    }

    std::string& m_store;
    char* m_begin = nullptr;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

void put_qualified(Output& out, const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr) {
        out.put_chars(ns->prefix);
        out.put(':');
    }
    out.put_chars(name);
}

/// append_declaration() into an Output.
void put_declaration(Output& out, const xmlNs* ns) {
    if (ns->type != XML_LOCAL_NAMESPACE || ns->href == nullptr || is_xml_prefix(ns->prefix)) {
        return;
    }
    if (ns->prefix != nullptr) {
        out.put_literal(" xmlns:");
        out.put_chars(ns->prefix);
    } else {
        out.put_literal(" xmlns");
    }
    out.put('=');
    const std::string_view href(reinterpret_cast<const char*>(ns->href));
    if (href.find('"') == std::string_view::npos) {
        out.put('"');
        out.put(href.data(), href.size());
        out.put('"');
    } else if (href.find('\'') == std::string_view::npos) {
        out.put('\'');
        out.put(href.data(), href.size());
        out.put('\'');
    } else {
        out.put('"');
        for (const char c : href) {
            if (c == '"') {
                out.put_literal("&quot;");
            } else {
                out.put(c);
            }
        }
        out.put('"');
    }
}

/// The declarations of the element's scope in the order ScopeDeclarations
/// puts them on its start tag: its own, then each ancestor's from the
/// nearest one, a prefix written once, "xml" left out.
void scope_declarations(const xmlNode* element, std::vector<const xmlNs*>& out) {
    out.clear();
    for (const xmlNode* node = element; node != nullptr && node->type == XML_ELEMENT_NODE;
         node = node->parent) {
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            if (is_xml_prefix(ns->prefix)) {
                continue;
            }
            bool seen = false;
            for (const xmlNs* earlier : out) {
                if (detail::same_prefix(earlier->prefix, ns->prefix)) {
                    seen = true;
                    break;
                }
            }
            if (!seen) {
                out.push_back(ns);
            }
        }
    }
}

/// The written declarations of the last scope, kept with the declarations
/// of the element and its ancestors they were written from: the features of
/// one file share their scope, and comparing those declarations costs less
/// than ordering and writing them.  Compared by content, not by address,
/// since a freed declaration's place may be taken by another.
class DeclarationsText {
public:
    const std::string& text(const xmlNode* element) {
        if (!same(element)) {
            m_sources.clear();
            for (const xmlNode* node = element; node != nullptr && node->type == XML_ELEMENT_NODE;
                 node = node->parent) {
                for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
                    m_sources.push_back({ns->type, ns->prefix != nullptr, ns->href != nullptr,
                                         detail::to_string(ns->prefix),
                                         detail::to_string(ns->href)});
                }
            }
            scope_declarations(element, m_declarations);
            m_text.clear();
            for (const xmlNs* ns : m_declarations) {
                append_declaration(m_text, ns);
            }
        }
        return m_text;
    }

private:
    struct Source {
        xmlNsType type = XML_LOCAL_NAMESPACE;
        bool has_prefix = false;
        bool has_href = false;
        std::string prefix;
        std::string href;
    };
    static bool same_chars(const xmlChar* chars, bool present, const std::string& kept) noexcept {
        if ((chars != nullptr) != present) {
            return false;
        }
        return chars == nullptr ||
               std::strcmp(reinterpret_cast<const char*>(chars), kept.c_str()) == 0;
    }
    bool same(const xmlNode* element) const noexcept {
        std::size_t next = 0;
        for (const xmlNode* node = element; node != nullptr && node->type == XML_ELEMENT_NODE;
             node = node->parent) {
            for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
                if (next == m_sources.size()) {
                    return false;
                }
                const Source& kept = m_sources[next++];
                if (ns->type != kept.type ||
                    !same_chars(ns->prefix, kept.has_prefix, kept.prefix) ||
                    !same_chars(ns->href, kept.has_href, kept.href)) {
                    return false;
                }
            }
        }
        return next == m_sources.size();
    }

    std::vector<Source> m_sources;
    std::vector<const xmlNs*> m_declarations;
    std::string m_text;
};

/// What writes_in_place(), ScopeDeclarations, is_plain() and write_plain()
/// together give, in one walk of the subtree: the checks of the first and
/// the third are made on each node as it is written.  False, with `out` of
/// no use, when a check fails; the caller then takes those steps one by one.
bool write_plain_in_place(Output& out, xmlNode* element, const std::string& declarations,
                          std::vector<std::pair<std::size_t, std::size_t>>& open_names) {
    open_names.clear();
    xmlDoc* doc = element->doc;
    NamespaceVerdicts element_verdicts;
    NamespaceVerdicts attribute_verdicts;
    for (xmlNode* node = element; node != nullptr;) {
        bool descend = false;
        switch (node->type) {
        case XML_ELEMENT_NODE: {
            if (node->ns != nullptr && !element_in_place(element_verdicts, doc, element, node)) {
                return false;
            }
            out.put('<');
            const std::size_t name_start = out.size();
            put_qualified(out, node->ns, node->name);
            const std::size_t name_size = out.size() - name_start;
            if (node == element) {
                out.put(declarations.data(), declarations.size());
            } else {
                for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
                    put_declaration(out, ns);
                }
            }
            for (const xmlAttr* attribute = node->properties; attribute != nullptr;
                 attribute = attribute->next) {
                if (attribute->type != XML_ATTRIBUTE_NODE) {
                    return false;
                }
                const xmlNs* ns = attribute->ns;
                if (ns != nullptr && !checked(attribute_verdicts, node, ns, [&] {
                        return attribute_name_in_place(doc, node, ns);
                    })) {
                    return false;
                }
                out.put(' ');
                put_qualified(out, ns, attribute->name);
                out.put_literal("=\"");
                for (const xmlNode* part = attribute->children; part != nullptr;
                     part = part->next) {
                    if (part->type != XML_TEXT_NODE) {
                        return false;
                    }
                    append_with_entities(out, part->content, kAttributeEntities,
                                         kAttributeSpecials);
                }
                out.put('"');
            }
            if (node->children == nullptr) {
                out.put_literal("/>");
            } else {
                out.put('>');
                open_names.emplace_back(name_start, name_size);
                descend = true;
            }
            break;
        }
        case XML_TEXT_NODE:
            if (node->name == xmlStringTextNoenc) {
                return false;
            }
            append_with_entities(out, node->content, kTextEntities, kTextSpecials);
            break;
        case XML_COMMENT_NODE:
            if (node->content != nullptr) {
                out.put_literal("<!--");
                out.put_chars(node->content);
                out.put_literal("-->");
            }
            break;
        default:
            return false;
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Closes the elements that end here, each with the name its start
        // tag was written with.
        while (node != element && node->next == nullptr) {
            node = node->parent;
            out.put_literal("</");
            out.put_again(open_names.back().first, open_names.back().second);
            open_names.pop_back();
            out.put('>');
        }
        if (node == element) {
            break;
        }
        node = node->next;
    }
    return true;
}

/// The text serialize_element() gives when the element writes in place as a
/// plain subtree (see write_plain_in_place()); absent otherwise.
std::optional<std::string> serialize_plain_in_place(xmlNode* node, bool with_tail) {
    if (node->type != XML_ELEMENT_NODE || !start_writes_in_place(node)) {
        return std::nullopt;
    }
    thread_local DeclarationsText declarations_text;
    thread_local std::vector<std::pair<std::size_t, std::size_t>> open_names;
    const std::string& written_declarations = declarations_text.text(node);
    std::string& scratch = scratch_text();
    std::optional<std::string> text;
    {
        Output out(scratch);
        if (write_plain_in_place(out, node, written_declarations, open_names)) {
            if (with_tail) {
                for (const xmlNode* next = node->next; next != nullptr && is_text_kind(next);
                     next = next->next) {
                    append_with_entities(out, next->content, kTextEntities, kTextSpecials);
                }
            }
            text = out.text();
        }
    }
    if (scratch.size() > (std::size_t{1} << 20)) {
        scratch = std::string();
    }
    return text;
}

} // namespace

namespace detail {

std::string serialize_element_in_steps(const Element& element, bool with_tail) {
    xmlNode* node = Access::node(element);
    std::string text;
    // Writing in place spares a deep copy of every feature the reader keeps
    // the text of; the copy stays for trees whose names a copy would rebind.
    if (node->type == XML_ELEMENT_NODE && writes_in_place(node)) {
        const ScopeDeclarations scope(node);
        if (is_plain(node)) {
            return write_plain_with_tail(node, with_tail);
        }
        text = dump_in_place(node);
    } else {
        auto [doc, copy] = holder_copy(node);
        if (node->type == XML_ELEMENT_NODE) {
            order_declarations(node, copy);
        }
        text = dump(copy, XML_SAVE_NO_XHTML);
    }
    if (!with_tail) {
        return text;
    }
    std::string tail;
    for (const xmlNode* next = node->next; next != nullptr && is_text_kind(next);
         next = next->next) {
        append_escaped(tail, next->content);
    }
    if (tail.empty()) {
        return text;
    }
    // Appending to the exactly sized dump would double its capacity, and the
    // reader keeps these texts for the life of the records.
    std::string joined;
    joined.reserve(text.size() + tail.size());
    joined.append(text).append(tail);
    return joined;
}

std::string serialize_element_by_copy(const Element& element, bool with_tail) {
    xmlNode* node = Access::node(element);
    auto [doc, copy] = holder_copy(node);
    if (node->type == XML_ELEMENT_NODE) {
        order_declarations(node, copy);
    }
    std::string text = dump(copy, XML_SAVE_NO_XHTML);
    if (with_tail) {
        for (const xmlNode* next = node->next; next != nullptr && is_text_kind(next);
             next = next->next) {
            append_escaped(text, next->content);
        }
    }
    return text;
}

} // namespace detail

std::string serialize_element(const Element& element, bool with_tail) {
    // Nearly every feature the reader keeps is a plain subtree whose names
    // resolve where it stands: written in one walk.  Anything else takes the
    // steps one by one, with the same bytes.
    if (auto text = serialize_plain_in_place(Access::node(element), with_tail)) {
        return std::move(*text);
    }
    return detail::serialize_element_in_steps(element, with_tail);
}

std::string write_document(const Document& document) {
    const auto& data = Access::data(document);
    if (!data) {
        throw ValueError("Dokument XML nie jest już dostępny (został przeniesiony)");
    }
    return dump(reinterpret_cast<xmlNode*>(data->doc), XML_SAVE_FORMAT | XML_SAVE_NO_XHTML);
}

namespace {

/// The writer's output callbacks around a sink; the sink's exception is kept
/// for the caller, since it must not cross libxml2's frames.
/// The writer's pieces are a few kilobytes each; the sink gets them gathered.
constexpr std::size_t kSinkPiece = std::size_t{1} << 20;

struct SinkContext {
    const std::function<void(std::string_view)>* sink;
    std::string pending;
    std::exception_ptr failure;

    bool flush() noexcept {
        try {
            if (!pending.empty()) {
                (*sink)(pending);
                pending.clear();
            }
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }
};

int write_to_sink(void* context, const char* bytes, int size) {
    auto& target = *static_cast<SinkContext*>(context);
    if (target.failure) {
        return -1;
    }
    try {
        target.pending.append(bytes, static_cast<std::size_t>(size));
    } catch (...) {
        target.failure = std::current_exception();
        return -1;
    }
    if (target.pending.size() >= kSinkPiece && !target.flush()) {
        return -1;
    }
    return size;
}

int close_sink(void* /*context*/) { return 0; }

} // namespace

void write_document(const Document& document, const std::function<void(std::string_view)>& sink) {
    const auto& data = Access::data(document);
    if (!data) {
        throw ValueError("Dokument XML nie jest już dostępny (został przeniesiony)");
    }
    SinkContext context{&sink, {}, nullptr};
    context.pending.reserve(kSinkPiece + 8192);
    long written = -1;
    int closed = -1;
    {
        const detail::ErrorCapture capture(nullptr, detail::ignore_error);
        xmlSaveCtxtPtr save = xmlSaveToIO(write_to_sink, close_sink, &context, "UTF-8",
                                          XML_SAVE_FORMAT | XML_SAVE_NO_XHTML);
        if (save == nullptr) {
            throw std::bad_alloc();
        }
        written = xmlSaveDoc(save, data->doc);
        closed = xmlSaveClose(save);
    }
    if (!context.failure && written >= 0 && closed >= 0) {
        context.flush();
    }
    if (context.failure) {
        std::rethrow_exception(context.failure);
    }
    if (written < 0 || closed < 0) {
        throw ValueError("Nie można zapisać dokumentu XML");
    }
}

std::string c14n_exclusive(const Element& element, bool with_comments) {
    auto [doc, copy] = holder_copy(Access::node(element));
    (void)copy;
    xmlChar* raw = nullptr;
    int size = -1;
    {
        const detail::ErrorCapture capture(nullptr, detail::ignore_error);
        size = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_EXCLUSIVE_1_0, nullptr,
                                    with_comments ? 1 : 0, &raw);
    }
    const std::unique_ptr<xmlChar, XmlFreeDeleter> owned(raw);
    if (size < 0 || raw == nullptr) {
        throw ValueError("Nie można wyznaczyć postaci kanonicznej elementu XML");
    }
    return std::string(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(size));
}

} // namespace kal::xml
