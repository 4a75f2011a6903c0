/*
 * Builds, edits and merges small XML trees, then compares mostly their serialized text, so the
 * chosen prefixes, the place of each namespace declaration and the text after an element are all
 * part of what is checked. Trees start from Document::create or from parsed text, change through
 * Element handles, and are written back by serialize_element or write_document. A handle acts on
 * the tree it came from, so an edit through a const Element shows in its document. Within one
 * document an insertion moves the node; between documents it copies, except where append_taken may
 * take over a tree that nobody else holds. Every test makes its own documents, so the tests can
 * run in any order.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

// The expected strings spell these URIs out again, so a change here must be repeated in the
// literals below.
constexpr const char* kGml = "http://www.opengis.net/gml/3.2";
constexpr const char* kXlink = "http://www.w3.org/1999/xlink";
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kEgb = "urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0";

// Joins a URI and a local name into the braced form that the tree functions take for a namespaced
// name: "urn:d" and "x" give "{urn:d}x". Neither part is checked here.
std::string clark(const char* uri, const char* local) {
    return "{" + std::string(uri) + "}" + local;
}

Document read(const std::string& xml) { return parse(xml, ParserConfig{}); }

TEST(build, create_declares_the_prefixes_in_the_given_order) {
    // The order of this list is the order expected on the root's start tag. xsi must appear there
    // too, although no element or attribute uses it.
    const Document doc =
        Document::create(clark(kGml, "FeatureCollection"),
                         {{"gml", kGml}, {"xlink", kXlink}, {"xsi", kXsi}, {"egb", kEgb}});
    const Element root = doc.root();
    root.set(clark(kGml, "id"), "FC");
    const Element member = make_child(root, clark(kGml, "featureMember"));
    const Element parcel = make_child(member, clark(kEgb, "EGB_DzialkaEwidencyjna"));
    make_child(parcel, clark(kXlink, "x"));
    make_child(parcel, "plain");
    // No binding in scope covers urn:other, so the element has to declare a generated prefix, ns0,
    // on itself rather than on the root.
    make_child(parcel, "{urn:other}y");
    EXPECT_EQ(serialize_element(root),
              "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:egb=\"urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0\" "
              "gml:id=\"FC\"><gml:featureMember><egb:EGB_DzialkaEwidencyjna><xlink:x/><plain/>"
              "<ns0:y xmlns:ns0=\"urn:other\"/></egb:EGB_DzialkaEwidencyjna></gml:featureMember>"
              "</gml:FeatureCollection>");
}

TEST(build, a_plain_child_under_a_default_namespace_undoes_it) {
    const Document doc = read(R"(<r xmlns="urn:d"/>)");
    // plain has no namespace, but written bare under xmlns="urn:d" it would read back as a urn:d
    // element. It therefore needs xmlns="", while inner is already below that reset and needs
    // nothing.
    make_child(make_child(doc.root(), "plain"), "inner");
    make_child(doc.root(), "{urn:d}named");
    EXPECT_EQ(serialize_element(doc.root()),
              R"(<r xmlns="urn:d"><plain xmlns=""><inner/></plain><named/></r>)");
    // Parsing the output again shows that both names still have no namespace, since the path is
    // looked up without any prefix map.
    EXPECT_EQ(read(serialize_element(doc.root())).root().find("plain/inner")->tag(), "inner");
}

TEST(build, create_refuses_malformed_names) {
    // One rule is broken per row: an unclosed brace, a space, a bare prefix, a prefix bound twice,
    // a prefix starting with a digit, and a default namespace on a root that has none. The last
    // would silently pull the root into urn:d when read back.
    const struct {
        const char* tag;
        NsBindings namespaces;
        const char* message;
    } cases[] = {
        {"{urn:x", {}, "Nieprawidłowa nazwa elementu: {urn:x"},
        {"a b", {}, "Nieprawidłowa nazwa elementu: a b"},
        {"p:a", {}, "Nieprawidłowa nazwa elementu: p:a"},
        {"r", {{"p", "urn:1"}, {"p", "urn:2"}}, "Nieprawidłowa deklaracja przestrzeni nazw: \"p\""},
        {"r", {{"1p", "urn:1"}}, "Nieprawidłowa deklaracja przestrzeni nazw: \"1p\""},
        {"r",
         {{"", "urn:d"}},
         "Element główny bez przestrzeni nazw nie może deklarować domyślnej przestrzeni nazw: r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_THROW(
            {
                try {
                    // The message can only be inspected inside a catch, so the error is rethrown
                    // for EXPECT_THROW to check its type. EXPECT_STREQ does not stop the test, so
                    // the rethrow happens even when the text differs.
                    Document::create(c.tag, c.namespaces);
                } catch (const ValueError& error) {
                    EXPECT_STREQ(error.what(), c.message);
                    throw;
                }
            },
            ValueError);
    }
}

TEST(build, insert_counts_comments_and_moves_the_tail_along) {
    // The children of r are a, the comment, b and m at indexes 0 to 3, and their tails are "1",
    // "2", "3" and "4". The digits show which tail travelled with which node.
    const Document doc = read("<r><a/>1<!--c-->2<b/>3<m>x</m>4</r>");
    const Element root = doc.root();
    const Element m = *root.find("m");
    insert(root, 1, m); // before the comment
    EXPECT_EQ(serialize_element(root), "<r><a/>1<m>x</m>4<!--c-->2<b/>3</r>");
    // An index past the last child puts the node at the end instead of failing.
    insert(root, 99, *root.find("a"));
    EXPECT_EQ(serialize_element(root), "<r><m>x</m>4<!--c-->2<b/>3<a/>1</r>");
    // The first argument is the anchor that stays put; the second is the node that moves.
    insert_before(*root.find("m"), *root.find("b"));
    EXPECT_EQ(serialize_element(root), "<r><b/>3<m>x</m>4<!--c-->2<a/>1</r>");
    // The moved element goes after the text "x", which belongs to m itself, and brings its tail
    // "1" inside m.
    append(*root.find("m"), *root.find("a"));
    EXPECT_EQ(serialize_element(root), "<r><b/>3<m>x<a/>1</m>4<!--c-->2</r>");
    // b is already the first child, so the node is inserted in front of itself. The tree must stay
    // as it is and the same element must come back.
    EXPECT_EQ(insert(root, 0, *root.find("b")), *root.find("b"));
    EXPECT_EQ(serialize_element(root), "<r><b/>3<m>x<a/>1</m>4<!--c-->2</r>");
}

TEST(build, replace_and_remove_keep_each_tail_with_its_element) {
    const Document doc = read("<r><a>A</a>1<b>B</b>2<c/>3</r>");
    const Element root = doc.root();
    const Element a = *root.find("a");
    // c leaves its old place and takes that of a, with its own tail "3"; the tail "1" goes away
    // with a instead of staying in r.
    const Element placed = replace(a, *root.find("c"));
    EXPECT_EQ(placed.tag(), "c");
    EXPECT_EQ(serialize_element(root), "<r><c/>3<b>B</b>2</r>");
    EXPECT_EQ(a.parent(), std::nullopt);
    // A detached element remains usable through its handle, and serialize_element writes the tail
    // unless told otherwise.
    EXPECT_EQ(serialize_element(a), "<a>A</a>1");

    const Element b = *root.find("b");
    remove(b);
    EXPECT_EQ(serialize_element(root), "<r><c/>3</r>");
    EXPECT_EQ(b.tail(), "2");
    append(root, b);
    EXPECT_EQ(serialize_element(root), "<r><c/>3<b>B</b>2</r>");

    // A root has no parent to be taken out of or replaced in, so both calls must throw.
    EXPECT_THROW(remove(root), ValueError);
    EXPECT_THROW(replace(root, b), ValueError);
}

TEST(build, a_node_cannot_go_into_itself_or_its_descendant) {
    const Document doc = read("<r><a><b/></a></r>");
    const Element a = *doc.root().find("a");
    const Element b = *a.find("b");
    // Each call would make a node its own ancestor and so close a loop in the tree. The lambdas
    // capture by reference and run while doc, a and b are still alive.
    const struct {
        const char* note;
        std::function<void()> call;
    } cases[] = {
        {"append to self", [&] { append(a, a); }},
        {"append to descendant", [&] { append(b, a); }},
        {"insert into descendant", [&] { insert(b, 0, a); }},
        {"root into a child", [&] { append(b, doc.root()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_THROW(c.call(), ValueError);
    }
    // A refused call must leave the tree untouched, so nothing may be unlinked before the check.
    EXPECT_EQ(serialize_element(doc.root()), "<r><a><b/></a></r>");
}

TEST(build, a_removed_element_keeps_the_namespaces_it_uses) {
    const Document doc = read(R"(<r xmlns:p="urn:p" xmlns:q="urn:q"><x><p:a q:k="1"/></x></r>)");
    // The path's prefix is resolved through the map passed here, so it need not match the prefix
    // used in the document.
    const Element a = *doc.root().find(".//p:a", {{"p", "urn:p"}});
    // Both declarations sit on r, which a no longer reaches once removed. It must carry p for its
    // name and q for its attribute, and drop both again when it returns under r.
    remove(a);
    EXPECT_EQ(serialize_element(a), R"(<p:a xmlns:p="urn:p" xmlns:q="urn:q" q:k="1"/>)");
    append(doc.root(), a);
    EXPECT_EQ(serialize_element(doc.root()),
              R"(<r xmlns:p="urn:p" xmlns:q="urn:q"><x/><p:a q:k="1"/></r>)");
}

TEST(build, moving_out_of_a_declaring_ancestor_redeclares) {
    const Document doc = read(R"(<r><m xmlns:p="urn:p"><p:a/></m><n/></r>)");
    // n is outside the scope of m's declaration, so p:a takes one along. m keeps its own although
    // nothing below it uses it any more.
    append(*doc.root().find("n"), *doc.root().find(".//p:a", {{"p", "urn:p"}}));
    EXPECT_EQ(serialize_element(doc.root()),
              R"(<r><m xmlns:p="urn:p"/><n><p:a xmlns:p="urn:p"/></n></r>)");
}

TEST(build, another_documents_element_is_copied) {
    const Document target = read("<t/>");
    const Document source = read(R"(<s><e k="v">x</e>tail</s>)");
    const Element e = *source.root().find("e");
    // Elements of two documents cannot share a node, so the returned handle is the one to go on
    // with: e still points into source, which keeps its element and tail.
    const Element placed = append(target.root(), e);
    EXPECT_FALSE(placed == e);
    EXPECT_EQ(serialize_element(target.root()), R"(<t><e k="v">x</e>tail</t>)");
    EXPECT_EQ(serialize_element(source.root()), R"(<s><e k="v">x</e>tail</s>)");
}

TEST(build, deep_copy_keeps_the_bindings_in_scope) {
    const Document doc = read(R"(<r xmlns:gml="urn:g" xmlns:egb="urn:e" xmlns:u="urn:unused">
<egb:D gml:id="d1"><egb:n>1</egb:n></egb:D>
</r>)");
    // Only bindings the subtree uses come along: egb for the names and gml for the attribute, but
    // not u.
    const Element copy = deep_copy(*doc.root().find("egb:D", {{"egb", "urn:e"}}));
    EXPECT_EQ(copy.parent(), std::nullopt);
    EXPECT_EQ(copy.nsmap(), (NsMap{{"egb", "urn:e"}, {"gml", "urn:g"}}));
    // The tail is the line break between the closing tag of egb:D and that of r. Passing false
    // below leaves it out of the text.
    EXPECT_EQ(copy.tail(), "\n");
    EXPECT_EQ(serialize_element(copy, false),
              R"(<egb:D xmlns:egb="urn:e" xmlns:gml="urn:g" gml:id="d1"><egb:n>1</egb:n></egb:D>)");
    // The source's egb:D has no text before its first child, so an empty result there shows that
    // the edit reached the copy alone.
    copy.set_text("changed");
    EXPECT_EQ(doc.root().findtext("egb:D", {{"egb", "urn:e"}}), "");
}

TEST(build, reconcile_after_import_uses_the_targets_prefixes) {
    const std::string target_xml =
        R"(<gml:FeatureCollection xmlns:gml="urn:g" xmlns:egb="urn:e" xmlns="urn:d">)"
        R"(<gml:featureMember/></gml:FeatureCollection>)";
    // The prefix-rebound row is the subtle one: k and the target's gml both mean urn:g, but m
    // binds gml to urn:other. Inside m, k:c could not be written as gml:c, so the declaration of k
    // stays, and k:D keeps its prefix with it.
    const struct {
        const char* note;
        const char* stored;
        // An unprefixed attribute has no namespace, so the target's default can never stand in for
        // q on q:k. That one attribute keeps q declared, and the elements stay q:D and q:c;
        // without it they become plain D and c.
        const char* member;
    } cases[] = {
        {"same prefixes: redundant declarations dropped",
         R"(<egb:D xmlns:egb="urn:e" xmlns:gml="urn:g" xmlns:x="urn:x" gml:id="d1"><gml:name>n</gml:name><x:y/></egb:D>)",
         R"(<gml:featureMember><egb:D xmlns:x="urn:x" gml:id="d1"><gml:name>n</gml:name><x:y/></egb:D></gml:featureMember>)"},
        {"other prefixes take the target's",
         R"(<e:D xmlns:e="urn:e" xmlns:g="urn:g" g:id="d1"><g:name>n</g:name></e:D>)",
         R"(<gml:featureMember><egb:D gml:id="d1"><gml:name>n</gml:name></egb:D></gml:featureMember>)"},
        {"a nested redundant declaration is dropped too",
         R"(<egb:D xmlns:egb="urn:e"><w><g2:pos xmlns:g2="urn:g">1 2</g2:pos></w></egb:D>)",
         R"(<gml:featureMember><egb:D><w xmlns=""><gml:pos>1 2</gml:pos></w></egb:D></gml:featureMember>)"},
        {"unused redundant declaration is dropped", R"(<x:D xmlns:x="urn:x" xmlns:egb="urn:e"/>)",
         R"(<gml:featureMember><x:D xmlns:x="urn:x"/></gml:featureMember>)"},
        {"the target default serves elements but not attributes",
         R"(<q:D xmlns:q="urn:d" q:k="1"><q:c/></q:D>)",
         R"(<gml:featureMember><q:D xmlns:q="urn:d" q:k="1"><q:c/></q:D></gml:featureMember>)"},
        {"the target default serves elements", R"(<q:D xmlns:q="urn:d"><q:c/></q:D>)",
         R"(<gml:featureMember><D><c/></D></gml:featureMember>)"},
        {"a prefix rebound on the way keeps the declaration",
         R"(<k:D xmlns:k="urn:g"><m xmlns:gml="urn:other"><k:c/></m></k:D>)",
         R"(<gml:featureMember><k:D xmlns:k="urn:g"><m xmlns:gml="urn:other" xmlns=""><k:c/></m></k:D></gml:featureMember>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Document target = read(target_xml);
        const Element member = target.root().element_children()[0];
        const Document stored = read(c.stored);
        import_copy(member, stored.root());
        const std::string written = serialize_element(target.root());
        const std::string head =
            R"(<gml:FeatureCollection xmlns:gml="urn:g" xmlns:egb="urn:e" xmlns="urn:d">)";
        // The import must not add or change declarations on the target's root. This has to be
        // fatal: if the text were shorter than head, the substr below would throw.
        ASSERT_EQ(written.substr(0, head.size()), head);
        EXPECT_EQ(written.substr(head.size()), std::string(c.member) + "</gml:FeatureCollection>");
        // The written text reads back with the same names.
        const Document reread = read(written);
        EXPECT_EQ(reread.root().iter().size(), target.root().iter().size());
        for (std::size_t i = 0; i < reread.root().iter().size(); ++i) {
            EXPECT_EQ(reread.root().iter()[i].tag(), target.root().iter()[i].tag());
        }
    }
}

// A member as the export makes it: a built document whose root wraps a copy
// of a parsed feature.
Element built_member(const std::string& feature_xml) {
    // The Document is a temporary that ends with this statement, so the returned Element has to
    // keep the tree alive by itself. After the return no other handle to it remains, which
    // append_taken depends on.
    const Element member = Document::create(clark(kGml, "featureMember"), {{"gml", kGml}}).root();
    const Document feature = read(feature_xml);
    append(member, feature.root());
    return member;
}

TEST(build, a_taken_member_lands_as_a_copied_one) {
    const std::string target_xml =
        R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="urn:e" )"
        R"(xmlns:p="urn:other" xmlns="urn:d"><gml:boundedBy/></gml:FeatureCollection>)";
    // Together the rows cover shared and differing prefixes, an attribute, a comment and a
    // processing instruction, a prefix the target binds to another URI, and a default namespace
    // undone below.
    const char* features[] = {
        R"(<egb:D xmlns:egb="urn:e" xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="d1"><gml:name>n</gml:name>t</egb:D>)",
        R"(<e:D xmlns:e="urn:e" xmlns:x="urn:x"><x:y x:a="1"><w>2</w></x:y><!--c--><?pi d?></e:D>)",
        // The prefix the target binds elsewhere, and one rebound inside.
        R"(<p:D xmlns:p="urn:p"><p:q xmlns:p="urn:q" p:a="v"/></p:D>)",
        R"(<D xmlns="urn:e"><n xmlns="">1</n></D>)",
        // Bound to the document's own record: copied, the same text all the same.
        R"(<egb:D xmlns:egb="urn:e" xml:lang="pl">x</egb:D>)",
    };
    for (const char* feature : features) {
        SCOPED_TRACE(feature);
        const Document copied = read(target_xml);
        // The copying path supplies the expected result, so no output has to be spelled out per
        // feature.
        append(copied.root(), built_member(feature));
        const Document taken = read(target_xml);
        // The member is passed straight from the call. Storing it in a variable first would leave
        // a second holder, and it would be copied instead of taken.
        const Element placed = append_taken(taken.root(), built_member(feature));
        EXPECT_EQ(write_document(taken), write_document(copied));
        EXPECT_EQ(serialize_element(placed),
                  serialize_element(*copied.root().element_children().rbegin()));
        // The moved tree is the target's own: editing it shows there.
        placed.set("k", "v");
        // The match also needs k to follow the name directly, so the member cannot have kept its
        // own gml declaration, which the target's root already supplies.
        EXPECT_NE(write_document(taken).find(R"(featureMember k="v")"), std::string::npos);
    }
}

TEST(build, a_member_still_held_elsewhere_is_copied) {
    const Document target = read("<t/>");
    // This named handle outlives the call below, so taking the nodes would change a tree the
    // caller can still see.
    const Element member = built_member(R"(<e:D xmlns:e="urn:e">x</e:D>)");
    const Element placed = append_taken(target.root(), member);
    EXPECT_FALSE(placed == member);
    EXPECT_EQ(
        serialize_element(member),
        R"(<gml:featureMember xmlns:gml="http://www.opengis.net/gml/3.2"><e:D xmlns:e="urn:e">x</e:D></gml:featureMember>)");
    // t binds nothing, so the copy has to bring along both the gml and the e declarations.
    EXPECT_EQ(
        serialize_element(target.root()),
        R"(<t><gml:featureMember xmlns:gml="http://www.opengis.net/gml/3.2"><e:D xmlns:e="urn:e">x</e:D></gml:featureMember></t>)");
    // An element below a root, or of a parsed document, is copied too.
    const Document parsed = read(R"(<s><e>1</e></s>)");
    append_taken(target.root(), parsed.root());
    EXPECT_EQ(serialize_element(parsed.root()), "<s><e>1</e></s>");
}

TEST(build, a_dropped_declaration_frees_its_prefix_for_the_next_one) {
    // q is rebound on the copy to urn:a, which the target names a: once that
    // declaration goes, q reaches the target's urn:b, so p's declaration goes too.
    const Document target = read(R"(<t xmlns:a="urn:a" xmlns:q="urn:b"/>)");
    const Document source = read(R"(<q:e xmlns:q="urn:a" xmlns:p="urn:b"><p:f p:k="1"/></q:e>)");
    // The order matters: while q still means urn:a on the copied root, it hides the target's q
    // from p:f. The attribute p:k can follow to q as well, because q is a real prefix and not a
    // default namespace.
    append(target.root(), source.root());
    EXPECT_EQ(serialize_element(target.root()),
              R"(<t xmlns:a="urn:a" xmlns:q="urn:b"><a:e><q:f q:k="1"/></a:e></t>)");
}

} // namespace
} // namespace kal::xml
