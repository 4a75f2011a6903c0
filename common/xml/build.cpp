/*
 * Builds and edits libxml2 trees behind the public Element and Document handles: new documents,
 * new children, insertion, replacement, removal and copying. Most edits first take a node and the
 * text after it out of its place, or copy both when it belongs to another document, then link them
 * at the target. libxml2 names point straight at declaration records stored on elements, so a
 * moved subtree may refer to records outside its new place. Therefore linking comes first and
 * namespace repair second, since the repair looks bindings up through the parents. Handles share
 * their document's DocumentData, and comparing those pointers decides between moving and copying.
 */
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <libxml/tree.h>

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {

namespace {

using detail::Access;
using detail::DocumentData;
using detail::is_child_kind;
using detail::is_text_kind;
using detail::xml_chars;

struct DocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};

/// A node together with its tail, unlinked from any tree.
struct Fragment {
    xmlNode* node = nullptr;
    std::vector<xmlNode*> tail;
};

bool is_ancestor_or_self(const xmlNode* candidate, const xmlNode* node) noexcept {
    for (; node != nullptr; node = node->parent) {
        if (node == candidate) {
            return true;
        }
    }
    return false;
}

// False for a document's root, whose parent is the document node, as well as for a node without a
// parent.
bool has_element_parent(const xmlNode* node) noexcept {
    return node->parent != nullptr && node->parent->type == XML_ELEMENT_NODE;
}

/// The next element of a pre-order walk below `top` (elements only).
xmlNode* next_element(xmlNode* node, const xmlNode* top) noexcept {
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            return child;
        }
    }
    while (node != top) {
        for (xmlNode* sibling = node->next; sibling != nullptr; sibling = sibling->next) {
            if (sibling->type == XML_ELEMENT_NODE) {
                return sibling;
            }
        }
        node = node->parent;
    }
    return nullptr;
}

Fragment detach_with_tail(xmlNode* node) {
    Fragment fragment;
    fragment.node = node;
    // The whole tail is collected before anything is unlinked. Unlinking clears `next`, which
    // would end the walk early, and a failed allocation in the vector leaves the tree as it was.
    for (xmlNode* text = node->next; text != nullptr && is_text_kind(text); text = text->next) {
        fragment.tail.push_back(text);
    }
    xmlUnlinkNode(node);
    for (xmlNode* text : fragment.tail) {
        xmlUnlinkNode(text);
    }
    return fragment;
}

void link_tail(xmlNode* node, const std::vector<xmlNode*>& tail) noexcept {
    xmlNode* previous = node;
    // The returned node is the one that survived a merge, so the loop must go on from it and not
    // from `text`, which may be freed by then. With the tail "a", "b" the second call adds "b" to
    // the first node and returns that node again.
    for (xmlNode* text : tail) {
        // Adjacent text nodes merge; the merged-away node is freed by libxml2.
        previous = xmlAddNextSibling(previous, text);
    }
}

Fragment copy_with_tail(const xmlNode* source, xmlDoc* doc) {
    Fragment fragment;
    // The last argument 1 asks for a deep copy with attributes and namespaces. Siblings are not
    // part of it, so the tail is copied separately below, as plain text nodes.
    fragment.node = xmlDocCopyNode(const_cast<xmlNode*>(source), doc, 1);
    if (fragment.node == nullptr) {
        throw std::bad_alloc();
    }
    for (const xmlNode* text = source->next; text != nullptr && is_text_kind(text);
         text = text->next) {
        xmlNode* copy = xmlNewDocText(doc, text->content);
        if (copy == nullptr) {
            // The copies are not linked yet, so freeing `doc` would not reach them and they have
            // to be freed one by one.
            xmlFreeNode(fragment.node);
            for (xmlNode* done : fragment.tail) {
                xmlFreeNode(done);
            }
            throw std::bad_alloc();
        }
        fragment.tail.push_back(copy);
    }
    return fragment;
}

