/*
 * Pins the exact text that serialize_element(), write_document() and c14n_exclusive() give for
 * parsed and built trees. A test gets a tree from read() or Document::create(), picks a node and
 * compares its text with a literal, with the source, or with a second writer from detail. Those
 * second writers supply the expected text for trees too awkward to spell out by hand:
 * serialize_element_in_steps() for parsed and built ones, serialize_element_by_copy() for parsed
 * ones only.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

// The default configuration keeps whitespace between elements, which is why some tails expected
// below hold line breaks and indentation.
Document read(const std::string& xml) { return parse(xml, ParserConfig{}); }

// The declarations are gathered outward from x: its own c, then a and b from m, then the default
// namespace and z from r. The binding of a to urn:a1 on r is left out because a is already written
// with urn:a2.
TEST(serialize, an_element_repeats_the_inherited_declarations_and_appends_its_tail) {
    const Document doc = read(R"(<r xmlns="urn:d" xmlns:a="urn:a1" xmlns:z="urn:z">
  <m xmlns:a="urn:a2" xmlns:b="urn:b">
    <a:x xmlns:c="urn:c" b:y="Łąka &amp; &quot;rów&quot;" c:k="1">t&lt;<b:i/></a:x> &amp; &lt;tail&gt;
  </m>
</r>)");
    const Element x = *doc.root().find(".//a:x", {{"a", "urn:a2"}});
    EXPECT_EQ(serialize_element(x),
              R"(<a:x xmlns:c="urn:c" xmlns:a="urn:a2" xmlns:b="urn:b" xmlns="urn:d" )"
              R"(xmlns:z="urn:z" b:y="Łąka &amp; &quot;rów&quot;" c:k="1">t&lt;<b:i/></a:x>)"
              " &amp; &lt;tail&gt;\n  ");
    EXPECT_EQ(serialize_element(x, false),
              R"(<a:x xmlns:c="urn:c" xmlns:a="urn:a2" xmlns:b="urn:b" xmlns="urn:d" )"
              R"(xmlns:z="urn:z" b:y="Łąka &amp; &quot;rów&quot;" c:k="1">t&lt;<b:i/></a:x>)");
    // The text parses on its own with the same names.
    const Document alone = read(serialize_element(x, false));
    EXPECT_EQ(alone.root().tag(), "{urn:a2}x");
    // b was declared on m, outside x, so this attribute keeps its name only because the
    // declaration was repeated on x.
    EXPECT_EQ(alone.root().get("{urn:b}y"), "Łąka & \"rów\"");
}

TEST(serialize, an_element_text_leaves_the_tree_unchanged) {
    const std::string xml =
        R"(<r xmlns="urn:d" xmlns:a="urn:a"><a:m xmlns:b="urn:b"><b:i a:k="1"/></a:m><n/></r>)";
    const Document doc = read(xml);
    const Element m = *doc.root().find("a:m", {{"a", "urn:a"}});
    EXPECT_EQ(serialize_element(m),
              R"(<a:m xmlns:b="urn:b" xmlns="urn:d" xmlns:a="urn:a"><b:i a:k="1"/></a:m>)");
    // The inherited declarations appear in the text only. Had the writer added them to the node, m
    // would now list urn:d and urn:a too, and the root text below would no longer equal the
    // source.
    EXPECT_EQ(m.declarations(), (NsBindings{{"b", "urn:b"}}));
    EXPECT_EQ(serialize_element(doc.root()), xml);
}

/// An element of a document, found by a path, and its expected text.
struct SerialisedCase {
    const char* note;
    const char* xml;
    // Looked up from the root without a prefix map, so the cases use wildcard steps instead of
    // prefixed names.
    const char* path;
    const char* expected;
};

// In the third case xmlns="" on m is nearer to c than urn:d on r, so it is the one written. In the
// last case the order is w from the parent, then u and v from the root as they were declared
// there.
TEST(serialize, declarations_follow_the_scope_in_every_tree_shape) {
    const SerialisedCase cases[] = {
        {"a prefix rebound below wins",
         R"(<r xmlns:p="urn:1"><p:a xmlns:p="urn:2"><p:b/></p:a></r>)", "*/*",
         R"(<p:b xmlns:p="urn:2"/>)"},
        {"a prefix rebound above the parent",
         R"(<r xmlns:p="urn:1"><p:a xmlns:p="urn:2"><p:b><p:c><q:d xmlns:q="urn:q"><q:e/></q:d></p:c></p:b></p:a></r>)",
         "*/*", R"(<p:b xmlns:p="urn:2"><p:c><q:d xmlns:q="urn:q"><q:e/></q:d></p:c></p:b>)"},
        {"an undeclared default namespace", R"(<r xmlns="urn:d"><m xmlns=""><c/></m></r>)", "*/*",
         R"(<c xmlns=""/>)"},
        {"xml attributes need no declaration",
         R"(<r xmlns:p="urn:p"><p:a xml:lang="pl" p:t="ż"/></r>)", "*",
         R"(<p:a xmlns:p="urn:p" xml:lang="pl" p:t="ż"/>)"},
        {"unused declarations of the scope are kept",
         R"(<r xmlns:u="urn:u" xmlns:v="urn:v"><m xmlns:w="urn:w"><a>x</a></m></r>)", "*/*",
         R"(<a xmlns:w="urn:w" xmlns:u="urn:u" xmlns:v="urn:v">x</a>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Document doc = read(c.xml);
        const Element element = *doc.root().find(c.path);
        EXPECT_EQ(serialize_element(element), c.expected);
        // The sources are spelled the way the writer spells them (double quotes, short empty
        // elements), so the root must come back byte for byte.
        EXPECT_EQ(serialize_element(doc.root()), c.xml);
    }
}

