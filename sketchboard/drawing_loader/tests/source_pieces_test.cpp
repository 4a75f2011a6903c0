// A feature's written text laid out in the bytes it was read from: the
// pieces joined are the written text, byte for byte; each piece is a stretch
// of the source, the one shared declarations text, a single space or "/>";
// no piece cuts a code point; and a text the writing did not make from the
// source this way gets no pieces.  Then, through a whole import, every
// feature's text is what the tree writes for it, and most of them stand in
// the file text instead of being copies.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/source_features.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

bool continues_code_point(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool inside(std::string_view piece, std::string_view whole) {
    return !piece.empty() && piece.data() >= whole.data() &&
           piece.data() + piece.size() <= whole.data() + whole.size();
}

/// The most pieces a written text of `size` bytes may take.
std::size_t piece_limit(std::size_t size) { return 8 + size / 64; }

/// Checks every promise of pieces laid out for `written` in `source` with
/// `declarations` as the call left it.
void expect_sound_pieces(const TextPieces& out, const std::string& written, std::string_view source,
                         const std::shared_ptr<const std::string>& declarations) {
    std::string joined;
    for (const std::string_view piece : out.pieces) {
        joined.append(piece);
    }
    EXPECT_EQ(joined, written);
    EXPECT_LE(out.pieces.size(), piece_limit(written.size()));
    EXPECT_LE(out.source_used, source.size());
    std::size_t declaration_pieces = 0;
    std::size_t source_end = 0;
    for (std::size_t n = 0; n < out.pieces.size(); ++n) {
        const std::string_view piece = out.pieces[n];
        SCOPED_TRACE(::testing::Message() << "piece " << n << " \"" << piece << "\"");
        EXPECT_FALSE(inside(piece, written)) << "a piece may not stand in the written text";
        if (inside(piece, source)) {
            const std::size_t begin = static_cast<std::size_t>(piece.data() - source.data());
            const std::size_t end = begin + piece.size();
            EXPECT_FALSE(continues_code_point(source[begin]));
            EXPECT_TRUE(end == source.size() || !continues_code_point(source[end]));
            EXPECT_GE(begin, source_end) << "stretches of the source come in order";
            EXPECT_LE(end, out.source_used);
            source_end = end;
        } else if (declarations && inside(piece, *declarations)) {
            EXPECT_EQ(piece, std::string_view(*declarations)) << "the whole declarations text";
            ++declaration_pieces;
        } else {
            EXPECT_TRUE(piece == " " || piece == "/>") << "neither source nor declarations";
        }
    }
    EXPECT_LE(declaration_pieces, 1u);
}

// Declarations of two prefixes as the writing puts them after a name, and a
// different one.
constexpr std::string_view kDecls =
    R"( xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="ewidencjaGruntowIBudynkow:1.0")";
constexpr std::string_view kOtherDecls =
    R"( xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0")";

std::string with_decls(std::string_view name, std::string_view rest,
                       std::string_view decls = kDecls) {
    return std::string(name) + std::string(decls) + std::string(rest);
}

/// Past the feature's text, the source goes on.
constexpr std::string_view kAfter = "</gml:featureMember>\n<gml:featureMember>";

struct Case {
    const char* note;
    std::string source;
    std::string written;
    /// How much of the source the pieces take, set where pieces are expected.
    std::optional<std::size_t> used;
};

std::size_t without_after(const std::string& source) { return source.size() - kAfter.size(); }

std::string then_after(std::string_view text) { return std::string(text) + std::string(kAfter); }

/// Each case's written text laid out in its source, soundly, up to where it says.
void expect_laid_out(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::shared_ptr<const std::string> declarations;
        const std::optional<TextPieces> out =
            written_text_pieces(c.written, c.source, declarations);
        EXPECT_TRUE(out.has_value()) << "source:  " << c.source << "\nwritten: " << c.written;
        if (out) {
            expect_sound_pieces(*out, c.written, c.source, declarations);
            EXPECT_EQ(out->source_used, *c.used);
        }
    }
}

