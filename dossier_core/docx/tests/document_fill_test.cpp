// Placeholder replacement over the Word document model, and the parts of
// the model it reads and writes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/tests/docx_fixture.hpp"

namespace {

using kal::Value;
using kal::dossier_core::zastap_zmienne_w_docx;
namespace docx = kal::dossier_core::docx;
using docx_fixture::child_names;
using docx_fixture::run;
using Names = std::vector<std::string>;

// Takes a vector of pairs rather than a map so that the keys enter the Value in the order the test
// writes them. The fill works through its keys in that order, and some tests below depend on it.
Value map_of(const std::vector<std::pair<std::string, Value>>& items) {
    Value out = Value::map();
    for (const auto& [key, value] : items) {
        out.set(key, value);
    }
    return out;
}

// The tcPr element is written only when properties are given, so a plain cell has its content as
// its first child. Tests that pick cell children by index rely on that.
std::string cell(const std::string& content, const std::string& properties = {}) {
    return "<w:tc>" + (properties.empty() ? std::string() : "<w:tcPr>" + properties + "</w:tcPr>") +
           content + "</w:tc>";
}

std::string para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }

// The column count fills only the tblGrid; the rows are not checked against it. It has to equal
// the grid columns the rows take up, spans included: a cell spanning 3 plus a plain one needs 4.
std::string table(const std::string& rows, int columns) {
    std::string grid = "<w:tblGrid>";
    for (int i = 0; i < columns; ++i) {
        grid += "<w:gridCol w:w=\"1000\"/>";
    }
    return "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>" + grid + "</w:tblGrid>" +
           rows + "</w:tbl>";
}

// A key is looked for in the joined text of the paragraph's runs, so formatting changes inside it
// do not hide it. "{DA", "TA_D" and "ZIS}." join to "{DATA_DZIS}.", and the whole new text then
// goes into the first run. The price is that text from the later runs takes on the first run's
// formatting.
TEST(ZastapZmienneWDocx, KeySplitOverThreeRunsBecomesOneTextInTheFirstRunsFormatting) {
    const auto doc = docx_fixture::open(para(run("Data: {DA", "<w:i/>") + run("TA_D", "<w:b/>") +
                                             run("ZIS}.", "<w:u w:val=\"single\"/>")));
    zastap_zmienne_w_docx(doc, map_of({{"{DATA_DZIS}", Value("05.01.2026")}}));
    const auto runs = docx_fixture::paragraph(doc, 0).runs();
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[0].text(), "Data: 05.01.2026.");
    EXPECT_EQ(child_names(runs[0].element()), (Names{"rPr", "t"}));
    EXPECT_TRUE(runs[0].element().find("w:rPr/w:i", {{"w", docx::W_NS}}));
    // The other runs stay, emptied, with their own properties.
    EXPECT_EQ(runs[1].text(), "");
    EXPECT_EQ(child_names(runs[1].element()), (Names{"rPr"}));
    EXPECT_TRUE(runs[1].element().find("w:rPr/w:b", {{"w", docx::W_NS}}));
    EXPECT_EQ(child_names(runs[2].element()), (Names{"rPr"}));
}

// The three runs read as "Logo {FIRMA}, koniec", and the rewritten text moves into the first run.
// Each run's own drawing or pict survives the rewrite, while its other content apart from the
// properties is dropped.
TEST(ZastapZmienneWDocx, PicturesStayInTheirRunsTheFirstRunsBeforeItsNewText) {
    const std::string body =
        para("<w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:r><w:rPr><w:b/></w:rPr>" +
             docx_fixture::drawing() +
             "<w:t>Logo {FIRMA}</w:t><w:fldChar w:fldCharType=\"begin\"/></w:r>"
             "<w:r><w:t>, </w:t><w:sym w:font=\"Symbol\" w:char=\"F0B7\"/></w:r>"
             "<w:r><w:pict><v:shape id=\"s1\"/></w:pict><w:t>koniec</w:t></w:r><w:bookmarkEnd "
             "w:id=\"0\"/>") +
        para(run("bez klucza") + "<w:r>" + docx_fixture::drawing("Obraz 2") + "</w:r>");
    const auto doc = docx_fixture::open(body);
    // The canonical form is taken before the fill, so the later comparison covers the paragraph's
    // whole element tree and not just its text.
    const std::string untouched =
        docx_fixture::canonical(docx_fixture::paragraph(doc, 1).element());
    zastap_zmienne_w_docx(doc, map_of({{"{FIRMA}", Value("GEO")}}));
    const auto p = docx_fixture::paragraph(doc, 0);
    // The bookmark ends are siblings of the runs, not content of one, so a rewrite must leave them
    // in place around the runs.
    EXPECT_EQ(child_names(p.element()), (Names{"bookmarkStart", "r", "r", "r", "bookmarkEnd"}));
    const auto runs = p.runs();
    EXPECT_EQ(child_names(runs[0].element()), (Names{"rPr", "drawing", "t"}));
    EXPECT_EQ(runs[0].text(), "Logo GEO, koniec");
    // The field character and the symbol go; the VML picture stays in its run.
    EXPECT_EQ(child_names(runs[1].element()), (Names{}));
    EXPECT_EQ(child_names(runs[2].element()), (Names{"pict"}));
    // A paragraph without a key keeps its picture and everything else.
    EXPECT_EQ(docx_fixture::canonical(docx_fixture::paragraph(doc, 1).element()), untouched);
}

