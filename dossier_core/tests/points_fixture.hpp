/*
 * Builds a small Word package in memory and makes rows that can be added to its last table. The
 * document text is put together from cell and heading helpers, then packed with its styles and
 * relationships into the bytes of a .docx. A caller opens those bytes, takes the points table and
 * appends parsed rows to it. Heading and data rows both fill 18 grid columns, and a change to one
 * has to be matched in the other.
 */
#pragma once

// A hand-written template of the boundary-point change list: three sections
// (one without a page size, one portrait Letter, one A4 portrait at the end),
// a heading table, and the points table with a 10-column grid, two heading
// rows with w:gridSpan and w:vMerge, and property elements the layout must
// place its own elements among.

#include <string>

#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/docx/docx.hpp"

namespace points_fixture {

// Font sizes are in half-points, so 16 makes the default text 8 pt.
inline const std::string kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="16"/></w:rPr></w:rPrDefault></w:docDefaults>)"
    R"(</w:styles>)";

// The text goes in unescaped, so it must already be valid XML content. Properties come before the
// paragraph, as the schema wants, and an empty text still yields a paragraph, which a cell needs.
inline std::string cell(const std::string& text, const std::string& properties = {}) {
    std::string out = "<w:tc>";
    if (!properties.empty()) {
        out += "<w:tcPr>" + properties + "</w:tcPr>";
    }
    return out + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

// Both rows cover 18 grid columns: the first as 1 + 1 + 8 + 8 with four cells, the second with 17
// cells, one of them two columns wide.
inline std::string heading_rows() {
    std::string first = "<w:tr>";
    first += cell("Lp.", R"(<w:vMerge w:val="restart"/><w:vAlign w:val="center"/>)");
    first +=
        cell("Numer punktu", R"(<w:cnfStyle w:val="100000000000"/><w:vMerge w:val="restart"/>)");
    first += cell("Stan dotychczasowy", R"(<w:gridSpan w:val="8"/>)");
    first += cell("Stan nowy", R"(<w:tcW w:w="100" w:type="pct"/><w:gridSpan w:val="8"/>)");
    first += "</w:tr>";
    std::string second = "<w:tr>";
    // Both cells continue the merges started above them; a vMerge without a value means the same
    // as continue, and the two spellings are used on purpose side by side.
    second += cell("", "<w:vMerge/>");
    second += cell("", R"(<w:vMerge w:val="continue"/>)");
    const char* names[] = {"ZRD", "BPP", "X", "STB", "RZG", "Operat", "ZRD",
                           "BPP", "X",   "Y", "STB", "RZG", "Operat"};
    second += cell(names[0]);
    second += cell(names[1]);
    // One heading spans both coordinates, so the old-state half has seven cells but still 1 + 1 +
    // 2 + 1 + 1 + 1 + 1 = 8 columns.
    second += cell("X, Y", R"(<w:gridSpan w:val="2"/>)");
    second += cell(names[3]);
    second += cell(names[4]);
    second += cell("ISD");
    second += cell(names[5]);
    // Seven single headings plus the remarks cell fill the eight columns of the new-state half.
    for (int i = 6; i < 13; ++i) {
        second += cell(names[i]);
    }
    second += cell("Uwagi");
    second += "</w:tr>";
    return first + second;
}

// The column count changes only the grid declared for the points table, not its rows. A section's
// properties sit in the last paragraph of that section, except for the final ones, which close the
// body. The points table comes after the heading table, so it is the last in the document.
inline std::string document_xml(int grid_columns) {
    std::string grid = "<w:tblGrid>";
    for (int i = 0; i < grid_columns; ++i) {
        grid += R"(<w:gridCol w:w="500"/>)";
    }
    grid += "</w:tblGrid>";
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n" +
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)"
           R"(<w:p><w:r><w:t xml:space="preserve">WYKAZ ZMIAN DANYCH EWIDENCYJNYCH </w:t></w:r></w:p>)"
           R"(<w:p><w:pPr><w:sectPr><w:type w:val="nextPage"/><w:pgMar w:top="567" w:right="567" )"
           R"(w:bottom="567" w:left="567" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr></w:pPr></w:p>)"
           R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/>)"
           R"(<w:gridCol w:w="4000"/></w:tblGrid><w:tr>)" +
           cell("{OBREB}") + cell("{NUMER_DZIALKI}") +
           R"(</w:tr></w:tbl>)"
           R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="720" w:right="720" )"
           R"(w:bottom="720" w:left="720" w:header="360" w:footer="360" w:gutter="0"/><w:cols w:space="708"/>)"
           R"(</w:sectPr></w:pPr></w:p>)"
           R"(<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/>)"
           R"(<w:tblLook w:val="04A0"/></w:tblPr>)" +
           grid + heading_rows() +
           R"(</w:tbl><w:p/>)"
           R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="851" w:right="567" w:bottom="851" )"
           R"(w:left="567" w:header="709" w:footer="709" w:gutter="0"/><w:docGrid w:linePitch="360"/>)"
           R"(</w:sectPr></w:body></w:document>)";
}

// Returns the bytes of the archive, not a file. The relationships lead from the package to the
// document and from there to the styles, whose target is relative to the word folder.
inline std::string template_docx(int grid_columns = 10) {
    kal::zip::Archive package;
    package.put(
        "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/)"
        R"(vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/styles.xml" ContentType="application/)"
        R"(vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>)");
    package.put(
        "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
        R"(relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
    package.put(
        "word/_rels/document.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
        R"(relationships/styles" Target="styles.xml"/></Relationships>)");
    package.put("word/document.xml", document_xml(grid_columns));
    package.put("word/styles.xml", kStyles);
    return package.save();
}

/// A row of points: 18 cells, some with properties the layout must keep
/// and place its own among (`extra` replaces the properties of one cell).
inline std::string data_row_xml(int number, int merged_operat_column = -1) {
    // The namespace is declared on the row itself because append_row parses this text as a
    // document of its own.
    std::string row =
        R"(<w:tr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
    for (int column = 0; column < 18; ++column) {
        std::string properties;
        if (column == 4) {
            // In schema order a cell width goes before shading and alignment, so one added here
            // must not simply be put at the end.
            properties = R"(<w:shd w:val="clear" w:fill="FFFFFF"/><w:vAlign w:val="center"/>)";
        } else if (column == 5) {
            // This cell already has a width and ends with hideMark, so new elements have to fit
            // between existing ones.
            properties =
                R"(<w:tcW w:w="1" w:type="auto"/><w:vMerge w:val="restart"/><w:hideMark/>)";
        } else if (column == merged_operat_column) {
            // Reached only for columns other than 4 and 5, whose own properties win; the default
            // of -1 matches no column.
            properties = "<w:vMerge/>";
        }
        const std::string text =
            column == 0 ? std::to_string(number) : "k" + std::to_string(column);
        row += cell(text, properties);
    }
    return row + "</w:tr>";
}

/// Appends a row of points to the table and returns it.
inline kal::dossier_core::docx::Row append_row(const kal::dossier_core::docx::Table& table,
                                               const std::string& row_xml) {
    const kal::xml::Document parsed = kal::xml::parse(row_xml, kal::xml::ParserConfig{});
    // The returned row wraps the element that append gives back, not the parsed root, whose
    // document ends with this function.
    return kal::dossier_core::docx::Row(kal::xml::append(table.element(), parsed.root()));
}

} // namespace points_fixture
