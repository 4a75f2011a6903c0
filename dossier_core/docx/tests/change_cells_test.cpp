// The cells of the change-list tables: texts, merge plans, cell filling at
// the schema's places, the table indent and the emptied row copy.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/docx/change_cells.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/tests/docx_fixture.hpp"

namespace {

using kal::Value;
namespace docx = kal::dossier_core::docx;
namespace detail = kal::dossier_core::detail;
using docx_fixture::child_names;
using Names = std::vector<std::string>;

// Prefix map for find and findall, so that paths such as w:tcPr/w:vMerge resolve to the
// WordprocessingML namespace. Attribute names do not go through it; they are expanded with
// docx::qn.
const kal::xml::NsMap kW = {{"w", docx::W_NS}};

// Each part is trimmed and the parts that remain are joined by a newline. A part that is null,
// blank, zero or false drops out together with its newline, so 0 with " X.1 " gives "X.1", while 7
// with "A.7" gives "7\nA.7". A fraction such as 0.5 is not zero and stays.
TEST(WzdeTekstNumerIId, JoinsTheStrippedTextsThatArePresent) {
    struct Case {
        Value numer;
        Value id;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Value("  12/3 "), Value(), "12/3"},
        {Value(), Value("146501_1.0001.12/3"), "146501_1.0001.12/3"},
        {Value(0), Value(" X.1 "), "X.1"},
        {Value(false), Value(""), ""},
        {Value(7), Value("A.7"), "7\nA.7"},
        {Value("5"), Value(0.5), "5\n0.5"},
        {Value("   "), Value(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::wzde_tekst_numer_i_id(c.numer, c.id), c.text) << c.text;
    }
}

// Builds one merge range as the list [first row, number of rows, [columns]]. The second member is
// a count and not an end row: range(5, 3, {2, 3}) covers rows 5, 6 and 7 in columns 2 and 3.
Value range(std::int64_t start, std::int64_t count, const std::vector<std::int64_t>& columns) {
    kal::ValueList cols;
    for (const auto column : columns) {
        cols.emplace_back(column);
    }
    return Value::list({Value(start), Value(count), Value::list(cols)});
}

// The plan is keyed by (row, column). The first row of a range gets "restart" and the rows below
// it "continue", separately in each listed column.
TEST(WzdeMapaScalaniaPionowego, RangesGiveRestartThenContinueLaterRangesWin) {
    const detail::MapaScalania plan =
        detail::wzde_mapa_scalania_pionowego(Value::list({range(5, 3, {2, 3})}));
    const detail::MapaScalania expected = {{{5, 2}, "restart"},  {{6, 2}, "continue"},
                                           {{7, 2}, "continue"}, {{5, 3}, "restart"},
                                           {{6, 3}, "continue"}, {{7, 3}, "continue"}};
    EXPECT_EQ(plan, expected);
    // Two rows are the least that merge; one and none merge nothing.
    EXPECT_EQ(detail::wzde_mapa_scalania_pionowego(Value::list({range(0, 2, {1})})),
              (detail::MapaScalania{{{0, 1}, "restart"}, {{1, 1}, "continue"}}));
    EXPECT_TRUE(
        detail::wzde_mapa_scalania_pionowego(Value::list({range(0, 1, {0}), range(3, 0, {1})}))
            .empty());
    EXPECT_TRUE(detail::wzde_mapa_scalania_pionowego(Value::list()).empty());
    // The first range writes restart at row 0 and continue at rows 1 and 2. The second then
    // overwrites row 1 with restart and row 2 with continue, so the column ends as a lone row 0
    // followed by a merge of rows 1 and 2.
    const detail::MapaScalania overlap =
        detail::wzde_mapa_scalania_pionowego(Value::list({range(0, 3, {0}), range(1, 2, {0})}));
    EXPECT_EQ(overlap, (detail::MapaScalania{
                           {{0, 0}, "restart"}, {{1, 0}, "restart"}, {{2, 0}, "continue"}}));
}

// A well-formed range in front does not save the call when a later one has two members, and four
// members are refused just as two are.
TEST(WzdeMapaScalaniaPionowego, RangeWithoutThreeMembersIsAValueError) {
    EXPECT_THROW(detail::wzde_mapa_scalania_pionowego(
                     Value::list({range(0, 2, {0}), Value::list({Value(1), Value(2)})})),
                 kal::ValueError);
    EXPECT_THROW(detail::wzde_mapa_scalania_pionowego(
                     Value::list({Value::list({Value(1), Value(2), Value::list(), Value(4)})})),
                 kal::ValueError);
}

kal::xml::Element first_cell(const docx::Document& doc) {
    return doc.tables().at(0).rows().at(0).cells_in_order().at(0).element();
}

// Wraps the given markup in a table of one row and one cell. The caller supplies everything inside
// w:tc, so a test can leave out the properties or the paragraph on purpose.
docx::Document one_cell(const std::string& tc_inner) {
    return docx_fixture::open(
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"1000\"/></w:tblGrid><w:tr><w:tc>" + tc_inner +
        "</w:tc></w:tr></w:tbl>");
}

// Reads an attribute of the element at the path and keeps two kinds of absence apart: "<brak
// elementu>" when the path finds nothing, "<brak>" when the element is there without the
// attribute. The merge checks below depend on that difference.
std::string attr(const kal::xml::Element& e, const std::string& path,
                 const std::string& name = "w:val") {
    const auto found = e.find(path, kW);
    return found ? found->get(docx::qn(name)).value_or("<brak>") : "<brak elementu>";
}

// The children of w:tcPr form a fixed sequence in the schema, so w:vMerge has to land after w:tcW
// and before w:tcBorders; appending it at the end would break the order.
TEST(WzdeWypelnijKomorkeXml,
     NewMergeGoesBeforeAnAlignmentAlreadyThereAndOtherPropertiesKeepTheirPlaces) {
    const auto doc =
        one_cell("<w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/><w:tcBorders><w:top "
                 "w:val=\"single\"/></w:tcBorders>"
                 "<w:shd w:fill=\"EEEEEE\"/><w:vAlign w:val=\"top\"/><w:hideMark/></w:tcPr>"
                 "<w:p><w:pPr><w:pStyle w:val=\"Tabela\"/><w:jc "
                 "w:val=\"right\"/><w:rPr><w:b/></w:rPr></w:pPr>" +
                 docx_fixture::run("{NR}", "<w:b/>") + "<w:proofErr w:type=\"spellStart\"/></w:p>" +
                 "<w:p><w:r><w:t>drugi</w:t></w:r></w:p>");
    const auto tc = first_cell(doc);
    // The last argument sets the justification of the first paragraph: true gives center here,
    // false gives left in the second fill. The template's right is overwritten in both cases.
    detail::wzde_wypelnij_komorke_xml(tc, Value("12/3\nX.12/3"), std::string("restart"), true);
    EXPECT_EQ(child_names(tc.find("w:tcPr", kW).value()),
              (Names{"tcW", "vMerge", "tcBorders", "shd", "vAlign", "hideMark"}));
    EXPECT_EQ(attr(tc, "w:tcPr/w:vMerge"), "restart");
    EXPECT_EQ(attr(tc, "w:tcPr/w:vAlign"), "center");
    const auto paragraphs = tc.findall("w:p", kW);
    ASSERT_EQ(paragraphs.size(), 2U);
    // The old run and the w:proofErr mark are both gone; the paragraph properties are all that is
    // kept, followed by one new run.
    EXPECT_EQ(child_names(paragraphs[0]), (Names{"pPr", "r"}));
    // w:jc was already there, so its value changes in place and the style and run properties
    // around it stay.
    EXPECT_EQ(child_names(paragraphs[0].find("w:pPr", kW).value()), (Names{"pStyle", "jc", "rPr"}));
    EXPECT_EQ(attr(paragraphs[0], "w:pPr/w:jc"), "center");
    const auto run = paragraphs[0].find("w:r", kW).value();
    // A newline in the text becomes a w:br between two w:t elements, and run_text reads that break
    // back as a newline.
    EXPECT_EQ(child_names(run), (Names{"t", "br", "t"}));
    EXPECT_EQ(docx::run_text(run), "12/3\nX.12/3");
    // Only the first paragraph is filled; the later one keeps its own text.
    EXPECT_EQ(docx_fixture::child_names(paragraphs[1]), (Names{"r"}));
    EXPECT_EQ(docx::run_text(paragraphs[1].find("w:r", kW).value()), "drugi");

    // A second fill replaces the state and the content; nothing is doubled.
    detail::wzde_wypelnij_komorke_xml(tc, Value("a\n\nb"), std::string("continue"), false);
    EXPECT_EQ(child_names(tc.find("w:tcPr", kW).value()),
              (Names{"tcW", "vMerge", "tcBorders", "shd", "vAlign", "hideMark"}));
    // A continued merge is written as w:vMerge without w:val, which the standard reads as
    // continue. The element is therefore present and the helper answers "<brak>" instead of "<brak
    // elementu>".
    EXPECT_EQ(attr(tc, "w:tcPr/w:vMerge"), "<brak>");
    EXPECT_EQ(attr(tc, "w:p/w:pPr/w:jc"), "left");
    const auto run2 = tc.find("w:p/w:r", kW).value();
    // "a\n\nb" splits into "a", "" and "b". The empty middle line still gets its own w:t, so three
    // texts stand around two breaks.
    EXPECT_EQ(child_names(run2), (Names{"t", "br", "t", "br", "t"}));
    EXPECT_EQ(run2.findall("w:t", kW)[1].text_or_empty(), "");
    EXPECT_EQ(tc.find("w:p", kW)->findall("w:r", kW).size(), 1U);

    // No merge state: the cell ends without w:vMerge.
    detail::wzde_wypelnij_komorke_xml(tc, Value(), std::nullopt, true);
    // The w:vMerge left by the previous fill is removed, not just left unwritten, and a null value
    // still yields a run with one empty w:t.
    EXPECT_EQ(child_names(tc.find("w:tcPr", kW).value()),
              (Names{"tcW", "tcBorders", "shd", "vAlign", "hideMark"}));
    EXPECT_EQ(child_names(tc.find("w:p/w:r", kW).value()), (Names{"t"}));
}

// Both property lists lack the elements to be added and hold neighbours on either side. In the
// cell, w:vMerge must precede w:textDirection and w:vAlign follow it; in the paragraph, w:jc
// belongs between w:spacing and w:textDirection.
TEST(WzdeWypelnijKomorkeXml, NewAlignmentAndJustificationGoToTheirSchemaPlaces) {
    const auto doc = one_cell("<w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/><w:textDirection "
                              "w:val=\"btLr\"/><w:hideMark/></w:tcPr>"
                              "<w:p><w:pPr><w:spacing w:after=\"0\"/><w:textDirection "
                              "w:val=\"lrTb\"/><w:rPr><w:sz w:val=\"16\"/></w:rPr>"
                              "</w:pPr></w:p>");
    const auto tc = first_cell(doc);
    detail::wzde_wypelnij_komorke_xml(tc, Value(" 0,1234 "), std::string("restart"));
    EXPECT_EQ(child_names(tc.find("w:tcPr", kW).value()),
              (Names{"tcW", "vMerge", "textDirection", "vAlign", "hideMark"}));
    EXPECT_EQ(child_names(tc.find("w:p/w:pPr", kW).value()),
              (Names{"spacing", "jc", "textDirection", "rPr"}));
    // The text goes in as it is, without xml:space.
    const auto t = tc.find("w:p/w:r/w:t", kW).value();
    EXPECT_EQ(t.text_or_empty(), " 0,1234 ");
    EXPECT_TRUE(t.attributes().empty());
}

// With neither w:tcPr nor a paragraph in the cell, both are created: the properties go in front of
// the existing child and the paragraph after it, because a table cell has to end with a paragraph.
TEST(WzdeWypelnijKomorkeXml, BareCellGetsPropertiesFirstAndItsParagraphLast) {
    const auto doc = one_cell("<w:customXml w:element=\"x\"/>");
    const auto tc = first_cell(doc);
    // The number zero fills the cell with empty text, the same as null does, so a caller who wants
    // a printed 0 must pass it as text.
    detail::wzde_wypelnij_komorke_xml(tc, Value(0), std::nullopt);
    EXPECT_EQ(child_names(tc), (Names{"tcPr", "customXml", "p"}));
    EXPECT_EQ(child_names(tc.find("w:tcPr", kW).value()), (Names{"vAlign"}));
    EXPECT_EQ(child_names(tc.find("w:p", kW).value()), (Names{"pPr", "r"}));
    EXPECT_EQ(child_names(tc.find("w:p/w:pPr", kW).value()), (Names{"jc"}));
    EXPECT_EQ(tc.find("w:p/w:r/w:t", kW)->text_or_empty(), "");
}

// The first table has an indent of 108 to replace, the second has none and gets one between w:tblW
// and w:tblLayout, and the third has no w:tblPr and is left without one. The value is in
// twentieths of a point, so -567 moves the table 28.35 points outwards.
TEST(UstawWciecieTabeli, IndentGoesBeforeTheBordersAndReplacesOneAlreadyThere) {
    const auto doc =
        docx_fixture::open("<w:tbl><w:tblPr><w:tblStyle w:val=\"T\"/><w:tblW w:w=\"0\" "
                           "w:type=\"auto\"/><w:tblInd w:w=\"108\" "
                           "w:type=\"dxa\"/><w:tblBorders/><w:tblLayout "
                           "w:type=\"fixed\"/><w:tblLook w:val=\"04A0\"/></w:tblPr>"
                           "<w:tblGrid/></w:tbl><w:tbl><w:tblPr><w:tblW w:w=\"0\" "
                           "w:type=\"auto\"/><w:tblLayout w:type=\"fixed\"/>"
                           "</w:tblPr><w:tblGrid/></w:tbl><w:tbl><w:tblGrid/></w:tbl>");
    const auto tables = doc.tables();
    for (const auto& table : tables) {
        detail::ustaw_wciecie_tabeli(table.element(), -567);
    }
    EXPECT_EQ(child_names(tables[0].element().find("w:tblPr", kW).value()),
              (Names{"tblStyle", "tblW", "tblInd", "tblBorders", "tblLayout", "tblLook"}));
    EXPECT_EQ(attr(tables[0].element(), "w:tblPr/w:tblInd", "w:w"), "-567");
    EXPECT_EQ(attr(tables[0].element(), "w:tblPr/w:tblInd", "w:type"), "dxa");
    EXPECT_EQ(child_names(tables[1].element().find("w:tblPr", kW).value()),
              (Names{"tblW", "tblInd", "tblLayout"}));
    EXPECT_EQ(child_names(tables[2].element()), (Names{"tblGrid"}));
}

TEST(InsertRowBefore, EmptiedCopyTakesTheIndexAndKeepsRunsBreaksAndProperties) {
    const auto doc = docx_fixture::open(
        "<w:tbl "
        "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:tblPr/"
        "><w:tblGrid>"
        "<w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
        "<w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:vMerge "
        "w:val=\"restart\"/></w:tcPr><w:p>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>1</w:t><w:br/><w:t>A</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>2</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr></w:tbl>");
    const auto table = doc.tables()[0];
    // The model row is taken before the insertion, so that its move from index 0 to index 1 can be
    // checked afterwards.
    const auto model = table.rows()[0].element();
    const auto copy = detail::insert_row_before(table, 0);
    const auto rows = table.rows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].element(), copy);
    EXPECT_EQ(rows[1].element(), model);
    EXPECT_EQ(child_names(copy), (Names{"trPr", "tc", "tc"}));
    const auto run = copy.find("w:tc/w:p/w:r", kW).value();
    EXPECT_EQ(child_names(run), (Names{"rPr", "t", "br", "t"}));
    EXPECT_EQ(docx::run_text(run), "\n");
    // The merge state is copied with the other cell properties and is not reset by the emptying.
    EXPECT_EQ(attr(copy, "w:tc/w:tcPr/w:vMerge"), "restart");
    // The comparison uses the local name, so the loop covers the m:t of the formula as well as the
    // w:t of ordinary runs.
    for (const auto& node : copy.iter()) {
        if (node.local_name() == "t") {
            EXPECT_EQ(node.text_or_empty(), "");
        }
    }
    // The model keeps its texts.
    EXPECT_EQ(docx::run_text(model.find("w:tc/w:p/w:r", kW).value()), "1\nA");

    // Index 2 is the last of the three rows: the copy takes that place and the former last row
    // moves to index 3.
    const auto last = detail::insert_row_before(table, 3 - 1);
    EXPECT_EQ(table.rows()[2].element(), last);
    EXPECT_EQ(table.rows().size(), 4U);
}

// With one row, index 1 equals the row count and is refused, so this call cannot append after the
// last row; -1 is not counted from the end either. Equal canonical text before and after shows
// that the index is checked before the table is touched.
TEST(InsertRowBefore, IndexOutsideTheRowsChangesNothing) {
    const auto doc =
        docx_fixture::open("<w:tbl><w:tblPr/><w:tblGrid><w:gridCol "
                           "w:w=\"1000\"/></w:tblGrid><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>");
    const std::string before = docx_fixture::canonical(doc.body());
    EXPECT_THROW(detail::insert_row_before(doc.tables()[0], 1), kal::IndexError);
    EXPECT_THROW(detail::insert_row_before(doc.tables()[0], -1), kal::IndexError);
    EXPECT_EQ(docx_fixture::canonical(doc.body()), before);
}

} // namespace