TEST(source_pieces, written_text_is_laid_out_in_its_source_when_the_writing_made_it) {
    std::vector<Case> cases = {
        {"no change at all", then_after("<egb:A gml:id=\"1\"><egb:b>t</egb:b></egb:A>\n"),
         "<egb:A gml:id=\"1\"><egb:b>t</egb:b></egb:A>\n", std::nullopt},
        {"declarations after the name, one space before the first attribute",
         then_after("<egb:A gml:id=\"1\"><egb:b>t</egb:b></egb:A>\n"),
         with_decls("<egb:A", " gml:id=\"1\"><egb:b>t</egb:b></egb:A>\n"), std::nullopt},
        {"declarations after the name, new line and indent before the first attribute",
         then_after("<egb:A\n        gml:id=\"1\"><egb:b>t</egb:b></egb:A>\n    "),
         with_decls("<egb:A", " gml:id=\"1\"><egb:b>t</egb:b></egb:A>\n    "), std::nullopt},
        {"declarations after the name, several spaces before the first attribute",
         then_after("<egb:A    gml:id=\"1\" b=\"2\"/>"),
         with_decls("<egb:A", " gml:id=\"1\" b=\"2\"/>"), std::nullopt},
        {"declarations after the name, a tab and a carriage return before attributes",
         then_after("<egb:A\tgml:id=\"1\"\r\n b=\"2\"/>"),
         with_decls("<egb:A", " gml:id=\"1\" b=\"2\"/>"), std::nullopt},
        {"declarations where the element has no attribute",
         then_after("<egb:A><egb:b>t</egb:b></egb:A>"),
         with_decls("<egb:A", "><egb:b>t</egb:b></egb:A>"), std::nullopt},
        {"declarations where the element has no attribute and a new line before >",
         then_after("<egb:A\n><egb:b>t</egb:b></egb:A>"),
         with_decls("<egb:A", "><egb:b>t</egb:b></egb:A>"), std::nullopt},
        {"a default namespace among the declarations", then_after("<A\n gml:id=\"1\"/>"),
         with_decls("<A", " gml:id=\"1\"/>", " xmlns=\"urn:d\"" + std::string(kDecls)),
         std::nullopt},
        {"declarations after the element's own",
         then_after("<egb:A xmlns:q=\"urn:q\" gml:id=\"1\"/>"),
         "<egb:A xmlns:q=\"urn:q\"" + std::string(kDecls) + " gml:id=\"1\"/>", std::nullopt},
        {"a space before /> left out", then_after("<a b=\"1\" />"), "<a b=\"1\"/>", std::nullopt},
        {"new lines before > and /> left out inside the feature",
         then_after("<a><b c=\"1\"\n   >x</b><d\n/></a>"), "<a><b c=\"1\">x</b><d/></a>",
         std::nullopt},
        {"spaces before > left out", then_after("<a><b c=\"1\"   >x</b></a>"),
         "<a><b c=\"1\">x</b></a>", std::nullopt},
        {"an element without content written as an empty-element tag",
         then_after("<egb:A gml:id=\"1\"><egb:b></egb:b><egb:c>t</egb:c></egb:A>"),
         with_decls("<egb:A", " gml:id=\"1\"><egb:b/><egb:c>t</egb:c></egb:A>"), std::nullopt},
        {"a feature without content written as an empty-element tag, its tail after",
         then_after("<egb:A gml:id=\"1\"></egb:A>\n"), with_decls("<egb:A", " gml:id=\"1\"/>\n"),
         std::nullopt},
        {"an empty element with attributes on new lines", then_after("<a\n b=\"1\"\n c=\"2\"></a>"),
         "<a b=\"1\" c=\"2\"/>", std::nullopt},
        {"non-ASCII on both sides of every cut",
         then_after("<egb:Dział\n ż=\"ó\"><egb:ł a=\"ó\" >ść</egb:ł><egb:ę></egb:ę></egb:Dział>"),
         with_decls("<egb:Dział", " ż=\"ó\"><egb:ł a=\"ó\">ść</egb:ł><egb:ę/></egb:Dział>"),
         std::nullopt},
        {"the empty text", then_after("<a/>"), "", std::nullopt},
    };
    // Where the pieces end: right where kAfter begins.
    for (Case& c : cases) {
        c.used = without_after(c.source);
    }
    cases.back().used = 0;

    expect_laid_out(cases);
}

