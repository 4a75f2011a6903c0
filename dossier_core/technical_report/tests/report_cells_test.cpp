// The text the report writes into its document: 8 pt runs without what XML
// cannot hold, and the names of the other persons in every matching row.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "dossier_core/tests/docx_fixture.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
namespace docx = kal::dossier_core::docx;
using kal::Value;

// The text goes into the XML unescaped, so callers may pass only text without markup characters.
// Cell properties come before the paragraph, where the format requires them, and preserved space
// keeps a cell of one blank from becoming an empty one.
std::string cell(const std::string& text, const std::string& props = "") {
    return "<w:tc>" + props + "<w:p><w:r><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p></w:tc>";
}

TEST(ReportPassageText, An8ptRunKeepsOnlyWhatXmlAllows) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Tabs and line feeds stay, while a carriage return becomes a line feed. The case with a zero
    // byte needs its explicit length of 3, since the literal would otherwise end after "a".
    const std::vector<Case> cases = {
        {"zwykły tekst\tz\nłamaniem\r.", "zwykły tekst\tz\nłamaniem\n."},
        {std::string("a\0b", 3), "ab"},
        {"\x1f\x7f", "\x7f"},
        {"\xed\xa0\x80x", "x"},                       // a lone surrogate
        {"\xef\xbf\xbd\xef\xbf\xbe", "\xef\xbf\xbd"}, // U+FFFD stays, U+FFFE goes
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},     // beyond the basic plane
        {"\xc3", ""},                                 // a cut sequence
    };
    for (const Case& c : cases) {
        const docx::Document doc = docx_fixture::open("<w:p/>");
        const docx::Run run = dd::add_text_8pt(doc.paragraphs().at(0), c.in);
        EXPECT_EQ(run.text(), c.out) << ::testing::PrintToString(c.in);
        // Opening the saved bytes again proves that the remaining characters form readable XML.
        EXPECT_NO_THROW(docx::Document::open(doc.save(), "zapis.docx"))
            << ::testing::PrintToString(c.in);
    }
}

// A row matches when one of its cells holds the label in any letter case, whatever follows it. The
// blank merged cell counts as empty. The second row has the label but no free cell, the third a
// free cell but no label, so both stay as they are. In the second table only the first of two
// empty cells is filled.
TEST(OtherPersons, TheFirstEmptyCellOfEveryMatchingRowGetsTheNames) {
    const std::string body = "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
                             "<w:tr>" +
                             cell("Imiona i nazwiska innych osób biorących udział") +
                             cell(" ", "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>") +
                             "</w:tr>"
                             "<w:tr>" +
                             cell("imiona i nazwiska innych osób") + cell("zajęte") + cell("też") +
                             "</w:tr>"
                             "<w:tr>" +
                             cell("inny wiersz") + cell("") +
                             "</w:tr></w:tbl><w:p/>"
                             "<w:tbl><w:tr>" +
                             cell("x") + cell("IMIONA I NAZWISKA INNYCH OSÓB") +
                             "<w:tc><w:p/></w:tc>" + cell("") + "</w:tr></w:tbl>";
    const docx::Document doc = docx_fixture::open(body);
    const std::string before = docx_fixture::canonical(doc.body());
    // An empty or absent name must leave the document untouched, which the canonical form compares
    // as a whole.
    dd::wpisz_inne_osoby(doc, Value(""));
    dd::wpisz_inne_osoby(doc, Value());
    EXPECT_EQ(docx_fixture::canonical(doc.body()), before);

    dd::wpisz_inne_osoby(doc, Value("Jan Kowalski, <Anna> Nowak"));
    const auto first = doc.tables().at(0).rows();
    EXPECT_EQ(first.at(0).cell_at(1).text(), "Jan Kowalski, <Anna> Nowak");
    // Filling the cell must keep its properties, or the merge over two columns would be lost.
    EXPECT_EQ(first.at(0).cell_at(1).element().first_child(docx::W_NS, "tcPr").has_value(), true);
    EXPECT_EQ(first.at(1).cell_at(1).text(), "zajęte");
    EXPECT_EQ(first.at(1).cell_at(2).text(), "też");
    EXPECT_EQ(first.at(2).cell_at(1).text(), "");
    const auto second = doc.tables().at(1).rows();
    EXPECT_EQ(second.at(0).cell_at(2).text(), "Jan Kowalski, <Anna> Nowak");
    EXPECT_EQ(second.at(0).cell_at(3).text(), "");
    EXPECT_NO_THROW(docx::Document::open(doc.save(), "zapis.docx"));
}

} // namespace
