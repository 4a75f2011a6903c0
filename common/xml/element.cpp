/*
 * Implements the handles on a libxml2 tree and the namespace helpers beneath them. A handle pairs
 * a raw node pointer with a shared_ptr to the document's data, so the tree is freed only when the
 * last document object or handle on it is gone. Reads follow libxml2's own linked lists (children,
 * next, properties, nsDef) without building an index. Text is no node of its own for callers: a
 * run of text and CDATA nodes is the text of the element it opens, or the tail of the node it
 * follows. Setters are const yet change the shared tree, so other handles on the same nodes see
 * the change at once.
 */
#include "common/xml/element.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include <libxml/tree.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"

namespace kal::xml {

namespace detail {

namespace {

/// A parsed input from this size on is freed as described below.
constexpr std::size_t LARGE_TREE_BYTES = std::size_t{8} << 20;

/// While alive, glibc's allocator frees small blocks at once, merged with
/// their free neighbours, instead of keeping them for reuse and merging them
/// all at the next large request.  A tree of a large file is millions of
/// small blocks freed in the order they were made: merged as they go, each
/// block is still in the cache; merged later, every one of them is read from
/// memory again, which costs more than freeing the tree did.  Other threads
/// only free the same way meanwhile; afterwards the allocator keeps small
/// blocks for reuse again, up to glibc's default size.  Where the user tunes
/// that size himself (GLIBC_TUNABLES), his setting is left alone.
class FreeingLargeTree {
public:
    FreeingLargeTree() noexcept {
#if defined(__GLIBC__)
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        // Only a setting of this one tunable switches the measure off; GLIBC_TUNABLES with other
        // entries alone leaves it active.
        active_ = tunables == nullptr || std::strstr(tunables, "glibc.malloc.mxfast") == nullptr;
        if (active_) {
            mallopt(M_MXFAST, 0);
        }
#endif
    }
    ~FreeingLargeTree() {
#if defined(__GLIBC__)
        if (active_) {
            // This gives 64 * 8 / 4 = 128 bytes where size_t has 8 bytes, and 64 bytes where it
            // has 4. It runs only if the constructor changed the setting.
            mallopt(M_MXFAST, static_cast<int>(64 * sizeof(std::size_t) / 4));
        }
#endif
    }
    FreeingLargeTree(const FreeingLargeTree&) = delete;
    FreeingLargeTree& operator=(const FreeingLargeTree&) = delete;
    FreeingLargeTree(FreeingLargeTree&&) = delete;
    FreeingLargeTree& operator=(FreeingLargeTree&&) = delete;

private:
    // Remembers whether the constructor changed the allocator, for the destructor; without glibc
    // nothing reads it.
    [[maybe_unused]] bool active_ = false;
};

// Each entry of `detached` must be the head of its sibling chain: xmlFreeNodeList frees the node
// with its subtree and then everything that follows it, so a tail listed on its own as well would
// be freed twice.
void free_tree(xmlDoc* doc, const std::vector<xmlNode*>& detached) noexcept {
    // Detached subtrees first: they may share the document's dictionary.
    for (xmlNode* root : detached) {
        xmlFreeNodeList(root);
    }
    xmlFreeDoc(doc);
}

} // namespace

DocumentData::~DocumentData() {
    // The threshold is 8 << 20 = 8388608 bytes of input. A built tree has parsed_bytes 0 and so
    // takes the plain branch whatever its size. In the large branch the guard outlives the call to
    // free_tree() and restores the allocator when the block ends.
    if (parsed_bytes >= LARGE_TREE_BYTES) {
        const FreeingLargeTree freeing;
        free_tree(doc, detached);
    } else {
        free_tree(doc, detached);
    }
}

// A binary search, so big_lines must already be sorted by node address in the order of std::less.
// That function object is used because a plain < on pointers into unrelated blocks has no
// guaranteed order.
long DocumentData::big_line(const xmlNode* node) const noexcept {
    const auto found =
        std::lower_bound(big_lines.begin(), big_lines.end(), node,
                         [](const std::pair<const xmlNode*, long>& entry, const xmlNode* key) {
                             return std::less<const xmlNode*>()(entry.first, key);
                         });
    // lower_bound yields the first entry not below `node`, which may belong to another node, so
    // the key is compared once more before its line is used.
    return found != big_lines.end() && found->first == node ? found->second : 0;
}

// Hands the subtree over to this object, which frees it in its destructor. The root must already
// be unlinked from the tree and not be listed yet, since a node reachable in two ways would be
// freed twice.
void DocumentData::keep_detached(xmlNode* root) { detached.push_back(root); }

// The counterpart of keep_detached(): drops the entry without freeing anything, so that from here
// on someone else owns the node, for instance the tree it is linked into again. A node that is not
// listed changes nothing.
void DocumentData::forget_detached(xmlNode* node) noexcept {
    const auto found = std::find(detached.begin(), detached.end(), node);
    if (found != detached.end()) {
        detached.erase(found);
    }
}

ClarkName split_clark(std::string_view name, std::string_view what) {
    ClarkName result;
    std::string_view local = name;
    if (!name.empty() && name.front() == '{') {
        const auto close = name.find('}');
        if (close == std::string_view::npos) {
            throw ValueError("Nieprawidłowa nazwa " + std::string(what) + ": " + std::string(name));
        }
        // For "{urn:a}b" the brace closes at index 6, so the URI is the 5 characters from index 1,
        // "urn:a", and the local part is "b". "{}b" gives an empty URI, the same result as plain
        // "b".
        result.uri = std::string(name.substr(1, close - 1));
        local = name.substr(close + 1);
    }
    result.local = std::string(local);
    // Checks the local part only; the URI is taken as written. An NCName has no colon and is not
    // empty, so "p:a", "" and "{urn:a}" are refused here.
    if (xmlValidateNCName(xml_chars(result.local), 0) != 0) {
        throw ValueError("Nieprawidłowa nazwa " + std::string(what) + ": " + std::string(name));
    }
    return result;
}

// Starts at the node itself and goes outwards, so the innermost declaration of a prefix wins. An
// xmlns="" is returned like any other declaration, which is why a caller that asks for the default
// namespace has to look at the href too.
xmlNs* resolve_prefix(const xmlNode* node, const xmlChar* prefix, const xmlNs* skip) noexcept {
    for (const xmlNode* current = node; current != nullptr; current = current->parent) {
        // The chain of parents ends at the document node, whose structure shares only its leading
        // fields with an element; nsDef must not be read from it.
        if (current->type != XML_ELEMENT_NODE) {
            continue;
        }
        for (xmlNs* ns = current->nsDef; ns != nullptr; ns = ns->next) {
            if (ns != skip && same_prefix(ns->prefix, prefix)) {
                return ns;
            }
        }
    }
    return nullptr;
}

xmlNs* find_ns_by_href(const xmlNode* node, const xmlChar* href, bool prefixed_only) noexcept {
    for (const xmlNode* current = node; current != nullptr; current = current->parent) {
        if (current->type != XML_ELEMENT_NODE) {
            continue;
        }
        for (xmlNs* ns = current->nsDef; ns != nullptr; ns = ns->next) {
            if (ns->href == nullptr || xmlStrEqual(ns->href, href) == 0) {
                continue;
            }
            // An attribute without a prefix is in no namespace, so a default declaration is of no
            // use when the name is meant for an attribute.
            if (prefixed_only && ns->prefix == nullptr) {
                continue;
            }
            // Refuses a declaration that is hidden at `node`. With xmlns:p="u" on the outer
            // element and xmlns:p="v" on the inner one, a search for "u" from the inner one meets
            // the outer p, but p resolves to "v" there, so the search goes on.
            if (resolve_prefix(node, ns->prefix) == ns) {
                return ns;
            }
        }
    }
    return nullptr;
}

namespace {

// Looks at this element's own declarations only, not at those of its ancestors; a null prefix asks
// for a default declaration.
bool declares_prefix(const xmlNode* element, const xmlChar* prefix) noexcept {
    for (const xmlNs* ns = element->nsDef; ns != nullptr; ns = ns->next) {
        if (same_prefix(ns->prefix, prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Adds a new declaration in every case and does not look for an existing one of the same href; a
// caller that wants to reuse one calls find_ns_by_href() first, as Element::set() does.
xmlNs* declare_ns(xmlNode* element, const xmlChar* href, const xmlChar* prefix,
                  bool prefixed_only) {
    // The prefix "xml" is reserved for its fixed namespace, so a request for it ends in a
    // generated prefix instead.
    const bool usable = !(prefixed_only && prefix == nullptr) &&
                        !(prefix != nullptr && xmlStrEqual(prefix, BAD_CAST "xml"));
    if (usable && !declares_prefix(element, prefix)) {
        if (xmlNs* ns = xmlNewNs(element, href, prefix)) {
            return ns;
        }
    }
    for (int counter = 0;; ++counter) {
        const std::string generated = "ns" + std::to_string(counter);
        // A generated prefix must be free in the whole scope, not just on this element: rebinding
        // an outer "ns0" here would hide it from the element's content. If an ancestor declares
        // ns0, the next candidate is ns1.
        if (!declares_prefix(element, xml_chars(generated)) &&
            resolve_prefix(element, xml_chars(generated)) == nullptr) {
            xmlNs* ns = xmlNewNs(element, href, xml_chars(generated));
            if (ns == nullptr) {
                throw std::bad_alloc();
            }
            return ns;
        }
    }
}

void undeclare_default_if_needed(xmlNode* element) {
    if (element->type != XML_ELEMENT_NODE || element->ns != nullptr) {
        return;
    }
    const xmlNs* in_scope = resolve_prefix(element, nullptr);
    // Nothing is to be undone when no default namespace is in scope, when the nearest one is
    // itself an xmlns="", or when the element already carries a default declaration, since a
    // second one would repeat the same attribute.
    if (in_scope == nullptr || in_scope->href == nullptr || in_scope->href[0] == '\0' ||
        declares_prefix(element, nullptr)) {
        return;
    }
    if (xmlNewNs(element, BAD_CAST "", nullptr) == nullptr) {
        throw std::bad_alloc();
    }
}

// Joins the pieces in which libxml2 stores the value: text "a", a reference to x and text "b" come
// out as "a&x;b". An attribute without child nodes gives an empty string.
std::string attribute_value(const xmlAttr* attribute) {
    std::string value;
    for (const xmlNode* child = attribute->children; child != nullptr; child = child->next) {
        if (is_text_kind(child)) {
            if (child->content != nullptr) {
                value += reinterpret_cast<const char*>(child->content);
            }
        } else if (child->type == XML_ENTITY_REF_NODE) {
            value += "&" + to_string(child->name) + ";";
        }
    }
    return value;
}

} // namespace detail

namespace {

using detail::is_child_kind;
using detail::is_text_kind;
using detail::to_string;
using detail::xml_chars;

/// Text and CDATA from `node` on up to the first other node; absent when
/// `node` is not character data.
std::optional<std::string> collect_text(const xmlNode* node) {
    // Keeps "no text" apart from "empty text": without a leading text node the result is absent,
    // while a text node with no content gives an empty string.
    if (node == nullptr || !is_text_kind(node)) {
        return std::nullopt;
    }
    std::string text;
    for (; node != nullptr && is_text_kind(node); node = node->next) {
        if (node->content != nullptr) {
            text += reinterpret_cast<const char*>(node->content);
        }
    }
    return text;
}

void free_text_run(xmlNode* node) {
    while (node != nullptr && is_text_kind(node)) {
        // The successor is read first because unlinking clears the node's links. The nodes are
        // freed outright rather than kept as detached, as the navigation methods never hand out
        // handles on text nodes.
        xmlNode* next = node->next;
        xmlUnlinkNode(node);
        xmlFreeNode(node);
        node = next;
    }
}

// Takes the length along since a string_view need not end in a null byte. The value is stored
// literally, so "&" stays a plain character. The new node is not linked anywhere yet; the caller
// must do that.
xmlNode* make_text(xmlDoc* doc, std::string_view value) {
    xmlNode* text = xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(value.data()),
                                     static_cast<int>(value.size()));
    if (text == nullptr) {
        throw std::bad_alloc();
    }
    return text;
}

std::string_view view(const xmlChar* text) noexcept {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// A namespace with an empty href counts as none. A plain name matches only attributes without a
// namespace: "href" does not find an xlink:href, which needs the "{uri}href" form.
bool matches_name(const xmlAttr* attribute, std::string_view uri, std::string_view local) noexcept {
    if (view(attribute->name) != local) {
        return false;
    }
    const bool has_uri = attribute->ns != nullptr && attribute->ns->href != nullptr &&
                         attribute->ns->href[0] != '\0';
    if (uri.empty()) {
        return !has_uri;
    }
    return has_uri && view(attribute->ns->href) == uri;
}

/// Looks an attribute up by any name; names that no attribute can carry
/// (such as "xlink:href" as a plain name) simply find nothing.  Compares in
/// place: attributes are read far more often than anything else.
xmlAttr* find_attribute(const xmlNode* node, std::string_view text) {
    if (node->type != XML_ELEMENT_NODE) {
        return nullptr;
    }
    std::string_view uri;
    std::string_view local = text;
    if (!text.empty() && text.front() == '{') {
        const auto close = text.find('}');
        // A missing brace means "not found" here, whereas split_clark() throws for it; reading is
        // lenient and setting is strict.
        if (close == std::string_view::npos) {
            return nullptr;
        }
        uri = text.substr(1, close - 1);
        local = text.substr(close + 1);
    }
    for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (matches_name(attribute, uri, local)) {
            return attribute;
        }
    }
    return nullptr;
}

std::string clark(const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->href != nullptr && ns->href[0] != '\0') {
        // Built in one allocation: tags are asked for once per element in
        // whole-document walks.
        const std::string_view uri(reinterpret_cast<const char*>(ns->href));
        const std::string_view local =
            name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
        std::string result;
        // The two extra characters are the braces: "urn:a" and "b" need 5 + 1 + 2 = 8 for
        // "{urn:a}b".
        result.reserve(uri.size() + local.size() + 2);
        result += '{';
        result += uri;
        result += '}';
        result += local;
        return result;
    }
    return to_string(name);
}

/// The next node of a pre-order walk below `top`, or null at its end.
const xmlNode* next_in_walk(const xmlNode* node, const xmlNode* top) noexcept {
    // Only elements are entered. The children of an entity reference point to the entity's
    // declaration, so following them would lead out of the subtree.
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
        return node->children;
    }
    // Climbs until a node has a next sibling. Stopping at `top` keeps the siblings of `top`, its
    // tail among them, out of the walk; this needs `node` to be `top` or below it.
    while (node != top) {
        if (node->next != nullptr) {
            return node->next;
        }
        node = node->parent;
    }
    return nullptr;
}

bool wanted(const xmlNode* node, Nodes nodes) noexcept {
    return nodes == Nodes::all ? is_child_kind(node) : node->type == XML_ELEMENT_NODE;
}

} // namespace

// --- Document ----------------------------------------------------------------

Document::Document(std::shared_ptr<detail::DocumentData> data) : m_data(std::move(data)) {}
// Moving leaves the source without data: its root() then throws and its recovered() answers false.
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;
// Gives up one share of the data only; handles that are still alive keep the tree.
Document::~Document() = default;

Element Document::root() const {
    if (!m_data) {
        throw ValueError("Dokument XML nie jest już dostępny (został przeniesiony)");
    }
    xmlNode* root = xmlDocGetRootElement(m_data->doc);
    if (root == nullptr) {
        throw ValueError("Dokument XML nie ma elementu głównego");
    }
    return detail::Access::element(root, m_data);
}

bool Document::recovered() const noexcept { return m_data && m_data->recovered; }

NsMap Document::root_prefixed_nsmap() const {
    NsMap result;
    for (const auto& [prefix, uri] : root().declarations()) {
        // Takes the root's own declarations and leaves out the default one, whose prefix is empty.
        if (!prefix.empty()) {
            result.emplace(prefix, uri);
        }
    }
    return result;
}

// --- Element: kinds and names -----------------------------------------------------

Element::Element(_xmlNode* node, std::shared_ptr<detail::DocumentData> document)
    : m_node(node), m_document(std::move(document)) {}

bool Element::is_element() const noexcept { return m_node->type == XML_ELEMENT_NODE; }

bool Element::is_comment() const noexcept { return m_node->type == XML_COMMENT_NODE; }

bool Element::is_pi() const noexcept { return m_node->type == XML_PI_NODE; }

std::string Element::tag() const {
    return is_element() ? clark(m_node->ns, m_node->name) : std::string();
}

std::string Element::local_name() const {
    return is_element() ? to_string(m_node->name) : std::string();
}

std::string Element::namespace_uri() const {
    if (!is_element() || m_node->ns == nullptr) {
        return {};
    }
    return to_string(m_node->ns->href);
}

std::string Element::prefix() const {
    if (!is_element() || m_node->ns == nullptr) {
        return {};
    }
    return to_string(m_node->ns->prefix);
}

std::string Element::pi_target() const { return is_pi() ? to_string(m_node->name) : std::string(); }

// The views test the node's kind in place rather than through is_element():
// readers ask for names once per node of every walk.
std::string_view Element::local_name_view() const noexcept {
    if (m_node->type != XML_ELEMENT_NODE || m_node->name == nullptr) {
        return {};
    }
    // The view points into the tree's own memory, so it is good only while the tree lives and the
    // name is not changed; local_name() returns a copy.
    return reinterpret_cast<const char*>(m_node->name);
}

std::string_view Element::namespace_uri_view() const noexcept {
    if (m_node->type != XML_ELEMENT_NODE || m_node->ns == nullptr || m_node->ns->href == nullptr) {
        return {};
    }
    return reinterpret_cast<const char*>(m_node->ns->href);
}

// Both parts must match exactly. An empty `uri` matches only an element without a namespace, not
// any namespace.
bool Element::is(std::string_view uri, std::string_view local) const noexcept {
    return is_element() && local_name_view() == local && namespace_uri_view() == uri;
}

// --- attributes ----------------------------------------------------------------

std::optional<std::string> Element::get(std::string_view name) const {
    const auto* attribute = find_attribute(m_node, name);
    if (attribute == nullptr) {
        return std::nullopt;
    }
    return detail::attribute_value(attribute);
}

std::vector<Attribute> Element::attributes() const {
    std::vector<Attribute> result;
    if (!is_element()) {
        return result;
    }
    // Lists the attributes in tree order with Clark names. Namespace declarations are missing
    // because libxml2 keeps them in nsDef; declarations() returns those.
    for (const xmlAttr* attribute = m_node->properties; attribute != nullptr;
         attribute = attribute->next) {
        result.emplace_back(clark(attribute->ns, attribute->name),
                            detail::attribute_value(attribute));
    }
    return result;
}

void Element::set(std::string_view name, std::string_view value) const {
    if (!is_element()) {
        throw ValueError("Atrybuty można ustawiać tylko na elementach XML");
    }
    // Throws on a malformed name before anything is changed, so the element stays as it was.
    const detail::ClarkName parts = detail::split_clark(name, "atrybutu");
    xmlNs* ns = nullptr;
    if (xmlStrEqual(xml_chars(parts.uri), XML_XML_NAMESPACE) != 0) {
        // The xml prefix is bound by definition and never declared.
        ns = xmlSearchNs(m_document->doc, m_node, BAD_CAST "xml");
        if (ns == nullptr) {
            throw std::bad_alloc();
        }
    } else if (!parts.uri.empty()) {
        // Reuses the nearest visible prefix for the URI. Failing that, the null prefix passed to
        // declare_ns() makes it generate one, such as ns0, on this very element.
        ns = detail::find_ns_by_href(m_node, xml_chars(parts.uri), true);
        if (ns == nullptr) {
            ns = detail::declare_ns(m_node, xml_chars(parts.uri), nullptr, true);
        }
    }
    const std::string text(value);
    // xmlSetNsProp keeps an existing attribute in place and stores the value
    // literally (no entity parsing), appending a new attribute at the end.
    if (xmlSetNsProp(m_node, ns, xml_chars(parts.local), xml_chars(text)) == nullptr) {
        throw std::bad_alloc();
    }
}

bool Element::remove_attribute(std::string_view name) const {
    xmlAttr* attribute = find_attribute(m_node, name);
    if (attribute == nullptr) {
        return false;
    }
    // Frees the attribute at once. A namespace declaration that set() made for it stays on the
    // element.
    xmlRemoveProp(attribute);
    return true;
}

// --- text ------------------------------------------------------------------------

std::optional<std::string> Element::text() const {
    // Comments and PIs have their content in the node itself, so for them the result is never
    // absent. For an element only the text before its first other node counts: in "a<b/>c" that is
    // "a", and "c" is the tail of b.
    if (!is_element()) {
        return to_string(m_node->content);
    }
    return collect_text(m_node->children);
}

std::string Element::text_or_empty() const { return text().value_or(std::string()); }

bool Element::text_in_place(std::string_view& out) const noexcept {
    const xmlNode* first = is_element() ? m_node->children : nullptr;
    const xmlChar* content = nullptr;
    if (!is_element()) {
        content = m_node->content;
    } else if (first != nullptr && is_text_kind(first)) {
        // Two adjacent text nodes have no single block of memory to point at. The result is then
        // false with `out` untouched, and the caller has to use text(). Missing and empty text
        // both give true and an empty view.
        if (first->next != nullptr && is_text_kind(first->next)) {
            return false;
        }
        content = first->content;
    }
    out = content == nullptr ? std::string_view()
                             : std::string_view(reinterpret_cast<const char*>(content));
    return true;
}

std::optional<std::string> Element::tail() const { return collect_text(m_node->next); }

std::string Element::tail_or_empty() const { return tail().value_or(std::string()); }

void Element::set_text(std::optional<std::string_view> value) const {
    if (!is_element()) {
        const std::string content(value.value_or(std::string_view()));
        // For a comment or PI this stores the string as it is. On an element the same call would
        // read it as markup with entity references, which is why elements get a text node instead.
        xmlNodeSetContent(m_node, xml_chars(content));
        return;
    }
    // Removes only the leading run; child nodes and their tails stay. An empty value still makes a
    // text node, so text() then returns an empty string, while an absent value leaves none.
    free_text_run(m_node->children);
    if (!value) {
        return;
    }
    xmlNode* text = make_text(m_document->doc, *value);
    // After the run is gone, the first child, if any, is not text, so libxml2 has nothing to merge
    // the new node with and free it.
    if (m_node->children != nullptr) {
        xmlAddPrevSibling(m_node->children, text);
    } else {
        xmlAddChild(m_node, text);
    }
}

void Element::set_tail(std::optional<std::string_view> value) const {
    // The old tail must go first; otherwise the new text would stand next to it and be read as one
    // run with it.
    free_text_run(m_node->next);
    if (!value) {
        return;
    }
    xmlNode* text = make_text(m_document->doc, *value);
    if (m_node->parent == nullptr) {
        // A detached node: link the tail as a parentless sibling.
        text->prev = m_node;
        // The old follower is taken over before m_node->next is overwritten, or the rest of the
        // chain would be lost.
        text->next = m_node->next;
        if (m_node->next != nullptr) {
            m_node->next->prev = text;
        }
        m_node->next = text;
        return;
    }
    xmlAddNextSibling(m_node, text);
}

std::string Element::full_text() const {
    std::string text;
    if (!is_element()) {
        return text;
    }
    // The walk descends into elements only, so the content of entity
    // references (never expanded) and of comments and PIs stays out.
    for (const xmlNode* node = m_node->children; node != nullptr;
         node = next_in_walk(node, m_node)) {
        // For "<p>a<b>c</b>d</p>e" the full text of p is "acd": text at every depth counts, but
        // p's own tail "e" does not.
        if (is_text_kind(node) && node->content != nullptr) {
            text += reinterpret_cast<const char*>(node->content);
        }
    }
    return text;
}

// --- navigation ------------------------------------------------------------------

std::vector<Element> Element::children() const {
    std::vector<Element> result;
    if (!is_element()) {
        return result;
    }
    for (xmlNode* child = m_node->children; child != nullptr; child = child->next) {
        if (is_child_kind(child)) {
            result.push_back(Element(child, m_document));
        }
    }
    return result;
}

std::vector<Element> Element::element_children() const {
    std::vector<Element> result;
    if (!is_element()) {
        return result;
    }
    // Counted first: one allocation instead of a growing vector.
    std::size_t count = 0;
    for (const xmlNode* child = m_node->children; child != nullptr; child = child->next) {
        count += child->type == XML_ELEMENT_NODE ? 1 : 0;
    }
    result.reserve(count);
    for (xmlNode* child = m_node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            result.push_back(Element(child, m_document));
        }
    }
    return result;
}

namespace {

/// The descendants of `top` that a walk yields, appended to `out` (no
/// counting pass: on a large tree a second walk costs more in cache misses
/// than regrowing the vector of handles).
void append_descendants(std::vector<Element>& out, const xmlNode* top, Nodes nodes,
                        const std::shared_ptr<detail::DocumentData>& document) {
    if (top->type != XML_ELEMENT_NODE) {
        return;
    }
    // Starts at the first child, so `top` itself is not appended; iter() adds it beforehand when
    // it is of a wanted kind.
    for (const xmlNode* node = top->children; node != nullptr; node = next_in_walk(node, top)) {
        if (wanted(node, nodes)) {
            out.push_back(detail::Access::element(const_cast<xmlNode*>(node), document));
        }
    }
}

} // namespace

// The list is finished before the caller sees it, so the caller may change the tree while looping
// over it, unlike inside the callback of walk_with().
std::vector<Element> Element::iter(Nodes nodes) const {
    std::vector<Element> result;
    if (wanted(m_node, nodes)) {
        result.push_back(*this);
    }
    append_descendants(result, m_node, nodes, m_document);
    return result;
}

std::vector<Element> Element::iter_descendants(Nodes nodes) const {
    std::vector<Element> result;
    append_descendants(result, m_node, nodes, m_document);
    return result;
}

bool Element::walk_with(bool (*call)(void*, const Element&), void* context,
                        bool include_self) const {
    // A callback that returns false ends the walk, and that false is passed on; true means the
    // walk reached its end. With include_self this node is passed whatever its kind, while below
    // it only elements are.
    if (include_self && !call(context, *this)) {
        return false;
    }
    if (!is_element()) {
        return true;
    }
    // One handle serves every node, so the walk costs no allocation and no
    // reference-count traffic per node.
    Element cursor(m_node, m_document);
    for (xmlNode* node = m_node->children; node != nullptr;) {
        if (node->type == XML_ELEMENT_NODE) {
            cursor.m_node = node;
            if (!call(context, cursor)) {
                return false;
            }
            // The links are read after the callback has returned, so the callback must leave the
            // current node where it is; children it adds are still visited.
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        // With a and c below the start and b below a, the walk gives a and b, climbs from b to a
        // and moves on to c. From c it climbs to the start and ends.
        while (node != m_node && node->next == nullptr) {
            node = node->parent;
        }
        // Tested before the step to the next node, because the start may have siblings of its own
        // that are not part of the walk.
        if (node == m_node) {
            break;
        }
        node = node->next;
    }
    return true;
}

std::optional<Element> Element::first_child(std::string_view uri, std::string_view local) const {
    std::optional<Element> found;
    each_element_child([&](const Element& child) {
        if (child.is(uri, local)) {
            // Copies the shared handle before stopping, so the result stays on the match. Only
            // direct children are looked at.
            found = child;
            return false;
        }
        return true;
    });
    return found;
}

std::optional<Element> Element::first_child_by_local_name(std::string_view local) const {
    std::optional<Element> found;
    each_element_child([&](const Element& child) {
        // The namespace is ignored, so the first child in document order with this name wins,
        // whatever its prefix.
        if (child.local_name_view() == local) {
            found = child;
            return false;
        }
        return true;
    });
    return found;
}

bool Element::each_element_child_with(bool (*call)(void*, const Element&), void* context) const {
    if (!is_element()) {
        return true;
    }
    Element cursor(m_node, m_document);
    // Text, comments and PIs are skipped. The link to the next child is read after the callback,
    // which must therefore not unlink the child it is given.
    for (xmlNode* child = m_node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            cursor.m_node = child;
            if (!call(context, cursor)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<Element> Element::parent() const {
    // The parent of the root element is the document node, so the root has no parent here, just
    // like a detached node.
    if (m_node->parent == nullptr || m_node->parent->type != XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    return Element(m_node->parent, m_document);
}

std::optional<Element> Element::next_sibling() const {
    // Steps over text, so tails between siblings do not count; comments and PIs are returned.
    for (xmlNode* node = m_node->next; node != nullptr; node = node->next) {
        if (is_child_kind(node)) {
            return Element(node, m_document);
        }
    }
    return std::nullopt;
}

std::optional<Element> Element::previous_sibling() const {
    for (xmlNode* node = m_node->prev; node != nullptr; node = node->prev) {
        if (is_child_kind(node)) {
            return Element(node, m_document);
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> Element::index_in_parent() const {
    if (m_node->parent == nullptr || m_node->parent->type != XML_ELEMENT_NODE) {
        return std::nullopt;
    }
    std::size_t index = 0;
    // Counts the earlier siblings of the kinds children() yields, so the index fits into that
    // vector. The cost grows with the position, so asking it for every child of a long list is
    // quadratic.
    for (const xmlNode* node = m_node->prev; node != nullptr; node = node->prev) {
        if (is_child_kind(node)) {
            ++index;
        }
    }
    return index;
}

long Element::line() const noexcept {
    // 65535 in libxml2's 16-bit field means "this line or a later one", so the record is asked
    // first. Without a record big_line() returns 0 and libxml2's own answer below is used.
    if (m_node->type == XML_ELEMENT_NODE && m_node->line == 65535) {
        if (const long big = m_document->big_line(m_node); big != 0) {
            return big;
        }
    }
    const long line = xmlGetLineNo(m_node);
    // libxml2 reports an unknown line as -1; callers get 0.
    return line < 0 ? 0 : line;
}

// --- namespaces ------------------------------------------------------------------

NsMap Element::nsmap() const {
    NsMap result;
    std::set<std::string> seen;
    for (const xmlNode* node = m_node; node != nullptr; node = node->parent) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
            const std::string prefix = to_string(ns->prefix);
            // Walking outwards, the first declaration of a prefix is the valid one. `seen` is kept
            // apart from the result because an xmlns="" is not listed and yet must block an outer
            // default: inside xmlns="u", an element with xmlns="" gets no entry for the empty
            // prefix.
            if (!seen.insert(prefix).second) {
                continue;
            }
            const std::string uri = to_string(ns->href);
            // xmlns="" undoes an outer default namespace.
            if (!(prefix.empty() && uri.empty())) {
                result.emplace(prefix, uri);
            }
        }
    }
    return result;
}

NsBindings Element::declarations() const {
    NsBindings result;
    if (!is_element()) {
        return result;
    }
    for (const xmlNs* ns = m_node->nsDef; ns != nullptr; ns = ns->next) {
        // Only this element's declarations, in their order; an xmlns="" appears as a pair of empty
        // strings, unlike in nsmap().
        result.emplace_back(to_string(ns->prefix), to_string(ns->href));
    }
    return result;
}

// --- local names --------------------------------------------------------------------

std::string local_name_after_brace(std::string_view tag) {
    const auto brace = tag.rfind('}');
    // Leaves a prefix in place: "{urn:x}a:b" gives "a:b", and a name without a brace comes back
    // whole.
    return std::string(brace == std::string_view::npos ? tag : tag.substr(brace + 1));
}

std::string local_name_after_brace_and_colon(std::string_view tag) {
    const auto brace = tag.rfind('}');
    const std::string_view rest = brace == std::string_view::npos ? tag : tag.substr(brace + 1);
    // The colon is looked for only after the brace, so colons in the URI do no harm: "{urn:x}a:b"
    // gives "b". The first colon counts, so "a:b:c" gives "b:c".
    const auto colon = rest.find(':');
    return std::string(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
}

std::string local_name_without_prefix(std::string_view tag) {
    return local_name_after_brace_and_colon(tag);
}

} // namespace kal::xml