TEST(source_pieces, white_space_before_the_end_of_any_start_tag_is_left_out) {
    // The space is the one after the name, where the declarations go in, or
    // the one before an end tag the writing leaves out.
    std::vector<Case> cases = {
        {"declarations where the element has no attribute and a space before >",
         then_after("<egb:A ><egb:b>t</egb:b></egb:A>"),
         with_decls("<egb:A", "><egb:b>t</egb:b></egb:A>"), std::nullopt},
        {"declarations where the element has no attribute and a space before />",
         then_after("<egb:A />"), with_decls("<egb:A", "/>"), std::nullopt},
        {"an empty element with a space before >", then_after("<a><b c=\"1\" ></b></a>"),
         "<a><b c=\"1\"/></a>", std::nullopt},
    };
    for (Case& c : cases) {
        c.used = without_after(c.source);
    }
    expect_laid_out(cases);
}

TEST(source_pieces, a_text_the_writing_did_not_make_from_the_source_gets_no_pieces) {
    const std::vector<Case> cases = {
        {"a second place for declarations",
         then_after("<egb:A gml:id=\"1\"><egb:b>t</egb:b></egb:A>"),
         with_decls("<egb:A", " gml:id=\"1\">") + with_decls("<egb:b", ">t</egb:b></egb:A>"),
         std::nullopt},
        {"a character reference written as an entity", then_after("<a>x &#38; y</a>"),
         "<a>x &amp; y</a>", std::nullopt},
        {"a > in text written escaped", then_after("<a>x > y</a>"), "<a>x &gt; y</a>",
         std::nullopt},
        {"an attribute in single quotes written in double", then_after("<a b='1'/>"),
         "<a b=\"1\"/>", std::nullopt},
        {"a quote in an attribute written as an entity", then_after("<a b='x\"y'/>"),
         "<a b=\"x&quot;y\"/>", std::nullopt},
        {"a CDATA section written as text", then_after("<a><![CDATA[x<y]]></a>"), "<a>x&lt;y</a>",
         std::nullopt},
        {"another attribute value", then_after("<a b=\"1\"/>"), "<a b=\"2\"/>", std::nullopt},
        {"something that is no declaration where the source has none", then_after("<a b=\"1\"/>"),
         "<a xmlnsx=\"u\" b=\"1\"/>", std::nullopt},
        {"a letter that differs in its second byte only", then_after("<a>ą</a>"), "<a>ę</a>",
         std::nullopt},
        {"a letter that differs in its first byte", then_after("<a>é</a>"), "<a>ę</a>",
         std::nullopt},
        {"the source ends before the written text", "<a>t", "<a>t</a>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::shared_ptr<const std::string> declarations;
        const std::optional<TextPieces> out =
            written_text_pieces(c.written, c.source, declarations);
        EXPECT_FALSE(out.has_value()) << "source:  " << c.source << "\nwritten: " << c.written;
    }
}

TEST(source_pieces, the_declarations_of_one_scope_are_kept_once_for_all_its_features) {
    const std::string first_source = then_after("<egb:A\n  gml:id=\"1\"/>");
    const std::string first = with_decls("<egb:A", " gml:id=\"1\"/>");
    std::shared_ptr<const std::string> declarations;
    const std::optional<TextPieces> one = written_text_pieces(first, first_source, declarations);
    ASSERT_TRUE(one.has_value());
    ASSERT_NE(declarations, nullptr);
    EXPECT_EQ(*declarations, kDecls);
    expect_sound_pieces(*one, first, first_source, declarations);
    const std::shared_ptr<const std::string> kept = declarations;

    // The next feature of the scope takes the same text.
    const std::string second_source = then_after("<egb:B\n  gml:id=\"2\">ł</egb:B>");
    const std::string second = with_decls("<egb:B", " gml:id=\"2\">ł</egb:B>");
    const std::optional<TextPieces> two = written_text_pieces(second, second_source, declarations);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(declarations.get(), kept.get()) << "the same declarations kept";
    expect_sound_pieces(*two, second, second_source, declarations);

    // A text without declarations leaves them as they are.
    const std::string plain_source = then_after("<a b=\"1\" />");
    const std::optional<TextPieces> plain =
        written_text_pieces("<a b=\"1\"/>", plain_source, declarations);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(declarations.get(), kept.get());

    // A feature of another scope brings its own, and the earlier pieces still
    // stand in the text they were laid out in.
    const std::string third_source = then_after("<ges:C\n  gml:id=\"3\"/>");
    const std::string third = with_decls("<ges:C", " gml:id=\"3\"/>", kOtherDecls);
    const std::optional<TextPieces> three = written_text_pieces(third, third_source, declarations);
    ASSERT_TRUE(three.has_value());
    ASSERT_NE(declarations, nullptr);
    EXPECT_NE(declarations.get(), kept.get());
    EXPECT_EQ(*declarations, kOtherDecls);
    expect_sound_pieces(*three, third, third_source, declarations);
    expect_sound_pieces(*one, first, first_source, kept);

    // An empty text given is no declarations.
    std::shared_ptr<const std::string> empty = std::make_shared<const std::string>();
    const std::optional<TextPieces> four = written_text_pieces(first, first_source, empty);
    ASSERT_TRUE(four.has_value());
    EXPECT_EQ(*empty, kDecls);
    expect_sound_pieces(*four, first, first_source, empty);
}

TEST(source_pieces, declarations_found_after_a_space_are_kept_with_the_next_one) {
    // The source has one space before the attribute: the space is the
    // source's, and the declarations take the one after them.
    const std::string source = then_after("<egb:A gml:id=\"1\"/>");
    const std::string written = with_decls("<egb:A", " gml:id=\"1\"/>");
    std::shared_ptr<const std::string> declarations;
    const std::optional<TextPieces> out = written_text_pieces(written, source, declarations);
    ASSERT_TRUE(out.has_value());
    expect_sound_pieces(*out, written, source, declarations);
    ASSERT_NE(declarations, nullptr);
    EXPECT_EQ(*declarations, std::string(kDecls.substr(1)) + " ");
    const std::shared_ptr<const std::string> kept = declarations;

    // The next feature laid out alike reuses them.
    const std::string next_source = then_after("<egb:B gml:id=\"2\"></egb:B>");
    const std::string next = with_decls("<egb:B", " gml:id=\"2\"/>");
    const std::optional<TextPieces> again = written_text_pieces(next, next_source, declarations);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(declarations.get(), kept.get());
    expect_sound_pieces(*again, next, next_source, declarations);
}

TEST(source_pieces, one_scope_keeps_one_declarations_text_whatever_space_follows_the_names) {
    // A file may put one space after some names and a new line after
    // others; the declarations, kept with the space before them or after
    // them, serve the features of both kinds.
    const std::string one_space = "<egb:A gml:id=\"1\">ż</egb:A>";
    const std::string new_line = "<egb:A\n    gml:id=\"1\">ż</egb:A>";
    const std::string no_attribute = "<egb:A ><egb:b/></egb:A>";
    const std::string written = with_decls("<egb:A", " gml:id=\"1\">ż</egb:A>");
    const std::string written_bare = with_decls("<egb:A", "><egb:b/></egb:A>");
    const struct {
        const char* note;
        const std::string& first;
        const std::string& next;
        const std::string& next_written;
    } cases[] = {
        {"a new line first, then one space", new_line, one_space, written},
        {"one space first, then a new line", one_space, new_line, written},
        {"a new line first, then a space before >", new_line, no_attribute, written_bare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        std::shared_ptr<const std::string> declarations;
        const std::string first_source = then_after(c.first);
        const std::optional<TextPieces> first =
            written_text_pieces(written, first_source, declarations);
        ASSERT_TRUE(first.has_value());
        expect_sound_pieces(*first, written, first_source, declarations);
        const std::shared_ptr<const std::string> kept = declarations;
        for (int round = 0; round < 2; ++round) {
            const std::string& source_text = round == 0 ? c.next : c.first;
            const std::string& expected = round == 0 ? c.next_written : written;
            const std::string source = then_after(source_text);
            const std::optional<TextPieces> next =
                written_text_pieces(expected, source, declarations);
            ASSERT_TRUE(next.has_value()) << source_text;
            EXPECT_EQ(declarations.get(), kept.get()) << "the same declarations kept";
            expect_sound_pieces(*next, expected, source, declarations);
            EXPECT_EQ(next->source_used, without_after(source));
        }
    }
}

/// A start tag with `count` attributes, each on a new line in the source
/// and after one space in the written text, padded so that the written text
/// takes `size` bytes.  The element is empty; `open` writes its source with
/// an end tag instead of as an empty-element tag.
Case attribute_lines(std::size_t count, std::size_t size, bool open) {
    std::vector<std::string> values(count);
    const auto written_size = [&] {
        std::size_t bytes = std::string_view("<a/>").size();
        for (std::size_t n = 0; n < count; ++n) {
            bytes += std::string_view(" bN=\"\"").size() + values[n].size();
        }
        return bytes;
    };
    while (written_size() < size) {
        values[0] += 'v';
    }
    std::string source = "<a";
    std::string written = "<a";
    for (std::size_t n = 0; n < count; ++n) {
        const std::string attribute = "b" + std::to_string(n) + "=\"" + values[n] + "\"";
        source += "\n" + attribute;
        written += " " + attribute;
    }
    source += open ? "></a>" : "/>";
    written += "/>";
    const std::size_t used = source.size();
    return {"", source + std::string(kAfter), written, used};
}

TEST(source_pieces, the_pieces_stay_within_eight_and_one_more_for_every_64_bytes) {
    // Each new line made a space is a stretch and a space; an end tag left
    // out is a stretch and "/>".
    const struct {
        std::size_t attributes;
        std::size_t size;
        bool open;
        std::size_t pieces; // 0: none
        const char* note;
    } cases[] = {
        {3, 63, true, 8, "8 pieces of 63 bytes: at the limit"},
        {4, 63, false, 0, "9 pieces of 63 bytes: one past the limit"},
        {4, 64, false, 9, "9 pieces of 64 bytes: at the limit"},
        {4, 64, true, 0, "10 pieces of 64 bytes: one past the limit"},
        {4, 127, true, 0, "10 pieces of 127 bytes: one past the limit"},
        {4, 128, true, 10, "10 pieces of 128 bytes: at the limit"},
        {5, 128, false, 0, "11 pieces of 128 bytes: one past the limit"},
        {5, 192, false, 11, "11 pieces of 192 bytes: at the limit"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.note);
        const Case c = attribute_lines(row.attributes, row.size, row.open);
        ASSERT_EQ(c.written.size(), row.size);
        std::shared_ptr<const std::string> declarations;
        const std::optional<TextPieces> out =
            written_text_pieces(c.written, c.source, declarations);
        if (row.pieces == 0) {
            EXPECT_FALSE(out.has_value()) << "got " << out->pieces.size() << " pieces, limit "
                                          << piece_limit(c.written.size());
            continue;
        }
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->pieces.size(), row.pieces);
        expect_sound_pieces(*out, c.written, c.source, declarations);
        EXPECT_EQ(out->source_used, *c.used);
    }
}

// --------------------------------------------------------------- whole import

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// What the tree writes for each feature of the file, by gml:id, read
/// without the importer.
std::map<std::string, std::vector<std::string>> written_features(const std::string& path) {
    const auto document = xml::parse(read_bytes(path), host::guarded_markup::safe_xml_parser());
    std::map<std::string, std::vector<std::string>> out;
    std::vector<xml::Element> pending{document.root()};
    while (!pending.empty()) {
        const xml::Element node = pending.back();
        pending.pop_back();
        const bool member =
            node.namespace_uri_view() == GML_NS && (node.local_name_view() == "featureMember" ||
                                                    node.local_name_view() == "featureMembers");
        for (const xml::Element& child : node.element_children()) {
            if (member) {
                const std::string id =
                    child.get("{http://www.opengis.net/gml/3.2}id").value_or(std::string());
                out[id].push_back(xml::serialize_element(child, true));
            }
            pending.push_back(child);
        }
    }
    return out;
}

class source_pieces_import : public testing::StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        load();
    }

    struct Seen {
        /// The records' and their presentations' texts, which may stand in the file.
        std::size_t texts = 0;
        std::size_t unjoined = 0;
        /// The gml:ids of those that do.
        std::vector<std::string> standing;
    };

    /// Imports `path` on `threads` threads and checks every feature's text
    /// of the records, their presentations and the unmodelled features
    /// against what the tree writes for it.
    Seen import_and_check(const std::string& path, std::size_t threads = 1) {
        const std::map<std::string, std::vector<std::string>> expected = written_features(path);
        RORIZUImporter importer;
        importer.worker_threads = threads;
        ObjectList records;
        {
            const console::ConsoleMute mute;
            records = importer.import_file(path);
        }
        Seen seen;
        const auto check = [&](const Value& text, const std::string& gml_id) {
            ASSERT_TRUE(text.is_str());
            ++seen.texts;
            if (text.is_unjoined_str()) {
                ++seen.unjoined;
                seen.standing.push_back(gml_id);
            }
            std::string appended;
            text.append_str(appended);
            EXPECT_EQ(appended.size(), text.str_bytes());
            const auto it = expected.find(gml_id);
            ASSERT_NE(it, expected.end()) << "no feature " << gml_id;
            bool found = false;
            for (const std::string& written : it->second) {
                found = found || written == appended;
            }
            EXPECT_TRUE(found) << "feature " << gml_id << " got\n" << appended;
            EXPECT_EQ(text.as_str(), appended);
        };
        // Read from a copy of the bytes, so that the text itself stays unjoined.
        const auto presentation_id = [](const Value& text) {
            std::string bytes;
            text.append_str(bytes);
            const auto tree = xml::parse(bytes, host::guarded_markup::safe_xml_parser());
            return tree.root().get("{http://www.opengis.net/gml/3.2}id").value_or(std::string());
        };
        for (const auto& obj : records) {
            const Value* text =
                obj->attributes.find(host::register_features::SOURCE_FEATURE_XML_ATTR);
            if (text == nullptr) {
                continue;
            }
            SCOPED_TRACE(obj->gml_id);
            check(*text, obj->gml_id);
            const Value* shown =
                obj->attributes.find(host::register_features::SOURCE_PRESENTATION_XMLS_ATTR);
            if (shown != nullptr && shown->kind() == ValueKind::List) {
                for (const Value& presentation : shown->elements()) {
                    check(presentation, presentation_id(presentation));
                }
            }
        }
        // The unmodelled features keep copies of their texts.
        for (const auto& feature : importer.unmodeled_source_features) {
            SCOPED_TRACE(feature.gml_id);
            const auto it = expected.find(feature.gml_id);
            if (it == expected.end()) {
                ADD_FAILURE() << "no feature " << feature.gml_id;
                continue;
            }
            EXPECT_NE(std::find(it->second.begin(), it->second.end(), feature.xml),
                      it->second.end())
                << "feature " << feature.gml_id << " got\n"
                << feature.xml;
        }
        return seen;
    }
};

