// What an input's size and line count may reach: libxml2 reads any size
// through the callbacks, and counts lines and columns in an int.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"
#include "common/xml/tests/failing_allocations.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

// Checks where the XML readers refuse an input for its size, line count, nesting depth or a lack
// of memory, and that they read what lies below those limits. The counting rules are tested alone
// first, on detail::count_refusal and detail::LineCount, then through real parses. Texts past 2
// GiB are made by serving one block of 1 MiB 2,100 times, as the pieces of a StreamInput or
// through PiecesBuffer as a std::istream. Counter takes the callbacks and keeps the figures of the
// last child for comparison.
const ParserConfig kHardened{};
// Held in 64 bits so that kMost + 1 is a real value one past INT_MAX; in an int that sum would
// overflow.
constexpr auto kMost = static_cast<std::uint64_t>(INT_MAX);
constexpr const char* kTooManyLines = "Dokument XML ma zbyt wiele wierszy (numer wiersza ponad "
                                      "2147483647)";
// One less than the limit for lines: columns count from 1, so after 2147483646 bytes the column is
// already 2147483647.
constexpr const char* kTooLongLine = "Wiersz dokumentu XML jest zbyt długi (ponad 2147483646 "
                                     "bajtów)";

TEST(parse_limits, a_refusal_comes_only_where_an_int_count_of_libxml2_would_pass_int_max) {
    // Both limits are tried at the last accepted value and one past it. When both are passed at
    // once, the message about the number of lines wins.
    const struct {
        std::uint64_t last_line;
        std::uint64_t line_bytes;
        std::string refusal;
    } cases[] = {
        {1, 0, ""},
        {kMost, 0, ""},
        {kMost + 1, 0, kTooManyLines},
        {1, kMost - 1, ""},
        {1, kMost, kTooLongLine},
        {kMost + 1, kMost, kTooManyLines},
        // Sizes past 4 GiB are no refusal by themselves.
        {1000, 1000, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::count_refusal(c.last_line, c.line_bytes), c.refusal)
            << c.last_line << " " << c.line_bytes;
    }
}

TEST(parse_limits, lines_and_the_length_of_a_line_are_counted_across_the_served_blocks) {
    // The count starts at line INT_MAX - 1. The first break moves it to INT_MAX, still accepted;
    // the next would make INT_MAX + 1, so add returns false.
    detail::LineCount near_the_end(INT_MAX - 1);
    EXPECT_TRUE(near_the_end.add("a\nb", 3));
    EXPECT_EQ(near_the_end.refusal(), "");
    EXPECT_FALSE(near_the_end.add("c\n", 2));
    EXPECT_EQ(near_the_end.refusal(), kTooManyLines);

    // One line of INT_MAX - 1 bytes, served a mebibyte at a time, still fits;
    // one byte more does not.  A line break anywhere starts the count again.
    const std::string block(std::size_t{1} << 20, 'x');
    detail::LineCount one_line;
    std::uint64_t served = 0;
    // Stops before a whole block would pass the limit: 2047 blocks make 2146435072 bytes and leave
    // 1048574, less than one block, so the rest can be cut from the same memory.
    while (served + block.size() <= kMost - 1) {
        ASSERT_TRUE(one_line.add(block.data(), block.size()));
        served += block.size();
    }
    const auto rest = static_cast<std::size_t>(kMost - 1 - served);
    EXPECT_TRUE(one_line.add(block.data(), rest));
    // Copied while the line is exactly full, so that both continuations can be tried without
    // counting 2 GiB again.
    detail::LineCount broken = one_line;
    EXPECT_FALSE(one_line.add("x", 1));
    EXPECT_EQ(one_line.refusal(), kTooLongLine);
    EXPECT_TRUE(broken.add("\nx", 2));
    EXPECT_EQ(broken.refusal(), "");
}

/// Counts the children and keeps the stretch and line of the last one.
class Counter : public StreamHandler {
public:
    std::size_t children = 0;
    std::pair<std::size_t, std::size_t> last_span;
    long last_line = 0;
    std::size_t last_text = 0;
    void root(const Element& /*root*/, std::size_t /*start_tag_end*/,
              const std::string& /*end_tag*/) override {}
    void child(const Element& child, std::size_t begin, std::size_t end) override {
        ++children;
        last_span = {begin, end};
        last_line = child.line();
        last_text = child.text().value_or("").size();
    }
};

