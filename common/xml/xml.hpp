#pragma once

// The XML layer: the one hardened parser, building and moving elements, and
// the three serialisations (one element as text, a whole document, the
// exclusive canonical form).  Every XML parse of the system goes through
// parse() or parse_file() with the configuration of guarded_markup.

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::xml {

/// Switches on top of the fixed hardening.  Whatever is set, entities are
/// never substituted, no DTD is loaded or validated, XInclude is not run,
/// the network is never reached and no external entity is ever loaded.
struct ParserConfig {
    /// Build a tree from malformed input as far as possible; the document
    /// then reports recovered() when anything was wrong.
    bool recover = false;
    /// Drop whitespace-only text between elements.
    bool remove_blank_text = false;
    /// Lift libxml2's size and depth limits (they stay on otherwise).
    bool huge_tree = false;
    /// Record the exact start-tag line of every element from line 65535 on,
    /// where libxml2's own field stops (a table beside the tree, 16 bytes an
    /// element).  Off, Element::line() of such an element is libxml2's own
    /// guess from the text near it (65535 or more, not exact).
    bool element_lines = true;
};

/// Parses UTF-8 bytes.  An encoding named in the XML declaration is ignored:
/// the bytes are already UTF-8.  `url` only names the document in messages.
/// Throws XmlSyntaxError for text that is not well-formed, unless `recover` is
/// set and a root element was built: a Polish sentence chosen by libxml2's
/// error code, then "(plik URL, wiersz L, kolumna C)" with the parts known
/// (the library's words follow there only for a code the table lacks);
/// line() is L;
/// ValueError for an input whose line numbers or columns libxml2 cannot
/// count (it reads an input of any size, but counts both in an int): a line
/// number past 2147483647 ("Dokument XML ma zbyt wiele wierszy ...") or a
/// line of 2147483647 bytes or more ("Wiersz dokumentu XML jest zbyt długi
/// ...").  Memory alone limits the size of the input.
Document parse(std::string_view bytes, const ParserConfig& config, const std::string& url = {});

/// As parse() of the rest of the stream, read a block at a time, so that a
/// large input never stands in memory whole beside the tree.  Throws OsError
/// when the stream fails, else as parse().
Document parse(std::istream& in, const ParserConfig& config, const std::string& url = {});

/// What parse_streamed() hands over while it reads.
class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    StreamHandler() = default;
    StreamHandler(const StreamHandler&) = delete;
    StreamHandler& operator=(const StreamHandler&) = delete;
    StreamHandler(StreamHandler&&) = delete;
    StreamHandler& operator=(StreamHandler&&) = delete;

    /// The root element right after its start tag: its attributes and
    /// namespace declarations are there, its children are not.
    /// `start_tag_end` is the offset just past the start tag in the input,
    /// `end_tag` the root's end tag as it must be written.
    virtual void root(const Element& root, std::size_t start_tag_end,
                      const std::string& end_tag) = 0;
    /// One element child of the root, complete and still in the tree under
    /// the root, so its inherited namespaces are there (its tail, text the
    /// root holds after it, is not read yet).  [begin, end) is its stretch of
    /// the input: from the end of what went before (the previous child or
    /// the root's start tag) to the end of its own end tag.  After the call
    /// the child and every node before it are freed, unless child_fate()
    /// keeps them: keep no handle on them or on anything below them.
    virtual void child(const Element& child, std::size_t begin, std::size_t end) = 0;

    /// What becomes of a child once child() has read it.
    enum class ChildFate {
        /// It is freed, with the nodes between it and the child before.
        freed,
        /// It stays under the root, with the nodes between it and the child
        /// before, as long as a handle on the root (taken in root()) lives.
        kept,
        /// It is freed, and so is every child kept before it.
        freed_with_kept,
    };
    /// Asked right after each child() (not after a child() that threw); by
    /// default every child is freed.  When the parse ends with children kept,
    /// what follows the last of them is freed too, so that the root holds
    /// the kept children, each with the nodes that went before it, as a
    /// parse of the root's start tag, their stretches and its end tag holds
    /// them.  Their lines stay those of the input.
    virtual ChildFate child_fate() { return ChildFate::freed; }
};

/// A document given as consecutive pieces of text, read as one.
struct StreamInput {
    std::vector<std::string_view> pieces;
    /// The line number of the first byte (a stretch cut from a larger text
    /// keeps that text's line numbers).
    long first_line = 1;
};

/// Parses as parse() does, with the same hardening, without ever holding the
/// whole tree: each element child of the root goes to `handler` as soon as
/// its end tag is read and is freed after it.  With `recover`, children left
/// open at the end of the input are handed over after the parse.  Throws as
/// parse() does, also after children were handed over (the caller discards
/// what it built from them); an exception of the handler stops the parse and
/// leaves parse_streamed() unchanged.
void parse_streamed(std::string_view bytes, const ParserConfig& config, StreamHandler& handler,
                    const std::string& url = {});