/// The binding `ns` should be at `element` once the subtree of `top` sits
/// where it is: itself when visible, else an in-scope binding of the same
/// URI, else a new declaration (on `top`, or on `element` when `top`'s one
/// would be hidden there).
xmlNs* scoped_ns(xmlNode* top, xmlNode* element, xmlNs* ns, bool attribute) {
    if (ns == nullptr) {
        return nullptr;
    }
    // The "xml" prefix is bound by the XML standard itself and needs no declaration on an element.
    if (ns->prefix != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml")) {
        return ns;
    }
    // An attribute without a prefix is in no namespace, so a default binding can serve an element
    // but not an attribute.
    const bool usable_for_kind = !(attribute && ns->prefix == nullptr);
    // Pointers are compared, not URIs: a record with the same prefix and URI on another element
    // does not count as this one.
    if (usable_for_kind && detail::resolve_prefix(element, ns->prefix) == ns) {
        return ns;
    }
    if (xmlNs* same = detail::find_ns_by_href(element, ns->href, attribute)) {
        return same;
    }
    xmlNs* declared = detail::declare_ns(top, ns->href, ns->prefix, attribute);
    // An element between `top` and `element` may bind the same prefix to something else. If `top`
    // gets p="u" but a child in between has p="v", the lookup from `element` gives the "v" record,
    // so the declaration is made again on `element` itself.
    if (detail::resolve_prefix(element, declared->prefix) != declared) {
        declared = detail::declare_ns(element, ns->href, ns->prefix, attribute);
    }
    return declared;
}

/// Makes every name in the subtree use a declaration that is in scope.
void repair_scope(xmlNode* top) {
    for (xmlNode* element = top; element != nullptr; element = next_element(element, top)) {
        element->ns = scoped_ns(top, element, element->ns, false);
        // Runs once the element's own name is settled. An element without a namespace would
        // otherwise take on an inherited default namespace when written out and read back.
        detail::undeclare_default_if_needed(element);
        for (xmlAttr* attribute = element->properties; attribute != nullptr;
             attribute = attribute->next) {
            attribute->ns = scoped_ns(top, element, attribute->ns, true);
        }
    }
}

/// The elements and attributes below (and at) one owner that use one of its
/// declarations.
struct DeclarationUses {
    xmlNs* declaration;
    std::vector<xmlNode*> elements;
    std::vector<xmlAttr*> attributes;
};

/// The uses of each of `owner`'s declarations, in their order, found in one
/// walk.  Dropping one declaration re-points its uses to a binding outside
/// the subtree, so the uses of the others stay as found here.
std::vector<DeclarationUses> declaration_uses(xmlNode* owner) {
    std::vector<DeclarationUses> uses;
    for (xmlNs* declaration = owner->nsDef; declaration != nullptr;
         declaration = declaration->next) {
        // A declaration that no name uses still gets an entry, with both lists empty. The vector
        // is complete before the walk starts, so the pointers that `entry` returns into it stay
        // valid.
        uses.push_back({declaration, {}, {}});
    }
    const auto entry = [&uses](const xmlNs* ns) -> DeclarationUses* {
        if (ns == nullptr) {
            return nullptr;
        }
        for (auto& candidate : uses) {
            if (candidate.declaration == ns) {
                return &candidate;
            }
        }
        return nullptr;
    };
    for (xmlNode* element = owner; element != nullptr; element = next_element(element, owner)) {
        if (DeclarationUses* found = entry(element->ns)) {
            found->elements.push_back(element);
        }
        for (xmlAttr* attribute = element->properties; attribute != nullptr;
             attribute = attribute->next) {
            if (DeclarationUses* found = entry(attribute->ns)) {
                found->attributes.push_back(attribute);
            }
        }
    }
    return uses;
}

/// Drops the declaration of `uses` when `context` already binds its URI and
/// every use can take that binding without a prefix being rebound on the way.
bool drop_if_redundant(const DeclarationUses& uses, const xmlNode* context) {
    const xmlNs* declaration = uses.declaration;
    // An empty URI cancels an outer default namespace instead of naming one. Dropping it would let
    // that default reach the names below.
    if (declaration->href == nullptr || declaration->href[0] == '\0') {
        return false;
    }
    // One attribute among the uses is enough to ask for a binding that attributes can take,
    // because a single target has to serve all the uses.
    xmlNs* target = detail::find_ns_by_href(context, declaration->href, !uses.attributes.empty());
    if (target == nullptr) {
        return false;
    }
    // All uses are checked before any is changed, so a refusal leaves the names untouched. Say the
    // context has a="u" and the subtree declares b="u" for b:x: x can become a:x. If x itself
    // declares a="v", the lookup gives that record instead of the target, and b stays.
    for (const xmlNode* element : uses.elements) {
        if (detail::resolve_prefix(element, target->prefix, declaration) != target) {
            return false;
        }
    }
    for (const xmlAttr* attribute : uses.attributes) {
        if (detail::resolve_prefix(attribute->parent, target->prefix, declaration) != target) {
            return false;
        }
    }
    for (xmlNode* element : uses.elements) {
        element->ns = target;
    }
    for (xmlAttr* attribute : uses.attributes) {
        attribute->ns = target;
    }
    return true;
}

