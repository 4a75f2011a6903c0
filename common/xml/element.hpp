#pragma once

// The element tree over libxml2.  A Document owns one parsed or built tree;
// an Element is a light handle on one of its nodes (an element, a comment or
// a processing instruction) that keeps the whole tree alive, so handles may
// outlive the Document object they came from.  Handles have pointer
// semantics: a const handle still lets the tree be changed, and two handles
// are equal when they name the same node.
//
// Names are Clark tags, "{uri}local", or the bare local name for an element
// without a namespace.  Comments and processing instructions have the empty
// tag, so that no local-name test ever matches them.
//
// Text follows the usual element-tree model: text() is the character data
// before the first child node, tail() the character data after the element
// up to its next sibling node; text nodes are never yielded as children.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct _xmlNode; // libxml2's node; only common/xml sees its fields

namespace kal::xml {

namespace detail {
struct DocumentData;
struct Access;
} // namespace detail

/// Namespace bindings by prefix; the key "" stands for the default namespace.
using NsMap = std::map<std::string, std::string>;

/// Namespace declarations in their written order, as (prefix, URI) pairs;
/// the prefix "" is the default namespace.
using NsBindings = std::vector<std::pair<std::string, std::string>>;

/// One attribute: its Clark name and its value.
using Attribute = std::pair<std::string, std::string>;

/// What a walk yields: elements only, or elements, comments and processing
/// instructions.
enum class Nodes { elements, all };

class Element;

/// One XML tree.  Move-only; the tree itself lives as long as any Element
/// handle on it.
class Document {
public:
    /// A new document whose root has the Clark tag `root_tag` and declares
    /// `namespaces` in the given order.  The root takes the first declared
    /// prefix bound to its URI; a URI not declared gets a generated prefix.
    /// Throws ValueError for a malformed tag.
    static Document create(const std::string& root_tag, const NsBindings& namespaces = {});

    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    /// The root element.  Throws ValueError on a moved-from document or on a
    /// tree without a root element.
    Element root() const;

    /// True when the parser had to recover from malformed input; such a tree
    /// must not be taken as a faithful reading of the source.
    bool recovered() const noexcept;

    /// The prefixed namespace declarations written on the root element (the
    /// default namespace and declarations further down are left out).
    NsMap root_prefixed_nsmap() const;

private:
    explicit Document(std::shared_ptr<detail::DocumentData> data);

    std::shared_ptr<detail::DocumentData> m_data;

    friend struct detail::Access;
};

/// A handle on one element, comment or processing instruction.
class Element {
public:
    bool is_element() const noexcept;
    bool is_comment() const noexcept;
    bool is_pi() const noexcept;

    /// "{uri}local", or "local" without a namespace; "" for comments and PIs.
    std::string tag() const;
    /// The local part of the name; "" for comments and PIs.
    std::string local_name() const;
    /// The namespace URI; "" when the element has none.
    std::string namespace_uri() const;
    /// The prefix the element is written with; "" for none (or the default namespace).
    std::string prefix() const;
    /// The target of a processing instruction; "" for other nodes.
    std::string pi_target() const;

    /// As local_name() and namespace_uri(), without a copy: views into the
    /// tree, valid while the node keeps its name.
    std::string_view local_name_view() const noexcept;
    std::string_view namespace_uri_view() const noexcept;
    /// Whether this is an element with the namespace URI `uri` ("" for none)
    /// and the local name `local`.
    bool is(std::string_view uri, std::string_view local) const noexcept;

    /// The attribute's value.  `name` is a Clark name ("{uri}local"), or a
    /// plain name, which matches only an attribute without a namespace (so
    /// "xlink:href" never matches a namespaced href).
    std::optional<std::string> get(std::string_view name) const;
    /// All attributes in document order, by Clark name.
    std::vector<Attribute> attributes() const;
    /// Sets an attribute.  An existing attribute keeps its place; a new one is
    /// appended after the others.  A namespaced name uses a prefix already in
    /// scope for that URI, or declares a generated one on this element.
    /// Throws ValueError for a malformed name or on a comment or PI.
    void set(std::string_view name, std::string_view value) const;
    /// Removes the attribute; false when there was none.
    bool remove_attribute(std::string_view name) const;

    /// The character data before the first child node (split text nodes and
    /// CDATA joined); absent when there is none.  For a comment or PI its content.
    std::optional<std::string> text() const;
    std::string text_or_empty() const;
    /// text_or_empty() without a copy, when the leading character data is
    /// absent or one node (as it nearly always is): true with `out` viewing
    /// it in the tree ("" when absent), valid while the tree keeps it; false,
    /// `out` untouched, when it is split over several nodes.
    bool text_in_place(std::string_view& out) const noexcept;
    /// The character data after this node up to the next sibling node.
    std::optional<std::string> tail() const;
    std::string tail_or_empty() const;
    /// Replaces the leading text; nullopt removes it.
    void set_text(std::optional<std::string_view> value) const;
    /// Replaces the tail; nullopt removes it.
    void set_tail(std::optional<std::string_view> value) const;
    /// All character data inside the element, in document order (the
    /// content of comments and PIs is not character data).
    std::string full_text() const;

