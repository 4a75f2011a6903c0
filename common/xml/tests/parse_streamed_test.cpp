/*
 * Tests reading a document one child of the root at a time: parse_streamed calls a StreamHandler
 * first with the root, then with each element child and the stretch of text it came from. The
 * results are held against a whole parse of the same text, so children, lines and error messages
 * must agree, and against outline_document, which finds the same cuts. Recorder copies what it is
 * given during the call, since by default a child leaves the tree afterwards. Keeper instead
 * chooses which children stay, and the tests read them through the root once the parse is over.
 */
#include <functional>
#include <ios>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

const ParserConfig kHardened{};

/// Records what the stream hands over: the root's tag and, per child, its
/// text as one-element serialisation and its start-tag line.
class Recorder : public StreamHandler {
public:
    std::string root_tag;
    // Counted inside root(), which is called before the first child is read, so 0 is expected.
    std::size_t root_children_seen = 0;
    std::vector<std::string> texts;
    std::vector<long> lines;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t start_tag_end = 0;
    std::string end_tag;
    // Optional; it runs last in child(), so what was recorded for a child stays even when this
    // throws.
    std::function<void(const Element&)> on_child;

    void root(const Element& root, std::size_t start_tag_end_,
              const std::string& end_tag_) override {
        root_tag = root.tag();
        root_children_seen = root.children().size();
        start_tag_end = start_tag_end_;
        end_tag = end_tag_;
    }
    void child(const Element& child, std::size_t begin, std::size_t end) override {
        spans.emplace_back(begin, end);
        // Nothing handed over before stays in the tree.
        EXPECT_EQ(child.parent()->element_children().size(), 1u);
        texts.push_back(serialize_element(child, false));
        lines.push_back(child.line());
        if (on_child) {
            on_child(child);
        }
    }
};

constexpr const char* kDocument = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                                  "<r:root xmlns:r=\"urn:r\" xmlns:a=\"urn:a\" id=\"R\">\n"
                                  "  <r:m><a:f k=\"1\">żółw</a:f>\n  </r:m>\n"
                                  "  <!-- uwaga -->\n"
                                  "  <a:g/>tail\n"
                                  "  <r:m xmlns:b=\"urn:b\"><b:h/></r:m>\n"
                                  "</r:root>\n";

TEST(parse_streamed, children_come_in_order_with_what_a_whole_tree_gives_them) {
    const Document whole = parse(kDocument, kHardened);
    std::vector<std::string> expected;
    for (const auto& child : whole.root().element_children()) {
        expected.push_back(serialize_element(child, false));
    }
    Recorder recorder;
    parse_streamed(kDocument, kHardened, recorder);
    EXPECT_EQ(recorder.root_tag, "{urn:r}root");
    EXPECT_EQ(recorder.root_children_seen, 0u);
    EXPECT_EQ(recorder.texts, expected);
    ASSERT_EQ(recorder.texts.size(), 3u);
    EXPECT_NE(recorder.texts[0].find("żółw"), std::string::npos);
    // The prefix is declared on the root but used inside the first child, so the child written by
    // itself has to carry the declaration.
    EXPECT_NE(recorder.texts[0].find("xmlns:a=\"urn:a\""), std::string::npos);
    EXPECT_EQ(recorder.lines, (std::vector<long>{3, 6, 7}));
}

TEST(parse_streamed, each_child_knows_its_stretch_of_the_text) {
    const std::string text = kDocument;
    Recorder recorder;
    parse_streamed(text, kHardened, recorder);
    EXPECT_EQ(text.substr(0, recorder.start_tag_end).substr(text.find("<r:root")),
              "<r:root xmlns:r=\"urn:r\" xmlns:a=\"urn:a\" id=\"R\">");
    EXPECT_EQ(recorder.end_tag, "</r:root>");
    ASSERT_EQ(recorder.spans.size(), 3u);
    EXPECT_EQ(recorder.spans[0].first, recorder.start_tag_end);
    EXPECT_EQ(
        text.substr(recorder.spans[0].first, recorder.spans[0].second - recorder.spans[0].first),
        "\n  <r:m><a:f k=\"1\">żółw</a:f>\n  </r:m>");
    EXPECT_EQ(
        text.substr(recorder.spans[1].first, recorder.spans[1].second - recorder.spans[1].first),
        "\n  <!-- uwaga -->\n  <a:g/>");
    // Stretches adjoin, so what stands between two children belongs to the later one: the comment
    // to the second, the loose text after the second to the third. What follows the last child
    // belongs to no stretch.
    EXPECT_EQ(recorder.spans[2].first, recorder.spans[1].second);
    EXPECT_TRUE(text.substr(0, recorder.spans[2].second).ends_with("<b:h/></r:m>"));

    // The outline cuts the text at the same places without building a tree.
    const DocumentOutline outline = outline_document(text, kHardened);
    EXPECT_EQ(outline.header_size, recorder.start_tag_end);
    EXPECT_EQ(outline.footer, "</r:root>");
    ASSERT_EQ(outline.child_ends.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(outline.child_ends[i], recorder.spans[i].second);
    }

    // A stretch between two cuts, read with the header and the footer, is a
    // document of those children; numbering its first byte so that the
    // stretch starts on its own line (4, after the header's one line break)
    // keeps the children's lines.
    const std::string_view whole(text);
    const StreamInput stretch{
        {whole.substr(0, outline.header_size),
         whole.substr(outline.child_ends[0], outline.child_ends[2] - outline.child_ends[0]),
         outline.footer},
        3};
    Recorder part;
    parse_streamed(stretch, kHardened, part);
    ASSERT_EQ(part.texts.size(), 2u);
    EXPECT_EQ(part.texts[0], recorder.texts[1]);
    EXPECT_EQ(part.texts[1], recorder.texts[2]);
    EXPECT_EQ(part.lines, (std::vector<long>{6, 7}));
}