TEST_F(source_pieces_import, every_feature_text_of_the_samples_is_what_the_tree_writes) {
    for (const char* sample : {"dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml"}) {
        SCOPED_TRACE(sample);
        const Seen seen = import_and_check(std::string(KAL_SAMPLES_DIR) + "/" + sample);
        EXPECT_GT(seen.texts, 100u);
        // Most stand in the file text; a few the writing changed otherwise
        // are copies.
        EXPECT_GE(seen.unjoined * 4, seen.texts * 3)
            << seen.unjoined << " of " << seen.texts << " stand in the file";
    }
}

TEST_F(source_pieces_import, feature_texts_read_in_stretches_on_threads_are_what_the_tree_writes) {
    const testing::EveryPartAStretch every_part;
    for (const char* sample : {"dane-EGiB.gml", "dane-GESUT.gml", "dane-BDOT500.gml"}) {
        SCOPED_TRACE(sample);
        const Seen seen = import_and_check(std::string(KAL_SAMPLES_DIR) + "/" + sample, 4);
        EXPECT_GT(seen.texts, 100u);
    }
}

// Features whose texts the writing changes in ways the pieces cannot follow
// sit between ones it can, and a comment holds a copy of a feature's text;
// each text must still be what the tree writes.
constexpr const char* kAwkwardBody = R"(
<gml:featureMember><ot:OT_ZagospodarowanieTerenu gml:id="Z1"><ot:rodzaj>a &#38; b &gt; c</ot:rodzaj>
<ot:geometria><gml:Point gml:id="P1"><gml:pos>1 1</gml:pos></gml:Point></ot:geometria></ot:OT_ZagospodarowanieTerenu></gml:featureMember>
<gml:featureMember>
  <ot:OT_ZagospodarowanieTerenu
      gml:id="Z2" ><ot:rodzaj>zażółć</ot:rodzaj><ot:opis></ot:opis>
  <ot:geometria><gml:Point gml:id="P2"><gml:pos>2 2</gml:pos></gml:Point></ot:geometria></ot:OT_ZagospodarowanieTerenu>
