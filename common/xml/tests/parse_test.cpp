/*
 * Tests parse and parse_file, which build a whole tree: what is kept out of it, such as external
 * entities, outside DTDs and expanded entity text, and what must be exact in it, such as text,
 * attributes and start-tag lines. Each test parses a small literal or a generated text and reads
 * the tree back through Document and Element or by writing it out. Inputs that must fail go
 * through refusal(), which turns the error into one string, so that line, wording and position are
 * compared together. TempFile supplies the files that some tests need on disk.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

const ParserConfig kHardened{};

/// A file in the test temporary folder, removed at the end of the scope.
class TempFile {
public:
    // Binary mode keeps the bytes as given. The stream is local to the constructor, so the file is
    // closed and complete once the object exists.
    TempFile(const std::string& name, const std::string& content)
        : m_path((std::filesystem::temp_directory_path() / name).string()) {
        std::ofstream out(m_path, std::ios::binary);
        out << content;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    // A second object with the same path would remove the file while the first still needs it, so
    // copying and moving are both ruled out.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&&) = delete;
    TempFile& operator=(TempFile&&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(parse, external_entities_are_never_loaded) {
    // Each input names a resource outside the document. The last one points back at this machine,
    // so even an attempt to load it would stay local.
    const struct {
        const char* note;
        const char* xml;
    } cases[] = {
        {"general entity in content", R"(<?xml version="1.0"?>
<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<r>&x;</r>)"},
        {"general entity in a child", R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<r><a>&x;</a><b>after</b></r>)"},
        {"parameter entity in the internal subset", R"(<!DOCTYPE r [
<!ENTITY % p SYSTEM "file:///etc/passwd">
%p;
]>
<r/>)"},
        {"network entity", R"(<!DOCTYPE r [<!ENTITY x SYSTEM "http://127.0.0.1:9/x">]>
<r>&x;</r>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Document doc = parse(c.xml, kHardened);
        const std::string written = write_document(doc);
        // In a Unix password file root: begins the entry of the root account, so finding it would
        // mean that the file was read in. The parse itself succeeds, and an entity left unread
        // does not count as a repair.
        EXPECT_EQ(written.find("root:"), std::string::npos) << written;
        EXPECT_EQ(doc.root().full_text().find("root:"), std::string::npos);
        EXPECT_FALSE(doc.recovered());
    }
}

TEST(parse, loads_outside_a_guarded_parse_keep_the_previous_loader) {
    // Schema includes and other libxml2 users must still resolve local files.
    parse("<r/>", kHardened);
    const TempFile file("kal_xml_loader_test.xml", "<x/>");
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    ASSERT_NE(context, nullptr);
    // Goes straight to the entity loader libxml2 has installed at this point, after a guarded
    // parse has finished. A refusing loader left behind by that parse would give null here.
    xmlParserInputPtr input = xmlLoadExternalEntity(file.path().c_str(), nullptr, context);
    EXPECT_NE(input, nullptr);
    if (input != nullptr) {
        // The input was not pushed onto the context, so freeing the context would not free it.
        xmlFreeInputStream(input);
    }
    xmlFreeParserCtxt(context);
}

TEST(parse, internal_entities_stay_unexpanded) {
    const Document doc = parse(R"(<!DOCTYPE r [
<!ENTITY e "EXPANDED">
<!ENTITY e2 "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
]>
<r a="x&e2;y">before&e2;after<c>k</c></r>)",
                               kHardened);
    const Element root = doc.root();
    // The reference is a node of its own: text() ends before it, while full_text() joins the text
    // on both sides and the child's k and puts nothing in its place.
    EXPECT_EQ(root.text(), "before");
    EXPECT_EQ(root.full_text(), "beforeafterk");
    EXPECT_EQ(root.get("a"), "x&e2;y");
    // The search covers the root element alone, since the word EXPANDED also stands in the DTD's
    // own declaration.
    EXPECT_EQ(serialize_element(root).find("EXPANDED"), std::string::npos);
    EXPECT_NE(serialize_element(root).find("before&e2;after"), std::string::npos);
}

TEST(parse, an_external_dtd_is_not_loaded) {
    const TempFile dtd("kal_xml_parse_test.dtd",
                       "<!ATTLIST r extra CDATA \"from-dtd\">\n<!ENTITY e \"from-dtd\">\n");
    const std::string xml = "<!DOCTYPE r SYSTEM \"file://" + dtd.path() + "\">\n<r>&e;</r>";
    // The file offers a default attribute and an entity, so a loaded DTD would show in either. The
    // reference to e is accepted although nothing read declares it, because the document names an
    // external subset; without a DTD an undeclared entity is refused, as in the table of malformed
    // inputs below.
    const Document doc = parse(xml, kHardened);
    EXPECT_EQ(doc.root().get("extra"), std::nullopt);
    EXPECT_EQ(doc.root().full_text(), "");
    EXPECT_EQ(write_document(doc).find("from-dtd"), std::string::npos);
}

TEST(parse, a_declared_windows_1250_encoding_is_ignored_for_utf8_bytes) {
    const Document doc = parse("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
                               "<r opis=\"Łódź\">Zażółć gęślą jaźń</r>",
                               kHardened);
    // Decoded as windows-1250, the two bytes of each Polish letter would not come out as that
    // letter, so equal text shows that the declaration had no effect.
    EXPECT_EQ(doc.root().text(), "Zażółć gęślą jaźń");
    EXPECT_EQ(doc.root().get("opis"), "Łódź");
}

TEST(parse, cdata_counts_as_text) {
    const Document doc = parse("<r>a<![CDATA[<b> & ]]>c<x/>t</r>", kHardened);
    // Text and CDATA join up to the first child: a, then the content of the section, then c. The t
    // stands after x and is left out, and the CDATA section does not count as a child.
    EXPECT_EQ(doc.root().text(), "a<b> & c");
    EXPECT_EQ(doc.root().children().size(), 1u);
}

TEST(parse, start_tag_lines_stay_exact_past_65535) {
    std::string xml = "<r>\n";                 // line 1
    for (int line = 2; line < 70000; ++line) { // lines 2 .. 69999
        xml += "<x/>\n";
    }
    xml += "<a>\n";              // 70000
    xml += "  <b k=\"1\"/>\n";   // 70001
    xml += "</a>\n";             // 70002
    xml += "<c>text</c><d/>\n";  // 70003
    xml += "<e\n   k=\"v\"/>\n"; // 70004-70005
    xml += "</r>\n";
    for (const bool blanks_removed : {false, true}) {
        SCOPED_TRACE(blanks_removed ? "without blank text" : "with blank text");
        ParserConfig config;
        // Dropping blank text takes away the line-break nodes between the elements; the line
        // numbers must not depend on them.
        config.remove_blank_text = blanks_removed;
        const Document doc = parse(xml, config);
        const Element root = doc.root();
        EXPECT_EQ(root.line(), 1);
        const auto children = root.element_children();
        ASSERT_EQ(children.size(), 69998u + 4u);
        EXPECT_EQ(children[0].line(), 2);
        EXPECT_EQ(children[65532].line(), 65534);
        EXPECT_EQ(children[65533].line(), 65535);
        EXPECT_EQ(children[65534].line(), 65536);
        const Element a = *root.find("a");
        EXPECT_EQ(a.line(), 70000);
        EXPECT_EQ(a.find("b")->line(), 70001);
        EXPECT_EQ(root.find("c")->line(), 70003);
        EXPECT_EQ(root.find("d")->line(), 70003);
        // libxml2 counts a start tag at the line where it ends.
        EXPECT_EQ(root.find("e")->line(), 70005);
    }
}

// Without the line table the lines below 65535 stay exact; an element from
// there on gets libxml2's own guess from the text near it, never below 65535.
TEST(parse, start_tag_lines_past_65535_without_the_table_are_libxml2s) {
    std::string xml = "<r>\n";
    for (int line = 2; line < 70000; ++line) {
        xml += "<x/>\n";
    }
    xml += "<c>text</c><d/>\n"; // 70000
    xml += "</r>\n";
    ParserConfig config;
    config.element_lines = false;
    struct KeepAll : StreamHandler {
        void root(const Element& root, std::size_t, const std::string&) override { kept = root; }
        void child(const Element&, std::size_t, std::size_t) override {}
        // Keeps each child, so that the streamed root ends up with the same children as the whole
        // document and both pass through the same checks.
        ChildFate child_fate() override { return ChildFate::kept; }
        std::optional<Element> kept;
    } streamed;
    parse_streamed(xml, config, streamed);
    const Document doc = parse(xml, config);
    for (const Element& root : {doc.root(), *streamed.kept}) {
        const auto children = root.element_children();
        ASSERT_EQ(children.size(), 69998u + 2u);
        EXPECT_EQ(children[65532].line(), 65534);
        EXPECT_GE(children[65533].line(), 65535);
        EXPECT_GE(children[65534].line(), 65535);
        // No table: the empty elements have libxml2's guess, not the exact line.
        EXPECT_NE(children[65533].line(), 65535);
        EXPECT_NE(children[65534].line(), 65536);
        EXPECT_GE(root.find("c")->line(), 65535);
        EXPECT_GE(root.find("d")->line(), 65535);
    }
}

/// The failure of parsing `xml` as the file "zasob.gml": "line: message".
std::string refusal(const std::string& xml, const std::string& url = "zasob.gml") {
    try {
        parse(xml, kHardened, url);
    } catch (const XmlSyntaxError& error) {
        // The line held by the error object goes before its message, so one comparison checks
        // both.
        return std::to_string(error.line()) + ": " + error.what();
    }
    // Lets inputs that must be accepted stand in the same table as the refused ones.
    return "(parsed)";
}

TEST(parse, malformed_input_is_refused_in_a_polish_sentence_with_its_position_once) {
    // Columns count from 1. In the first case the last line has a tag of 11 characters and two
    // digits, 13 in all, so the input ends at column 14. For the mismatched tags the column is 5,
    // just past the end tag of 4 characters, not at its start. The UTF-8 case quotes four bytes
    // from the fault on: the two bad ones and the two that open the end tag.
    const struct {
        const char* note;
        std::string xml;
        const char* expected;
    } cases[] = {
        {"cut off inside an element", "<r>\n<a>\n<katObrotu>12",
         "3: Dokument XML kończy się przed zamknięciem elementu <katObrotu> otwartego w wierszu 3 "
         "(plik zasob.gml, wiersz 3, kolumna 14)"},
        {"cut off inside an end tag", "<r>\n<a></a",
         "2: Dokument XML kończy się przed zamknięciem elementu <r> otwartego w wierszu 1 "
         "(plik zasob.gml, wiersz 2, kolumna 7)"},
        {"cut off inside an attribute", "<r>\n<a>\n<b k=\"1",
         "3: Dokument XML kończy się przed zamknięciem elementu <a> otwartego w wierszu 2 "
         "(plik zasob.gml, wiersz 3, kolumna 8)"},
        {"a comment left open", "<r><!-- uwaga </r>",
         "1: Komentarz nie jest zamknięty (brak -->) (plik zasob.gml, wiersz 1, kolumna 19)"},
        {"mismatched tags", "<r>\n<a>\n</b>\n</r>",
         "3: Znacznik zamykający </b> nie pasuje do elementu <a> otwartego w wierszu 2 "
         "(plik zasob.gml, wiersz 3, kolumna 5)"},
        {"start tag not closed", "<r><a k=\"1\" </r>",
         "1: Brak poprawnej nazwy elementu, atrybutu albo encji (znaki < i & zapisuje się w "
         "tekście jako &lt; i &amp;) (plik zasob.gml, wiersz 1, kolumna 13)"},
        {"undeclared entity", "<r>\n\n&nbsp;</r>",
         "3: Dokument odwołuje się do niezdefiniowanej encji &nbsp; (plik zasob.gml, wiersz 3, "
         "kolumna 7)"},
        {"entity loop", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<r>&a;</r>",
         "1: Encje dokumentu odwołują się do siebie w pętli (plik zasob.gml, wiersz 1, kolumna "
         "4)"},
        {"ampersand without a name", "<r>\nA & B</r>",
         "2: Brak poprawnej nazwy elementu, atrybutu albo encji (znaki < i & zapisuje się w "
         "tekście jako &lt; i &amp;) (plik zasob.gml, wiersz 2, kolumna 4)"},
        {"entity without a semicolon", "<r>&amp x</r>",
         "1: Odwołanie do encji nie kończy się średnikiem (znak & zapisuje się w tekście jako "
         "&amp;) (plik zasob.gml, wiersz 1, kolumna 8)"},
        {"undeclared prefix", "<r>\n<p:a/></r>",
         "2: Przedrostek przestrzeni nazw p: nie jest zadeklarowany (p:a) (plik zasob.gml, wiersz "
         "2, kolumna 5)"},
        {"text after the root", "<r/>\njunk",
         "2: Po zamknięciu elementu głównego dokument XML ma dalszą treść (plik zasob.gml, wiersz "
         "2, kolumna 1)"},
        {"empty", "",
         "1: Dokument XML jest pusty albo nie zaczyna się od znacznika (plik zasob.gml, wiersz 1, "
         "kolumna 1)"},
        {"no markup", "  tekst",
         "1: Dokument XML jest pusty albo nie zaczyna się od znacznika (plik zasob.gml, wiersz 1, "
         "kolumna 3)"},
        {"attribute without quotes", "<r a=1/>",
         "1: Wartość atrybutu nie jest ujęta w cudzysłowy (plik zasob.gml, wiersz 1, kolumna 6)"},
        {"attribute twice", "<r a=\"1\" a=\"2\"/>",
         "1: Atrybut a występuje w elemencie więcej niż raz (plik zasob.gml, wiersz 1, kolumna "
         "15)"},
        {"bytes that are not UTF-8", "<r>\n\xb3\xf3</r>",
         "2: Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xB3 0xF3 0x3C 0x2F) (plik "
         "zasob.gml, wiersz 2, kolumna 1)"},
        // The declaration is never consulted: the bytes are UTF-8 whatever it names.
        {"an unsupported encoding", "<?xml version=\"1.0\" encoding=\"x-nieznane\"?><r/>",
         "(parsed)"},
        {"a declared encoding over UTF-8 bytes",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>\xC5\x81\xC4\x85ka</r>", "(parsed)"},
        {"a control character", "<r>\n\x01</r>",
         "2: Dokument zawiera znak niedozwolony w XML (kod 1) (plik zasob.gml, wiersz 2, kolumna "
         "1)"},
        {"a second declaration", "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?><r/>",
         "2: Deklaracja XML (<?xml ...?>) może stać tylko na samym początku dokumentu (plik "
         "zasob.gml, wiersz 2, kolumna 6)"},
        {"a code outside the table", "<r>\n]]></r>",
         "2: Dokument XML jest nieprawidłowy (błąd libxml2 nr 62) (plik zasob.gml, wiersz 2, "
         "kolumna 1; libxml2: Sequence ']]>' not allowed in content)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string message = refusal(c.xml);
        EXPECT_EQ(message, c.expected);
        // The library's words, and the position given twice, never reach the user.
        if (std::string(c.note) != "a code outside the table") {
            // The exempt case gives an error number instead of a specific sentence and quotes
            // libxml2's own words after it.
            EXPECT_EQ(message.find("line"), std::string::npos);
        }
    }
}

TEST(parse, a_refused_text_without_a_name_gives_its_position_alone) {
    EXPECT_EQ(refusal("<r>\n<a>\n</b>\n</r>", ""),
              "3: Znacznik zamykający </b> nie pasuje do elementu <a> otwartego w wierszu 2 "
              "(wiersz 3, kolumna 5)");
}

TEST(parse, recovery_is_reported) {
    ParserConfig config;
    config.recover = true;
    const Document broken = parse("<r><a>one</b><c>two</c></r>", config);
    EXPECT_TRUE(broken.recovered());
    EXPECT_EQ(broken.root().tag(), "r");

    // The same configuration on a well-formed text leaves the flag unset: it tells whether
    // something was repaired, not whether repair was allowed.
    const Document fine = parse("<r><a>one</a></r>", config);
    EXPECT_FALSE(fine.recovered());

    // Recovery still needs an element to build a tree from; a text with none is refused as before.
    EXPECT_THROW(parse("no markup at all", config), XmlSyntaxError);
}

TEST(parse, bytes_that_are_not_utf8_are_refused_even_when_recovering) {
    ParserConfig recover;
    recover.recover = true;
    for (const ParserConfig& config : {kHardened, recover}) {
        SCOPED_TRACE(config.recover ? "recovering" : "strict");
        EXPECT_THROW(
            {
                try {
                    // The literal is split because d is a hexadecimal digit: in one piece it would
                    // be taken as part of the escape before it.
                    parse("<r>\n\xb3\xf3"
                          "d\xbc</r>",
                          config); // "łódź" in windows-1250
                } catch (const XmlSyntaxError& error) {
                    EXPECT_EQ(error.line(), 2);
                    EXPECT_EQ(std::string(error.what())
                                  .rfind("Dokument nie jest poprawnym tekstem UTF-8", 0),
                              0u);
                    throw;
                }
            },
            XmlSyntaxError);
    }
}

TEST(parse, blank_text_is_dropped_only_on_request) {
    const char* xml = "<r>\n  <a>\n  </a>\n  <b> x </b>\n</r>";
    const Document kept = parse(xml, kHardened);
    EXPECT_EQ(kept.root().find("a")->tail(), "\n  ");
    EXPECT_EQ(kept.root().find("a")->text(), "\n  ");

    ParserConfig config;
    config.remove_blank_text = true;
    const Document dropped = parse(xml, config);
    // The tail of a is all blank and goes; the text of b has an x in it and keeps its spaces.
    EXPECT_EQ(dropped.root().find("a")->tail(), std::nullopt);
    EXPECT_EQ(dropped.root().find("b")->text(), " x ");
}

TEST(parse, size_limits_stay_unless_huge_tree_is_asked) {
    std::string xml;
    // 300 levels are past the limit of 256, while the whole text is just 300 * 7 = 2100 bytes, so
    // depth is the reason for both refusals.
    for (int depth = 0; depth < 300; ++depth) {
        xml += "<a>";
    }
    for (int depth = 0; depth < 300; ++depth) {
        xml += "</a>";
    }
    // The depth limit is one for every parse: the huge option lifts only
    // libxml2's sizes (parse_limits_test has the text node past 10 MB).
    EXPECT_THROW(parse(xml, kHardened), XmlSyntaxError);
    ParserConfig huge;
    huge.huge_tree = true;
    EXPECT_THROW(parse(xml, huge), XmlSyntaxError);
}

TEST(parse, parse_file_reads_the_bytes_itself) {
    const TempFile file("kal_xml_parse_file_test.xml", "<r>\n<a>ą</a>\n</r>\n");
    const Document doc = parse_file(file.path(), kHardened);
    EXPECT_EQ(doc.root().find("a")->text(), "ą");
    EXPECT_EQ(doc.root().find("a")->line(), 2);

    const std::string missing =
        (std::filesystem::temp_directory_path() / "kal_xml_no_such_file.xml").string();
    EXPECT_THROW(
        {
            try {
                parse_file(missing, kHardened);
            } catch (const FileNotFoundError& error) {
                EXPECT_EQ(std::string(error.what()), "Nie znaleziono pliku: " + missing);
                throw;
            }
        },
        FileNotFoundError);
    // The folder exists, so the error is not about a missing file but about one that cannot be
    // read as a file.
    EXPECT_THROW(parse_file(std::filesystem::temp_directory_path().string(), kHardened), OsError);
}

} // namespace
} // namespace kal::xml