TEST(parse_streamed, lines_stay_exact_past_65535) {
    std::string xml = "<r>\n";
    for (int line = 2; line < 70000; ++line) {
        xml += "<x/>\n";
    }
    xml += "<a>\n  <b/>\n</a>\n</r>\n";
    Recorder recorder;
    long inner = 0;
    // The inner line is read during the call, because the child is freed once its call is over.
    recorder.on_child = [&](const Element& child) {
        if (child.tag() == "a") {
            inner = child.find("b")->line();
        }
    };
    parse_streamed(xml, kHardened, recorder);
    ASSERT_EQ(recorder.lines.size(), 69999u);
    EXPECT_EQ(recorder.lines[65533], 65535);
    EXPECT_EQ(recorder.lines[65534], 65536);
    EXPECT_EQ(recorder.lines.back(), 70000);
    EXPECT_EQ(inner, 70001);
}

TEST(parse_streamed, malformed_input_fails_as_the_whole_parse_does) {
    const char* const cases[] = {
        "<r><a/><b></r>",
        "<r><a/>",
        "",
        "<r><a>&xxe;</a></r>",
        // libxml2 quotes what it gathered of the comment: the outline, which
        // builds nothing, must gather it too.
        "<r><a/><!--Utworzono w: Łódź <a/>",
        "<r><?pi Utworzono Łódź <a/>",
        "<r>tekst Łódź &amp <a/></r>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        std::string whole_message;
        try {
            (void)parse(text, kHardened);
        } catch (const XmlSyntaxError& error) {
            whole_message = error.what();
        }
        // An empty message would mean that the whole parse accepted the text, which leaves nothing
        // to compare the other readers with.
        ASSERT_FALSE(whole_message.empty());
        try {
            (void)outline_document(text, kHardened);
            ADD_FAILURE() << "no error from the outline";
        } catch (const XmlSyntaxError& error) {
            EXPECT_EQ(std::string(error.what()), whole_message);
        }
        Recorder recorder;
        try {
            parse_streamed(text, kHardened, recorder);
            ADD_FAILURE() << "no error";
        } catch (const XmlSyntaxError& error) {
            EXPECT_EQ(std::string(error.what()), whole_message);
        }
    }
}

TEST(parse_streamed, an_unfinished_child_is_handed_over_when_recovering) {
    ParserConfig config;
    config.recover = true;
    Recorder recorder;
    // Neither b nor the root is closed. The child still open when the input ends is handed over
    // like a finished one, with what was read of it.
    parse_streamed("<r><a/><b><c/>", config, recorder);
    ASSERT_EQ(recorder.texts.size(), 2u);
    EXPECT_EQ(recorder.texts[0], "<a/>");
    EXPECT_EQ(recorder.texts[1], "<b><c/></b>");
}

TEST(parse_streamed, a_failing_handler_stops_the_parse_with_its_own_error) {
    Recorder recorder;
    recorder.on_child = [](const Element&) { throw ValueError("stop"); };
    // The inner try checks the text and throws again, so that EXPECT_THROW can check the type.
    EXPECT_THROW(
        {
            try {
                parse_streamed("<r><a/><b/><c/></r>", kHardened, recorder);
            } catch (const ValueError& error) {
                EXPECT_STREQ(error.what(), "stop");
                throw;
            }
        },
        ValueError);
    // Recorder stores the text before it calls the hook, so the first child is counted; the other
    // two must not arrive.
    EXPECT_EQ(recorder.texts.size(), 1u);
}