TEST(parse_limits, a_document_is_read_whole_past_2_gib_with_exact_stretches) {
    // 2,100 children of 1 MiB each, all one block of memory served again.
    const std::string header = "<r>\n";
    // The tags and the line break take 8 bytes, 3 before the text and 5 after it, which makes the
    // child exactly 1 MiB.
    std::string child = "<c>" + std::string((std::size_t{1} << 20) - 8, 'x') + "</c>\n";
    ASSERT_EQ(child.size(), std::size_t{1} << 20);
    StreamInput input;
    input.pieces.push_back(header);
    constexpr std::size_t copies = 2100;
    for (std::size_t i = 0; i < copies; ++i) {
        input.pieces.emplace_back(child);
    }
    input.pieces.emplace_back("</r>\n");
    Counter counter;
    parse_streamed(input, kHardened, counter, "duzy.xml");
    EXPECT_EQ(counter.children, copies);
    // A stretch runs from the end of the previous child to the end of the child's own end tag, so
    // the last one stops before its line break: 4 + 2100 * 1048576 - 1 = 2202009603. It is still
    // child.size() long, as it begins with the break after the previous child.
    const std::size_t end = header.size() + copies * child.size() - 1;
    EXPECT_GT(end, kMost);
    EXPECT_EQ(counter.last_span, std::make_pair(end - child.size(), end));
    EXPECT_EQ(counter.last_line, static_cast<long>(copies) + 1);
    EXPECT_EQ(counter.last_text, child.size() - 8);
}

/// Serves the pieces one after another as a stream, without joining them.
class PiecesBuffer : public std::streambuf {
public:
    // Keeps a reference, not a copy: the vector and the bytes its views point to must outlive the
    // buffer.
    explicit PiecesBuffer(const std::vector<std::string_view>& pieces) : m_pieces(pieces) {}

protected:
    // Called when the current piece is used up; it makes the next piece the get area in place,
    // without copying bytes. Empty pieces are skipped because the first byte has to be returned,
    // and just running out of pieces may report the end.
    int_type underflow() override {
        while (m_next < m_pieces.size() && m_pieces[m_next].empty()) {
            ++m_next;
        }
        if (m_next == m_pieces.size()) {
            return traits_type::eof();
        }
        char* begin = const_cast<char*>(m_pieces[m_next].data());
        setg(begin, begin, begin + m_pieces[m_next].size());
        ++m_next;
        // to_int_type keeps a byte such as 0xFF apart from eof, which a signed char of that value
        // would equal.
        return traits_type::to_int_type(*begin);
    }

private:
    const std::vector<std::string_view>& m_pieces;
    std::size_t m_next = 0;
};

TEST(parse_limits, a_stream_is_read_whole_past_2_gib) {
    const std::string child = "<c>" + std::string((std::size_t{1} << 20) - 8, 'y') + "</c>\n";
    std::vector<std::string_view> pieces{"<r>\n"};
    constexpr std::size_t copies = 2100;
    for (std::size_t i = 0; i < copies; ++i) {
        pieces.emplace_back(child);
    }
    pieces.emplace_back("</r>\n");
    PiecesBuffer buffer(pieces);
    std::istream in(&buffer);
    Counter counter;
    parse_streamed(in, kHardened, counter, "duzy.xml");
    EXPECT_EQ(counter.children, copies);
    const std::size_t end = 4 + copies * child.size() - 1;
    EXPECT_EQ(counter.last_span, std::make_pair(end - child.size(), end));
    EXPECT_EQ(counter.last_line, static_cast<long>(copies) + 1);
}

TEST(parse_limits, line_numbers_past_int_max_are_refused_with_their_message) {
    const std::string text = "<r>\n<c/>\n</r>";
    Counter counter;
    // The last line is first_line + 2.
    parse_streamed(StreamInput{{text}, INT_MAX - 2L}, kHardened, counter);
    EXPECT_EQ(counter.last_line, INT_MAX - 1L);
    // From INT_MAX - 1 the third line would be INT_MAX + 1; from INT_MAX + 1 the very first is
    // past the limit. The L does the sums in long, as INT_MAX + 1 overflows an int.
    for (const long first_line : {INT_MAX - 1L, INT_MAX + 1L}) {
        try {
            Counter refused;
            parse_streamed(StreamInput{{text}, first_line}, kHardened, refused);
            ADD_FAILURE() << first_line << " was read";
        } catch (const ValueError& error) {
            EXPECT_EQ(std::string(error.what()), kTooManyLines);
        }
    }
}

