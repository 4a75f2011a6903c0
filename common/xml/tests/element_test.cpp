/*
 * Pins down how Element handles read, walk and change a parsed libxml2 tree. A test usually parses
 * a small literal document through one shared helper, takes handles from its root and compares
 * names, texts, order or serialized output with literal expectations. Handles refer to nodes of
 * the tree rather than to copies, so a change made through one is seen through another. Two tests
 * also reach the raw nodes to build text layouts that parsing alone would not leave behind.
 */
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

Document read(const std::string& xml) { return parse(xml, ParserConfig{}); }

std::vector<std::string> tags(const std::vector<Element>& elements) {
    std::vector<std::string> result;
    for (const Element& element : elements) {
        result.push_back(element.is_comment() ? "#comment"
                         : element.is_pi()    ? "#pi"
                                              : element.local_name());
    }
    return result;
}

TEST(element, names_in_clark_form) {
    // The line break after the root's start tag is text of r, not a child, so five children
    // remain. The default namespace covers r and b, while xmlns="" takes c out of it.
    const Document doc = read(R"(<r xmlns="urn:d" xmlns:p="urn:p">
<p:a/><b/><c xmlns=""/><!--k--><?t x?></r>)");
    const auto children = doc.root().children();
    // Stops the test here on a mismatch, because the table below indexes children directly.
    ASSERT_EQ(children.size(), 5u);
    const struct {
        std::size_t index;
        const char* tag;
        const char* local;
        const char* uri;
        const char* prefix;
    } cases[] = {
        {0, "{urn:p}a", "a", "urn:p", "p"},
        {1, "{urn:d}b", "b", "urn:d", ""},
        {2, "c", "c", "", ""},
        {3, "", "", "", ""},
        {4, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const Element& element = children[c.index];
        EXPECT_EQ(element.tag(), c.tag);
        EXPECT_EQ(element.local_name(), c.local);
        EXPECT_EQ(element.namespace_uri(), c.uri);
        EXPECT_EQ(element.prefix(), c.prefix);
    }
    EXPECT_EQ(doc.root().tag(), "{urn:d}r");
    EXPECT_TRUE(children[3].is_comment());
    EXPECT_TRUE(children[4].is_pi());
    EXPECT_EQ(children[4].pi_target(), "t");
    EXPECT_EQ(children[4].text(), "x");
}

// The cut falls after the last '}' and only then after the first ':' of what is left. So
// "{urn:x}p:name" gives "p:name" and then "name", the colon inside the URI playing no part, and
// "a:b:c" gives "b:c".
TEST(element, local_name_helpers) {
    const struct {
        const char* tag;
        const char* after_brace;
        const char* after_colon;
    } cases[] = {
        {"{urn:x}lokalnyId", "lokalnyId", "lokalnyId"},
        {"{ns}a}b", "b", "b"},
        {"x}y}z", "z", "z"},
        {"gml:id", "gml:id", "id"},
        {"a:b:c", "a:b:c", "b:c"},
        {"{urn:x}p:name", "p:name", "name"},
        {"pos", "pos", "pos"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(local_name_after_brace(c.tag), c.after_brace);
        EXPECT_EQ(local_name_after_brace_and_colon(c.tag), c.after_colon);
        EXPECT_EQ(local_name_without_prefix(c.tag), c.after_colon);
    }
}

// Text runs from the start tag to the first child of any kind, and tail from the end tag to the
// next sibling of any kind. No characters at all reads as nullopt, while whitespace is kept as it
// stands. CDATA joins the text around it, but a comment ends the run: in the sixth row x has the
// tail "ab", and "d" belongs to the comment.
TEST(element, text_and_tail) {
    const struct {
        const char* xml;
        const char* path;
        std::optional<std::string> text;
        std::optional<std::string> tail;
    } cases[] = {
        {"<r>abc<x/>tail</r>", ".", "abc", std::nullopt},
        {"<r>abc<x/>tail</r>", "x", std::nullopt, "tail"},
        {"<r><x></x></r>", "x", std::nullopt, std::nullopt},
        {"<r><x>  </x>\n</r>", "x", "  ", "\n"},
        {"<r><x>a<![CDATA[&<]]>b<y/>c</x></r>", "x", "a&<b", std::nullopt},
        {"<r><x/>a<![CDATA[b]]><!--c-->d</r>", "x", std::nullopt, "ab"},
        {"<r><x>one<!--c-->two</x></r>", "x", "one", std::nullopt},
        {"<r><x>&amp;&lt;&#x142;</x></r>", "x", "&<ł", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const Document doc = read(c.xml);
        // The path "." yields the root itself, so the find result holds a value in each row.
        const Element element = *doc.root().find(c.path);
        EXPECT_EQ(element.text(), c.text);
        EXPECT_EQ(element.tail(), c.tail);
        EXPECT_EQ(element.text_or_empty(), c.text.value_or(""));
        EXPECT_EQ(element.tail_or_empty(), c.tail.value_or(""));
    }
}

TEST(element, text_joins_split_text_nodes) {
    // Parsing merges adjacent character data, so split the nodes by hand.
    const Document doc = read("<r>a<x/>b</r>");
    // The raw node still belongs to the document; blocks linked in below are freed together with
    // the tree.
    xmlNode* root = detail::Access::node(doc.root());
    xmlNode* cdata = xmlNewCDataBlock(root->doc, BAD_CAST "-", 1);
    // The root holds "a", x and "b", so children->next is x and the block lands between "a" and x.
    // It is CDATA because libxml2 would merge a plain text node into its text neighbour.
    xmlAddPrevSibling(root->children->next, cdata);
    xmlNode* tail_cdata = xmlNewCDataBlock(root->doc, BAD_CAST "+", 1);
    xmlAddNextSibling(root->last, tail_cdata);
    EXPECT_EQ(doc.root().text(), "a-");
    EXPECT_EQ(doc.root().find("x")->tail(), "b+");
    EXPECT_EQ(doc.root().full_text(), "a-b+");
}

// The comment's content, the instruction's target and one element are all "a", yet only the
// element may answer to that name.
TEST(element, comments_are_children_but_never_match_names) {
    const Document doc = read("<r><!--a--><a/><?a b?><b>t<!--in--></b>tail</r>");
    const Element root = doc.root();
    EXPECT_EQ(tags(root.children()), (std::vector<std::string>{"#comment", "a", "#pi", "b"}));
    EXPECT_EQ(tags(root.element_children()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root.find("a")->index_in_parent(), 1u);
    // The index counts comments and instructions too: the comment is 0, a is 1, the instruction 2
    // and b 3.
    EXPECT_EQ(root.find("b")->index_in_parent(), 3u);
    const Element comment = root.children()[0];
    EXPECT_EQ(comment.text(), "a");
    EXPECT_EQ(comment.index_in_parent(), 0u);
    int named_a = 0;
    for (const Element& node : root.iter_descendants(Nodes::all)) {
        if (local_name_after_brace(node.tag()) == "a" ||
            local_name_without_prefix(node.tag()) == "a") {
            ++named_a;
        }
    }
    EXPECT_EQ(named_a, 1);
    // Comment content is left out of full_text, but the text after the comment's parent is not:
    // "t" from b plus its tail "tail".
    EXPECT_EQ(root.full_text(), "ttail");
}

TEST(element, iter_includes_itself_and_iter_descendants_does_not) {
    const Document doc = read("<r><a><b/><!--c--></a><d><a/></d></r>");
    const Element root = doc.root();
    EXPECT_EQ(tags(root.iter()), (std::vector<std::string>{"r", "a", "b", "d", "a"}));
    EXPECT_EQ(tags(root.iter_descendants()), (std::vector<std::string>{"a", "b", "d", "a"}));
    EXPECT_EQ(tags(root.iter(Nodes::all)),
              (std::vector<std::string>{"r", "a", "b", "#comment", "d", "a"}));
    // The iteration ends with the subtree: it does not run on to d, which follows a in the
    // document.
    EXPECT_EQ(tags(root.find("a")->iter_descendants(Nodes::all)),
              (std::vector<std::string>{"b", "#comment"}));
    EXPECT_EQ(tags(root.find("d/a")->iter()), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(root.find("d/a")->iter_descendants().empty());
}

TEST(element, name_views_match_the_copying_accessors) {
    const Document doc =
        read(R"(<r xmlns="urn:d" xmlns:p="urn:p"><p:a/><b/><c xmlns=""/><!--k--></r>)");
    // Nodes::all brings in the comment as well, where views and copies must both be empty.
    for (const Element& element : doc.root().iter(Nodes::all)) {
        SCOPED_TRACE(element.tag());
        EXPECT_EQ(element.local_name_view(), element.local_name());
        EXPECT_EQ(element.namespace_uri_view(), element.namespace_uri());
    }
    const auto children = doc.root().children();
    EXPECT_TRUE(children[0].is("urn:p", "a"));
    EXPECT_FALSE(children[0].is("urn:d", "a"));
    EXPECT_FALSE(children[0].is("urn:p", "b"));
    EXPECT_TRUE(children[1].is("urn:d", "b"));
    // An empty URI means "in no namespace"; it is not a wildcard.
    EXPECT_TRUE(children[2].is("", "c"));
    EXPECT_FALSE(children[2].is("urn:d", "c"));
    // A comment's name and URI both read as empty, yet is() must not take it for an element with
    // an empty name.
    EXPECT_FALSE(children[3].is("", ""));
}

// walk returns true when it has visited everything and false when the callback ended it. Comments
// and instructions below the start node are passed over.
TEST(element, walk_visits_elements_in_document_order_and_stops_on_request) {
    const Document doc = read("<r><a><b/><!--c--><?p x?></a>text<d><a><e/></a></d><f/></r>");
    const Element root = doc.root();
    std::vector<std::string> seen;
    std::vector<Element> kept;
    EXPECT_TRUE(root.walk([&](const Element& node) {
        seen.push_back(node.local_name());
        kept.push_back(node);
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"r", "a", "b", "d", "a", "e", "f"}));
    // Copies taken during the walk keep naming their own nodes.
    EXPECT_EQ(kept, root.iter());

    seen.clear();
    // The false argument leaves the start node out, so d itself is not reported.
    EXPECT_TRUE(root.find("d")->walk(
        [&](const Element& node) {
            seen.push_back(node.local_name());
            return true;
        },
        false));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "e"}));

    seen.clear();
    // The callback refuses at the first a, which has already been recorded by then; b below it is
    // never reached.
    EXPECT_FALSE(root.walk([&](const Element& node) {
        seen.push_back(node.local_name());
        return node.local_name() != "a";
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"r", "a"}));

    // A comment is visited itself but has nothing below it.
    seen.clear();
    EXPECT_TRUE(root.find("a")->children()[1].walk([&](const Element& node) {
        seen.push_back(node.is_comment() ? "#comment" : node.local_name());
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"#comment"}));
}

// Follows the same return rule as walk, but stays one level deep: x inside a is not visited.
TEST(element, each_element_child_visits_only_the_child_elements) {
    const Document doc = read("<r>t<a><x/></a><!--c--><b/><c/></r>");
    std::vector<std::string> seen;
    EXPECT_TRUE(doc.root().each_element_child([&](const Element& child) {
        seen.push_back(child.local_name());
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    seen.clear();
    EXPECT_FALSE(doc.root().each_element_child([&](const Element& child) {
        seen.push_back(child.local_name());
        return child.local_name() != "b";
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    // The node at index 1 is the comment, which has no child elements. The callback never runs, so
    // its false cannot turn the result.
    EXPECT_TRUE(doc.root().children()[1].each_element_child([](const Element&) { return false; }));
}

TEST(element, first_child_takes_only_children_by_namespace_or_local_name) {
    const Document doc = read("<r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><x><p:a n=\"deep\"/></x><q:a "
                              "n=\"1\"/><p:a n=\"2\"/></r>");
    const Element root = doc.root();
    // Neither the nested p:a marked "deep" nor q:a, which comes first but has another URI, may be
    // picked.
    EXPECT_EQ(root.first_child("urn:p", "a")->get("n"), "2");
    // Without a namespace the first a in document order wins, here q:a.
    EXPECT_EQ(root.first_child_by_local_name("a")->get("n"), "1");
    // Both a children are in a namespace, so asking for one in no namespace finds nothing.
    EXPECT_FALSE(root.first_child("", "a"));
    EXPECT_FALSE(root.first_child_by_local_name("b"));
}

// Siblings are elements, comments and instructions; the texts "t", "u" and "v" are stepped over.
// That is why a has no previous sibling although text precedes it.
TEST(element, navigation_among_children) {
    const Document doc = read("<r>t<a/>u<!--c-->v<b/></r>");
    const Element a = *doc.root().find("a");
    const Element b = *doc.root().find("b");
    EXPECT_TRUE(a.next_sibling()->is_comment());
    EXPECT_EQ(*a.next_sibling()->next_sibling(), b);
    EXPECT_EQ(b.next_sibling(), std::nullopt);
    EXPECT_EQ(a.previous_sibling(), std::nullopt);
    EXPECT_EQ(*b.parent(), doc.root());
    // The root reports no parent, although in libxml2 its parent is the document node.
    EXPECT_EQ(doc.root().parent(), std::nullopt);
    EXPECT_EQ(doc.root().index_in_parent(), std::nullopt);
}

TEST(element, attributes_by_clark_or_plain_name_in_document_order) {
    const Document doc = read(R"(<r xmlns:xlink="http://www.w3.org/1999/xlink"
 z="1" xlink:href="#a" href="plain" a="&lt;&amp;"/>)");
    const Element root = doc.root();
    // The xmlns:xlink declaration is not listed as an attribute, and values come back with their
    // entities resolved.
    EXPECT_EQ(root.attributes(),
              (std::vector<Attribute>{{"z", "1"},
                                      {"{http://www.w3.org/1999/xlink}href", "#a"},
                                      {"href", "plain"},
                                      {"a", "<&"}}));
    EXPECT_EQ(root.get("{http://www.w3.org/1999/xlink}href"), "#a");
    EXPECT_EQ(root.get("href"), "plain");
    // Prefixed names are not resolved on lookup; only the Clark form reaches a namespaced
    // attribute.
    EXPECT_EQ(root.get("xlink:href"), std::nullopt);
    EXPECT_EQ(root.get("missing"), std::nullopt);
}

TEST(element, set_keeps_existing_places_and_appends_new_attributes) {
    const Document doc = read(R"(<r xmlns:gml="http://www.opengis.net/gml/3.2" b="1" c="2"/>)");
    // A const handle still allows changes: constness covers the handle, not the node it names.
    const Element root = doc.root();
    root.set("c", "changed");
    // The URI is already bound to gml in scope, so that prefix is reused and no new declaration is
    // written.
    root.set("{http://www.opengis.net/gml/3.2}id", "ID_1");
    root.set("srsName", "EPSG:2177");
    root.set("b", "x\"<&");
    EXPECT_EQ(root.attributes(),
              (std::vector<Attribute>{{"b", "x\"<&"},
                                      {"c", "changed"},
                                      {"{http://www.opengis.net/gml/3.2}id", "ID_1"},
                                      {"srsName", "EPSG:2177"}}));
    EXPECT_EQ(
        serialize_element(root),
        R"(<r xmlns:gml="http://www.opengis.net/gml/3.2" b="x&quot;&lt;&amp;" c="changed" gml:id="ID_1" srsName="EPSG:2177"/>)");
    // The result tells whether there was an attribute to remove, so a second call gives false.
    EXPECT_TRUE(root.remove_attribute("c"));
    EXPECT_FALSE(root.remove_attribute("c"));
    EXPECT_EQ(root.get("c"), std::nullopt);
}

// A default namespace does not apply to unprefixed attributes. Even though urn:default is in
// scope, the attribute needs a prefix, and ns0 is declared for the same URI.
TEST(element, set_declares_an_undeclared_attribute_namespace) {
    const Document doc = read(R"(<r xmlns="urn:default"/>)");
    doc.root().set("{urn:default}k", "v");
    EXPECT_EQ(serialize_element(doc.root()),
              R"(<r xmlns="urn:default" xmlns:ns0="urn:default" ns0:k="v"/>)");
    // The xml prefix is bound by the standard itself, so no declaration appears for it.
    doc.root().set("{http://www.w3.org/XML/1998/namespace}lang", "pl");
    EXPECT_EQ(serialize_element(doc.root()),
              R"(<r xmlns="urn:default" xmlns:ns0="urn:default" ns0:k="v" xml:lang="pl"/>)");
    // A prefixed name is refused instead of being looked up or stored with its colon.
    EXPECT_THROW(doc.root().set("p:k", "v"), ValueError);
    // The inner try checks the message and rethrows, so that EXPECT_THROW can check the type as
    // well.
    EXPECT_THROW(
        {
            try {
                doc.root().set("{urn:x", "v");
            } catch (const ValueError& error) {
                EXPECT_STREQ(error.what(), "Nieprawidłowa nazwa atrybutu: {urn:x");
                throw;
            }
        },
        ValueError);
}

TEST(element, set_text_and_set_tail) {
    const Document doc = read("<r>old<a>x<b/>y</a>tail</r>");
    const Element a = *doc.root().find("a");
    // Replaces only the text before the first child: "x" goes, while b and its tail "y" stay.
    a.set_text("new & <text>");
    a.set_tail(std::nullopt);
    doc.root().set_text(std::nullopt);
    EXPECT_EQ(serialize_element(doc.root()), "<r><a>new &amp; &lt;text&gt;<b/>y</a></r>");
    a.set_text(std::nullopt);
    // An empty tail stays distinct from a missing one: it reads back as "" and not as nullopt.
    a.set_tail("");
    EXPECT_EQ(a.text(), std::nullopt);
    EXPECT_EQ(a.tail(), "");
    a.find("b")->set_tail("z");
    // The text of a is gone and b is empty, so only b's new tail "z" is left.
    EXPECT_EQ(a.full_text(), "z");
}

// nsmap gives the bindings in scope, inherited ones included, whereas declarations gives only
// those written on the element itself.
TEST(element, nsmap_nearest_declaration_wins) {
    const Document doc = read(R"(<r xmlns="urn:d" xmlns:a="urn:a1" xmlns:b="urn:b">
<m xmlns:a="urn:a2"><n xmlns=""/></m></r>)");
    const Element m = *doc.root().find("{urn:d}m");
    EXPECT_EQ(m.nsmap(), (NsMap{{"", "urn:d"}, {"a", "urn:a2"}, {"b", "urn:b"}}));
    // xmlns="" cancels the inherited default, so the "" key disappears instead of mapping to an
    // empty URI.
    EXPECT_EQ(m.element_children()[0].nsmap(), (NsMap{{"a", "urn:a2"}, {"b", "urn:b"}}));
    EXPECT_EQ(doc.root().declarations(),
              (NsBindings{{"", "urn:d"}, {"a", "urn:a1"}, {"b", "urn:b"}}));
    // The default namespace is left out here, since it has no prefix.
    EXPECT_EQ(doc.root_prefixed_nsmap(), (NsMap{{"a", "urn:a1"}, {"b", "urn:b"}}));
    EXPECT_EQ(m.declarations(), (NsBindings{{"a", "urn:a2"}}));
}

TEST(element, handles_compare_by_node_and_keep_the_tree_alive) {
    std::optional<Element> kept;
    {
        const Document doc = read("<r><a>kept</a><b/></r>");
        kept = doc.root().find("a");
        const Element again = *doc.root().find("a");
        EXPECT_EQ(*kept, again);
        EXPECT_FALSE(*kept == *doc.root().find("b"));
        // Hashing must agree with equality: kept and again name one node and collapse, leaving two
        // entries out of three.
        const std::unordered_set<Element> set{*kept, again, *doc.root().find("b")};
        EXPECT_EQ(set.size(), 2u);
    }
    // The document has gone out of scope by now, so the handle alone must be keeping the whole
    // tree, parent included.
    EXPECT_EQ(kept->text(), "kept");
    EXPECT_EQ(kept->parent()->tag(), "r");
}

TEST(element, a_moved_from_document_refuses_root) {
    Document doc = read("<r/>");
    // The tree goes over to other, leaving doc with nothing to hand out; root() must then throw
    // instead of returning an empty handle.
    const Document other = std::move(doc);
    EXPECT_EQ(other.root().tag(), "r");
    EXPECT_THROW(
        {
            try {
                (void)doc.root(); // NOLINT(bugprone-use-after-move): the refusal is tested
            } catch (const ValueError& error) {
                EXPECT_STREQ(error.what(),
                             "Dokument XML nie jest już dostępny (został przeniesiony)");
                throw;
            }
        },
        ValueError);
}

TEST(element, text_in_place_views_the_text_of_one_node) {
    const Document doc = read("<r><a>one</a><b/><c>x</c><d><e/>z</d><f>&#38;</f>"
                              "<!--note--><g><![CDATA[k]]></g></r>");
    // Parsing merges adjacent character data, so split the text of c by hand.
    xmlNode* c = detail::Access::node(doc.root().children()[2]);
    // As CDATA the block is not merged into "x", so c ends up with two adjacent nodes, "x" and
    // "y".
    xmlAddChild(c, xmlNewCDataBlock(c->doc, BAD_CAST "y", 1));
    const auto children = doc.root().children();
    ASSERT_EQ(children.size(), 7u);
    // On success the view must equal the joined text; on failure the caller's view must be left as
    // it was.
    for (const auto& child : children) {
        SCOPED_TRACE(child.tag());
        std::string_view view = "untouched";
        if (child.text_in_place(view)) {
            EXPECT_EQ(view, child.text_or_empty());
        } else {
            EXPECT_EQ(view, "untouched");
        }
    }
    std::string_view view;
    EXPECT_TRUE(children[0].text_in_place(view));
    EXPECT_EQ(view, "one");
    // Having no text counts as success with an empty view, although text() would give nullopt.
    EXPECT_TRUE(children[1].text_in_place(view));
    EXPECT_EQ(view, "");
    // Split over a text and a CDATA node: only text() joins it.
    EXPECT_FALSE(children[2].text_in_place(view));
    EXPECT_EQ(children[2].text(), "xy");
    // The first child of d is e, so "z" is e's tail and d has no text of its own.
    EXPECT_TRUE(children[3].text_in_place(view));
    EXPECT_EQ(view, "");
    EXPECT_TRUE(children[4].text_in_place(view));
    EXPECT_EQ(view, "&");
    EXPECT_TRUE(children[5].text_in_place(view));
    EXPECT_EQ(view, "note");
    EXPECT_TRUE(children[6].text_in_place(view));
    EXPECT_EQ(view, "k");
}

} // namespace
} // namespace kal::xml