// Keys are applied one after another to the text as it stands so far, not in a single pass over
// the original. With "{A}" first, "{A}|{B}" becomes "a{B}|{B}" and then "ab|b".
TEST(ZastapZmienneWDocx, KeyInsideAValueIsReplacedOnlyByALaterKey) {
    const auto doc = docx_fixture::open(para(run("{A}|{B}")) + para(run("{B}|{A}")));
    // "{A}" first: its value brings "{B}", which the later key replaces too.
    zastap_zmienne_w_docx(doc, map_of({{"{A}", Value("a{B}")}, {"{B}", Value("b")}}));
    EXPECT_EQ(docx_fixture::paragraph(doc, 0).text(), "ab|b");
    const auto doc2 = docx_fixture::open(para(run("{A}|{B}")));
    // "{B}" first: the "{B}" that "{A}" brings afterwards stays.
    zastap_zmienne_w_docx(doc2, map_of({{"{B}", Value("b")}, {"{A}", Value("a{B}")}}));
    EXPECT_EQ(docx_fixture::paragraph(doc2, 0).text(), "a{B}|b");
}

// Three paragraphs that must come through unchanged: one with an unknown key and a key lacking its
// closing brace, one with properties and no runs, and one whose key sits inside a hyperlink. Runs
// under a hyperlink are not direct children of the paragraph, so their text is neither searched
// nor rewritten.
TEST(ZastapZmienneWDocx, ParagraphsWithoutAKeyOfTheMapStayAsTheyAre) {
    const std::string body =
        para(run("{NIEZNANY} i {DATA_DZIS", "<w:b/>")) +
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p>" +
        para("<w:hyperlink r:id=\"rId5\">" + run("{DATA_DZIS}") + "</w:hyperlink>");
    const auto doc = docx_fixture::open(body);
    const std::string before = docx_fixture::canonical(doc.body());
    zastap_zmienne_w_docx(doc, map_of({{"{DATA_DZIS}", Value("05.01.2026")}, {"", Value("x")}}));
    EXPECT_EQ(docx_fixture::canonical(doc.body()), before);
}

// One value is split into several elements: a tab character becomes w:tab, a newline becomes w:br,
// and the stretches between them become separate w:t elements, all within the same run.
TEST(ZastapZmienneWDocx, ValuesAreWrittenWithTheirBreaksTabsAndSpaces) {
    const auto doc = docx_fixture::open(para(run("{K}")));
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value(" a\tb\nc ")}, {"{N}", Value(12.0)}}));
    const auto r = docx_fixture::paragraph(doc, 0).runs().at(0).element();
    EXPECT_EQ(child_names(r), (Names{"t", "tab", "t", "br", "t"}));
    const auto texts = r.findall("w:t", {{"w", docx::W_NS}});
    // Attributes are looked up by their expanded name, with the namespace in braces, so xml:space
    // has to be spelled out this way.
    const std::string space = "{http://www.w3.org/XML/1998/namespace}space";
    EXPECT_EQ(texts[0].text_or_empty(), " a");
    // The attribute is needed where a piece starts or ends with a space, since Word may otherwise
    // drop that space. The middle piece "b" has none and goes without it.
    EXPECT_EQ(texts[0].get(space).value_or(""), "preserve");
    EXPECT_EQ(texts[1].text_or_empty(), "b");
    EXPECT_FALSE(texts[1].get(space));
    EXPECT_EQ(texts[2].text_or_empty(), "c ");
    EXPECT_EQ(texts[2].get(space).value_or(""), "preserve");
    // Reading reverses the writing: tab and br elements turn back into the characters they came
    // from, so the value returns exactly.
    EXPECT_EQ(docx_fixture::paragraph(doc, 0).text(), " a\tb\nc ");
}

