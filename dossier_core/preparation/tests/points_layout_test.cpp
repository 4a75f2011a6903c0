/*
 * Checks the layout of the boundary point table in a docx template: page size, the 18 grid
 * columns, cell widths and the no-wrap marks. Each layout test opens a template from
 * `points_fixture`, runs a set-up function on its last table and reads the resulting XML back
 * through the small helpers. The document set-up handles sections, grid and heading rows, while
 * data rows are appended afterwards and configured one by one. The order of child elements is
 * checked throughout, since WordprocessingML prescribes it. The last two tests cover opening and
 * saving the package itself.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/tests/points_fixture.hpp"

namespace {

namespace docx = kal::dossier_core::docx;
namespace detail = kal::dossier_core::detail;
namespace xml = kal::xml;

std::string w_attr(const xml::Element& element, const char* local) {
    return element.get(docx::qn(std::string("w:") + local)).value_or("<none>");
}

/// The local names of the element children, in order.
std::vector<std::string> child_names(const xml::Element& element) {
    std::vector<std::string> out;
    for (const xml::Element& child : element.element_children()) {
        out.push_back(child.local_name());
    }
    return out;
}

// For cells known to have properties: the result is dereferenced without a check. `width_of` and
// `has_no_wrap` also accept cells without them.
xml::Element tc_pr(const docx::Cell& cell) { return *docx::w_child(cell.element(), "tcPr"); }

// Joins type and value, as in "dxa:397", so one comparison covers both. The two marker texts tell
// a cell without properties from one that merely lacks a width.
std::string width_of(const docx::Cell& cell) {
    const auto pr = docx::w_child(cell.element(), "tcPr");
    if (!pr) {
        return "<no tcPr>";
    }
    const auto tc_w = docx::w_child(*pr, "tcW");
    return tc_w ? w_attr(*tc_w, "type") + ":" + w_attr(*tc_w, "w") : "<no tcW>";
}

bool has_no_wrap(const docx::Cell& cell) {
    const auto pr = docx::w_child(cell.element(), "tcPr");
    return pr && docx::w_child(*pr, "noWrap").has_value();
}

std::string main_part(const std::string& package) {
    return kal::zip::Archive::from_bytes(package).read("word/document.xml");
}

// A twip is 1/1440 inch, so millimetres are multiplied by 1440 / 25.4 and rounded to the nearest
// whole number: 7 mm is 396.85 and becomes 397, 25 mm is 1417.3 and becomes 1417.
TEST(points_layout, column_widths_and_page_convert_to_twips) {
    const std::vector<long> expected = {397,  1417, 737, 850,  1134, 1134, 510, 510, 510,
                                        1531, 737,  850, 1134, 1134, 510,  510, 510, 1531};
    long total_mm = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(detail::mm_to_twips(detail::WZDE_POINTS_COLUMN_WIDTHS_MM[i]), expected[i]);
        total_mm += detail::WZDE_POINTS_COLUMN_WIDTHS_MM[i];
    }
    // The columns take 276 mm of the 297 mm page width, which leaves 21 mm for both side margins
    // together.
    EXPECT_EQ(total_mm, 276);
    EXPECT_EQ(detail::mm_to_twips(297), 16838);
    EXPECT_EQ(detail::mm_to_twips(210), 11906);
    EXPECT_EQ(detail::mm_to_twips(40), 2268);
}

TEST(points_layout, document_set_up_turns_every_section_to_a4_landscape_and_fixes_the_grid) {
    const docx::Document doc =
        docx::Document::open(points_fixture::template_docx(10), "wzde_punkty.docx");
    // Stops the test here if the template differs: `front()` and `back()` below have to be two
    // different tables.
    ASSERT_EQ(doc.tables().size(), 2u);
    const docx::Table table = doc.tables().back();
    detail::configure_wzde_points_document(doc, table);

    const std::vector<docx::Section> sections = doc.sections();
    ASSERT_EQ(sections.size(), 3u);
    for (const docx::Section& section : sections) {
        const xml::Element size = *docx::w_child(section.element(), "pgSz");
        // Landscape needs both the orientation mark and the swapped sides: the width is the long
        // side, 297 mm or 16838 twips.
        EXPECT_EQ(w_attr(size, "orient"), "landscape");
        EXPECT_EQ(w_attr(size, "w"), "16838");
        EXPECT_EQ(w_attr(size, "h"), "11906");
    }
    // A page size the section lacked goes after w:type and before w:pgMar;
    // margins and the other properties keep the template's values.
    EXPECT_EQ(child_names(sections[0].element()),
              (std::vector<std::string>{"type", "pgSz", "pgMar"}));
    EXPECT_EQ(w_attr(*docx::w_child(sections[0].element(), "pgMar"), "top"), "567");
    EXPECT_EQ(child_names(sections[2].element()),
              (std::vector<std::string>{"pgSz", "pgMar", "docGrid"}));
    EXPECT_EQ(w_attr(*docx::w_child(sections[2].element(), "pgMar"), "header"), "709");

    // Fixed layout between w:tblW and w:tblLook.
    EXPECT_EQ(child_names(table.properties()),
              (std::vector<std::string>{"tblStyle", "tblW", "tblLayout", "tblLook"}));
    EXPECT_EQ(w_attr(*docx::w_child(table.properties(), "tblLayout"), "type"), "fixed");
    // The heading table keeps its own layout.
    EXPECT_FALSE(docx::w_child(doc.tables().front().properties(), "tblLayout").has_value());

    const std::vector<xml::Element> columns = table.grid_columns();
    // Ends the test on a wrong count, as the loop below uses the column index to read the table of
    // widths.
    ASSERT_EQ(columns.size(), 18u);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(w_attr(columns[i], "w"),
                  std::to_string(detail::mm_to_twips(detail::WZDE_POINTS_COLUMN_WIDTHS_MM[i])))
            << i;
    }
}

// The four starting sizes cover the possible cases: 0 columns are all created, 10 get 8 more, 18
// stay as they are, and 20 lose the last two.
TEST(points_layout, grid_grows_at_its_end_and_is_cut_to_eighteen) {
    for (const int before : {0, 10, 18, 20}) {
        SCOPED_TRACE(before);
        const docx::Document doc = docx::Document::open(points_fixture::template_docx(before));
        const docx::Table table = doc.tables().back();
        // A revision record of the grid must stay after its columns.
        xml::make_child(table.grid(), docx::qn("w:tblGridChange"));
        // Taken before the set-up, so the loop below can tell reused columns from newly made ones.
        const std::vector<xml::Element> original = table.grid_columns();
        detail::configure_wzde_points_document(doc, table);
        const std::vector<xml::Element> columns = table.grid_columns();
        ASSERT_EQ(columns.size(), 18u);
        // Compares at most 18 columns, because the two surplus ones of the 20 column grid are gone
        // by then.
        for (std::size_t i = 0; i < std::min<std::size_t>(original.size(), 18); ++i) {
            EXPECT_TRUE(columns[i] == original[i])
                << "existing column " << i << " is reused in place";
        }
        const std::vector<std::string> names = child_names(table.grid());
        // 18 columns and the revision record make 19; a column added at the very end of the grid
        // would have displaced the record from the last place.
        ASSERT_EQ(names.size(), 19u);
        EXPECT_EQ(names.back(), "tblGridChange");
    }
}

TEST(points_layout, heading_cells_get_the_width_of_the_columns_they_span) {
    const docx::Document doc = docx::Document::open(points_fixture::template_docx());
    const docx::Table table = doc.tables().back();
    detail::configure_wzde_points_document(doc, table);
    const std::vector<docx::Row> rows = table.rows();
    ASSERT_EQ(rows.size(), 2u);

    const std::vector<docx::Cell> first = rows[0].cells_in_order();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(width_of(first[0]), "dxa:397");
    EXPECT_EQ(width_of(first[1]), "dxa:1417");
    // Spans columns 2 to 9: 737 + 850 + 1134 + 1134 + 3 * 510 + 1531 = 6916. The widths are
    // rounded column by column and then added; converting the sum of 122 mm at once would give
    // 6917 and no longer agree with the grid.
    EXPECT_EQ(width_of(first[2]), "dxa:6916");
    // An existing w:tcW is reused: its type becomes dxa.
    EXPECT_EQ(width_of(first[3]), "dxa:6916");
    // Exactly one width element, so the existing one was changed and no second one was added
    // beside it.
    EXPECT_EQ(docx::w_children(tc_pr(first[3]), "tcW").size(), 1u);
    // w:tcW goes right after w:cnfStyle and before every other child.
    EXPECT_EQ(child_names(tc_pr(first[1])),
              (std::vector<std::string>{"cnfStyle", "tcW", "vMerge"}));
    EXPECT_EQ(child_names(tc_pr(first[0])), (std::vector<std::string>{"tcW", "vMerge", "vAlign"}));

    const std::vector<docx::Cell> second = rows[1].cells_in_order();
    // 17 cells for 18 columns, because one of them spans two. From there on a cell's index is one
    // less than its column: `second[5]` lies over column 6.
    ASSERT_EQ(second.size(), 17u);
    EXPECT_EQ(width_of(second[4]), "dxa:2268") << "the cell over columns 4 and 5";
    EXPECT_EQ(width_of(second[5]), "dxa:510");
    // Heading rows get no no-wrap.
    for (const docx::Row& row : rows) {
        for (const docx::Cell& cell : row.cells_in_order()) {
            EXPECT_FALSE(has_no_wrap(cell));
        }
    }
    // A cell without properties gets w:tcPr as its first child.
    EXPECT_EQ(child_names(second[2].element()).front(), "tcPr");
}

TEST(points_layout, widths_stop_at_the_eighteenth_grid_column) {
    const docx::Document doc = docx::Document::open(points_fixture::template_docx());
    const docx::Table table = doc.tables().back();
    std::string wide =
        R"(<w:tr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
    wide += points_fixture::cell("0-15", R"(<w:gridSpan w:val="16"/>)");
    // Blanks around the number are accepted, so " 4 " counts as 4. The cell covers columns 16 to
    // 19, of which the grid has just the first two: 510 + 1531 = 2041.
    wide += points_fixture::cell("16-19", R"(<w:gridSpan w:val=" 4 "/>)");
    wide += points_fixture::cell("20") + "</w:tr>";
    const docx::Row row = points_fixture::append_row(table, wide);
    detail::configure_wzde_points_row_widths(row);
    const std::vector<docx::Cell> cells = row.cells_in_order();
    EXPECT_EQ(width_of(cells[1]), "dxa:2041") << "the widths of columns 16 and 17 only";
    // A cell without any grid column under it still gets a width element, with the value 0.
    EXPECT_EQ(width_of(cells[2]), "dxa:0") << "a cell wholly beyond column 17";
}

TEST(points_layout, data_rows_do_not_wrap_in_the_coordinate_and_operat_columns) {
    const docx::Document doc = docx::Document::open(points_fixture::template_docx());
    const docx::Table table = doc.tables().back();
    detail::configure_wzde_points_document(doc, table);
    const docx::Row first = points_fixture::append_row(table, points_fixture::data_row_xml(1));
    // The row is configured once it stands in the table, since a merged cell is resolved by
    // looking at the row above.
    detail::configure_wzde_points_data_row(first);
    // The operat cell of this row continues the merge of the row above.
    const docx::Row second = points_fixture::append_row(table, points_fixture::data_row_xml(2, 9));
    detail::configure_wzde_points_data_row(second);

    const std::vector<docx::Cell> cells = first.cells_in_order();
    ASSERT_EQ(cells.size(), 18u);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        SCOPED_TRACE(column);
        // The point table has two halves of eight columns after the first two, so the columns 4, 5
        // and 9 come back as 12, 13 and 17.
        const bool no_wrap = column == 4 || column == 5 || column == 9 || column == 12 ||
                             column == 13 || column == 17;
        EXPECT_EQ(has_no_wrap(cells[column]), no_wrap);
        EXPECT_EQ(width_of(cells[column]),
                  "dxa:" + std::to_string(
                               detail::mm_to_twips(detail::WZDE_POINTS_COLUMN_WIDTHS_MM[column])));
        // Counts the elements as well, because `has_no_wrap` alone would not notice a duplicate.
        EXPECT_EQ(docx::w_children(tc_pr(cells[column]), "noWrap").size(), no_wrap ? 1u : 0u);
    }
    // w:noWrap after w:tcW, w:vMerge and w:shd, before the rest.
    EXPECT_EQ(child_names(tc_pr(cells[4])),
              (std::vector<std::string>{"tcW", "shd", "noWrap", "vAlign"}));
    EXPECT_EQ(child_names(tc_pr(cells[5])),
              (std::vector<std::string>{"tcW", "vMerge", "noWrap", "hideMark"}));

    // The continuation stands for the cell where the merge starts: the
    // operat cell of the first row already has its no-wrap, the
    // continuation itself gets none.
    const std::vector<docx::Cell> merged = second.cells_in_order();
    EXPECT_FALSE(has_no_wrap(merged[9]));
    EXPECT_TRUE(has_no_wrap(merged[17]));
    EXPECT_EQ(second.cell_at(9), cells[9]);
    // The width follows the cell that is really in the row, so a continuation gets its own; the
    // no-wrap follows the merge to its first cell.
    EXPECT_EQ(width_of(merged[9]), "dxa:1531");
}

// Works on the template as it is, without the set-up. `grid_cells` gives one entry for each grid
// column: a spanning cell is repeated, and a merged one is replaced by the cell where its merge
// starts.
TEST(points_layout, grid_positions_follow_spans_and_vertical_merges) {
    const docx::Document doc = docx::Document::open(points_fixture::template_docx());
    const std::vector<docx::Row> rows = doc.tables().back().rows();
    const std::vector<docx::Cell> top = rows[0].grid_cells();
    const std::vector<docx::Cell> below = rows[1].grid_cells();
    ASSERT_EQ(top.size(), 18u);
    ASSERT_EQ(below.size(), 18u);
    const std::vector<docx::Cell> top_cells = rows[0].cells_in_order();
    for (std::size_t column = 2; column < 10; ++column) {
        EXPECT_EQ(top[column], top_cells[2]) << column;
        EXPECT_EQ(top[column + 8], top_cells[3]) << column + 8;
    }
    // Both merge forms (no w:val, and "continue") stand for the cell above.
    EXPECT_EQ(below[0], top_cells[0]);
    EXPECT_EQ(below[1], top_cells[1]);
    // One cell spans the columns 4 and 5, so both positions yield the same cell, the fifth in the
    // row.
    EXPECT_EQ(below[4], below[5]);
    EXPECT_EQ(below[4], rows[1].cells_in_order()[4]);
    // Valid positions are 0 to 17; the first one past the grid is an error and not an empty cell.
    EXPECT_THROW(static_cast<void>(rows[1].cell_at(18)), kal::IndexError);
}

// Starts with 20 grid columns, so the first run really has something to cut, and the second must
// find nothing left to change.
TEST(points_layout, set_up_twice_leaves_the_document_as_after_the_first_time) {
    const docx::Document doc = docx::Document::open(points_fixture::template_docx(20));
    const docx::Table table = doc.tables().back();
    detail::configure_wzde_points_document(doc, table);
    const docx::Row row = points_fixture::append_row(table, points_fixture::data_row_xml(1));
    detail::configure_wzde_points_data_row(row);
    // Compares the text of the main part instead of the whole package, as that part is where the
    // layout is written.
    const std::string once = main_part(doc.save());
    detail::configure_wzde_points_document(doc, table);
    detail::configure_wzde_points_data_row(row);
    EXPECT_EQ(main_part(doc.save()), once);
    // The data row keeps its no-wrap after the second document set-up.
    EXPECT_TRUE(has_no_wrap(row.cells_in_order()[4]));
}

TEST(points_layout, cell_width_cuts_the_fraction_and_keeps_other_attributes) {
    const docx::Document doc = docx::Document::open(points_fixture::template_docx());
    // The fourth heading cell comes with a width element in the template, which makes it fit to
    // show that an existing element is reused.
    const docx::Cell cell = doc.tables().back().rows()[0].cells_in_order()[3];
    xml::Element existing = *docx::w_child(tc_pr(cell), "tcW");
    // A foreign attribute as a marker: it would be lost if the width element were replaced by a
    // new one.
    existing.set("{urn:x-test}mark", "kept");
    // The fraction is dropped, not rounded: 1134.99 gives 1134 and not 1135. NaN has no whole
    // part, so it is refused with an error further down.
    detail::set_table_cell_width(cell.element(), 1134.99);
    EXPECT_EQ(width_of(cell), "dxa:1134");
    EXPECT_EQ(existing.get("{urn:x-test}mark").value_or(""), "kept");
    EXPECT_THROW(detail::set_table_cell_width(cell.element(), std::nan("")), kal::ValueError);
}

TEST(points_layout, malformed_spans_and_short_point_rows_are_errors_to_the_caller) {
    const docx::Document doc = docx::Document::open(points_fixture::template_docx());
    const docx::Table table = doc.tables().back();
    // Three ways to be invalid: no value, a fraction and a word. A span that cannot be read must
    // raise an error, because a guessed one would shift the widths of the cells after it.
    const char* const bad_spans[] = {"<w:gridSpan/>", R"(<w:gridSpan w:val="2.5"/>)",
                                     R"(<w:gridSpan w:val="dwa"/>)"};
    for (const char* span : bad_spans) {
        SCOPED_TRACE(span);
        std::string xml_row =
            R"(<w:tr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
        xml_row += points_fixture::cell("a", span) + "</w:tr>";
        const docx::Row row = points_fixture::append_row(table, xml_row);
        try {
            detail::configure_wzde_points_row_widths(row);
            ADD_FAILURE() << "no error";
        } catch (const kal::ValueError& error) {
            EXPECT_NE(std::string(error.what()).find("w:gridSpan"), std::string::npos)
                << error.what();
        }
    }

    std::string short_row =
        R"(<w:tr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
    // Nine cells fill the columns 0 to 8, so column 9 is the first no-wrap column that is missing;
    // 4 and 5 are still there.
    for (int i = 0; i < 9; ++i) {
        short_row += points_fixture::cell("s");
    }
    const docx::Row row = points_fixture::append_row(table, short_row + "</w:tr>");
    try {
        detail::configure_wzde_points_data_row(row);
        ADD_FAILURE() << "no error";
    } catch (const kal::IndexError& error) {
        EXPECT_EQ(std::string(error.what()), "Wiersz tabeli ma 9 pozycji siatki; brak kolumny 9");
    }
    // The widths are set by then, and the no-wrap of the columns it has.
    EXPECT_EQ(width_of(row.cells_in_order()[8]), "dxa:510");
    // The error does not undo the work done so far: the caller gets the exception with a partly
    // configured row.
    EXPECT_TRUE(has_no_wrap(row.cells_in_order()[5]));
}

TEST(docx_document, saving_writes_the_main_part_and_carries_the_other_parts_unchanged) {
    const std::string source = points_fixture::template_docx();
    const docx::Document doc = docx::Document::open(source, "wzde_punkty.docx");
    EXPECT_EQ(doc.main_part_name(), "word/document.xml");
    detail::configure_wzde_points_document(doc, doc.tables().back());
    const std::string saved = doc.save();
    const kal::zip::Archive before = kal::zip::Archive::from_bytes(source);
    const kal::zip::Archive after = kal::zip::Archive::from_bytes(saved);
    // Compares the order of the parts as well as their names.
    EXPECT_EQ(after.names(), before.names());
    for (const std::string& name : before.names()) {
        if (name != "word/document.xml") {
            EXPECT_EQ(after.read(name), before.read(name)) << name;
        }
    }
    // The saved part reads back with the layout, and the text of runs is kept.
    const docx::Document reread = docx::Document::open(saved);
    EXPECT_EQ(reread.tables().back().grid_columns().size(), 18u);
    const std::string part = after.read("word/document.xml");
    // The text ends in a blank, which XML readers for Word may drop unless `xml:space="preserve"`
    // is kept on the element.
    EXPECT_NE(part.find(R"(<w:t xml:space="preserve">WYKAZ ZMIAN DANYCH EWIDENCYJNYCH </w:t>)"),
              std::string::npos);
    // Searching backwards from position 0 can match just at the start, so this checks that the
    // part begins with the XML declaration.
    EXPECT_EQ(part.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)", 0), 0u);
}

TEST(docx_document, refuses_packages_without_a_word_document) {
    kal::zip::Archive no_document;
    no_document.put("word/styles.xml", points_fixture::kStyles);
    try {
        // The second argument is the name used in the message, so the user learns which file was
        // refused.
        static_cast<void>(docx::Document::open(no_document.save(), "pusty.docx"));
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Plik pusty.docx nie jest dokumentem docx: brak części word/document.xml");
    }
    kal::zip::Archive broken;
    // The part exists but its elements are not closed. That is reported as a syntax error in the
    // XML, distinct from the `ValueError` for a missing part.
    broken.put("word/document.xml", "<w:document xmlns:w=\"x\"><w:body>");
    EXPECT_THROW(static_cast<void>(docx::Document::open(broken.save(), "zly.docx")),
                 kal::XmlSyntaxError);
    // An external entity is never loaded.
    kal::zip::Archive entity;
    entity.put(
        "word/document.xml",
        "<!DOCTYPE w:document [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:r><w:t>&e;</w:t></w:r></w:p></w:body></w:document>");
    // The package opens despite the entity. The check then looks for "root:", which the named file
    // usually contains, and expects it to be absent from the saved part.
    const docx::Document opened = docx::Document::open(entity.save(), "encja.docx");
    EXPECT_EQ(main_part(opened.save()).find("root:"), std::string::npos);
}

} // namespace
