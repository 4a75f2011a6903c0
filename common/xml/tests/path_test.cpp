/*
 * Runs paths through findall(), find() and findtext() on small documents parsed in each test and
 * checks what comes back, mainly through the id attributes of the matched elements. Several tests
 * share one fixture text and one prefix map, both constant, so no test depends on another having
 * run. Where find() and findall() are given the same path, the first is held to the front of the
 * second, so a change to either search has to keep them in step. Refused paths are checked by
 * exception type and by the exact message.
 */
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

// The shape and the whitespace both carry meaning for the tests: an a sits inside an a,
// startObiekt sits inside startObiekt, and the line break with four spaces before b1 is the text
// findtext("a") expects. The XML comment among the children of r is no element, so "*" lists five
// children.
constexpr const char* kFixture = R"(<r xmlns:ot="urn:ot" xmlns:g="urn:g">
  <a id="a1">
    <b id="b1"/>
    <a id="a2"><b id="b2"/><c><b id="b3"/></c></a>
  </a>
  <ot:x id="x1"><ot:startObiekt id="s1"><ot:startObiekt id="s2">deep</ot:startObiekt></ot:startObiekt></ot:x>
  <ot:startObiekt id="s3">late</ot:startObiekt>
  <g:y id="y1"/>
  <!-- a -->
  <b id="b4">t</b>
</r>)";

// The document binds urn:g to the prefix g, while this map calls it gml. "gml:y" still has to find
// y1, which shows that names are matched by URI and not by the prefix written in the document.
const NsMap kPrefixes{{"ot", "urn:ot"}, {"gml", "urn:g"}};

// Keeps the order and any repeats of the matches, so comparing with a plain list of ids also
// catches a wrong order or an element given twice. A match without an id shows up as "?" instead
// of failing here.
std::vector<std::string> ids(const std::vector<Element>& elements) {
    std::vector<std::string> result;
    for (const Element& element : elements) {
        result.push_back(element.get("id").value_or("?"));
    }
    return result;
}

TEST(path, steps_and_axes) {
    const Document doc = parse(kFixture, ParserConfig{});
    const Element root = doc.root();
    // Example: ".//a/b" takes the direct b children of a1 and a2, giving b1 and b2, but not b3,
    // whose parent is c. ".//a//b" reaches b2 and b3 from both a1 and a2, yet lists them once.
    const struct {
        const char* path;
        std::vector<std::string> ids;
    } cases[] = {
        {"a", {"a1"}},
        {"./a", {"a1"}},
        {"./a/b", {"b1"}},
        {"a/a/b", {"b2"}},
        {".//a", {"a1", "a2"}},
        {".//b", {"b1", "b2", "b3", "b4"}},
        {".//a//b", {"b1", "b2", "b3"}},
        {".//a/b", {"b1", "b2"}},
        {"a//c/b", {"b3"}},
        {".//ot:startObiekt", {"s1", "s2", "s3"}},
        {"ot:startObiekt", {"s3"}},
        {"./ot:x/ot:startObiekt", {"s1"}},
        {".//{urn:ot}startObiekt", {"s1", "s2", "s3"}},
        {".//{urn:ot}*", {"x1", "s1", "s2", "s3"}},
        {"gml:y", {"y1"}},
        {"*", {"a1", "x1", "s3", "y1", "b4"}},
        {"./*/b", {"b1"}},
        {"nothing", {}},
        {".//ot:nothing", {}},
        {"ot:x/b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ids(root.findall(c.path, kPrefixes)), c.ids);
        const auto first = root.find(c.path, kPrefixes);
        EXPECT_EQ(first.has_value(), !c.ids.empty());
        // An empty optional was already checked against the expected list above, so a path without
        // matches ends here and front() is not called on an empty list.
        if (first) {
            EXPECT_EQ(first->get("id"), c.ids.front());
        }
    }
}

/// find() of each path gives the first element of findall(), or none with it.
void expect_find_gives_first_of_findall(const Element& root,
                                        std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const auto all = root.findall(path, kPrefixes);
        const auto first = root.find(path, kPrefixes);
        // ASSERT, not EXPECT: it returns before front() could be called on an empty vector. It
        // leaves only this helper, so the remaining paths are skipped while the calling test goes
        // on.
        ASSERT_EQ(first.has_value(), !all.empty());
        if (first) {
            EXPECT_EQ(first->get("id"), all.front().get("id"));
        }
    }
}

TEST(path, find_gives_the_first_match_of_findall_in_document_order) {
    const Document doc = parse(kFixture, ParserConfig{});
    const Element root = doc.root();
    // Nested contexts (a inside a) are where a first-match shortcut could
    // pick a later element.
    expect_find_gives_first_of_findall(root, {".//b", ".//a/b", ".//a//b", "./a/a/b", ".//c/b",
                                              ".//ot:startObiekt", "./ot:x//ot:startObiekt",
                                              ".//a/*", "./nothing", ".//a/c/b"});
}

TEST(path, find_of_several_steps_agrees_with_findall_where_contexts_nest) {
    // A nested context whose match comes before a later match of the outer
    // one, the same name on several levels, and child steps under a
    // descendant step.
    const Document doc = parse(R"(<r xmlns:ot="urn:ot">
  <a id="a1"><a id="a2"><b id="b2"/><c id="c1"><b id="b3"/></c></a><b id="b1"/><c id="c2"/></a>
  <ot:x id="x1"><ot:x id="x2"><ot:y id="y1"/></ot:x><ot:y id="y2"/></ot:x>
  <c id="c3"><a id="a3"><b id="b4"/></a></c>
</r>)",
                               ParserConfig{});
    // In ".//a/b" the outer a1 has b1 as its own child, while b2, under the nested a2, stands
    // earlier in the text. Both are plausible first matches, so find() and findall() must settle
    // on the same one.
    const Element root = doc.root();
    expect_find_gives_first_of_findall(
        root, {".//a/b", ".//a//b", ".//a/c/b", ".//a/c", "a/a/b", "a/b", "./a/*", ".//ot:x/ot:y",
               "ot:x/ot:y", "ot:x//ot:y", ".//ot:x//ot:x/ot:y", ".//c/a/b", ".//c//b", "c/a//b",
               ".//a/a/a", ".//b/b", "a//c//b"});
}