// Compares declarations with those visible at the parent of `top`, so it does nothing when that
// parent is missing or is the document node. Expects repair_scope to have run, so that each name
// already points to a visible declaration.
void drop_redundant(xmlNode* top) {
    const xmlNode* context = top->parent;
    if (context == nullptr || context->type != XML_ELEMENT_NODE) {
        return;
    }
    for (xmlNode* element = top; element != nullptr; element = next_element(element, top)) {
        if (element->nsDef == nullptr) {
            continue;
        }
        // The last declaration that was kept. The entries come in the order of the nsDef list, so
        // this is the list neighbour whose `next` must skip a dropped record, while null means the
        // head itself is replaced.
        xmlNs* previous = nullptr;
        for (const DeclarationUses& uses : declaration_uses(element)) {
            xmlNs* const declaration = uses.declaration;
            // Read before the drop, because the record is freed further down.
            xmlNs* const next = declaration->next;
            if (drop_if_redundant(uses, context)) {
                if (previous == nullptr) {
                    element->nsDef = next;
                } else {
                    previous->next = next;
                }
                declaration->next = nullptr;
                xmlFreeNs(declaration);
            } else {
                previous = declaration;
            }
        }
    }
}

/// Takes `child` out of its place for insertion into the document of
/// `target`: moved when it is of that document, else copied.
Fragment take_for(const std::shared_ptr<DocumentData>& target, const xmlNode* parent,
                  const Element& child) {
    xmlNode* node = Access::node(child);
    if (Access::data(child) != target) {
        return copy_with_tail(node, target->doc);
    }
    if (node->type == XML_ELEMENT_NODE && node->parent != nullptr &&
        node->parent->type == XML_DOCUMENT_NODE) {
        throw ValueError("Nie można przenieść elementu głównego dokumentu XML");
    }
    // The walk goes up from the future parent. Appending an element to its own grandchild meets
    // the element after two steps and is refused, since linking it would close a loop.
    if (is_ancestor_or_self(node, parent)) {
        throw ValueError("Nie można wstawić elementu XML do niego samego ani do jego potomka");
    }
    Fragment fragment = detach_with_tail(node);
    target->forget_detached(node);
    return fragment;
}

Element place(const Element& anchor, bool as_last_child, const Element& child) {
    xmlNode* anchor_node = Access::node(anchor);
    xmlNode* parent = as_last_child ? anchor_node : anchor_node->parent;
    if (parent == nullptr || parent->type != XML_ELEMENT_NODE) {
        throw ValueError(as_last_child ? "Węzły potomne można dodawać tylko do elementów XML"
                                       : "Element XML nie ma elementu nadrzędnego");
    }
    const auto& target = Access::data(anchor);
    // Inserting a node before itself changes nothing. Going on would unlink the anchor and then
    // use it as its own neighbour.
    if (!as_last_child && Access::data(child) == target && Access::node(child) == anchor_node) {
        return child;
    }
    const Fragment fragment = take_for(target, parent, child);
    if (as_last_child) {
        xmlAddChild(parent, fragment.node);
    } else {
        xmlAddPrevSibling(anchor_node, fragment.node);
    }
    // The tail follows its node, so with an anchor it ends up between the placed node and the
    // anchor.
    link_tail(fragment.node, fragment.tail);
    Element placed = Access::element(fragment.node, target);
    reconcile_namespaces(placed);
    return placed;
}