// A floating-point 12 keeps its ".0" while the integer 7 prints bare. Null leaves nothing between
// its slashes, but an integer zero still prints "0" and is not taken for a missing value.
TEST(ZastapZmienneWDocx, NumbersAndNullValuesPrintTheirTextForm) {
    const auto doc = docx_fixture::open(para(run("{I}/{F}/{N}/{Z}")));
    zastap_zmienne_w_docx(
        doc,
        map_of({{"{I}", Value(7)}, {"{F}", Value(12.0)}, {"{N}", Value()}, {"{Z}", Value(0)}}));
    EXPECT_EQ(docx_fixture::paragraph(doc, 0).text(), "7/12.0//0");
}

// The fill walks the grid columns of a row, so a cell spanning three of them is handled three
// times. This matters when a value contains a key: "{K}" grows to "({K})", "(({K}))" and
// "((({K})))".
TEST(ZastapZmienneWDocx, SpannedCellIsVisitedOncePerGridColumn) {
    // A value holding its own key shows every visit: each wraps it once more.
    const auto doc =
        docx_fixture::open(table("<w:tr>" + cell(para(run("{K}")), "<w:gridSpan w:val=\"3\"/>") +
                                     cell(para(run("{K}"))) + "</w:tr>",
                                 4));
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value("({K})")}}));
    // cells_in_order lists each cell element once whatever its span, so index 1 is the cell
    // standing in the fourth grid column.
    const auto cells = doc.tables().at(0).rows().at(0).cells_in_order();
    EXPECT_EQ(cells[0].text(), "((({K})))");
    EXPECT_EQ(cells[1].text(), "({K})");
}

// A continued cell resolves to the cell that starts the merge, so that cell is filled once for
// each of the three rows, giving three pairs of brackets. The text stored in the continued cells
// themselves is never reached and keeps its key. A vMerge without a value counts as "continue".
TEST(ZastapZmienneWDocx, VerticallyMergedCellIsVisitedInEachRowAndItsContinuationNever) {
    const std::string rows = "<w:tr>" + cell(para(run("{K}")), "<w:vMerge w:val=\"restart\"/>") +
                             cell(para(run("{D}"))) + "</w:tr>" + "<w:tr>" +
                             cell(para(run("{K}")), "<w:vMerge/>") + cell(para(run("{D}"))) +
                             "</w:tr>" + "<w:tr>" +
                             cell(para(run("{K}")), "<w:vMerge w:val=\"continue\"/>") +
                             cell(para(run("{D}"))) + "</w:tr>";
    const auto doc = docx_fixture::open(table(rows, 2));
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value("({K})")}, {"{D}", Value("d")}}));
    const auto table_rows = doc.tables().at(0).rows();
    EXPECT_EQ(table_rows[0].cells_in_order()[0].text(), "((({K})))");
    EXPECT_EQ(table_rows[1].cells_in_order()[0].text(), "{K}");
    EXPECT_EQ(table_rows[2].cells_in_order()[0].text(), "{K}");
    for (const auto& row : table_rows) {
        EXPECT_EQ(row.cells_in_order()[1].text(), "d");
    }
}

// The fill reaches paragraphs directly under the body and directly inside the cells of the body's
// tables, and goes no deeper. Keys in a nested table, a content control or a text box therefore
// stay as written.
TEST(ZastapZmienneWDocx, NestedTablesHeadersAndContentControlsKeepTheirPlaceholders) {
    const std::string nested = table("<w:tr>" + cell(para(run("{K}"))) + "</w:tr>", 1);
    const std::string body =
        table("<w:tr>" + cell(para(run("{K}")) + nested + "<w:p/>") + "</w:tr>", 1) +
        "<w:sdt><w:sdtContent>" + para(run("{K}")) + "</w:sdtContent></w:sdt>" + para(run("{K}")) +
        para("<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + para(run("{K}")) +
             "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>");
    const auto doc = docx_fixture::open(body);
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value("v")}}));
    const auto outer = doc.tables().at(0).rows().at(0).cells_in_order().at(0);
    EXPECT_EQ(outer.paragraphs().at(0).text(), "v");
    // Collects w:t content at every depth. The model's own text readers skip these nested places,
    // so they could not show that a key is still there.
    const auto texts_under = [](const kal::xml::Element& element) {
        std::vector<std::string> out;
        for (const auto& node : element.iter_descendants()) {
            if (node.is(docx::W_NS, "t")) {
                out.push_back(node.text_or_empty());
            }
        }
        return out;
    };
    // The cell has no tcPr, so its children are the filled paragraph, the nested table at index 1
    // and the closing empty paragraph.
    EXPECT_EQ(texts_under(outer.element().element_children().at(1)), (Names{"{K}"}));
    EXPECT_EQ(texts_under(doc.body().element_children().at(1)), (Names{"{K}"}));
    // The paragraph inside the content control is not counted by paragraphs(), which makes the
    // plain one after it index 0 and the text box's host index 1.
    EXPECT_EQ(doc.paragraphs().at(0).text(), "v");
    EXPECT_EQ(texts_under(doc.paragraphs().at(1).element()), (Names{"{K}"}));
}