</gml:featureMember>
<gml:featureMember><ot:OT_ZagospodarowanieTerenu gml:id='Z3'><ot:rodzaj><![CDATA[x<y]]></ot:rodzaj>
<ot:geometria><gml:Point gml:id="P3"><gml:pos>3 3</gml:pos></gml:Point></ot:geometria></ot:OT_ZagospodarowanieTerenu></gml:featureMember>
<gml:featureMembers>
  <ot:OT_ZagospodarowanieTerenu gml:id="Z4"><ot:rodzaj>gęś</ot:rodzaj>
  <ot:geometria><gml:Point gml:id="P4"><gml:pos>4 4</gml:pos></gml:Point></ot:geometria></ot:OT_ZagospodarowanieTerenu>
  <!-- <ot:OT_ZagospodarowanieTerenu gml:id="Z5"><ot:rodzaj>l</ot:rodzaj> -->
  <ot:OT_ZagospodarowanieTerenu gml:id="Z5"><ot:rodzaj>l</ot:rodzaj>
  <ot:geometria><gml:Point gml:id="P5"><gml:pos>5 5</gml:pos></gml:Point></ot:geometria></ot:OT_ZagospodarowanieTerenu>
  <ot:OT_ZagospodarowanieTerenu gml:id="Z6" xmlns:ot="bazaDanychObiektowTopograficznych500:1.0"><ot:rodzaj>own</ot:rodzaj>
  <ot:geometria><gml:Point gml:id="P6"><gml:pos>6 6</gml:pos></gml:Point></ot:geometria></ot:OT_ZagospodarowanieTerenu>
</gml:featureMembers>
<gml:featureMember><ot:PrezentacjaGraficzna gml:id="PG4"><ot:obiektPrzedstawiany xlink:href="#Z4"/>
<ot:kodObiektu>X</ot:kodObiektu></ot:PrezentacjaGraficzna></gml:featureMember>
)";

TEST_F(source_pieces_import, texts_the_pieces_cannot_follow_are_still_what_the_tree_writes) {
    const std::string path =
        testing::write_temp_file("source_pieces.gml", testing::collection(kAwkwardBody));
    const Seen seen = import_and_check(path);
    EXPECT_EQ(seen.texts, 7u) << "six features and a presentation";
    for (const char* id : {"Z2", "Z4", "PG4"}) {
        EXPECT_NE(std::find(seen.standing.begin(), seen.standing.end(), id), seen.standing.end())
            << id << " stands in the file";
    }
    const testing::EveryPartAStretch every_part;
    EXPECT_EQ(import_and_check(path, 4).texts, 7u) << "read in stretches on threads";
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