using Fate = StreamHandler::ChildFate;

/// Decides each child's fate from a list (children past it are freed), holds
/// the root to read it after the parse, and notes each child's stretch and
/// how many element children the root holds while it is read.
class Keeper : public StreamHandler {
public:
    explicit Keeper(std::vector<Fate> fates) : m_fates(std::move(fates)) {}
    std::optional<Element> root_handle;
    std::size_t start_tag_end = 0;
    std::string end_tag;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::size_t> in_tree;

    void root(const Element& root, std::size_t start_tag_end_,
              const std::string& end_tag_) override {
        root_handle = root;
        start_tag_end = start_tag_end_;
        end_tag = end_tag_;
    }
    void child(const Element& child, std::size_t begin, std::size_t end) override {
        spans.emplace_back(begin, end);
        in_tree.push_back(child.parent()->element_children().size());
    }
    // Relies on being asked after child() for the same child: spans then already holds it, and its
    // fate is at spans.size() - 1. With two fates, the third child gives 3 > 2 and is freed.
    Fate child_fate() override {
        return spans.size() <= m_fates.size() ? m_fates[spans.size() - 1] : Fate::freed;
    }

private:
    std::vector<Fate> m_fates;
};

TEST(parse_streamed, kept_children_stay_under_the_root_as_their_stretches_parse) {
    const std::string text = kDocument;
    // in_tree counts the child being read plus those kept so far. In the first case the second
    // child is read beside the first and then freed, so the third again finds one neighbour: 1, 2,
    // 2. freed_with_kept also removes the children kept earlier, so in the fifth case the third
    // child is read alone, 1, 2, 1, and is all that stays.
    const struct {
        std::vector<Fate> fates;
        /// The children the root holds at the end, by position in the input.
        std::vector<std::size_t> kept;
        /// The element children under the root while each child is read.
        std::vector<std::size_t> in_tree;
    } cases[] = {
        {{Fate::kept, Fate::freed, Fate::kept}, {0, 2}, {1, 2, 2}},
        {{Fate::freed, Fate::kept, Fate::freed}, {1}, {1, 1, 2}},
        {{Fate::kept, Fate::kept, Fate::kept}, {0, 1, 2}, {1, 2, 3}},
        {{Fate::freed, Fate::freed, Fate::kept}, {2}, {1, 1, 1}},
        {{Fate::kept, Fate::freed_with_kept, Fate::kept}, {2}, {1, 2, 1}},
        {{Fate::kept, Fate::kept, Fate::freed_with_kept}, {}, {1, 2, 3}},
    };
    const Document whole = parse(text, kHardened);
    const std::vector<Element> children = whole.root().element_children();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.kept));
        Keeper keeper(c.fates);
        parse_streamed(text, kHardened, keeper);
        ASSERT_TRUE(keeper.root_handle);
        EXPECT_EQ(keeper.in_tree, c.in_tree);
        const std::vector<Element> kept = keeper.root_handle->element_children();
        ASSERT_EQ(kept.size(), c.kept.size());
        if (c.kept.empty()) {
            continue;
        }
        // The root's tags around the kept children's stretches, parsed.
        std::string cut = text.substr(0, keeper.start_tag_end);
        // A stretch brings along the text before its child, so the comparison covers what lies
        // between children too. In the first case the loose text stays with the third child,
        // although the second, which it followed, is gone.
        for (const std::size_t i : c.kept) {
            cut +=
                text.substr(keeper.spans[i].first, keeper.spans[i].second - keeper.spans[i].first);
        }
        cut += keeper.end_tag;
        EXPECT_EQ(c14n_exclusive(*keeper.root_handle),
                  c14n_exclusive(parse(cut, kHardened).root()));
        for (std::size_t k = 0; k < kept.size(); ++k) {
            EXPECT_EQ(kept[k].line(), children[c.kept[k]].line());
        }
    }
}

TEST(parse_streamed, kept_children_keep_their_lines_past_65535) {
    std::string xml = "<r>\n";
    for (int line = 2; line < 70000; ++line) {
        xml += "<x/>\n";
    }
    xml += "<a>\n  <b/>\n</a>\n</r>\n";
    // The children on lines 65535, 65536 and 70000 (with its child on 70001).
    std::vector<Fate> fates(69999, Fate::freed);
    fates[65533] = Fate::kept;
    fates[65534] = Fate::kept;
    fates[69998] = Fate::kept;
    Keeper keeper(fates);
    parse_streamed(xml, kHardened, keeper);
    const std::vector<Element> kept = keeper.root_handle->element_children();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].line(), 65535);
    EXPECT_EQ(kept[1].line(), 65536);
    EXPECT_EQ(kept[2].line(), 70000);
    EXPECT_EQ(kept[2].find("b")->line(), 70001);
}