/// Whether `root` can leave its document for `target`'s and give there what
/// a copy gives: the root element of a document that only `source` holds,
/// with no dictionary on either side (the names then belong to the nodes),
/// and every name of the subtree bound to a declaration inside it, found by
/// its prefix, as the copy looks it up.
bool movable_root(const xmlNode* root, const std::shared_ptr<DocumentData>& source,
                  const std::shared_ptr<DocumentData>& target) noexcept {
    // A use count of 1 means that the handle being passed in is the last one. If the caller keeps
    // another handle to the source document, the count is at least 2 and the subtree is copied, so
    // that handle keeps its content.
    if (!source || source == target || source.use_count() != 1 || root->type != XML_ELEMENT_NODE ||
        root->parent != reinterpret_cast<const xmlNode*>(source->doc) ||
        source->doc->dict != nullptr || target->doc->dict != nullptr ||
        source->doc->intSubset != nullptr) {
        return false;
    }
    const auto bound_inside = [](const xmlNode* element, const xmlNs* ns) {
        // The "xml" prefix would stay bound to the source document's record.
        return ns == nullptr ||
               (!(ns->prefix != nullptr && xmlStrEqual(ns->prefix, BAD_CAST "xml")) &&
                detail::resolve_prefix(element, ns->prefix) == ns);
    };
    auto* top = const_cast<xmlNode*>(root);
    for (xmlNode* element = top; element != nullptr; element = next_element(element, top)) {
        if (!bound_inside(element, element->ns)) {
            return false;
        }
        for (const xmlAttr* attribute = element->properties; attribute != nullptr;
             attribute = attribute->next) {
            if (!bound_inside(element, attribute->ns) ||
                (attribute->ns != nullptr && attribute->ns->prefix == nullptr)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

Document Document::create(const std::string& root_tag, const NsBindings& namespaces) {
    detail::ensure_initialised();
    const detail::ClarkName name = detail::split_clark(root_tag, "elementu");
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc) {
        throw std::bad_alloc();
    }
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, xml_chars(name.local), nullptr);
    if (root == nullptr) {
        throw std::bad_alloc();
    }
    // From here the document owns the root, so the exceptions below free both through `doc`.
    xmlDocSetRootElement(doc.get(), root);
    for (const auto& [prefix, uri] : namespaces) {
        const bool valid_prefix = prefix.empty() || xmlValidateNCName(xml_chars(prefix), 0) == 0;
        // xmlNewNs also returns null for a prefix already declared on the root, so a repeated
        // prefix ends in the same error as a malformed one.
        if (!valid_prefix || xmlNewNs(root, xml_chars(uri),
                                      prefix.empty() ? nullptr : xml_chars(prefix)) == nullptr) {
            throw ValueError("Nieprawidłowa deklaracja przestrzeni nazw: \"" + prefix + "\"");
        }
    }
    if (!name.uri.empty()) {
        // The given bindings are tried first: the tag "{u}r" with a bound to "u" gives a root
        // written as a:r, with no second declaration.
        xmlNs* ns = detail::find_ns_by_href(root, xml_chars(name.uri), false);
        if (ns == nullptr) {
            ns = detail::declare_ns(root, xml_chars(name.uri), nullptr, true);
        }
        xmlSetNs(root, ns);
    } else if (const xmlNs* def = detail::resolve_prefix(root, nullptr);
               def != nullptr && def->href != nullptr && def->href[0] != '\0') {
        // Written out, the root would read back in the default namespace.
        throw ValueError("Element główny bez przestrzeni nazw nie może deklarować "
                         "domyślnej przestrzeni nazw: " +
                         root_tag);
    }
    auto data = std::make_shared<DocumentData>(doc.get());
    // Released only after the shared data exists. If make_shared throws, the unique_ptr still
    // frees the document.
    doc.release();
    return Document(std::move(data));
}

Element make_child(const Element& parent, const std::string& tag) {
    xmlNode* parent_node = Access::node(parent);
    if (parent_node->type != XML_ELEMENT_NODE) {
        throw ValueError("Węzły potomne można dodawać tylko do elementów XML");
    }
    const detail::ClarkName name = detail::split_clark(tag, "elementu");
    const auto& data = Access::data(parent);
    xmlNode* node = xmlNewDocNode(data->doc, nullptr, xml_chars(name.local), nullptr);
    if (node == nullptr) {
        throw std::bad_alloc();
    }
    // Linked before its namespace is looked up, so that the search from `node` also sees the
    // declarations of the parent and its ancestors.
    xmlAddChild(parent_node, node);
    if (!name.uri.empty()) {
        xmlNs* ns = detail::find_ns_by_href(node, xml_chars(name.uri), false);
        if (ns == nullptr) {
            ns = detail::declare_ns(node, xml_chars(name.uri), nullptr, true);
        }
        xmlSetNs(node, ns);
    } else {
        detail::undeclare_default_if_needed(node);
    }
    return Access::element(node, data);
}

Element append(const Element& parent, const Element& child) { return place(parent, true, child); }

// Takes the child by value so that a caller can move in its last handle, which lets movable_root
// accept the subtree and saves a deep copy. In the other cases it acts as append does.
Element append_taken(const Element& parent, Element child) {
    xmlNode* parent_node = Access::node(parent);
    xmlNode* node = Access::node(child);
    const auto& target = Access::data(parent);
    if (parent_node->type != XML_ELEMENT_NODE || !movable_root(node, Access::data(child), target)) {
        return place(parent, true, child);
    }
    xmlUnlinkNode(node);
    // Puts the subtree into the parent's document as well.
    xmlAddChild(parent_node, node);
    Element placed = Access::element(node, target);
    reconcile_namespaces(placed);
    return placed;
}

Element insert(const Element& parent, std::size_t index, const Element& child) {
    xmlNode* parent_node = Access::node(parent);
    if (parent_node->type == XML_ELEMENT_NODE) {
        std::size_t position = 0;
        for (xmlNode* node = parent_node->children; node != nullptr; node = node->next) {
            // Text does not count towards the index. With the children "t", a, "u", b, index 1
            // means b, and the new node goes after "u". An index past the last counted child
            // appends.
            if (!is_child_kind(node)) {
                continue;
            }
            if (position == index) {
                // The index is counted while `child` is still in place. Moving a to index 2 among
                // a, b, c puts it before c and gives b, a, c, so a ends up at index 1.
                return place(Access::element(node, Access::data(parent)), false, child);
            }
            ++position;
        }
    }
    return place(parent, true, child);
}

Element insert_before(const Element& sibling, const Element& child) {
    return place(sibling, false, child);
}

Element replace(const Element& old_child, const Element& replacement) {
    xmlNode* old_node = Access::node(old_child);
    if (!has_element_parent(old_node)) {
        throw ValueError("Element XML nie ma elementu nadrzędnego");
    }
    const auto& target = Access::data(old_child);
    if (Access::data(replacement) == target && Access::node(replacement) == old_node) {
        return old_child;
    }
    // Space for the record of the old node is reserved while the tree is still untouched, so a
    // failed allocation here changes nothing.
    target->detached.reserve(target->detached.size() + 1);
    const Fragment fragment = take_for(target, old_node->parent, replacement);
    // The new node goes in while the old one still marks the place. The old node also keeps the
    // two tails apart, so the new tail cannot merge with the old: old "t" becomes new "s", and "t"
    // leaves with the old node.
    xmlAddPrevSibling(old_node, fragment.node);
    link_tail(fragment.node, fragment.tail);

    const Fragment old_fragment = detach_with_tail(old_node);
    link_tail(old_node, old_fragment.tail);
    target->keep_detached(old_node);
    // The removed subtree can still be reached through `old_child`, so its names must not keep
    // pointing at declarations of the tree it has left.
    repair_scope(old_node);

    Element placed = Access::element(fragment.node, target);
    reconcile_namespaces(placed);
    return placed;
}

void remove(const Element& child) {
    xmlNode* node = Access::node(child);
    if (!has_element_parent(node)) {
        throw ValueError("Element XML nie ma elementu nadrzędnego");
    }
    const auto& data = Access::data(child);
    data->detached.reserve(data->detached.size() + 1);
    const Fragment fragment = detach_with_tail(node);
    // The text after the node goes with it and stays its next sibling, so it does not remain in
    // the old parent.
    link_tail(node, fragment.tail);
    data->keep_detached(node);
    repair_scope(node);
}

Element deep_copy(const Element& element) {
    std::unique_ptr<xmlDoc, DocDeleter> doc(xmlNewDoc(BAD_CAST "1.0"));
    if (!doc) {
        throw std::bad_alloc();
    }
    // When a name uses a binding from outside the copied subtree, xmlDocCopyNode declares it on
    // the copied root, so the new document does not depend on the source.
    const Fragment fragment = copy_with_tail(Access::node(element), doc.get());
    xmlAddChild(reinterpret_cast<xmlNode*>(doc.get()), fragment.node);
    link_tail(fragment.node, fragment.tail);
    auto data = std::make_shared<DocumentData>(doc.get());
    doc.release();
    return Access::element(fragment.node, data);
}

Element import_copy(const Element& target_parent, const Element& element) {
    xmlNode* parent = Access::node(target_parent);
    if (parent->type != XML_ELEMENT_NODE) {
        throw ValueError("Węzły potomne można dodawać tylko do elementów XML");
    }
    const auto& target = Access::data(target_parent);
    // Copies even within one document, unlike append, so the source keeps its place. The copy is
    // finished before it is linked, which makes importing an element into itself a finite
    // operation.
    const Fragment fragment = copy_with_tail(Access::node(element), target->doc);
    xmlAddChild(parent, fragment.node);
    link_tail(fragment.node, fragment.tail);
    Element placed = Access::element(fragment.node, target);
    reconcile_namespaces(placed);
    return placed;
}

void reconcile_namespaces(const Element& element) {
    xmlNode* top = Access::node(element);
    if (top->type != XML_ELEMENT_NODE) {
        return;
    }
    // Repair comes first, because dropping a declaration depends on names that already resolve at
    // the new place. For b:x with its own b="u", moved under a parent with a="u", the repair
    // leaves b alone and the second step turns the name into a:x.
    repair_scope(top);
    drop_redundant(top);
}

} // namespace kal::xml