// The features the reader keeps are written by the library's own writer for
// trees of elements, text and comments, and by libxml2 for anything else;
// both give libxml2's bytes.
TEST(serialize, every_kind_of_node_and_escape_writes_as_libxml2_writes_it) {
    // Line breaks, tabs and carriage returns in attributes come out as character references
    // because a parser turns the literal characters into spaces there. In text a carriage return
    // needs one as well, since a literal one is read back as a line feed.
    const SerialisedCase cases[] = {
        {"escapes in attributes, text and comments",
         "<r xmlns=\"urn:d\" xmlns:p='urn:q'><p:a "
         "k=\"1&#10;2&#9;3&#13;4&quot;&lt;&gt;&amp;\xC5\xBC\">"
         "x&#13;y&gt;z&amp;\xC5\xBC<!--c &amp; d--><b/><p:c xmlns:n=\"urn:n\" n:k=\"v\"></p:c>"
         "</p:a>t&#13;&lt;</r>",
         "*",
         "<p:a xmlns=\"urn:d\" xmlns:p=\"urn:q\" "
         "k=\"1&#10;2&#9;3&#13;4&quot;&lt;&gt;&amp;\xC5\xBC\">"
         "x&#13;y&gt;z&amp;\xC5\xBC<!--c &amp; d--><b/><p:c xmlns:n=\"urn:n\" n:k=\"v\"/>"
         "</p:a>t&#13;&lt;"},
        {"CDATA (read as text) and instructions", "<r><a>x<![CDATA[<y>]]><?pi data?>z</a>\n</r>",
         "*", "<a>x&lt;y&gt;<?pi data?>z</a>\n"},
        {"an entity reference in an attribute",
         "<!DOCTYPE r [<!ENTITY e \"E\">]><r><a k=\"x&e;y\">&e;</a></r>", "*",
         "<a k=\"x&e;y\">&e;</a>"},
    };
    // The root is not compared with its source here: single quotes, CDATA and the long form of an
    // empty element are read but written differently.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Document doc = read(c.xml);
        const Element element = *doc.root().find(c.path);
        EXPECT_EQ(serialize_element(element), c.expected);
    }
    // A built tree may name any URI: one with a double quote goes in single
    // quotes, one with both quotes escapes the double ones.
    const Document doc = Document::create("{urn:d}F", {{"d", "urn:d"}});
    // The URI is undeclared, so a prefix is generated and declared on the new element itself. It
    // is out of scope at the sibling made next, which is why ns0 can be used again there.
    make_child(doc.root(), "{urn:\"q}a");
    make_child(doc.root(), "{urn:\"'q}b");
    EXPECT_EQ(serialize_element(doc.root()), "<d:F xmlns:d=\"urn:d\"><ns0:a xmlns:ns0='urn:\"q'/>"
                                             "<ns0:b xmlns:ns0=\"urn:&quot;'q\"/></d:F>");
}