TEST(path, dot_is_the_element_itself) {
    const Document doc = parse(kFixture, ParserConfig{});
    const Element a = *doc.root().find("a");
    EXPECT_EQ(*a.find("."), a);
    // The search starts from a and not from the root, so b4, a child of r, is left out.
    EXPECT_EQ(ids(a.findall(".//b")), (std::vector<std::string>{"b1", "b2", "b3"}));
}

TEST(path, the_default_prefix_entry_applies_to_bare_names) {
    const Document doc =
        parse(R"(<r xmlns="urn:d"><a/><x:a xmlns:x="urn:x"/></r>)", ParserConfig{});
    // The document's own default namespace does not carry over to the path: a bare name means no
    // namespace, and both children are in one (urn:d and urn:x).
    EXPECT_TRUE(doc.root().findall("a").empty());
    // The empty prefix supplies the namespace for bare names. Only the child in urn:d counts; the
    // one in urn:x has the same local name but is no match.
    EXPECT_EQ(doc.root().findall("a", {{"", "urn:d"}}).size(), 1u);
    EXPECT_EQ(doc.root().findall("{urn:d}a").size(), 1u);
}

TEST(path, a_repeated_path_follows_the_prefix_map_of_each_call) {
    const Document doc = parse(kFixture, ParserConfig{});
    const Element root = doc.root();
    EXPECT_EQ(ids(root.findall("p:y", {{"p", "urn:g"}})), (std::vector<std::string>{"y1"}));
    // Same path text, other binding: y is in urn:g, so nothing matches. A parsed path remembered
    // by its text alone would wrongly give y1 again.
    EXPECT_TRUE(root.findall("p:y", {{"p", "urn:ot"}}).empty());
    // The same map object, changed between two calls.
    NsMap prefixes{{"p", "urn:ot"}};
    EXPECT_EQ(root.find("p:x", prefixes)->get("id"), "x1");
    prefixes["p"] = "urn:g";
    EXPECT_FALSE(root.find("p:x", prefixes));
    EXPECT_EQ(root.find("p:y", prefixes)->get("id"), "y1");
    prefixes.erase("p");
    // A prefix missing from the map is an error, not an empty result, even though the same path
    // matched one call earlier.
    EXPECT_THROW(root.find("p:y", prefixes), SyntaxError);
    // A default entry added to a map changes what bare names mean.
    EXPECT_EQ(root.find("b", prefixes)->get("id"), "b4");
    prefixes[""] = "urn:g";
    // b4 is in no namespace, so once bare names mean urn:g it no longer matches.
    EXPECT_FALSE(root.find("b", prefixes));
    // Entries the path does not use change nothing; its own entry leaving does.
    prefixes["q"] = "urn:q";
    EXPECT_FALSE(root.find("b", prefixes));
    prefixes.erase("");
    EXPECT_EQ(root.find("b", prefixes)->get("id"), "b4");
}

TEST(path, findtext) {
    const Document doc = parse(kFixture, ParserConfig{});
    const Element root = doc.root();
    EXPECT_EQ(root.findtext("b", kPrefixes), "t");
    // Only the text before the first child is given, here the line break and indentation in front
    // of b1.
    EXPECT_EQ(root.findtext("a", kPrefixes), "\n    ");
    // The first match, b1, exists but holds no text, which gives an empty string. No match at all
    // gives nullopt, as the last check shows, so callers can tell the two apart.
    EXPECT_EQ(root.findtext(".//a/b", kPrefixes), "");
    EXPECT_EQ(root.findtext(".//ot:startObiekt/ot:startObiekt", kPrefixes), "deep");
    EXPECT_EQ(root.findtext("missing", kPrefixes), std::nullopt);
}

TEST(path, unsupported_forms_are_refused) {
    const Document doc = parse(kFixture, ParserConfig{});
    const Element root = doc.root();
    const char* refused[] = {"",   "/r",   "//a",  "a/",  "a//",     "a[1]",   "@id",
                             "..", "a/..", ".//.", "a/.", "{urn:ot", "text()", ".///a"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        // The inner catch checks the message, then rethrows so that EXPECT_THROW still sees the
        // exception and its type. Without the rethrow the check would report that nothing was
        // thrown; a path that is accepted fails the same way.
        EXPECT_THROW(
            {
                try {
                    root.findall(path, kPrefixes);
                } catch (const SyntaxError& error) {
                    EXPECT_EQ(std::string(error.what()),
                              "Nieobsługiwana ścieżka XML: \"" + std::string(path) + "\"");
                    throw;
                }
            },
            SyntaxError);
    }
    EXPECT_THROW(
        {
            try {
                // The form of this path is supported, but egb is not in kPrefixes. The message
                // therefore names the prefix alone and not the whole path.
                root.find(".//egb:x", kPrefixes);
            } catch (const SyntaxError& error) {
                EXPECT_STREQ(error.what(),
                             "Nieznany prefiks przestrzeni nazw w ścieżce XML: \"egb\"");
                throw;
            }
        },
        SyntaxError);
}

} // namespace
} // namespace kal::xml