void parse_streamed(const StreamInput& input, const ParserConfig& config, StreamHandler& handler,
                    const std::string& url = {});
/// As parse_streamed() of the rest of the stream, read a block at a time, so
/// that a large file never stands in memory whole.  Throws OsError when the
/// stream fails, else as parse_streamed().
void parse_streamed(std::istream& in, const ParserConfig& config, StreamHandler& handler,
                    const std::string& url = {});

/// Where a document can be cut: the text before the root's first child (the
/// prolog and the root's start tag), the root's end tag, and the offset just
/// past each element child of the root.  header + text[a, b) + footer, for
/// a and b among header_size and the child ends, is a document with the
/// children between a and b in the root's namespace scope.
struct DocumentOutline {
    std::size_t header_size = 0;
    std::string footer;
    std::vector<std::size_t> child_ends;
};

/// Reads the document without building any tree, with the same hardening
/// and the same refusals as parse() (recovery is never applied).
DocumentOutline outline_document(std::string_view bytes, const ParserConfig& config,
                                 const std::string& url = {});

/// Reads the file's bytes and parses them.  Throws FileNotFoundError or
/// OsError when the file cannot be read, else as parse().
Document parse_file(const std::string& path, const ParserConfig& config);

// --- building and moving ----------------------------------------------------
//
// An element of the same document is moved, together with its tail; an
// element of another document is copied (with its tail) and the source tree
// keeps it.  After every insertion the namespaces are reconciled as
// reconcile_namespaces() describes.  Each call returns the handle of the node
// now in place.  Inserting a node into itself or its own descendant throws
// ValueError.

/// Appends a new element with the Clark tag `tag` to `parent`.  Its prefix is
/// the nearest in-scope declaration of its URI; an undeclared URI gets a
/// generated prefix declared on the new element.
Element make_child(const Element& parent, const std::string& tag);

/// Appends `child` as the last child of `parent`.
Element append(const Element& parent, const Element& child);

/// As append(), for a child that nothing else will read again: when it is the
/// root element of a document that no other handle reaches, its subtree moves
/// into `parent`'s document instead of being copied (the tree that results
/// is the same), and its emptied document goes with the handle.  Otherwise
/// the child is copied as append() copies it.
Element append_taken(const Element& parent, Element child);

/// Inserts `child` before the `index`-th of parent.children(); an index past
/// the end appends.
Element insert(const Element& parent, std::size_t index, const Element& child);

/// Inserts `child` right before `sibling`.  Throws ValueError when the
/// sibling has no parent.
Element insert_before(const Element& sibling, const Element& child);

/// Puts `replacement` where `old_child` was; `old_child` leaves the tree
/// with its tail.  Throws ValueError when it has no parent.
Element replace(const Element& old_child, const Element& replacement);

/// Takes the node (with its tail) out of its parent.  The handle stays valid
/// and keeps the namespace declarations it needs.  Throws ValueError for a
/// node without a parent.
void remove(const Element& child);

/// A copy of the subtree (and its tail) as the root of a fresh document.
/// Every namespace it uses from its ancestors is declared on the copy.
Element deep_copy(const Element& element);

/// Copies `element` (from any document) and appends the copy to `target_parent`.
Element import_copy(const Element& target_parent, const Element& element);

/// Namespace clean-up after a subtree has been placed: first every name whose
/// declaration is out of scope gets one again (on `element`); then each
/// declaration inside the subtree whose URI the surroundings of `element`
/// already declare is dropped and its uses take the surrounding prefix.  A
/// declaration stays when that prefix is rebound on the way down, or when an
/// attribute uses it and the surrounding binding is the default namespace.
void reconcile_namespaces(const Element& element);

// --- serialisation -----------------------------------------------------------

/// The element alone as text: no XML declaration, no re-indentation, every
/// namespace declaration in scope repeated on its start tag (its own first,
/// then the nearest ancestor's; a prefix already written wins), the tail
/// appended when `with_tail`.
std::string serialize_element(const Element& element, bool with_tail = true);

/// The whole document: UTF-8, the declaration
/// `<?xml version="1.0" encoding="UTF-8"?>`, indented where an element holds
/// no text; text keeps its whitespace.
std::string write_document(const Document& document);

/// The text of write_document(), handed to `sink` piece by piece as it is
/// written, so that a large document never stands in memory as one string.
/// What `sink` throws is thrown from here, the writing stopped.
void write_document(const Document& document, const std::function<void(std::string_view)>& sink);

/// Exclusive canonical XML 1.0 of a clean copy of the element (without its
/// tail) in a fresh document.  Compare two elements only through this one
/// function.  Throws ValueError when libxml2 cannot canonicalise the tree
/// (a relative namespace URI, an entity reference).
std::string c14n_exclusive(const Element& element, bool with_comments = true);

} // namespace kal::xml
