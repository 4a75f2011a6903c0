// The parser pulls its input piece by piece (from memory or straight from a
// file) and keeps short texts inside their nodes: what a document reads as,
// and what the tree does afterwards, must not show either.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

const ParserConfig kHardened{};

/// The tree as text, or the failure as "kind: message @line".
std::string outcome(const std::function<Document()>& read) {
    try {
        return write_document(read());
    } catch (const XmlSyntaxError& error) {
        return std::string("syntax: ") + error.what() + " @" + std::to_string(error.line());
    } catch (const Error& error) {
        return std::string("error: ") + error.what();
    }
}

/// A file of the temporary folder holding `content`, its name made this
/// process's own: the tests run side by side, in other checkouts too.
std::string written(const std::string& name, const std::string& content) {
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name))
            .string();
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

TEST(parse_input, a_file_reads_as_its_bytes_do) {
    // Large enough that the parser asks for it in many pieces.
    std::string big = "<r>\n";
    for (int i = 0; i < 20000; ++i) {
        big += "<a n=\"" + std::to_string(i) + "\">zażółć " + std::to_string(i) + "</a>\n";
    }
    const struct {
        const char* note;
        std::string bytes;
    } cases[] = {
        {"large", big + "</r>\n"},
        {"large, broken at the end", big + "</s>\n"},
        {"large, not UTF-8 at the end", big + "<b>\xb3\xf3</b></r>"},
        {"byte order mark", "\xEF\xBB\xBF<r>ą</r>"},
        {"other encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r>łódź</r>"},
        {"empty", ""},
        {"text after the root", "<r/>\njunk"},
        {"entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string path = written("kal_xml_parse_input_test.xml", c.bytes);
        const std::string from_file = outcome([&] { return parse_file(path, kHardened); });
        const std::string from_memory = outcome([&] { return parse(c.bytes, kHardened, path); });
        const std::string from_stream = outcome([&] {
            std::istringstream in(c.bytes);
            return parse(in, kHardened, path);
        });
        std::remove(path.c_str());
        EXPECT_EQ(from_file, from_memory);
        EXPECT_EQ(from_stream, from_memory);
    }
    // The large file's fault is reported at its own line.
    const std::string path = written("kal_xml_parse_input_test.xml", big + "</s>\n");
    EXPECT_NE(outcome([&] { return parse_file(path, kHardened); }).find("@20002"),
              std::string::npos);
    std::remove(path.c_str());
}

TEST(parse_input, a_byte_order_mark_is_read_past) {
    // A text read whole, from a file and streamed reads as the same text
    // without its mark; a fault after the mark keeps its line and column.
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* note;
        std::string text;
    } cases[] = {
        {"root alone", "<r>ą</r>"},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1\"><b/></r>\n"},
        {"broken at the second line", "<r>\n  <b></c>\n</r>"},
        {"broken at once", "<r"},
        {"nothing after the mark", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string expected = outcome([&] { return parse(c.text, kHardened, "x.xml"); });
        const std::string marked = bom + c.text;
        EXPECT_EQ(outcome([&] { return parse(marked, kHardened, "x.xml"); }), expected);
        const std::string path = written("kal_xml_parse_input_bom_test.xml", c.text);
        const std::string unmarked_file = outcome([&] { return parse_file(path, kHardened); });
        written("kal_xml_parse_input_bom_test.xml", marked);
        EXPECT_EQ(outcome([&] { return parse_file(path, kHardened); }), unmarked_file);
        std::remove(path.c_str());
    }
    // Only a mark at the very start is left out: one inside the text is text.
    EXPECT_EQ(parse("<r>" + bom + "</r>", kHardened).root().text(), bom);
    EXPECT_NE(outcome([&] { return parse(" " + bom + "<r/>", kHardened); }).rfind("syntax", 0),
              std::string::npos);
}

TEST(parse_input, short_texts_change_like_any_other) {
    // 15 bytes fit inside a text node, 16 do not.
    const std::string fits(15, 'f');
    const std::string spills(16, 's');
    Document doc = parse("<r k=\"v\">a<b>" + fits + "</b>" + spills + "<c>" + spills + "</c>" +
                             fits + "<d>x</d>t</r>",
                         kHardened);
    const Element root = doc.root();
    const Element b = *root.find("b");
    const Element c = *root.find("c");
    const Element d = *root.find("d");
    EXPECT_EQ(b.text(), fits);
    EXPECT_EQ(b.tail(), spills);
    EXPECT_EQ(c.tail(), fits);

    b.set_text(spills + "+");
    c.set_text("y");
    c.set_tail(std::nullopt);
    d.set_tail(fits + fits);
    root.set_text("z");
    root.set("k", "w");
    EXPECT_EQ(serialize_element(root), "<r k=\"w\">z<b>" + spills + "+</b>" + spills +
                                           "<c>y</c><d>x</d>" + fits + fits + "</r>");

    // Copied into another document (the source keeps it), copied alone, and
    // taken out.
    Document other = Document::create("o");
    const Element copied = append(other.root(), d);
    const Element copy = deep_copy(b);
    remove(c);
    EXPECT_EQ(serialize_element(other.root()), "<o><d>x</d>" + fits + fits + "</o>");
    EXPECT_EQ(serialize_element(copy), "<b>" + spills + "+</b>" + spills);
    const std::string left =
        "<r k=\"w\">z<b>" + spills + "+</b>" + spills + "<d>x</d>" + fits + fits + "</r>";
    EXPECT_EQ(serialize_element(root), left);
    EXPECT_EQ(c14n_exclusive(root), left);
    EXPECT_EQ(copied.text(), "x");
    EXPECT_FALSE(copied == d);
}

TEST(parse_input, a_large_tree_is_freed_and_the_memory_serves_again) {
    // Beyond the size from which a tree's small blocks are merged as it is freed.
    std::string xml = "<r>\n";
    while (xml.size() < (std::size_t{9} << 20)) {
        xml += "<a k=\"v\">x</a><b>" + std::string(40, 'y') + "</b>\n";
    }
    xml += "</r>";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::size_t count = 0;
        {
            const Document doc = parse(xml, kHardened);
            doc.root().walk([&](const Element&) {
                ++count;
                return true;
            });
        }
        EXPECT_GT(count, 300000u);
        // Small blocks are kept for reuse again afterwards.
        std::vector<std::string> texts(100000, std::string(30, 'z'));
        EXPECT_EQ(texts.back().size(), 30u);
    }
}

} // namespace
} // namespace kal::xml