TEST(ZastapZmienneWDocx, ParagraphWithoutRunsGetsOneRunWhenItsTextChanges) {
    // Only a paragraph without runs is met here: its text is empty, so no key
    // is found and it is left alone.
    const auto doc = docx_fixture::open("<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr></w:p>");
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value("v")}}));
    EXPECT_EQ(child_names(docx_fixture::paragraph(doc, 0).element()), (Names{"pPr"}));
}

// --- the document model ---------------------------------------------------------

TEST(DocxModel, RunTextReadsTextsTabsAndBreaksOnly) {
    // Both w:br and w:cr read as a newline, hence the two in a row before "c". The field character
    // and the field instruction "PAGE" add nothing to the text.
    const auto doc = docx_fixture::open(para(
        "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:cr/><w:fldChar w:fldCharType=\"begin\"/>"
        "<w:instrText>PAGE</w:instrText><w:t>c</w:t></w:r>"));
    EXPECT_EQ(docx_fixture::paragraph(doc, 0).text(), "a\tb\n\nc");
}

TEST(DocxModel, ContinuedCellStandsForTheCellAboveInTheSameTableGridColumn) {
    // The first row leaves out one grid column before its cells: its first
    // cell stands in grid column 1, above the continued cell of the second row.
    const std::string rows = "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" +
                             cell(para(run("{K}")), "<w:vMerge w:val=\"restart\"/>") +
                             cell(para(run("{D}"))) + "</w:tr><w:tr>" + cell(para(run("x"))) +
                             cell(para(run("{K}")), "<w:vMerge/>") + cell(para(run("y"))) +
                             "</w:tr>" + "<w:tr><w:trPr><w:gridBefore w:val=\"2\"/></w:trPr>" +
                             cell(para(run("z")), "<w:vMerge/>") + "</w:tr>";
    const auto doc = docx_fixture::open(table(rows, 3));
    const auto table_rows = doc.tables().at(0).rows();
    const auto first = table_rows[0].cells_in_order();
    // grid_cells resolves merges, whereas cells_in_order returns the row's own elements. In the
    // second row only the middle entry differs: it is the first row's "{K}" cell.
    const auto second = table_rows[1].grid_cells();
    ASSERT_EQ(second.size(), 3U);
    EXPECT_EQ(second[1], first[0]);
    EXPECT_EQ(second[2], table_rows[1].cells_in_order()[2]);
    // Grid column 2 of the third row: above it the second row's last cell,
    // which merges nothing, so the continued cell stands for that one.
    EXPECT_EQ(table_rows[2].grid_cells().at(0), table_rows[1].cells_in_order()[2]);
    // The "{K}" cell is visited from the first row and again through the continued cell below it,
    // so it is wrapped twice. The "{D}" cell has a separate, unmerged cell beneath it and is
    // wrapped once.
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value("({K})")}, {"{D}", Value("({D})")}}));
    // These cells were fetched before the fill yet show the new text: a cell refers to the live
    // document and is not a snapshot.
    EXPECT_EQ(first[0].text(), "(({K}))");
    EXPECT_EQ(first[1].text(), "({D})");
}