    /// Child elements, comments and PIs in document order; never text.
    std::vector<Element> children() const;
    /// Child elements only.
    std::vector<Element> element_children() const;
    /// This node and its descendants in document order.
    std::vector<Element> iter(Nodes nodes = Nodes::elements) const;
    /// The descendants in document order, without this node.
    std::vector<Element> iter_descendants(Nodes nodes = Nodes::elements) const;
    /// Visits this node (when `include_self`) and then its descendant
    /// elements in document order, until `visit` returns false; returns false
    /// when the walk was stopped.  The handle given to `visit` is reused for
    /// the next node (copy it to keep it), so the walk allocates nothing; the
    /// tree must not change during the walk.
    template <class Visit> bool walk(Visit&& visit, bool include_self = true) const {
        using Target = std::remove_reference_t<Visit>;
        return walk_with(
            [](void* context, const Element& node) {
                return static_cast<bool>((*static_cast<Target*>(context))(node));
            },
            const_cast<void*>(static_cast<const void*>(std::addressof(visit))), include_self);
    }
    /// Visits the child elements in order, as walk() does the descendants:
    /// one reused handle, stopping when `visit` returns false.
    template <class Visit> bool each_element_child(Visit&& visit) const {
        using Target = std::remove_reference_t<Visit>;
        return each_element_child_with(
            [](void* context, const Element& node) {
                return static_cast<bool>((*static_cast<Target*>(context))(node));
            },
            const_cast<void*>(static_cast<const void*>(std::addressof(visit))));
    }
    /// The first child element of that namespace and local name, or of
    /// that local name in any namespace; names are compared in place.
    std::optional<Element> first_child(std::string_view uri, std::string_view local) const;
    std::optional<Element> first_child_by_local_name(std::string_view local) const;
    /// The parent element; absent for the root and for detached nodes.
    std::optional<Element> parent() const;
    /// The next and previous node among the parent's children().
    std::optional<Element> next_sibling() const;
    std::optional<Element> previous_sibling() const;
    /// The position among the parent's children(); absent without a parent.
    std::optional<std::size_t> index_in_parent() const;
    /// The 1-based source line of the start tag; 0 for built nodes.
    long line() const noexcept;

    /// The first match of a path in document order.  Steps: "name",
    /// "prefix:name" (resolved through `namespaces`, where "" gives the
    /// default namespace of bare names), "{uri}name", "*", ".", joined by "/"
    /// (child) or "//" (any depth below); "./" and ".//" may lead.  No
    /// predicates.  Throws SyntaxError for other forms or an unknown prefix.
    std::optional<Element> find(std::string_view path, const NsMap& namespaces = {}) const;
    /// All matches in document order, each once.
    std::vector<Element> findall(std::string_view path, const NsMap& namespaces = {}) const;
    /// The text of the first match ("" when it has none); absent without a match.
    std::optional<std::string> findtext(std::string_view path, const NsMap& namespaces = {}) const;

    /// The namespaces in scope here, the nearest declaration of a prefix winning.
    NsMap nsmap() const;
    /// The declarations written on this element, in order.
    NsBindings declarations() const;

    bool operator==(const Element& other) const noexcept { return m_node == other.m_node; }
    std::size_t hash() const noexcept { return std::hash<const void*>()(m_node); }

private:
    Element(_xmlNode* node, std::shared_ptr<detail::DocumentData> document);

    bool walk_with(bool (*call)(void*, const Element&), void* context, bool include_self) const;
    bool each_element_child_with(bool (*call)(void*, const Element&), void* context) const;

    _xmlNode* m_node;
    std::shared_ptr<detail::DocumentData> m_document;

    friend struct detail::Access;
};

/// The part of a tag after its last "}" (the whole tag without one).
std::string local_name_after_brace(std::string_view tag);

/// The part after the last "}", then after the first ":" of what remains:
/// "{ns}a" gives "a", "gml:id" gives "id", "a:b:c" gives "b:c".
std::string local_name_after_brace_and_colon(std::string_view tag);

/// The local name with both a namespace in braces and a "prefix:" dropped:
/// the part after the last "}", then after the first ":".
std::string local_name_without_prefix(std::string_view tag);

} // namespace kal::xml

template <> struct std::hash<kal::xml::Element> {
    std::size_t operator()(const kal::xml::Element& element) const noexcept {
        return element.hash();
    }
};
