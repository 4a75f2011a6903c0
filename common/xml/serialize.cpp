#include "common/xml/xml.hpp"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include <libxml/c14n.h>
#include <libxml/globals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "common/core/errors.hpp"
#include "common/xml/internal.hpp"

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

/// Character data escaped as libxml2 escapes text content.
void append_escaped(std::string& out, const xmlChar* text) {
    if (text == nullptr) {
        return;
    }
    for (const xmlChar* c = text; *c != 0; ++c) {
        switch (*c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += static_cast<char>(*c);
        }
    }
}

} // namespace

std::string serialize_element(const Element& element, bool with_tail) {
    const xmlNode* node = Access::node(element);
    auto [doc, copy] = holder_copy(node);
    if (node->type == XML_ELEMENT_NODE) {
        order_declarations(node, copy);
    }
    std::string text = dump(copy, XML_SAVE_NO_XHTML);
    if (with_tail) {
        for (const xmlNode* tail = node->next; tail != nullptr && is_text_kind(tail);
             tail = tail->next) {
            append_escaped(text, tail->content);
        }
    }
    return text;
}

std::string write_document(const Document& document) {
    const auto& data = Access::data(document);
    if (!data) {
        throw ValueError("Dokument XML nie jest już dostępny (został przeniesiony)");
    }
    return dump(reinterpret_cast<xmlNode*>(data->doc), XML_SAVE_FORMAT | XML_SAVE_NO_XHTML);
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