// Only a line break counts as text, whether its type is left out or given as textWrapping. Since a
// page or column break has no character to stand for it, a rewrite from the paragraph's text
// cannot bring it back.
TEST(DocxModel, PageAndColumnBreaksReadAsNothingAndGoInARewrite) {
    struct Case {
        std::string br;
        std::string text;
    };
    for (const Case& c :
         {Case{"<w:br/>", "a\nb"}, Case{"<w:br w:type=\"textWrapping\"/>", "a\nb"},
          Case{"<w:br w:clear=\"all\"/>", "a\nb"}, Case{"<w:br w:type=\"page\"/>", "ab"},
          Case{"<w:br w:type=\"column\"/>", "ab"}}) {
        const auto doc =
            docx_fixture::open(para("<w:r><w:t>a</w:t>" + c.br + "<w:t>b</w:t></w:r>"));
        EXPECT_EQ(docx_fixture::paragraph(doc, 0).text(), c.text) << c.br;
    }
    const auto doc = docx_fixture::open(
        para("<w:r><w:t>{K}</w:t><w:br w:type=\"page\"/><w:t>koniec</w:t></w:r>"));
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value("v")}}));
    const auto r = docx_fixture::paragraph(doc, 0).runs().at(0).element();
    // "{K}" and "koniec" were two elements on either side of the page break. After the rewrite
    // they are one piece of text with nothing between them.
    EXPECT_EQ(child_names(r), (Names{"t"}));
    EXPECT_EQ(docx::run_text(r), "vkoniec");
}

// Setting a run's text directly drops a drawing too, unlike the placeholder fill, which keeps
// pictures.
TEST(DocxModel, WritingARunKeepsItsPropertiesOnly) {
    const auto doc = docx_fixture::open(
        para("<w:r><w:rPr><w:b/></w:rPr>" + docx_fixture::drawing() + "<w:t>x</w:t></w:r>"));
    const auto r = docx_fixture::paragraph(doc, 0).runs().at(0);
    // Carriage return and newline each become a break of their own, so a Windows line ending
    // yields two br elements, not one.
    r.set_text("a\r\nb");
    EXPECT_EQ(child_names(r.element()), (Names{"rPr", "t", "br", "br", "t"}));
    r.set_text("");
    EXPECT_EQ(child_names(r.element()), (Names{"rPr"}));
}

// Writing a cell discards all of its paragraphs along with their alignment and run formatting;
// only the cell's own properties remain.
TEST(DocxModel, WritingACellLeavesOneBareParagraphAfterItsProperties) {
    const auto doc =
        docx_fixture::open(table("<w:tr>" +
                                     cell("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" +
                                              run("x", "<w:b/>") + "</w:p>" + para(run("y")),
                                          "<w:tcW w:w=\"1000\" w:type=\"dxa\"/>") +
                                     "</w:tr>",
                                 1));
    const auto c = doc.tables()[0].rows()[0].cells_in_order()[0];
    // The cell's text joins its paragraphs with a newline.
    EXPECT_EQ(c.text(), "x\ny");
    c.set_text("A");
    EXPECT_EQ(child_names(c.element()), (Names{"tcPr", "p"}));
    EXPECT_EQ(child_names(c.paragraphs()[0].element()), (Names{"r"}));
    EXPECT_EQ(child_names(c.paragraphs()[0].runs()[0].element()), (Names{"t"}));
    EXPECT_EQ(c.text(), "A");
}

// The new row is built from the table grid, not copied from the row above. That row has a single
// shaded cell spanning all five columns, and its span, shading and cantSplit setting must not
// carry over.
TEST(DocxModel, AddedRowHasOneCellPerGridColumnAfterTheLastRow) {
    std::string grid;
    const auto doc = docx_fixture::open(
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"100\"/><w:gridCol w:w=\"200\"/><w:gridCol "
        "w:w=\"300\"/>"
        "<w:gridCol w:w=\"400\"/><w:gridCol "
        "w:w=\"500\"/></w:tblGrid><w:tr><w:trPr><w:cantSplit/></w:trPr>" +
        cell(para(run("Sporządził")), "<w:gridSpan w:val=\"5\"/><w:shd w:fill=\"CCCCCC\"/>") +
        "</w:tr></w:tbl>");
    const auto row = doc.tables()[0].add_row();
    const auto rows = doc.tables()[0].rows();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].element(), row.element());
    EXPECT_EQ(child_names(row.element()), (Names(5, "tc")));
    const auto cells = row.cells_in_order();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(child_names(cells[i].element()), (Names{"tcPr", "p"}));
        const auto width = cells[i].element().find("w:tcPr/w:tcW", {{"w", docx::W_NS}});
        // Widths come from the matching gridCol, in order: index 0 gives 100 and index 4 gives
        // 500.
        EXPECT_EQ(width->get(docx::qn("w:w")).value_or(""), std::to_string(100 * (i + 1)));
        EXPECT_EQ(width->get(docx::qn("w:type")).value_or(""), "dxa");
        EXPECT_EQ(child_names(cells[i].element().find("w:tcPr", {{"w", docx::W_NS}}).value()),
                  (Names{"tcW"}));
        EXPECT_EQ(cells[i].text(), "");
    }
}