TEST(serialize, a_document_with_a_document_type_serialises_its_elements_alike) {
    const Document doc = read(R"(<!DOCTYPE r><r xmlns:p="urn:p"><p:a t="ż">x</p:a></r>)");
    EXPECT_EQ(serialize_element(*doc.root().find("*")), R"(<p:a xmlns:p="urn:p" t="ż">x</p:a>)");
}

TEST(serialize, built_trees_keep_non_ascii_attribute_text) {
    const Document doc = Document::create("{urn:g}F", {{"g", "urn:g"}});
    const Element child = make_child(doc.root(), "{urn:g}n");
    child.set("{urn:g}opis", "Łąka");
    child.set("kod", "ś");
    // The prefix g is declared on the root only. The text of the child has to repeat it, while the
    // whole document below declares it once.
    EXPECT_EQ(serialize_element(child), R"(<g:n xmlns:g="urn:g" g:opis="Łąka" kod="ś"/>)");
    EXPECT_EQ(write_document(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<g:F xmlns:g=\"urn:g\">\n"
                                   "  <g:n g:opis=\"Łąka\" kod=\"ś\"/>\n"
                                   "</g:F>\n");
}

TEST(serialize, the_root_and_comments_serialise_as_written) {
    const Document doc = read("<r xmlns:p=\"urn:p\">\n  <!-- uwaga -->\n  <p:a/>\n</r>");
    EXPECT_EQ(serialize_element(doc.root()),
              "<r xmlns:p=\"urn:p\">\n  <!-- uwaga -->\n  <p:a/>\n</r>");
    // children() counts comments, so index 0 is the comment and not p:a. Its tail, the line break
    // and two spaces before p:a, is written after it, without any namespace declaration.
    EXPECT_EQ(serialize_element(doc.root().children()[0]), "<!-- uwaga -->\n  ");
}

TEST(serialize, write_document_declaration_and_indentation) {
    const Document doc = Document::create("{urn:g}FeatureCollection", {{"gml", "urn:g"}});
    const Element member = make_child(doc.root(), "{urn:g}featureMember");
    const Element feature = make_child(member, "{urn:g}Feature");
    feature.set("{urn:g}id", "F1");
    make_child(feature, "{urn:g}name").set_text("  Zażółć  ");
    const Element mixed = make_child(feature, "{urn:g}mixed");
    mixed.set_text(" a ");
    // With text before and after b, mixed is written on one line: a line break added inside it
    // would become part of its text.
    make_child(mixed, "{urn:g}b").set_tail(" c ");
    EXPECT_EQ(write_document(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<gml:FeatureCollection xmlns:gml=\"urn:g\">\n"
                                   "  <gml:featureMember>\n"
                                   "    <gml:Feature gml:id=\"F1\">\n"
                                   "      <gml:name>  Zażółć  </gml:name>\n"
                                   "      <gml:mixed> a <gml:b/> c </gml:mixed>\n"
                                   "    </gml:Feature>\n"
                                   "  </gml:featureMember>\n"
                                   "</gml:FeatureCollection>\n");
}

TEST(serialize, write_document_keeps_parsed_whitespace) {
    // The bytes are UTF-8 in spite of the declared windows-1250. Parsing goes by the bytes, so ś
    // survives, and the output declares UTF-8.
    const Document doc = read("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                              "<r>\n<a>ś</a>\n</r>");
    // The line breaks inside r are text, so no indentation is added around a; only the line feed
    // after the root is new.
    EXPECT_EQ(write_document(doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n<a>ś</a>\n</r>\n");
}

TEST(serialize, exclusive_c14n_ignores_spelling) {
    const char* reference =
        R"(<g:F xmlns:g="urn:g" xmlns:x="urn:x" b="2" a="1"><g:n/><!--k--></g:F>)";
    const struct {
        const char* note;
        const char* xml;
        const char* path;
        // The expected result of comparing with the reference, first with comments kept, then with
        // comments dropped. A missing comment gives false and true; another prefix gives false
        // twice, as prefixes belong to the canonical form.
        bool equal;
        bool equal_without_comments;
    } cases[] = {
        {"attribute order and quotes",
         R"(<g:F xmlns:g="urn:g" a='1' b="2"><g:n></g:n><!--k--></g:F>)", ".", true, true},
        {"declared on an ancestor",
         R"(<root xmlns:g="urn:g" xmlns:u="urn:unused"><g:F b="2" a="1"><g:n/><!--k--></g:F></root>)",
         "g:F", true, true},
        {"declared on the child",
         R"(<g:F xmlns:g="urn:g" b="2" a="1"><g:n xmlns:g="urn:g"/><!--k--></g:F>)", ".", true,
         true},
        {"other text", R"(<g:F xmlns:g="urn:g" b="2" a="1"><g:n>x</g:n><!--k--></g:F>)", ".", false,
         false},
        {"no comment", R"(<g:F xmlns:g="urn:g" b="2" a="1"><g:n/></g:F>)", ".", false, true},
        {"other prefix", R"(<h:F xmlns:h="urn:g" b="2" a="1"><h:n/><!--k--></h:F>)", ".", false,
         false},
    };
    const Document left = read(reference);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Document right = read(c.xml);
        const Element element = *right.root().find(c.path, {{"g", "urn:g"}});
        EXPECT_EQ(c14n_exclusive(left.root()) == c14n_exclusive(element), c.equal);
        EXPECT_EQ(c14n_exclusive(left.root(), false) == c14n_exclusive(element, false),
                  c.equal_without_comments);
    }
    // Attributes are sorted, the empty element becomes a pair of start and end tags, and the
    // declaration of x is gone since no name uses it.
    EXPECT_EQ(c14n_exclusive(left.root()),
              R"(<g:F xmlns:g="urn:g" a="1" b="2"><g:n></g:n><!--k--></g:F>)");
}

TEST(serialize, c14n_leaves_out_the_tail) {
    const Document doc = read("<r><a>x</a> tail</r>");
    EXPECT_EQ(c14n_exclusive(*doc.root().find("a")), "<a>x</a>");
}

TEST(serialize, c14n_refuses_a_relative_namespace_uri) {
    const Document doc = read(R"(<p:r xmlns:p="relative/uri"/>)");
    EXPECT_THROW(
        {
            try {
                c14n_exclusive(doc.root());
            } catch (const ValueError& error) {
                // EXPECT_THROW looks only at the type, so the message is checked here and the
                // error thrown on. Without the rethrow the outer check would see no exception and
                // fail.
                EXPECT_STREQ(error.what(), "Nie można wyznaczyć postaci kanonicznej elementu XML");
                throw;
            }
        },
        ValueError);
}

TEST(serialize, write_document_to_a_sink_gives_the_same_text_in_pieces) {
    // Large enough for several pieces, with text that the writer escapes
    // and non-ASCII attribute text.
    std::string xml = R"(<r xmlns:g="urn:g" a="żółw">)";
    // At about 40 bytes an element this makes some 1.6 MB of text.
    for (int i = 0; i < 40000; ++i) {
        xml += "<g:e n=\"" + std::to_string(i) + "\">a &amp; b &lt; c ą</g:e>";
    }
    xml += "<x/></r>";
    const Document doc = read(xml);
    std::string joined;
    std::size_t pieces = 0;
    write_document(doc, [&](std::string_view piece) {
        joined.append(piece);
        ++pieces;
    });
    EXPECT_EQ(joined, write_document(doc));
    // A single piece would pass the comparison above as well; this check shows that the text
    // really came in parts.
    EXPECT_GT(pieces, 1U);

    const Document small = read("<r><e/></r>");
    joined.clear();
    write_document(small, [&](std::string_view piece) { joined.append(piece); });
    EXPECT_EQ(joined, write_document(small));
}

TEST(serialize, write_document_to_a_failing_sink_throws_its_error) {
    const Document doc = read("<r><e>x</e></r>");
    // The sink throws at its first piece, and the error must come out of write_document() as an
    // OsError.
    EXPECT_THROW(write_document(doc, [](std::string_view) { throw OsError("dysk pełny"); }),
                 OsError);
}

/// Every element, comment and instruction of the document written by
/// serialize_element() as its general steps write it, and, for a parsed tree,
/// as libxml2 writes a copy, with and without the tail.
void expect_every_node_as_the_steps_write_it(const Document& doc, bool parsed) {
    for (const Element& node : doc.root().iter(Nodes::all)) {
        for (const bool with_tail : {true, false}) {
            SCOPED_TRACE(node.tag() + (with_tail ? " with its tail" : " alone"));
            const std::string text = serialize_element(node, with_tail);
            EXPECT_EQ(text, detail::serialize_element_in_steps(node, with_tail));
            if (parsed) {
                EXPECT_EQ(text, detail::serialize_element_by_copy(node, with_tail));
            }
        }
    }
}

TEST(serialize, the_one_walk_writes_what_the_steps_write_on_awkward_trees) {
    // No expected text is listed, as the other writers supply it. For z in the first document the
    // search outward meets xmlns="" on m, a as urn:2 on a:m and u on r, and skips r's own a and
    // default namespace. So z is written with three declarations: xmlns="", xmlns:a="urn:2" and
    // xmlns:u="urn:unused".
    const char* const documents[] = {
        // Redeclared, unused and shadowed prefixes; the default namespace
        // declared, redeclared and taken back.
        R"(<r xmlns:a="urn:1" xmlns:u="urn:unused" xmlns="urn:d"><a:m xmlns:a="urn:2">)"
        R"(<a:x a:k="v"><y/><m xmlns=""><z/></m></a:x></a:m><a:n a:k="w"/></r>)",
        R"(<p:r xmlns:p="urn:p" xmlns:q="urn:q"><p:a xmlns:q="urn:q2" xmlns:s="urn:s">)"
        R"(<q:b s:t="1"><p:c/></q:b></p:a><q:d/></p:r>)",
        // One prefix bound twice on one element's path, a prefix and the
        // default namespace bound to one URI.
        R"(<r xmlns="urn:x" xmlns:x="urn:x"><x:a><a x:k="1"/></x:a></r>)",
        // Quotes, ampersands, angle brackets, newlines, tabs and CR in
        // attributes and text; literal newlines and tabs in attributes.
        "<r><a k=\"1 &quot; 2 &apos; 3 &amp; 4 &lt; 5 &gt; 6\" l='say \"hi\"' "
        "m=\"a&#10;b&#9;c&#13;d\" n=\"line\nbreak\ttab\">x &amp; y &lt; z &gt; w&#13;v\"'"
        "\t\n</a><b>\r\n</b></r>",
        // Non-ASCII in names, attributes, text and comments.
        "<\xC5\x82:r xmlns:\xC5\x82=\"urn:z\"><\xC5\x82:\xC3\xB3 "
        "\xC5\x82:\xC4\x85=\"\xC4\x99\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC5\x9A\xC4\x87"
        "<!--\xC5\xBA--></\xC5\x82:\xC3\xB3></\xC5\x82:r>",
        // Comments, CDATA, instructions and empty elements among text.
        "<r><a>x<![CDATA[<y> & ]]]]><![CDATA[>]]>z</a><?pi some data?><b></b><c/>"
        "<!-- a - like & <comment> --><d><![CDATA[]]></d><e><!----></e></r>",
        "<r><a/><![CDATA[tail & <cdata>]]>text<b/></r>",
        // Entities declared in a document type.
        "<!DOCTYPE r [<!ENTITY e \"E\"><!ENTITY f \"<i>F</i>\">]><r><a k=\"x&e;y\">&e;&f;"
        "</a><b>&amp;&#38;</b></r>",
        // A deep path of prefixed and plain names.
        "<a:r xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><a:x><b:y><c><a:d><b:e/>t</a:d>u</c>v</b:y>"
        "</a:x></a:r>",
        // A URI with an ampersand, written as an entity.
        "<r xmlns:q=\"urn:a&amp;b\"><q:a/></r>",
        // xml:lang, xml:space and an explicit xml declaration.
        "<r xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"><a xml:lang=\"pl\" "
        "xml:space=\"preserve\"> </a></r>",
    };
    for (const char* xml : documents) {
        SCOPED_TRACE(xml);
        expect_every_node_as_the_steps_write_it(read(xml), true);
    }
}

TEST(serialize, the_one_walk_writes_what_the_steps_write_on_built_trees) {
    // Built trees may name URIs whose prefixes a copy would rebind.
    const Document doc = Document::create("{urn:d}F", {{"d", "urn:d"}, {"e", "urn:e"}});
    const Element a = make_child(doc.root(), "{urn:\"q}a");
    make_child(a, "{urn:d}b").set("{urn:e}k", "\"<&>'\n\t\r");
    make_child(a, "plain").set_text(std::string_view("t\r<&>"));
    make_child(doc.root(), "{urn:\"'q}c").set_tail(std::string_view(" & tail"));
    expect_every_node_as_the_steps_write_it(doc, false);
}

TEST(serialize, the_kept_scope_follows_each_document_and_each_scope) {
    // Features of two documents with the same prefixes bound to other URIs,
    // written in turn, and a feature declaring a prefix of its own.
    const Document first = read(R"(<r xmlns:a="urn:1" xmlns:b="urn:2"><m><a:f/></m></r>)");
    const Document second = read(R"(<r xmlns:a="urn:3" xmlns:b="urn:2"><m><a:f/></m></r>)");
    const Document third = read(R"(<r xmlns:a="urn:1"><m xmlns:b="urn:2"><a:f/></m></r>)");
    const Element f1 = *first.root().find("*/*");
    const Element f2 = *second.root().find("*/*");
    const Element f3 = *third.root().find("*/*");
    // Neighbouring calls switch documents: f1 and f2 share the prefix a but not its URI, so a
    // scope remembered from the call before would give a wrong text. The second round repeats the
    // switches after all the scopes have been seen once.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(serialize_element(f1), R"(<a:f xmlns:a="urn:1" xmlns:b="urn:2"/>)");
        EXPECT_EQ(serialize_element(f2), R"(<a:f xmlns:a="urn:3" xmlns:b="urn:2"/>)");
        // The bindings equal those of f1, but b comes first because m declares it and m is nearer
        // than r.
        EXPECT_EQ(serialize_element(f3), R"(<a:f xmlns:b="urn:2" xmlns:a="urn:1"/>)");
        EXPECT_EQ(serialize_element(first.root().children()[0]),
                  R"(<m xmlns:a="urn:1" xmlns:b="urn:2"><a:f/></m>)");
    }
    // A document freed and another read in its place.
    std::string text;
    {
        const Document gone = read(R"(<r xmlns:a="urn:gone"><a:f/></r>)");
        text = serialize_element(*gone.root().find("*"));
    }
    EXPECT_EQ(text, R"(<a:f xmlns:a="urn:gone"/>)");
    // This tree may be given the memory of the freed one, so an address alone cannot tell whether
    // a remembered scope still fits.
    const Document next = read(R"(<r xmlns:a="urn:next"><a:f/></r>)");
    EXPECT_EQ(serialize_element(*next.root().find("*")), R"(<a:f xmlns:a="urn:next"/>)");
}

TEST(serialize, the_one_walk_grows_past_its_first_buffer) {
    // Texts below, at and above the writer's first 4096 bytes and its
    // 1 MiB scratch limit, one byte apart.
    for (const std::size_t size :
         {std::size_t{4000}, std::size_t{4079}, std::size_t{4080}, std::size_t{4081},
          std::size_t{5000}, (std::size_t{1} << 20) + 1}) {
        SCOPED_TRACE(size);
        std::string body(size, 'x');
        // One x gives way to five bytes, so a size of 4000 makes 4004 bytes of source, 4000
        // characters in the tree and 4004 bytes again when written.
        body.replace(size / 2, 1, "&amp;");
        // The attribute takes the first third, 1333 bytes for a size of 4000. That ends before the
        // entity in the middle, so the reference is not cut in two.
        const Document doc = read("<r xmlns:p=\"urn:p\"><p:a k=\"" + body.substr(0, size / 3) +
                                  "\"><b>" + body + "</b><c/></p:a>tail</r>");
        const Element a = *doc.root().find("*");
        const std::string text = serialize_element(a);
        EXPECT_EQ(text, detail::serialize_element_in_steps(a, true));
        EXPECT_EQ(text, detail::serialize_element_by_copy(a, true));
        // A short text right after a long one must hold nothing left over from it.
        EXPECT_EQ(serialize_element(*doc.root().find("*/c")), "<c xmlns:p=\"urn:p\"/>");
    }
}

} // namespace
} // namespace kal::xml