TEST(parse_streamed, an_unfinished_child_after_kept_ones_is_handed_over_when_recovering) {
    ParserConfig config;
    config.recover = true;
    Keeper keeper({Fate::kept, Fate::freed, Fate::kept});
    // The fate list is consulted for the unfinished child as well: x is second and freed, b is
    // third and kept.
    parse_streamed("<r><a/><x/><b><c/>", config, keeper);
    ASSERT_EQ(keeper.spans.size(), 3u);
    const std::vector<Element> kept = keeper.root_handle->element_children();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(serialize_element(kept[0], false), "<a/>");
    EXPECT_EQ(serialize_element(kept[1], false), "<b><c/></b>");
}

/// A stream that fails after its first bytes.
class FailingBuffer : public std::streambuf {
public:
    // The get area points into m_head, not into the argument, which has been moved from by then.
    explicit FailingBuffer(std::string head) : m_head(std::move(head)) {
        setg(m_head.data(), m_head.data(), m_head.data() + m_head.size());
    }

protected:
    // Reached once the head is used up. It throws instead of reporting the end, so the input is
    // broken rather than merely short.
    int_type underflow() override { throw std::ios_base::failure("dysk"); }

private:
    std::string m_head;
};

TEST(parse_streamed, a_stream_is_read_as_its_text_is) {
    // Long enough for many of the parser's blocks, with lines past 65535.
    std::string large = "<r xmlns:a=\"urn:a\">\n";
    // About 2 MB in all. With letters of two bytes and numbers of growing length, a block boundary
    // can fall at changing places in a line, even inside a character.
    for (int i = 0; i < 70000; ++i) {
        large += "<a:x n=\"" + std::to_string(i) + "\">żółw</a:x>\n";
    }
    large += "</r>\n";
    for (const std::string& text : {std::string(kDocument), large}) {
        Recorder from_text;
        parse_streamed(text, kHardened, from_text);
        std::istringstream in(text);
        Recorder from_stream;
        parse_streamed(in, kHardened, from_stream);
        EXPECT_EQ(from_stream.root_tag, from_text.root_tag);
        EXPECT_EQ(from_stream.start_tag_end, from_text.start_tag_end);
        EXPECT_EQ(from_stream.end_tag, from_text.end_tag);
        EXPECT_EQ(from_stream.texts, from_text.texts);
        EXPECT_EQ(from_stream.lines, from_text.lines);
        // Offsets must count from the start of the stream, not of a block, to equal those taken
        // from the text.
        EXPECT_EQ(from_stream.spans, from_text.spans);
    }

    ParserConfig recovering;
    recovering.recover = true;
    std::istringstream unfinished("<r><a/><b><c/>");
    Recorder recovered;
    parse_streamed(unfinished, recovering, recovered);
    EXPECT_EQ(recovered.texts, (std::vector<std::string>{"<a/>", "<b><c/></b>"}));
}

TEST(parse_streamed, a_stream_fails_as_its_text_does_and_a_broken_stream_as_itself) {
    for (const char* text :
         {"<r><a/><b></r>", "<r><a/>", "", "<r><a>&xxe;</a></r>", "<r>tekst Łódź &amp <a/></r>"}) {
        SCOPED_TRACE(text);
        std::string whole_message;
        try {
            (void)parse(text, kHardened);
        } catch (const XmlSyntaxError& error) {
            whole_message = error.what();
        }
        ASSERT_FALSE(whole_message.empty());
        std::istringstream in(text);
        Recorder recorder;
        try {
            parse_streamed(in, kHardened, recorder);
            ADD_FAILURE() << "no error";
        } catch (const XmlSyntaxError& error) {
            EXPECT_EQ(std::string(error.what()), whole_message);
        }
    }
    // The same bytes as a case above, where their early end gives XmlSyntaxError. Here the stream
    // fails rather than ends, so the error must be about reading, not about the document.
    FailingBuffer buffer("<r><a/>");
    std::istream broken(&buffer);
    Recorder recorder;
    EXPECT_THROW(parse_streamed(broken, kHardened, recorder), OsError);
}

TEST(parse_streamed, external_entities_and_document_types_stay_unread) {
    const std::string text =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<r><a>&e;</a></r>";
    Recorder recorder;
    // The parse goes through and hands over the child with the entity left unread. In a Unix
    // password file root: begins the entry of the root account, so it would show up if the file
    // had been pulled in.
    parse_streamed(text, kHardened, recorder);
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0].find("root:"), std::string::npos);
}

} // namespace
} // namespace kal::xml