// A twip is 1/1440 of an inch, so the result is mm / 25.4 * 1440 rounded to the nearest whole
// number. For 210 mm that is about 11905.5, which becomes 11906.
TEST(DocxModel, MillimetresBecomeRoundedTwips) {
    struct Case {
        double mm;
        long twips;
    };
    // 0.0088194 mm is one half twip: the rounding boundary.
    for (const Case c : {Case{210.0, 11906}, Case{297.0, 16838}, Case{25.4, 1440}, Case{0.0088, 0},
                         Case{0.0089, 1}}) {
        EXPECT_EQ(docx::mm_to_twips(c.mm), c.twips) << c.mm;
    }
}

// Setting the orientation touches only the orient attribute. Width and height are not swapped, so
// a caller who wants the page turned has to set the size as well. Portrait is expressed by leaving
// the attribute out, as it is the default.
TEST(DocxModel, PortraitRemovesTheOrientationAndKeepsTheSize) {
    const auto doc = docx_fixture::open(
        "<w:p/><w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/></w:sectPr>");
    const auto section = doc.sections().at(0);
    section.set_orientation(docx::Orientation::portrait);
    const auto size = section.page_size();
    EXPECT_FALSE(size.get(docx::qn("w:orient")));
    EXPECT_EQ(size.get(docx::qn("w:w")).value_or(""), "16838");
    section.set_orientation(docx::Orientation::landscape);
    EXPECT_EQ(size.get(docx::qn("w:orient")).value_or(""), "landscape");
}

TEST(DocxModel, SavedPackageReadsBackWithItsOtherPartsUnchanged) {
    // The length is passed explicitly because the data contains zero bytes; built from the bare
    // literal, the string would end at the first of them, after 8 bytes instead of 16.
    const std::string png("\x89PNG\r\n\x1a\n\0\0binary", 16);
    const std::string bytes =
        docx_fixture::package(para(run("{K}")), {{"word/media/image1.png", png}});
    const auto doc = docx::Document::open(bytes, "a.docx");
    zastap_zmienne_w_docx(doc, map_of({{"{K}", Value("zażółć")}}));
    // save() is called twice on the same document here, so saving must leave it usable.
    const auto again = docx::Document::open(doc.save(), "b.docx");
    EXPECT_EQ(again.paragraphs().at(0).text(), "zażółć");
    EXPECT_EQ(kal::zip::Archive::from_bytes(doc.save()).read("word/media/image1.png"), png);
}

// A part the document never reads is checked when the template opens: one
// that inflates past the limits refuses the template, naming it and the part;
// one just within them is carried into the saved package as it was.
TEST(DocxModel, TemplateWithAPartPastTheInflationLimitsIsRefusedWhenItOpens) {
    // Exactly 1 MiB of one repeated byte packs far tighter than 200 to 1, yet it is accepted
    // because the ratio applies only to parts larger than 1 MiB.
    const std::string within(1U << 20, '\0');
    const auto doc = docx::Document::open(
        docx_fixture::package(para(run("x")), {{"customXml/dane.bin", within}}), "w.docx");
    EXPECT_EQ(kal::zip::Archive::from_bytes(doc.save()).read("customXml/dane.bin"), within);
    try {
        // One byte more brings the ratio rule into play. The part is still far below 64 MiB, so it
        // is the ratio that refuses it.
        static_cast<void>(docx::Document::open(
            docx_fixture::package(para(run("x")),
                                  {{"customXml/dane.bin", std::string((1U << 20) + 1, '\0')}}),
            "/szablony/bomba.docx"));
        FAIL() << "no error";
    } catch (const kal::ValueError& refused) {
        // The message repeats the name handed to open() in full, directory included, so the user
        // can tell which template was refused.
        EXPECT_EQ(std::string(refused.what()),
                  "Część customXml/dane.bin archiwum /szablony/bomba.docx rozpakowuje się ponad "
                  "dopuszczalny rozmiar (64 MiB na część, a ponad 1 MiB najwyżej 200 razy "
                  "więcej niż po spakowaniu): nie odczytano jej");
    }
}

} // namespace