TEST(parse_limits, a_text_node_past_10_mb_is_read_with_the_huge_option_and_named_without_it) {
    // libxml2 keeps a text node to 10,000,000 bytes unless asked for huge documents.
    for (const std::size_t size : {std::size_t{10000000}, std::size_t{10000001}}) {
        SCOPED_TRACE(size);
        const std::string text = "<r>\n<a>" + std::string(size, 'x') + "</a>\n</r>";
        ParserConfig huge;
        huge.huge_tree = true;
        EXPECT_EQ(parse(text, huge, "duzy.gml").root().element_children().front().text()->size(),
                  size);
        if (size <= 10000000) {
            EXPECT_NO_THROW(parse(text, kHardened, "duzy.gml"));
            continue;
        }
        try {
            parse(text, kHardened, "duzy.gml");
            ADD_FAILURE() << "read";
        } catch (const XmlSyntaxError& refused) {
            // rfind from position 0 can match only at the start, so this checks how the message
            // begins and leaves the position after the file name open.
            EXPECT_EQ(std::string(refused.what())
                          .rfind("Tekst jednego elementu dokumentu XML przekracza 10000000 bajtów, "
                                 "granicę parsera dla tego odczytu (plik duzy.gml",
                                 0),
                      0U)
                << refused.what();
        }
    }
}

/// `depth` elements nested in each other, the innermost holding a text.
std::string nested(int depth) {
    std::string text = "<?xml version=\"1.0\"?>\n";
    for (int i = 0; i < depth; ++i) {
        text += "<e>";
    }
    text += "x";
    for (int i = 0; i < depth; ++i) {
        text += "</e>";
    }
    return text + "\n";
}

TEST(parse_limits, every_parse_takes_256_nested_elements_and_refuses_257_naming_the_limit) {
    ParserConfig huge;
    huge.huge_tree = true;
    ParserConfig recovering;
    recovering.recover = true;
    const struct {
        const char* name;
        std::function<void(const std::string&, const ParserConfig&)> read;
    } readers[] = {
        {"parse", [](const std::string& text,
                     const ParserConfig& config) { (void)parse(text, config, "gleboki.gml"); }},
        {"parse of a stream",
         [](const std::string& text, const ParserConfig& config) {
             std::istringstream in(text);
             (void)parse(in, config, "gleboki.gml");
         }},
        {"parse_streamed",
         [](const std::string& text, const ParserConfig& config) {
             Counter counter;
             parse_streamed(std::string_view(text), config, counter, "gleboki.gml");
         }},
        {"parse_streamed of a stream",
         [](const std::string& text, const ParserConfig& config) {
             std::istringstream in(text);
             Counter counter;
             parse_streamed(in, config, counter, "gleboki.gml");
         }},
        {"outline_document", [](const std::string& text, const ParserConfig& config) {
             (void)outline_document(text, config, "gleboki.gml");
         }}};
    for (const auto& reader : readers) {
        for (const ParserConfig* config :
             std::initializer_list<const ParserConfig*>{&kHardened, &huge, &recovering}) {
            // The configurations are told apart by address, since the list holds pointers to the
            // three objects.
            SCOPED_TRACE(std::string(reader.name) + (config == &huge         ? " huge"
                                                     : config == &recovering ? " recover"
                                                                             : ""));
            EXPECT_NO_THROW(reader.read(nested(detail::MAX_ELEMENT_DEPTH), *config));
            // One level too many and far too many must end alike, with recovery on as well. The
            // expected text has 256 written out while the depths follow MAX_ELEMENT_DEPTH, so
            // changing the constant means changing that text too.
            for (const int depth : {detail::MAX_ELEMENT_DEPTH + 1, 40000}) {
                try {
                    reader.read(nested(depth), *config);
                    ADD_FAILURE() << depth << " read";
                } catch (const XmlSyntaxError& refused) {
                    EXPECT_EQ(std::string(refused.what()),
                              "Elementy dokumentu XML są zagnieżdżone głębiej niż 256 poziomów, "
                              "granica parsera (plik gleboki.gml, wiersz 2)");
                    EXPECT_EQ(refused.line(), 2);
                }
            }
        }
    }
}

TEST(parse_limits, memory_that_runs_out_is_named_so_not_taken_for_an_invalid_document) {
    const std::string text = "<r>\n<a>" + std::string(std::size_t{4} << 20, 'x') + "</a>\n</r>";
    ParserConfig huge;
    huge.huge_tree = true;
    std::string message;
    {
        const testing::FailingAllocations failing(std::size_t{1} << 20);
        try {
            parse(text, huge, "pamiec.gml");
        } catch (const XmlSyntaxError& refused) {
            // The prefix makes the comparison fail when the right words arrive as XmlSyntaxError,
            // which would blame the document. If nothing is thrown, message stays empty and the
            // comparison fails too.
            message = std::string("XmlSyntaxError: ") + refused.what();
        } catch (const RuntimeError& refused) {
            message = refused.what();
        }
    }
    EXPECT_EQ(message, "brak pamięci przy odczycie pliku pamiec.gml");
}

} // namespace
} // namespace kal::xml
